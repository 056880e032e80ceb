#ifndef VORN_CRYPTO_GM_SM4_SM4_ROUNDS_H
#define VORN_CRYPTO_GM_SM4_SM4_ROUNDS_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "byte_order.h"
#include "sm4/sm4_transforms.h"

namespace gm::internal {

// Round `i` on `N` blocks side by side. One block alone (CBC encryption)
// is a serial chain through the input of T, so its rounds hand that input
// on directly: (x0 ^ x2 ^ x3 ^ rk[i + 1]) ^ T(in), where only T(in) waits
// for the lookups. Several blocks (decryption) are bound by throughput
// instead and rebuild the input from the words, which takes fewer XORs.
// The lookups are combined in the order they return: the low byte's index
// needs no shift, the top byte's one, the middle ones a rotate (a shift
// there makes compilers read a high-byte register on x86, which is slower).
template <int i, size_t N>
[[gnu::always_inline]] inline void Round(const uint32_t rk[32],
                                         uint32_t x[N][4], uint32_t in[N]) {
  constexpr int a = i % 4, b = (i + 1) % 4, c = (i + 2) % 4, d = (i + 3) % 4;
  for (size_t n = 0; n < N; ++n) {
    if constexpr (N > 1) in[n] = x[n][b] ^ x[n][c] ^ x[n][d] ^ rk[i];
    const uint32_t t3 = kSm4T[3][in[n] & 0xFF];
    const uint32_t t0 = kSm4T[0][in[n] >> 24];
    const uint32_t t1 = kSm4T[1][rotl32(in[n], 16) & 0xFF];
    const uint32_t t2 = kSm4T[2][rotl32(in[n], 24) & 0xFF];
    const uint32_t middle = t1 ^ t2;
    if constexpr (N == 1 && i < 31)
      in[n] = (((x[n][a] ^ x[n][c] ^ x[n][d] ^ rk[i + 1]) ^ t3) ^ t0) ^ middle;
    x[n][a] ^= t3 ^ t0 ^ middle;
  }
}

template <size_t N, int... i>
[[gnu::always_inline]] inline void AllRounds(const uint32_t rk[32],
                                             uint32_t x[N][4],
                                             std::integer_sequence<int, i...>) {
  uint32_t in[N];
  if constexpr (N == 1) in[0] = x[0][1] ^ x[0][2] ^ x[0][3] ^ rk[0];
  (Round<i, N>(rk, x, in), ...);
}

// Runs the 32 rounds and the reverse transformation on `N` independent
// blocks at once; interleaving them hides the table lookups' latency. It is
// inlined whole so that the blocks' words stay in registers.
template <size_t N>
[[gnu::always_inline]] inline void CryptBlocks(const uint32_t rk[32],
                                               uint32_t x[N][4]) {
  AllRounds<N>(rk, x, std::make_integer_sequence<int, 32>());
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
