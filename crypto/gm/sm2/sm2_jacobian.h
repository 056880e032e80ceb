#ifndef VORN_CRYPTO_GM_SM2_SM2_JACOBIAN_H
#define VORN_CRYPTO_GM_SM2_SM2_JACOBIAN_H

#include "sm2_field.h"

// Points of the recommended SM2 curve y^2 = x^3 - 3x + b, coordinates in
// the form of sm2_field.h, and the formulas that add and double them. The
// point at infinity and the doubling case are handled by masks, so that no
// branch and no memory address depends on a coordinate.
namespace gm::sm2 {

struct AffinePoint {
  FieldElement x, y;
};

// (X, Y, Z) stands for the affine point (X / Z^2, Y / Z^3); Z = 0 is the
// point at infinity.
struct JacobianPoint {
  FieldElement x, y, z;
};

inline JacobianPoint ToJacobian(const AffinePoint& a) { return {a.x, a.y, kFieldOne}; }

// `mask` all ones picks `a`, zero picks `b`.
inline JacobianPoint SelectPoint(Limb mask, const JacobianPoint& a, const JacobianPoint& b) {
  return {Select(mask, a.x, b.x), Select(mask, a.y, b.y), Select(mask, a.z, b.z)};
}

// PointDouble returns 2`a`; the point at infinity stays where it is.
JacobianPoint PointDouble(const JacobianPoint& a);

// PointAddDistinct returns `a` + `b` for any two points but equal ones
// (either may be the point at infinity, and a = -b gives it), which costs
// less than PointAdd. For a = b it returns the point at infinity, so it
// serves only where the caller has shown that a = b cannot happen.
JacobianPoint PointAddDistinct(const JacobianPoint& a, const JacobianPoint& b);

// PointAdd returns `a` + `b` for any two points.
JacobianPoint PointAdd(const JacobianPoint& a, const JacobianPoint& b);

// PointAddAffine returns `a` + `b` on the terms of PointAddDistinct, for an
// affine `b` (so never the point at infinity).
JacobianPoint PointAddAffine(const JacobianPoint& a, const AffinePoint& b);

// PointToAffine writes the affine form of `a` to `out` and returns all
// ones, or returns zero when `a` is the point at infinity.
Limb PointToAffine(const JacobianPoint& a, AffinePoint* out);

// IsOnCurve returns all ones when `a` satisfies the curve's equation.
Limb IsOnCurve(const AffinePoint& a);

}  // namespace gm::sm2

#endif
