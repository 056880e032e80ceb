#ifndef VORN_CRYPTO_GM_SM2_SM2_SCALAR_H
#define VORN_CRYPTO_GM_SM2_SM2_SCALAR_H

#include <cstdint>

// Integers modulo a curve order n of 256 bits, in fixed-width limbs, for the
// steps of signing that handle the private key and the nonce. No branch and
// no memory address depends on a value; a loop's length depends only on n.
namespace gm::sm2 {

#if defined(__SIZEOF_INT128__)
using Limb = uint64_t;
using WideLimb = unsigned __int128;
#else
using Limb = uint32_t;
using WideLimb = uint64_t;
#endif
constexpr int kLimbBits = 8 * sizeof(Limb);
constexpr int kLimbs = 256 / kLimbBits;

// A 256-bit number, least significant limb first.
struct Scalar {
  Limb limb[kLimbs];
};

// ScalarFromBytes reads the 32-byte big-endian number at `in`.
Scalar ScalarFromBytes(const unsigned char in[32]);
// ScalarToBytes writes `a` to `out` as 32 big-endian bytes.
void ScalarToBytes(const Scalar &a, unsigned char out[32]);

// IsZero returns all ones when `a` is zero and zero otherwise.
Limb IsZero(const Scalar &a);
// LessThan returns all ones when `a` < `b` and zero otherwise.
Limb LessThan(const Scalar &a, const Scalar &b);

// Arithmetic modulo an odd n with its top bit set (both SM2 orders are),
// with products in Montgomery form (R = 2^256).
class ScalarField {
 public:
  // Init sets up for the modulus `n` and returns false when it is not odd
  // or lacks its top bit.
  bool Init(const Scalar &n);

  // Reduce returns `a` mod n for any 256-bit `a` (which is below 2n).
  Scalar Reduce(const Scalar &a) const;
  Scalar Add(const Scalar &a, const Scalar &b) const;
  Scalar Sub(const Scalar &a, const Scalar &b) const;
  // Mul returns a * b / R mod n: of two numbers in Montgomery form, the
  // product in Montgomery form; of one in Montgomery form and one not, the
  // plain product.
  Scalar Mul(const Scalar &a, const Scalar &b) const;
  // ToMontgomery returns a * R mod n.
  Scalar ToMontgomery(const Scalar &a) const;
  // Inverse returns the inverse of `a` (in Montgomery form, the result
  // too) as a^(n - 2); zero gives zero.
  Scalar Inverse(const Scalar &a) const;

 private:
  Scalar n_;
  Scalar r_squared_;  // R^2 mod n
  Limb n0_;           // -1 / n mod 2^kLimbBits
};

}  // namespace gm::sm2

#endif
