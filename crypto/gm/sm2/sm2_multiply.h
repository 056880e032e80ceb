#ifndef VORN_CRYPTO_GM_SM2_SM2_MULTIPLY_H
#define VORN_CRYPTO_GM_SM2_SM2_MULTIPLY_H

#include "sm2_jacobian.h"
#include "sm2_scalar.h"

// Multiples of points of the recommended curve, in a time and with memory
// accesses that depend on neither the scalar nor the point. Every scalar
// below 2^256 is accepted: [k]P is [k mod n]P, [n]P the point at infinity.
namespace gm::sm2 {

// BaseMultiply returns [`k`]G for the curve's base point G.
JacobianPoint BaseMultiply(const Scalar& k);

// PointMultiply returns [`k`]`p` for a point `p` of the curve.
JacobianPoint PointMultiply(const Scalar& k, const AffinePoint& p);

}  // namespace gm::sm2

#endif
