#include "sm2_scalar.h"

#include <openssl/crypto.h>

namespace gm::sm2 {

bool ScalarField::Init(const Scalar &n) {
  if ((n.limb[0] & 1) == 0 || (n.limb[kLimbs - 1] >> (kLimbBits - 1)) == 0) return false;
  n_ = n;
  // Newton's iteration doubles the correct low bits of 1 / n each time,
  // from three (an odd n is its own inverse modulo 8).
  Limb inverse = n.limb[0];
  for (int bits = 3; bits < kLimbBits; bits *= 2) inverse *= 2 - n.limb[0] * inverse;
  n0_ = Limb{0} - inverse;
  // R mod n is 2^256 - n, as n > 2^255. Eight doublings make it R * 2^8,
  // and each Montgomery squaring of R * 2^j gives R * 2^2j: five of them
  // reach R * 2^256 = R^2.
  Limb borrow;
  r_squared_ = SubRaw(Scalar{}, n, borrow);
  for (int i = 0; i < 8; ++i) r_squared_ = Add(r_squared_, r_squared_);
  for (int i = 0; i < 5; ++i) r_squared_ = Mul(r_squared_, r_squared_);
  return true;
}

Scalar ScalarField::Reduce(const Scalar &a) const {
  Limb borrow;
  const Scalar reduced = SubRaw(a, n_, borrow);
  return Select(Mask(borrow), a, reduced);
}

Scalar ScalarField::Add(const Scalar &a, const Scalar &b) const {
  Limb carry, borrow;
  const Scalar sum = AddRaw(a, b, carry);
  const Scalar reduced = SubRaw(sum, n_, borrow);
  return Select(Mask(carry | (borrow ^ 1)), reduced, sum);
}

Scalar ScalarField::Sub(const Scalar &a, const Scalar &b) const {
  Limb borrow, carry;
  const Scalar difference = SubRaw(a, b, borrow);
  const Scalar wrapped = AddRaw(difference, n_, carry);
  return Select(Mask(borrow), wrapped, difference);
}

// Montgomery multiplication, operand scanning: each pass adds a * b[i] and
// the multiple of n that clears the lowest limb, then drops that limb. The
// sum stays below 2n, so one conditional subtraction ends it. Unrolled
// whole, so that the running sum lives in registers.
Scalar ScalarField::Mul(const Scalar &a, const Scalar &b) const {
  Limb t[kLimbs + 2] = {};
#pragma GCC unroll 8
  for (int i = 0; i < kLimbs; ++i) {
    Limb carry = 0;
#pragma GCC unroll 8
    for (int j = 0; j < kLimbs; ++j) {
      const WideLimb sum = WideLimb{a.limb[j]} * b.limb[i] + t[j] + carry;
      t[j] = static_cast<Limb>(sum);
      carry = static_cast<Limb>(sum >> kLimbBits);
    }
    WideLimb top = WideLimb{t[kLimbs]} + carry;
    t[kLimbs] = static_cast<Limb>(top);
    t[kLimbs + 1] = static_cast<Limb>(top >> kLimbBits);

    const Limb m = t[0] * n0_;
    carry = static_cast<Limb>((WideLimb{m} * n_.limb[0] + t[0]) >> kLimbBits);
#pragma GCC unroll 8
    for (int j = 1; j < kLimbs; ++j) {
      const WideLimb sum = WideLimb{m} * n_.limb[j] + t[j] + carry;
      t[j - 1] = static_cast<Limb>(sum);
      carry = static_cast<Limb>(sum >> kLimbBits);
    }
    top = WideLimb{t[kLimbs]} + carry;
    t[kLimbs - 1] = static_cast<Limb>(top);
    t[kLimbs] = t[kLimbs + 1] + static_cast<Limb>(top >> kLimbBits);
  }
  Scalar sum;
  for (int i = 0; i < kLimbs; ++i) sum.limb[i] = t[i];
  Limb borrow;
  const Scalar reduced = SubRaw(sum, n_, borrow);
  return Select(Mask(t[kLimbs] | (borrow ^ 1)), reduced, sum);
}

Scalar ScalarField::ToMontgomery(const Scalar &a) const { return Mul(a, r_squared_); }

// Four exponent bits at a time; the exponent is public, so its bits may
// choose the table entry. The table holds powers of `a`, a secret in
// signing, and is wiped before it leaves the stack.
Scalar ScalarField::Inverse(const Scalar &a) const {
  Scalar table[16];
  Limb borrow;
  table[0] = SubRaw(Scalar{}, n_, borrow);  // R mod n, one in Montgomery form
  for (int i = 1; i < 16; ++i) table[i] = Mul(table[i - 1], a);
  Scalar two{};
  two.limb[0] = 2;
  const Scalar exponent = SubRaw(n_, two, borrow);
  Scalar result = table[0];
  for (int bit = 252; bit >= 0; bit -= 4) {
    for (int i = 0; i < 4; ++i) result = Mul(result, result);
    const unsigned window = (exponent.limb[bit / kLimbBits] >> (bit % kLimbBits)) & 15;
    result = Mul(result, table[window]);
  }
  OPENSSL_cleanse(table, sizeof(table));
  return result;
}

}  // namespace gm::sm2
