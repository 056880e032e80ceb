#include "sm2_jacobian.h"

namespace gm::sm2 {
namespace {

FieldElement Double(const FieldElement& a) { return FeAdd(a, a); }

// The addition formula on (U1, S1) = (X1 Z2^2, Y1 Z2^3) of `a` and (U2, S2)
// of `b`, and the product Z1 Z2 for Z3: with H = U2 - U1 and R = S2 - S1,
// X3 = R^2 - H^3 - 2 U1 H^2, Y3 = R (U1 H^2 - X3) - S1 H^3, Z3 = Z1 Z2 H.
// `same` is set to all ones when H = R = 0, where a = b (or either is the
// point at infinity) and the formula gives (0, 0, 0).
JacobianPoint AddFormula(const FieldElement& u1, const FieldElement& s1, const FieldElement& u2,
                         const FieldElement& s2, const FieldElement& z1z2, Limb* same) {
  const FieldElement h = FeSub(u2, u1);
  const FieldElement r = FeSub(s2, s1);
  *same = IsZero(h) & IsZero(r);
  const FieldElement hh = FeSqr(h);
  const FieldElement hhh = FeMul(hh, h);
  const FieldElement v = FeMul(u1, hh);
  JacobianPoint sum;
  sum.x = FeSub(FeSub(FeSqr(r), hhh), Double(v));
  sum.y = FeSub(FeMul(r, FeSub(v, sum.x)), FeMul(s1, hhh));
  sum.z = FeMul(z1z2, h);
  return sum;
}

// The formula's sum of two Jacobian points, with the point at infinity on
// either side given its answer.
JacobianPoint AddJacobian(const JacobianPoint& a, const JacobianPoint& b, Limb* same) {
  const FieldElement z1z1 = FeSqr(a.z);
  const FieldElement z2z2 = FeSqr(b.z);
  const FieldElement u1 = FeMul(a.x, z2z2);
  const FieldElement u2 = FeMul(b.x, z1z1);
  const FieldElement s1 = FeMul(a.y, FeMul(b.z, z2z2));
  const FieldElement s2 = FeMul(b.y, FeMul(a.z, z1z1));
  JacobianPoint sum = AddFormula(u1, s1, u2, s2, FeMul(a.z, b.z), same);
  const Limb a_at_infinity = IsZero(a.z);
  const Limb b_at_infinity = IsZero(b.z);
  *same &= ~(a_at_infinity | b_at_infinity);
  sum = SelectPoint(a_at_infinity, b, sum);
  return SelectPoint(b_at_infinity, a, sum);
}

}  // namespace

// With a = -3: delta = Z^2, gamma = Y^2, beta = X gamma,
// alpha = 3 (X - delta)(X + delta); X3 = alpha^2 - 8 beta,
// Z3 = (Y + Z)^2 - gamma - delta, Y3 = alpha (4 beta - X3) - 8 gamma^2.
JacobianPoint PointDouble(const JacobianPoint& a) {
  const FieldElement delta = FeSqr(a.z);
  const FieldElement gamma = FeSqr(a.y);
  const FieldElement beta = FeMul(a.x, gamma);
  const FieldElement t = FeMul(FeSub(a.x, delta), FeAdd(a.x, delta));
  const FieldElement alpha = FeAdd(Double(t), t);
  const FieldElement beta4 = Double(Double(beta));
  JacobianPoint r;
  r.x = FeSub(FeSqr(alpha), Double(beta4));
  r.z = FeSub(FeSub(FeSqr(FeAdd(a.y, a.z)), gamma), delta);
  const FieldElement gamma_squared8 = Double(Double(Double(FeSqr(gamma))));
  r.y = FeSub(FeMul(alpha, FeSub(beta4, r.x)), gamma_squared8);
  return r;
}

JacobianPoint PointAddDistinct(const JacobianPoint& a, const JacobianPoint& b) {
  Limb same;
  return AddJacobian(a, b, &same);
}

JacobianPoint PointAdd(const JacobianPoint& a, const JacobianPoint& b) {
  Limb same;
  const JacobianPoint sum = AddJacobian(a, b, &same);
  return SelectPoint(same, PointDouble(a), sum);
}

// Z2 = 1: U1 = X1, S1 = Y1.
JacobianPoint PointAddAffine(const JacobianPoint& a, const AffinePoint& b) {
  const FieldElement z1z1 = FeSqr(a.z);
  const FieldElement u2 = FeMul(b.x, z1z1);
  const FieldElement s2 = FeMul(b.y, FeMul(a.z, z1z1));
  Limb same;
  const JacobianPoint sum = AddFormula(a.x, a.y, u2, s2, a.z, &same);
  return SelectPoint(IsZero(a.z), ToJacobian(b), sum);
}

Limb PointToAffine(const JacobianPoint& a, AffinePoint* out) {
  const FieldElement z_inverse = FeInverse(a.z);
  const FieldElement z_inverse2 = FeSqr(z_inverse);
  out->x = FeMul(a.x, z_inverse2);
  out->y = FeMul(a.y, FeMul(z_inverse, z_inverse2));
  return ~IsZero(a.z);
}

Limb IsOnCurve(const AffinePoint& a) {
  const FieldElement x2 = FeSqr(a.x);
  // x^3 - 3x + b = (x^2 - 3) x + b
  const FieldElement three = FeAdd(Double(kFieldOne), kFieldOne);
  const FieldElement rhs = FeAdd(FeMul(FeSub(x2, three), a.x), kCurveB);
  return IsZero(FeSub(FeSqr(a.y), rhs));
}

}  // namespace gm::sm2
