#ifndef VORN_CRYPTO_GM_SM2_SM2_CIPHER_H
#define VORN_CRYPTO_GM_SM2_SM2_CIPHER_H

// Steps shared by SM2 encryption and decryption.

#include <openssl/ec.h>

#include "ossl_ptr.h"

namespace gm::sm2 {

// Lengths of C1 (0x04 || x1 || y1) and of C3 in `C1C2C3` cipher text.
inline constexpr int kC1Length = 65;
inline constexpr int kC3Length = 32;

// cipher_group_new returns a new group for `curve_nid` whose coordinates fit
// 32 bytes, or null.
EC_GROUP* cipher_group_new(int curve_nid);

// cofactor_clears returns true when [h]`point` is not the point at infinity
// (for a cofactor of one it is `point` itself, which is affine).
bool cofactor_clears(const EC_GROUP* group, const EC_POINT* point,
                     const BnCtxFrame& ctx);

// shared_point_bytes writes x2 || y2 (64 bytes) of [`scalar`]`point`.
int shared_point_bytes(const EC_GROUP* group, const EC_POINT* point,
                       const BIGNUM* scalar, const BnCtxFrame& ctx,
                       unsigned char x2y2[64]);

// c3_digest writes SM3(x2 || `m` || y2) to `c3` (32 bytes).
int c3_digest(const unsigned char x2y2[64], const unsigned char* m, size_t mlen,
              unsigned char c3[32]);

}  // namespace gm::sm2

#endif
