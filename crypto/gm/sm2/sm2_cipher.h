#ifndef VORN_CRYPTO_GM_SM2_SM2_CIPHER_H
#define VORN_CRYPTO_GM_SM2_SM2_CIPHER_H

// Steps shared by SM2 encryption and decryption.

#include <cstddef>

namespace gm::sm2 {

// Lengths of C1 (0x04 || x1 || y1) and of C3 in `C1C2C3` cipher text.
inline constexpr int kC1Length = 65;
inline constexpr int kC3Length = 32;

// c3_digest writes SM3(x2 || `m` || y2) to `c3` (32 bytes).
int c3_digest(const unsigned char x2y2[64], const unsigned char* m, size_t mlen,
              unsigned char c3[32]);

}  // namespace gm::sm2

#endif
