#ifndef VORN_CRYPTO_GM_SM2_SM2_CURVE_H
#define VORN_CRYPTO_GM_SM2_SM2_CURVE_H

#include <openssl/bn.h>
#include <openssl/ec.h>

#include "ossl_ptr.h"
#include "sm2_jacobian.h"
#include "sm2_scalar.h"

// The point arithmetic of one SM2 call on its curve: on the recommended
// curve the fixed-width code of sm2_multiply.h, whose multiplications take
// a time that depends on neither scalar nor point; on any other curve the
// library's EC_GROUP, built for the call. The SM2 operations are written
// once against this class.
namespace gm::sm2 {

// The curves that an operation accepts.
enum class CurveSet {
  kSm2,                  // the two SM2 curves
  kAnyNamed,             // those and every curve the library knows by name
  kAnyNamedUpTo256Bits,  // of those, the ones whose coordinates fit 32 bytes
};

class Curve {
 public:
  // A point of the curve, the point at infinity included. Its coordinates
  // are wiped when it goes.
  class Point {
   public:
    Point() = default;
    ~Point() { OPENSSL_cleanse(&own_, sizeof(own_)); }
    Point(const Point&) = delete;
    Point& operator=(const Point&) = delete;

   private:
    friend class Curve;
    PointPtr library_;        // on a library group
    AffinePoint own_ = {};    // on the recommended curve
    bool at_infinity_ = false;
  };

  // Open sets up for `curve_nid` if `curves` holds it; false when it does
  // not or when the library's group cannot be built.
  bool Open(int curve_nid, CurveSet curves);

  // order returns the order n of the base point; it lives as long as the
  // curve.
  const BIGNUM* order() const { return order_; }

  // NewPoint makes room for `point` on a library group, so that the
  // operations below need not; false when there is no memory.
  bool NewPoint(Point* point) const;

  // SetPoint sets `out` to (`x`, `y`), coordinates read modulo the field as
  // the library's setter reads them; false when that is no point of the
  // curve.
  bool SetPoint(const BIGNUM* x, const BIGNUM* y, Point* out, const BnCtxFrame& ctx) const;

  // ReadPoint sets `out` to the point x || y of the 64 big-endian bytes at
  // `xy`; false when the point is not on the curve or a coordinate is not
  // below the field's bound, which SetPoint would take modulo the field
  // (so that x + p would name the same point as x).
  bool ReadPoint(const unsigned char xy[64], Point* out, const BnCtxFrame& ctx) const;

  // CofactorClears returns true when [h]`point` is not the point at
  // infinity (for a cofactor of one, as on both SM2 curves, that is `point`
  // itself).
  bool CofactorClears(const Point& point, const BnCtxFrame& ctx) const;

  // The operations below set `out`, which must not be one of their inputs,
  // and return false on failure. MultiplyBase sets it to [`k`]G and
  // Multiply to [`k`]`p`, for a secret `k` of any size and sign;
  // SumOfMultiples sets it to [`s`]G + [`t`]`p`.
  bool MultiplyBase(const BIGNUM* k, Point* out, const BnCtxFrame& ctx) const;
  bool Multiply(const Point& p, const BIGNUM* k, Point* out, const BnCtxFrame& ctx) const;
  bool SumOfMultiples(const BIGNUM* s, const Point& p, const BIGNUM* t, Point* out,
                      const BnCtxFrame& ctx) const;

  // Add sets `out` to `a` + `b`.
  bool Add(const Point& a, const Point& b, Point* out, const BnCtxFrame& ctx) const;

  bool IsAtInfinity(const Point& point) const;

  // Coordinates writes the affine coordinates of `point` to `x` and, unless
  // it is null, `y`; CoordinateBytes writes them as x || y to `xy` (64
  // bytes). Both return false for the point at infinity.
  bool Coordinates(const Point& point, BIGNUM* x, BIGNUM* y, const BnCtxFrame& ctx) const;
  bool CoordinateBytes(const Point& point, unsigned char xy[64], const BnCtxFrame& ctx) const;

 private:
  bool recommended_ = false;
  GroupPtr group_;  // on every curve but the recommended one
  BnPtr own_order_;  // on the recommended curve
  const BIGNUM* order_ = nullptr;
};

// ScalarFromBn writes a 256-bit number congruent to `k` modulo `n` to
// `out`, in a time that does not depend on k unless k is negative or longer
// than 32 bytes (where the library reduces it; no scalar that the SM2
// operations draw is either). Returns false on failure.
bool ScalarFromBn(const BIGNUM* k, const BIGNUM* n, Scalar* out, const BnCtxFrame& ctx);

}  // namespace gm::sm2

#endif
