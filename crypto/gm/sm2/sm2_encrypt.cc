#include "gm/sm2.h"
#include "ossl_ptr.h"
#include "sm2_cipher.h"
#include "sm2_nonce.h"

namespace gm {
namespace sm2 {
namespace {

// One attempt with a fresh k: 1 done, 0 failed, -1 the key stream came out
// all zero and another k is needed.
int encrypt_once(const EC_GROUP* group, const EC_POINT* pub,
                 const unsigned char* m, int mlen, unsigned char* out,
                 NonceSource next_nonce, void* arg, const BnCtxFrame& ctx) {
  BIGNUM* k = ctx.next();
  BIGNUM* x1 = ctx.next();
  BIGNUM* y1 = ctx.next();
  PointPtr c1(EC_POINT_new(group));
  if (!y1 || !c1) return 0;
  BN_set_flags(k, BN_FLG_CONSTTIME);
  if (!next_nonce(k, EC_GROUP_get0_order(group), arg) ||
      !EC_POINT_mul(group, c1.get(), k, nullptr, nullptr, ctx.get()) ||
      !EC_POINT_get_affine_coordinates(group, c1.get(), x1, y1, ctx.get()))
    return 0;
  out[0] = POINT_CONVERSION_UNCOMPRESSED;
  SecretBytes<64> x2y2;
  unsigned char* c2 = out + kC1Length;
  if (!SM2_bn2bin32(x1, out + 1) || !SM2_bn2bin32(y1, out + 33) ||
      !shared_point_bytes(group, pub, k, ctx, x2y2.data()) ||
      !SM2_KDF(x2y2.data(), 64, static_cast<unsigned int>(mlen) * 8, c2))
    return 0;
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
  GroupPtr group(cipher_group_new(curve_nid));
  if (!group) return 0;
  PointPtr pub(EC_POINT_new(group.get()));
  BnCtxFrame ctx;
  if (!pub || !ctx ||
      !EC_POINT_set_affine_coordinates(group.get(), pub.get(), xB, yB,
                                       ctx.get()) ||
      !cofactor_clears(group.get(), pub.get(), ctx))
    return 0;
  int result;
  do {
    BN_CTX_start(ctx.get());
    result = encrypt_once(group.get(), pub.get(), m, mlen, out, next_nonce, arg,
                          ctx);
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
