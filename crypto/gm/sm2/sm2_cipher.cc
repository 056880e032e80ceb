#include "sm2_cipher.h"

#include "gm/sm2.h"
#include "gm/sm3.h"
#include "sm2_group.h"

namespace gm::sm2 {

EC_GROUP* cipher_group_new(int curve_nid) {
  GroupPtr group(group_new_any(curve_nid));
  if (group && EC_GROUP_get_degree(group.get()) > 256) return nullptr;
  return group.release();
}

bool cofactor_clears(const EC_GROUP* group, const EC_POINT* point,
                     const BnCtxFrame& ctx) {
  const BIGNUM* h = EC_GROUP_get0_cofactor(group);
  if (h == nullptr) return false;
  if (BN_is_one(h)) return true;
  PointPtr s(EC_POINT_new(group));
  return s && EC_POINT_mul(group, s.get(), nullptr, point, h, ctx.get()) &&
         !EC_POINT_is_at_infinity(group, s.get());
}

int shared_point_bytes(const EC_GROUP* group, const EC_POINT* point,
                       const BIGNUM* scalar, const BnCtxFrame& ctx,
                       unsigned char x2y2[64]) {
  // A frame of its own, so that retries of the caller do not pile up numbers.
  BN_CTX_start(ctx.get());
  BIGNUM* x2 = BN_CTX_get(ctx.get());
  BIGNUM* y2 = BN_CTX_get(ctx.get());
  PointPtr shared(EC_POINT_new(group));
  const int ok =
      y2 && shared &&
      EC_POINT_mul(group, shared.get(), nullptr, point, scalar, ctx.get()) &&
      EC_POINT_get_affine_coordinates(group, shared.get(), x2, y2, ctx.get()) &&
      SM2_bn2bin32(x2, x2y2) && SM2_bn2bin32(y2, x2y2 + 32);
  BN_CTX_end(ctx.get());
  return ok;
}

int c3_digest(const unsigned char x2y2[64], const unsigned char* m, size_t mlen,
              unsigned char c3[32]) {
  SM3_CTX sm3;
  const int ok = SM3_Init(&sm3) && SM3_Update(&sm3, x2y2, 32) &&
                 SM3_Update(&sm3, m, mlen) && SM3_Update(&sm3, x2y2 + 32, 32) &&
                 SM3_Final(c3, &sm3);
  OPENSSL_cleanse(&sm3, sizeof(sm3));
  return ok;
}

}  // namespace gm::sm2
