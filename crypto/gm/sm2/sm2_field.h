#ifndef VORN_CRYPTO_GM_SM2_SM2_FIELD_H
#define VORN_CRYPTO_GM_SM2_SM2_FIELD_H

#include "sm2_limbs.h"

// Arithmetic modulo the prime of the recommended SM2 curve,
// p = 2^256 - 2^224 - 2^96 + 2^64 - 1, in constant time. Elements are in
// Montgomery form (a R mod p, R = 2^256) and always below p, so that equal
// elements have equal limbs. The operations are inline: the point formulas
// are chains of them.
namespace gm::sm2 {

using FieldElement = Uint256;

inline constexpr FieldElement kFieldPrime = {
    {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFEFFFFFFFF}};
// p = -1 mod 2^64, so -1 / p mod 2^64 is one.
inline constexpr Limb kFieldPrimeM0 = 1;
// R mod p: one in Montgomery form.
inline constexpr FieldElement kFieldOne = {
    {0x0000000000000001, 0x00000000FFFFFFFF, 0x0000000000000000, 0x0000000100000000}};
// R^2 mod p, which takes a number into Montgomery form.
inline constexpr FieldElement kFieldRSquared = {
    {0x0000000200000003, 0x00000002FFFFFFFF, 0x0000000100000001, 0x0000000400000002}};
// The curve's coefficient b in Montgomery form (a is -3).
inline constexpr FieldElement kCurveB = {
    {0x90D230632BC0DD42, 0x71CF379AE9B537AB, 0x527981505EA51C3C, 0x240FE188BA20E2C8}};

inline FieldElement FeAdd(const FieldElement& a, const FieldElement& b) {
  Limb carry, borrow;
  const FieldElement sum = AddRaw(a, b, carry);
  const FieldElement reduced = SubRaw(sum, kFieldPrime, borrow);
  return Select(Mask(carry | (borrow ^ 1)), reduced, sum);
}

inline FieldElement FeSub(const FieldElement& a, const FieldElement& b) {
  Limb borrow, carry;
  const FieldElement difference = SubRaw(a, b, borrow);
  const FieldElement wrapped = AddRaw(difference, kFieldPrime, carry);
  return Select(Mask(borrow), wrapped, difference);
}

inline FieldElement FeNeg(const FieldElement& a) { return FeSub(FieldElement{}, a); }

namespace field_internal {

// The three limbs that gather one column of a schoolbook product.
struct Column {
  Limb low = 0, middle = 0, high = 0;
};

inline void AddProduct(Column& column, Limb a, Limb b) {
  const WideLimb product = WideLimb{a} * b;
  const WideLimb sum = (WideLimb{column.middle} << kLimbBits | column.low) + product;
  column.high += sum < product;
  column.low = static_cast<Limb>(sum);
  column.middle = static_cast<Limb>(sum >> kLimbBits);
}

// Returns the column's low limb and moves on to the next column.
inline Limb NextColumn(Column& column) {
  const Limb low = column.low;
  column = {column.middle, column.high, 0};
  return low;
}

// Montgomery reduction of t < p 2^256: t / 2^256 mod p. As p = -1 mod 2^64,
// the multiple of p that clears a limb q is q itself, and q p + t drops
// that limb into q (p + 1) / 2^64 = q (2^192 - 2^160 - 2^32 + 1), made of
// shifts: no multiplication. That multiple stays below 2^256 - 2^224, so
// its top limb takes the carry of the round before without overflowing.
inline FieldElement MontgomeryReduce(Limb t[2 * kLimbs]) {
  Limb carry_in = 0;
#pragma GCC unroll 4
  for (int i = 0; i < kLimbs; ++i) {
    const Limb q = t[i];
    const Limb q_low = q << 32, q_high = q >> 32;
    Limb borrow = 0;
    const Limb u0 = SubWithBorrow(q, q_low, borrow);
    const Limb u1 = SubWithBorrow(0, q_high, borrow);
    const Limb u2 = SubWithBorrow(0, q_low, borrow);
    const Limb u3 = SubWithBorrow(q, q_high, borrow) + carry_in;
    Limb carry = 0;
    t[i + 1] = AddWithCarry(t[i + 1], u0, carry);
    t[i + 2] = AddWithCarry(t[i + 2], u1, carry);
    t[i + 3] = AddWithCarry(t[i + 3], u2, carry);
    t[i + 4] = AddWithCarry(t[i + 4], u3, carry);
    carry_in = carry;
  }
  // Below 2p: one conditional subtraction.
  const FieldElement sum = {{t[4], t[5], t[6], t[7]}};
  Limb borrow;
  const FieldElement reduced = SubRaw(sum, kFieldPrime, borrow);
  return Select(Mask(carry_in | (borrow ^ 1)), reduced, sum);
}

}  // namespace field_internal

// FeMul returns a b: the product by columns, then the reduction.
inline FieldElement FeMul(const FieldElement& a, const FieldElement& b) {
  using namespace field_internal;
  Limb t[2 * kLimbs];
  Column column;
#pragma GCC unroll 8
  for (int k = 0; k < 2 * kLimbs - 1; ++k) {
#pragma GCC unroll 4
    for (int i = 0; i < kLimbs; ++i)
      if (k - i >= 0 && k - i < kLimbs) AddProduct(column, a.limb[i], b.limb[k - i]);
    t[k] = NextColumn(column);
  }
  t[2 * kLimbs - 1] = column.low;
  return MontgomeryReduce(t);
}

// FeSqr returns a^2: each cross product once, doubled, and the squares.
inline FieldElement FeSqr(const FieldElement& a) {
  using namespace field_internal;
  Limb t[2 * kLimbs];
  Column column;
  t[0] = 0;
#pragma GCC unroll 8
  for (int k = 1; k < 2 * kLimbs - 2; ++k) {
#pragma GCC unroll 4
    for (int i = 0; i < kLimbs; ++i)
      if (k - i > i && k - i < kLimbs) AddProduct(column, a.limb[i], a.limb[k - i]);
    t[k] = NextColumn(column);
  }
  t[2 * kLimbs - 2] = column.low;
  Limb carry = 0;
#pragma GCC unroll 8
  for (int k = 1; k < 2 * kLimbs - 1; ++k) t[k] = AddWithCarry(t[k], t[k], carry);
  t[2 * kLimbs - 1] = carry;
  carry = 0;
#pragma GCC unroll 4
  for (int i = 0; i < kLimbs; ++i) {
    const WideLimb square = WideLimb{a.limb[i]} * a.limb[i];
    t[2 * i] = AddWithCarry(t[2 * i], static_cast<Limb>(square), carry);
    t[2 * i + 1] = AddWithCarry(t[2 * i + 1], static_cast<Limb>(square >> kLimbBits), carry);
  }
  return MontgomeryReduce(t);
}

// FeFromBytes reads the 32-byte big-endian number at `in` into `out` in
// Montgomery form (modulo p). It returns all ones when the number is below
// p, and zero when it is not a field element as it stands.
inline Limb FeFromBytes(const unsigned char in[32], FieldElement* out) {
  const Uint256 a = FromBytes(in);
  *out = FeMul(a, kFieldRSquared);
  return LessThan(a, kFieldPrime);
}

// FeToBytes writes the element `a` as 32 big-endian bytes to `out`.
inline void FeToBytes(const FieldElement& a, unsigned char out[32]) {
  const FieldElement one = {{1, 0, 0, 0}};
  ToBytes(FeMul(a, one), out);
}

// FeInverse returns 1 / `a` (zero gives zero).
FieldElement FeInverse(const FieldElement& a);

}  // namespace gm::sm2

#endif
