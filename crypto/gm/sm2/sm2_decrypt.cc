/*
 * Decrypts an SM2 ciphertext laid out as a tagged point C1, the masked message C2 and the digest
 * C3. Multiplying C1 by the private key d gives the shared point, whose 64 coordinate bytes feed
 * both SM2_KDF, for the stream that unmasks C2, and c3_digest, for the comparison with C3. The
 * plaintext is written to out only when the digests agree, so a return of 0 leaves out untouched.
 */
#include <openssl/crypto.h>

#include <cstring>

#include "gm/sm2.h"
#include "ossl_ptr.h"
#include "sm2_cipher.h"
#include "sm2_curve.h"

namespace gm {

int SM2_decrypt(int curve_nid, const unsigned char* in, int inlen,
                const BIGNUM* d, unsigned char* out) {
  // The lower bound on inlen comes before the read of in[0] and makes mlen at least 1.
  if (in == nullptr || d == nullptr || out == nullptr ||
      inlen <= SM2_CIPHERTEXT_OVERHEAD ||
      inlen - SM2_CIPHERTEXT_OVERHEAD > SM2_MAX_MESSAGE_LENGTH ||
      in[0] != POINT_CONVERSION_UNCOMPRESSED)
    return 0;
  const int mlen = inlen - SM2_CIPHERTEXT_OVERHEAD;
  const unsigned char* c2 = in + sm2::kC1Length;
  const unsigned char* c3 = c2 + mlen;
  sm2::ErrorQueueScope quiet;
  sm2::Curve curve;
  sm2::BnCtxFrame ctx;
  sm2::Curve::Point c1, shared;
  sm2::SecretBytes<64> x2y2;
  if (!ctx || !curve.Open(curve_nid, sm2::CurveSet::kAnyNamedUpTo256Bits) ||
      !curve.ReadPoint(in + 1, &c1, ctx) || !curve.CofactorClears(c1, ctx) ||
      !curve.Multiply(c1, d, &shared, ctx) ||
      !curve.CoordinateBytes(shared, x2y2.data(), ctx))
    return 0;
  // The message stays in scratch memory until C3 proves it authentic.
  unsigned char* message = static_cast<unsigned char*>(OPENSSL_malloc(mlen));
  if (message == nullptr) return 0;
  sm2::SecretBytes<sm2::kC3Length> u;
  int ok =
      SM2_KDF(x2y2.data(), 64, static_cast<unsigned int>(mlen) * 8, message) &&
      !SM2_is_all_zero(message, mlen);
  if (ok) {
    for (int i = 0; i < mlen; ++i) message[i] ^= c2[i];
    ok = sm2::c3_digest(x2y2.data(), message, mlen, u.data()) &&
         CRYPTO_memcmp(u.data(), c3, sm2::kC3Length) == 0;
  }
  if (ok) std::memcpy(out, message, mlen);
  // This also runs after a failed digest check, when the buffer holds plaintext that must not
  // reach the caller.
  OPENSSL_clear_free(message, mlen);
  return ok;
}

}  // namespace gm
