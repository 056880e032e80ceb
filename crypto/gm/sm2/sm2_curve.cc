/*
 * Carries out SM2 point arithmetic behind one class with two back ends. Open must succeed first:
 * it sets recommended_, by which later methods choose between the fixed-width code on own_ and
 * at_infinity_ and the library's EC_GROUP on library_. A Point filled under one back end therefore
 * means nothing to the other. Fixed-width results are computed in Jacobian form and stored as
 * affine coordinates plus an infinity flag, while BIGNUM scalars pass through ScalarFromBn on the
 * way in.
 */
#include "sm2_curve.h"

#include <openssl/ecerr.h>
#include <openssl/err.h>

#include "gm/sm2.h"
#include "gm/sm_objects.h"
#include "sm2_group.h"
#include "sm2_multiply.h"

namespace gm::sm2 {
namespace {

// The order of the recommended curve's base point.
constexpr unsigned char kRecommendedOrder[32] = {
    0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0x72, 0x03, 0xDF, 0x6B, 0x21, 0xC6, 0x05, 0x2B, 0x53, 0xBB, 0xF4, 0x09, 0x39, 0xD5, 0x41, 0x23};

// The coordinate `v` modulo p as 32 bytes, as the library's setter takes
// coordinates. The bytes are read as they are when they already name a
// number below p.
bool CoordinateModP(const BIGNUM* v, unsigned char out[32], const BnCtxFrame& ctx) {
  FieldElement unused;
  // The padded write fails for a number longer than 32 bytes, which then takes the reduction
  // below, as do negative numbers and those from p upwards. For example, p + 1 ends up as 1.
  if (!BN_is_negative(v) && BN_bn2binpad(v, out, 32) == 32 && FeFromBytes(out, &unused))
    return true;
  unsigned char p_bytes[32];
  ToBytes(kFieldPrime, p_bytes);
  BN_CTX_start(ctx.get());
  BIGNUM* p = BN_CTX_get(ctx.get());
  BIGNUM* reduced = BN_CTX_get(ctx.get());
  // Testing reduced also covers p, because after one failed BN_CTX_get later requests in the frame
  // fail too.
  const bool ok = reduced && BN_bin2bn(p_bytes, 32, p) &&
                  BN_nnmod(reduced, v, p, ctx.get()) && BN_bn2binpad(reduced, out, 32) == 32;
  BN_CTX_end(ctx.get());
  return ok;
}

// Only a number below the field's bound (a prime field's p, a binary
// field's 2^m) is a coordinate.
bool IsFieldElement(const EC_GROUP* group, const BIGNUM* v) {
  // In a binary field the library's field value is the reduction polynomial, which exceeds 2^m.
  // The number 2^m would pass the comparison, but it has m + 1 bits and fails the degree test.
  return BN_ucmp(v, EC_GROUP_get0_field(group)) < 0 && BN_num_bits(v) <= EC_GROUP_get_degree(group);
}

JacobianPoint Jacobian(const AffinePoint& own, bool at_infinity) {
  JacobianPoint point = ToJacobian(own);
  // A zero z marks the point at infinity in Jacobian form, whatever x and y hold.
  if (at_infinity) point.z = FieldElement{};
  return point;
}

}  // namespace

bool ScalarFromBn(const BIGNUM* k, const BIGNUM* n, Scalar* out, const BnCtxFrame& ctx) {
  BN_CTX_start(ctx.get());
  const BIGNUM* value = k;
  bool ok = true;
  // A number that fits 32 bytes is not reduced, even when it is n or more: with a 256-bit n, n + 5
  // may pass through unchanged, while -1 becomes n - 1.
  if (BN_is_negative(k) || BN_num_bytes(k) > 32) {
    BIGNUM* reduced = BN_CTX_get(ctx.get());
    ok = reduced != nullptr && BN_nnmod(reduced, k, n, ctx.get());
    value = reduced;
  }
  SecretBytes<32> bytes;
  // The value may live in the frame, so its bytes are taken before BN_CTX_end.
  ok = ok && BN_bn2binpad(value, bytes.data(), 32) == 32;
  if (ok) *out = FromBytes(bytes.data());
  BN_CTX_end(ctx.get());
  return ok;
}

bool Curve::Open(int curve_nid, CurveSet curves) {
  // The NID_undef test keeps an undefined NID from matching when the object failed to register,
  // where sm_nid returns NID_undef as well.
  recommended_ = curve_nid != NID_undef && curve_nid == sm_nid(SmObject::ChinaSM2256);
  // This curve is accepted under any CurveSet and builds no group, so group_ must not be used
  // while recommended_ is set.
  if (recommended_) {
    own_order_.reset(BN_bin2bn(kRecommendedOrder, sizeof(kRecommendedOrder), nullptr));
    order_ = own_order_.get();
    return order_ != nullptr;
  }
  group_.reset(curves == CurveSet::kSm2 ? SM2_group_new(curve_nid) : group_new_any(curve_nid));
  if (!group_ || (curves == CurveSet::kAnyNamedUpTo256Bits && EC_GROUP_get_degree(group_.get()) > 256))
    return false;
  // Borrowed from the group, so it stays valid only as long as group_ does.
  order_ = EC_GROUP_get0_order(group_.get());
  return true;
}

bool Curve::NewPoint(Point* point) const {
  // A library point that already exists is kept, so an output reused in a retry loop is allocated
  // once.
  if (recommended_ || point->library_) return true;
  point->library_.reset(EC_POINT_new(group_.get()));
  return point->library_ != nullptr;
}

bool Curve::SetPoint(const BIGNUM* x, const BIGNUM* y, Point* out, const BnCtxFrame& ctx) const {
  if (recommended_) {
    unsigned char xy[64];
    return CoordinateModP(x, xy, ctx) && CoordinateModP(y, xy + 32, ctx) && ReadPoint(xy, out, ctx);
  }
  // The setter refuses points off the curve too, but does not promise to.
  return NewPoint(out) &&
         EC_POINT_set_affine_coordinates(group_.get(), out->library_.get(), x, y, ctx.get()) &&
         EC_POINT_is_on_curve(group_.get(), out->library_.get(), ctx.get()) == 1;
}

bool Curve::ReadPoint(const unsigned char xy[64], Point* out, const BnCtxFrame& ctx) const {
  if (recommended_) {
    // Reset first, since the point may have held infinity from an earlier operation.
    out->at_infinity_ = false;
    // The single & parses both coordinates even when the first is out of range.
    if (!(FeFromBytes(xy, &out->own_.x) & FeFromBytes(xy + 32, &out->own_.y))) return false;
    if (IsOnCurve(out->own_)) return true;
    // As the library's setter reports it.
    ERR_raise(ERR_LIB_EC, EC_R_POINT_IS_NOT_ON_CURVE);
    return false;
  }
  BN_CTX_start(ctx.get());
  BIGNUM* x = BN_CTX_get(ctx.get());
  BIGNUM* y = BN_CTX_get(ctx.get());
  // The range checks must precede SetPoint, which hands the coordinates to the library's setter.
  const bool ok = y && BN_bin2bn(xy, 32, x) && BN_bin2bn(xy + 32, 32, y) &&
                  IsFieldElement(group_.get(), x) && IsFieldElement(group_.get(), y) &&
                  SetPoint(x, y, out, ctx);
  BN_CTX_end(ctx.get());
  return ok;
}

bool Curve::CofactorClears(const Point& point, const BnCtxFrame& ctx) const {
  if (recommended_) return !point.at_infinity_;
  // A group without a known cofactor fails the check. With a cofactor of one, the multiplication
  // is skipped because [1]P is P.
  const BIGNUM* h = EC_GROUP_get0_cofactor(group_.get());
  if (h == nullptr) return false;
  if (BN_is_one(h)) return !IsAtInfinity(point);
  PointPtr s(EC_POINT_new(group_.get()));
  return s && EC_POINT_mul(group_.get(), s.get(), nullptr, point.library_.get(), h, ctx.get()) &&
         !EC_POINT_is_at_infinity(group_.get(), s.get());
}

bool Curve::MultiplyBase(const BIGNUM* k, Point* out, const BnCtxFrame& ctx) const {
  if (recommended_) {
    Wiped<Scalar> scalar;
    if (!ScalarFromBn(k, order_, &scalar.value, ctx)) return false;
    // PointToAffine returns false for the point at infinity, which is a valid result here: k = 0
    // sets the flag and the method still returns true. Callers that cannot use infinity must test
    // for it with IsAtInfinity.
    out->at_infinity_ = !PointToAffine(BaseMultiply(scalar.value), &out->own_);
    return true;
  }
  return NewPoint(out) &&
         EC_POINT_mul(group_.get(), out->library_.get(), k, nullptr, nullptr, ctx.get());
}

bool Curve::Multiply(const Point& p, const BIGNUM* k, Point* out, const BnCtxFrame& ctx) const {
  if (recommended_) {
    Wiped<Scalar> scalar;
    if (!ScalarFromBn(k, order_, &scalar.value, ctx)) return false;
    // A point at infinity has no affine coordinates to multiply.
    if (p.at_infinity_) {
      out->at_infinity_ = true;
      return true;
    }
    // The product is a shared secret in decryption and encryption.
    Wiped<JacobianPoint> product;
    product.value = PointMultiply(scalar.value, p.own_);
    out->at_infinity_ = !PointToAffine(product.value, &out->own_);
    return true;
  }
  return NewPoint(out) &&
         EC_POINT_mul(group_.get(), out->library_.get(), nullptr, p.library_.get(), k, ctx.get());
}

bool Curve::SumOfMultiples(const BIGNUM* s, const Point& p, const BIGNUM* t, Point* out,
                           const BnCtxFrame& ctx) const {
  if (recommended_) {
    Scalar s_scalar, t_scalar;
    if (!ScalarFromBn(s, order_, &s_scalar, ctx) || !ScalarFromBn(t, order_, &t_scalar, ctx))
      return false;
    // Infinity has no affine form to multiply, so its multiple enters the sum as a default
    // JacobianPoint, leaving [s]G as the result.
    const JacobianPoint t_p =
        p.at_infinity_ ? JacobianPoint{} : PointMultiply(t_scalar, p.own_);
    out->at_infinity_ = !PointToAffine(PointAdd(BaseMultiply(s_scalar), t_p), &out->own_);
    return true;
  }
  return NewPoint(out) &&
         EC_POINT_mul(group_.get(), out->library_.get(), s, p.library_.get(), t, ctx.get());
}

bool Curve::Add(const Point& a, const Point& b, Point* out, const BnCtxFrame& ctx) const {
  if (recommended_) {
    // Going through Jacobian carries the infinity flags into the addition, because own_ alone
    // cannot express them.
    const JacobianPoint sum =
        PointAdd(Jacobian(a.own_, a.at_infinity_), Jacobian(b.own_, b.at_infinity_));
    out->at_infinity_ = !PointToAffine(sum, &out->own_);
    return true;
  }
  return NewPoint(out) && EC_POINT_add(group_.get(), out->library_.get(), a.library_.get(),
                                       b.library_.get(), ctx.get());
}

bool Curve::IsAtInfinity(const Point& point) const {
  if (recommended_) return point.at_infinity_;
  return EC_POINT_is_at_infinity(group_.get(), point.library_.get()) == 1;
}

bool Curve::Coordinates(const Point& point, BIGNUM* x, BIGNUM* y, const BnCtxFrame& ctx) const {
  // Coordinates and CoordinateBytes call each other, but on opposite back ends: this one goes
  // through bytes on the recommended curve, the other through BIGNUMs on a library group, so
  // neither recurses further.
  if (!recommended_)
    return EC_POINT_get_affine_coordinates(group_.get(), point.library_.get(), x, y, ctx.get());
  SecretBytes<64> xy;
  return CoordinateBytes(point, xy.data(), ctx) && BN_bin2bn(xy.data(), 32, x) &&
         (y == nullptr || BN_bin2bn(xy.data() + 32, 32, y));
}

bool Curve::CoordinateBytes(const Point& point, unsigned char xy[64], const BnCtxFrame& ctx) const {
  if (recommended_) {
    if (point.at_infinity_) {
      // As the library's getter reports it.
      ERR_raise(ERR_LIB_EC, EC_R_POINT_AT_INFINITY);
      return false;
    }
    FeToBytes(point.own_.x, xy);
    FeToBytes(point.own_.y, xy + 32);
    return true;
  }
  // A frame of its own, so that retries of the caller do not pile up numbers.
  BN_CTX_start(ctx.get());
  BIGNUM* x = BN_CTX_get(ctx.get());
  BIGNUM* y = BN_CTX_get(ctx.get());
  // SM2_bn2bin32 refuses numbers above 256 bits, so a point of a larger curve fails here if either
  // coordinate does not fit, though Coordinates can still return it.
  const bool ok = y && Coordinates(point, x, y, ctx) && SM2_bn2bin32(x, xy) && SM2_bn2bin32(y, xy + 32);
  BN_CTX_end(ctx.get());
  return ok;
}

}  // namespace gm::sm2
