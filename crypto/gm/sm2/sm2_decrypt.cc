#include <openssl/crypto.h>

#include <cstring>

#include "gm/sm2.h"
#include "ossl_ptr.h"
#include "sm2_cipher.h"

namespace gm {
namespace {

// The setter reduces coordinates modulo the field, so x1 + p would name the
// same C1 as x1: only a coordinate below the field's bound is a field
// element (a prime field's p, a binary field's 2^m).
bool is_field_element(const EC_GROUP* group, const BIGNUM* v) {
  return BN_ucmp(v, EC_GROUP_get0_field(group)) < 0 &&
         BN_num_bits(v) <= EC_GROUP_get_degree(group);
}

}  // namespace

int SM2_decrypt(int curve_nid, const unsigned char* in, int inlen,
                const BIGNUM* d, unsigned char* out) {
  if (in == nullptr || d == nullptr || out == nullptr ||
      inlen <= SM2_CIPHERTEXT_OVERHEAD ||
      inlen - SM2_CIPHERTEXT_OVERHEAD > SM2_MAX_MESSAGE_LENGTH ||
      in[0] != POINT_CONVERSION_UNCOMPRESSED)
    return 0;
  const int mlen = inlen - SM2_CIPHERTEXT_OVERHEAD;
  const unsigned char* c2 = in + sm2::kC1Length;
  const unsigned char* c3 = c2 + mlen;
  sm2::ErrorQueueScope quiet;
  sm2::GroupPtr group(sm2::cipher_group_new(curve_nid));
  sm2::BnCtxFrame ctx;
  BIGNUM* x1 = ctx.next();
  BIGNUM* y1 = ctx.next();
  if (!group || !y1) return 0;
  sm2::PointPtr c1(EC_POINT_new(group.get()));
  if (!c1 || !BN_bin2bn(in + 1, 32, x1) || !BN_bin2bn(in + 33, 32, y1) ||
      !is_field_element(group.get(), x1) ||
      !is_field_element(group.get(), y1) ||
      !EC_POINT_set_affine_coordinates(group.get(), c1.get(), x1, y1,
                                       ctx.get()) ||
      // The setter refuses points off the curve too, but does not promise to.
      EC_POINT_is_on_curve(group.get(), c1.get(), ctx.get()) != 1 ||
      !sm2::cofactor_clears(group.get(), c1.get(), ctx))
    return 0;
  sm2::SecretBytes<64> x2y2;
  if (!sm2::shared_point_bytes(group.get(), c1.get(), d, ctx, x2y2.data()))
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
  OPENSSL_clear_free(message, mlen);
  return ok;
}

}  // namespace gm
