#include "sm2_field.h"

namespace gm::sm2 {
namespace {

FieldElement SquareTimes(FieldElement a, int times) {
  for (int i = 0; i < times; ++i) a = FeSqr(a);
  return a;
}

}  // namespace

// a^(p - 2) by a fixed chain. From the top, p - 2 is 31 ones, a zero, 128
// ones, 32 zeros, 62 ones, a zero and a one. x_k = a^(2^k - 1) is a run of
// k ones; t^(2^j) * x_j appends a run of j ones to the exponent of t.
FieldElement FeInverse(const FieldElement& a) {
  const FieldElement x1 = a;
  const FieldElement x2 = FeMul(FeSqr(x1), x1);
  const FieldElement x3 = FeMul(FeSqr(x2), x1);
  const FieldElement x6 = FeMul(SquareTimes(x3, 3), x3);
  const FieldElement x12 = FeMul(SquareTimes(x6, 6), x6);
  const FieldElement x15 = FeMul(SquareTimes(x12, 3), x3);
  const FieldElement x30 = FeMul(SquareTimes(x15, 15), x15);
  const FieldElement x31 = FeMul(FeSqr(x30), x1);
  const FieldElement x32 = FeMul(FeSqr(x31), x1);
  FieldElement t = FeSqr(x31);
  for (int i = 0; i < 4; ++i) t = FeMul(SquareTimes(t, 32), x32);
  t = SquareTimes(t, 32);
  t = FeMul(SquareTimes(t, 32), x32);
  t = FeMul(SquareTimes(t, 30), x30);
  return FeMul(SquareTimes(t, 2), x1);
}

}  // namespace gm::sm2
