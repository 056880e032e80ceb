/*
 * Builds an EC_GROUP for either SM2 curve from the hex constants in a table. SM2_group_new looks
 * up the row by NID and hands it to NewGroup, which parses the numbers into one BN_CTX frame,
 * creates the curve, sets its generator and tags it with the NID. A failed step yields null, and a
 * finished group belongs to the caller.
 */
#include <memory>

#include <openssl/bn.h>
#include <openssl/ec.h>

#include "gm/sm_objects.h"

namespace gm {
namespace {

// Curve parameters as big-endian hex: p, a, b, the base point (x, y), its
// order n; both curves have cofactor 1.
struct CurveParameters {
  // Stored as an SmObject because its NID is known only at run time, once sm_nid has registered
  // the objects.
  SmObject curve;
  const char *p, *a, *b, *x, *y, *n;
};

constexpr CurveParameters kCurves[] = {
    // The recommended curve of GB/T 32918.5-2017.
    {SmObject::ChinaSM2256,
     "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF",
     "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFC",
     "28E9FA9E9D9F5E344D5A9E4BCF6509A7F39789F515AB8F92DDBCBD414D940E93",
     "32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7",
     "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0",
     "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123"},
    // The curve of the standard's worked examples.
    {SmObject::ChinaSM2TEST256,
     "8542D69E4C044F18E8B92435BF6FF7DE457283915C45517D722EDB8B08F1DFC3",
     "787968B4FA32C3FD2417842E73BBFEFF2F3C848B6831D7E0EC65228B3937E498",
     "63E4C6D3B23B0C849CF84241484BFE48F61D59A5B16BA06E6E12D1DA27C5249A",
     "421DEBD61B62EAB6746434EBC3CC315E32220B3BADD50BDC4C4E6C147FEDD43D",
     "0680512BCBB42C07D47349D2153B70C4E5D7FDFCBFA36EA1A85841B9E46E09A2",
     "8542D69E4C044F18E8B92435BF6FF7DD297720630485628D5AE74EE7C32E79B7"},
};

struct BnCtxFree {
  void operator()(BN_CTX *ctx) const { BN_CTX_free(ctx); }
};
struct GroupFree {
  void operator()(EC_GROUP *group) const { EC_GROUP_free(group); }
};
struct PointFree {
  void operator()(EC_POINT *point) const { EC_POINT_free(point); }
};

const CurveParameters *FindCurve(int curve_nid) {
  // sm_nid gives NID_undef for an object that failed to register, so without this test an
  // undefined NID could match such a row.
  if (curve_nid == NID_undef) return nullptr;
  for (const CurveParameters &curve : kCurves)
    if (sm_nid(curve.curve) == curve_nid) return &curve;
  return nullptr;
}

// The number belongs to the context's current frame and must not be freed by the caller. BN_hex2bn
// fills an existing BIGNUM but allocates one when handed null, so a failed BN_CTX_get has to stop
// here.
BIGNUM *Hex(BN_CTX *ctx, const char *hex) {
  BIGNUM *bn = BN_CTX_get(ctx);
  return bn != nullptr && BN_hex2bn(&bn, hex) != 0 ? bn : nullptr;
}

EC_GROUP *NewGroup(const CurveParameters &curve, int curve_nid) {
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  if (ctx == nullptr) return nullptr;
  BN_CTX_start(ctx.get());
  EC_GROUP *result = nullptr;
  BIGNUM *p = Hex(ctx.get(), curve.p), *a = Hex(ctx.get(), curve.a);
  BIGNUM *b = Hex(ctx.get(), curve.b), *x = Hex(ctx.get(), curve.x);
  BIGNUM *y = Hex(ctx.get(), curve.y), *n = Hex(ctx.get(), curve.n);
  // Hex returns null for both a failed allocation and a failed parse, so one test of the six
  // pointers covers both.
  if (p != nullptr && a != nullptr && b != nullptr && x != nullptr &&
      y != nullptr && n != nullptr) {
    std::unique_ptr<EC_GROUP, GroupFree> group(
        EC_GROUP_new_curve_GFp(p, a, b, ctx.get()));
    // Declared after the group, so it is destroyed first. EC_GROUP_set_generator copies the point,
    // which may therefore go while the group lives on.
    std::unique_ptr<EC_POINT, PointFree> generator(
        group != nullptr ? EC_POINT_new(group.get()) : nullptr);
    if (generator != nullptr &&
        EC_POINT_set_affine_coordinates(group.get(), generator.get(), x, y,
                                        ctx.get()) &&
        EC_GROUP_set_generator(group.get(), generator.get(), n,
                               BN_value_one())) {
      // Makes EC_GROUP_get_curve_name report this NID. Release comes last, so an earlier failure
      // still frees the group.
      EC_GROUP_set_curve_name(group.get(), curve_nid);
      result = group.release();
    }
  }
  BN_CTX_end(ctx.get());
  return result;
}

}  // namespace

EC_GROUP *SM2_group_new(int curve_nid) {
  const CurveParameters *curve = FindCurve(curve_nid);
  return curve != nullptr ? NewGroup(*curve, curve_nid) : nullptr;
}

}  // namespace gm
