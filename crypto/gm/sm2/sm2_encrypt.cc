/*
 * Encrypts a message to the public point (xB, yB), writing C1, the masked message and the digest
 * C3 one after another into out. encrypt_with_nonce checks the arguments and the point once, then
 * repeats encrypt_once with a new k until the key stream is usable or a step fails. The source of
 * k is a parameter; SM2_encrypt passes random_nonce.
 */
#include "gm/sm2.h"
#include "ossl_ptr.h"
#include "sm2_cipher.h"
#include "sm2_curve.h"
#include "sm2_nonce.h"

namespace gm {
namespace sm2 {
namespace {

// One attempt with a fresh k: 1 done, 0 failed, -1 the key stream came out
// all zero and another k is needed.
int encrypt_once(const Curve& curve, const Curve::Point& pub,
                 const unsigned char* m, int mlen, unsigned char* out,
                 NonceSource next_nonce, void* arg, const BnCtxFrame& ctx) {
  BIGNUM* k = ctx.next();
  if (!k) return 0;
  BN_set_flags(k, BN_FLG_CONSTTIME);
  Curve::Point c1, shared;
  SecretBytes<64> x2y2;
  out[0] = POINT_CONVERSION_UNCOMPRESSED;
  // The key stream is derived straight into its place in out and then XORed with the message
  // there. The message is still read after C1 and the stream have been written, so m must not
  // overlap out.
  unsigned char* c2 = out + kC1Length;
  if (!next_nonce(k, curve.order(), arg) ||
      !curve.MultiplyBase(k, &c1, ctx) ||
      !curve.CoordinateBytes(c1, out + 1, ctx) ||
      !curve.Multiply(pub, k, &shared, ctx) ||
      !curve.CoordinateBytes(shared, x2y2.data(), ctx) ||
      !SM2_KDF(x2y2.data(), 64, static_cast<unsigned int>(mlen) * 8, c2))
    return 0;
  // An all-zero stream would leave the message in clear in C2. For a one-byte message that happens
  // about once in 256 attempts, so the retry is a normal path for short input.
  if (SM2_is_all_zero(c2, mlen)) return -1;
  for (int i = 0; i < mlen; ++i) c2[i] ^= m[i];
  return c3_digest(x2y2.data(), m, mlen, c2 + mlen);
}

}  // namespace

int encrypt_with_nonce(int curve_nid, const unsigned char* m, int mlen,
                       const BIGNUM* xB, const BIGNUM* yB, unsigned char* out,
                       NonceSource next_nonce, void* arg) {
  if (m == nullptr || xB == nullptr || yB == nullptr || out == nullptr ||
      mlen < 1 || mlen > SM2_MAX_MESSAGE_LENGTH)
    return 0;
  ErrorQueueScope quiet;
  Curve curve;
  BnCtxFrame ctx;
  Curve::Point pub;
  if (!ctx || !curve.Open(curve_nid, CurveSet::kAnyNamedUpTo256Bits) ||
      !curve.SetPoint(xB, yB, &pub, ctx) || !curve.CofactorClears(pub, ctx))
    return 0;
  int result;
  do {
    // Each attempt has its own frame, so the k taken inside encrypt_once goes back to the pool
    // before the next attempt instead of piling up.
    BN_CTX_start(ctx.get());
    result = encrypt_once(curve, pub, m, mlen, out, next_nonce, arg, ctx);
    BN_CTX_end(ctx.get());
  } while (result < 0);
  return result;
}

}  // namespace sm2

int SM2_encrypt(int curve_nid, const unsigned char* m, int mlen,
                const BIGNUM* xB, const BIGNUM* yB, unsigned char* out) {
  return sm2::encrypt_with_nonce(curve_nid, m, mlen, xB, yB, out,
                                 sm2::random_nonce, nullptr);
}

}  // namespace gm
