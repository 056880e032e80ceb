#ifndef VORN_CRYPTO_GM_SM4_SM4_ROUNDS_H
#define VORN_CRYPTO_GM_SM4_SM4_ROUNDS_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "byte_order.h"
#include "sm4/sm4_transforms.h"

namespace gm::internal {

inline uint32_t TableT(uint32_t x) {
  return kSm4T[0][x >> 24] ^ kSm4T[1][(x >> 16) & 0xFF] ^
         kSm4T[2][(x >> 8) & 0xFF] ^ kSm4T[3][x & 0xFF];
}

// Runs the 32 rounds and the reverse transformation on `N` independent
// blocks at once; interleaving them hides the table lookups' latency.
template <size_t N>
inline void CryptBlocks(const uint32_t rk[32], uint32_t x[N][4]) {
  for (int i = 0; i < 32; i += 4) {
    for (size_t n = 0; n < N; ++n) x[n][0] ^= TableT(x[n][1] ^ x[n][2] ^ x[n][3] ^ rk[i]);
    for (size_t n = 0; n < N; ++n) x[n][1] ^= TableT(x[n][2] ^ x[n][3] ^ x[n][0] ^ rk[i + 1]);
    for (size_t n = 0; n < N; ++n) x[n][2] ^= TableT(x[n][3] ^ x[n][0] ^ x[n][1] ^ rk[i + 2]);
    for (size_t n = 0; n < N; ++n) x[n][3] ^= TableT(x[n][0] ^ x[n][1] ^ x[n][2] ^ rk[i + 3]);
  }
  for (size_t n = 0; n < N; ++n) {
    std::swap(x[n][0], x[n][3]);
    std::swap(x[n][1], x[n][2]);
  }
}

inline void LoadBlock(const unsigned char *p, uint32_t x[4]) {
  for (int i = 0; i < 4; ++i) x[i] = load_be32(p + 4 * i);
}

inline void StoreBlock(unsigned char *p, const uint32_t x[4]) {
  for (int i = 0; i < 4; ++i) store_be32(p + 4 * i, x[i]);
}

// CBC over `blocks` whole blocks of bytes; `iv` holds the chaining value as
// words on entry and on return. `in` and `out` may be the same buffer.
void CbcEncrypt(const uint32_t rk[32], uint32_t iv[4], const unsigned char *in,
                unsigned char *out, size_t blocks);
void CbcDecrypt(const uint32_t rk[32], uint32_t iv[4], const unsigned char *in,
                unsigned char *out, size_t blocks);

inline void Cbc(const uint32_t rk[32], uint32_t iv[4], const unsigned char *in,
                unsigned char *out, size_t blocks, int enc) {
  if (enc)
    CbcEncrypt(rk, iv, in, out, blocks);
  else
    CbcDecrypt(rk, iv, in, out, blocks);
}

}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_SM4_SM4_ROUNDS_H
