#ifndef VORN_CRYPTO_GM_SM2_SM2_LIMBS_H
#define VORN_CRYPTO_GM_SM2_SM2_LIMBS_H

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

// 256-bit numbers in fixed-width limbs, and the steps that the arithmetic
// modulo the SM2 orders and modulo the recommended curve's prime share. No
// branch and no memory address depends on a value; masks are all ones for
// true and zero for false.
namespace gm::sm2 {

#if !defined(__SIZEOF_INT128__)
#error "the SM2 arithmetic needs unsigned __int128 (GCC and Clang on 64-bit targets)"
#endif
using Limb = uint64_t;
using WideLimb = unsigned __int128;
constexpr int kLimbBits = 64;
constexpr int kLimbs = 4;

// A 256-bit number, least significant limb first.
struct Uint256 {
  Limb limb[kLimbs];
};

// Hides a mask's value from the optimiser, which would otherwise be free to
// turn a selection by it back into a branch.
inline Limb Barrier(Limb x) {
  __asm__("" : "+r"(x));
  return x;
}

// Mask turns a bit (0 or 1) into a mask.
inline Limb Mask(Limb bit) { return Barrier(Limb{0} - bit); }

// IsZeroLimb returns all ones when `x` is zero.
inline Limb IsZeroLimb(Limb x) {
  return Mask(((x | (Limb{0} - x)) >> (kLimbBits - 1)) ^ 1);
}

// AddWithCarry returns a + b + `carry` and sets `carry` to the carry out;
// SubWithBorrow returns a - b - `borrow` and sets `borrow` to the borrow out.
// On x86-64 the library's carry intrinsics keep the carry in the flag,
// where GCC's 128-bit arithmetic would move it through registers.
#if defined(__x86_64__)
inline Limb AddWithCarry(Limb a, Limb b, Limb& carry) {
  unsigned long long sum;
  carry = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &sum);
  return sum;
}

inline Limb SubWithBorrow(Limb a, Limb b, Limb& borrow) {
  unsigned long long difference;
  borrow = _subborrow_u64(static_cast<unsigned char>(borrow), a, b, &difference);
  return difference;
}
#else
inline Limb AddWithCarry(Limb a, Limb b, Limb& carry) {
  const WideLimb sum = WideLimb{a} + b + carry;
  carry = static_cast<Limb>(sum >> kLimbBits);
  return static_cast<Limb>(sum);
}

inline Limb SubWithBorrow(Limb a, Limb b, Limb& borrow) {
  const WideLimb difference = WideLimb{a} - b - borrow;
  borrow = static_cast<Limb>(difference >> kLimbBits) & 1;
  return static_cast<Limb>(difference);
}
#endif

// a + b, and the carry out.
inline Uint256 AddRaw(const Uint256& a, const Uint256& b, Limb& carry) {
  Uint256 r;
  carry = 0;
#pragma GCC unroll 4
  for (int i = 0; i < kLimbs; ++i) r.limb[i] = AddWithCarry(a.limb[i], b.limb[i], carry);
  return r;
}

// a - b, and the borrow out.
inline Uint256 SubRaw(const Uint256& a, const Uint256& b, Limb& borrow) {
  Uint256 r;
  borrow = 0;
#pragma GCC unroll 4
  for (int i = 0; i < kLimbs; ++i) r.limb[i] = SubWithBorrow(a.limb[i], b.limb[i], borrow);
  return r;
}

// `mask` all ones picks `a`, zero picks `b`.
inline Uint256 Select(Limb mask, const Uint256& a, const Uint256& b) {
  Uint256 r;
#pragma GCC unroll 4
  for (int i = 0; i < kLimbs; ++i) r.limb[i] = (a.limb[i] & mask) | (b.limb[i] & ~mask);
  return r;
}

// IsZero returns all ones when `a` is zero.
inline Limb IsZero(const Uint256& a) {
  Limb any = 0;
  for (int i = 0; i < kLimbs; ++i) any |= a.limb[i];
  return IsZeroLimb(any);
}

// LessThan returns all ones when `a` < `b`.
inline Limb LessThan(const Uint256& a, const Uint256& b) {
  Limb borrow;
  SubRaw(a, b, borrow);
  return Mask(borrow);
}

// FromBytes reads the 32-byte big-endian number at `in`.
inline Uint256 FromBytes(const unsigned char in[32]) {
  Uint256 a;
  for (int i = 0; i < kLimbs; ++i) {
    Limb limb = 0;
    const unsigned char* p = in + 32 - (i + 1) * sizeof(Limb);
    for (size_t j = 0; j < sizeof(Limb); ++j) limb = limb << 8 | p[j];
    a.limb[i] = limb;
  }
  return a;
}

// ToBytes writes `a` to `out` as 32 big-endian bytes.
inline void ToBytes(const Uint256& a, unsigned char out[32]) {
  for (int i = 0; i < kLimbs; ++i) {
    unsigned char* p = out + 32 - (i + 1) * sizeof(Limb);
    for (size_t j = 0; j < sizeof(Limb); ++j)
      p[j] = static_cast<unsigned char>(a.limb[i] >> (8 * (sizeof(Limb) - 1 - j)));
  }
}

}  // namespace gm::sm2

#endif
