#ifndef VORN_CRYPTO_GM_SM2_SM2_SCALAR_H
#define VORN_CRYPTO_GM_SM2_SM2_SCALAR_H

#include "sm2_limbs.h"

// Integers modulo a curve order n of 256 bits, in fixed-width limbs, for the
// steps of signing that handle the private key and the nonce. No branch and
// no memory address depends on a value; a loop's length depends only on n.
namespace gm::sm2 {

using Scalar = Uint256;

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
