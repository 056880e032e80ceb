#include "gm/sm3.h"

#include <array>
#include <utility>
#include <cstring>

#include <openssl/crypto.h>

#include "byte_order.h"

namespace gm {
namespace {

using internal::load_be32;
using internal::store_be32;

constexpr uint32_t kInitialValue[8] = {0x7380166F, 0x4914B2B9, 0x172442D7,
                                       0xDA8A0600, 0xA96F30BC, 0x163138AA,
                                       0xE38DEE4D, 0xB0FB0E4E};

// T_j <<< (j mod 32), so that no round rotates its constant.
constexpr std::array<uint32_t, 64> MakeRoundConstants() {
  std::array<uint32_t, 64> t{};
  for (int j = 0; j < 64; ++j) {
    const uint32_t base = j < 16 ? 0x79CC4519 : 0x7A879D8A;
    const int n = j % 32;
    t[j] = n == 0 ? base : (base << n) | (base >> (32 - n));
  }
  return t;
}
constexpr std::array<uint32_t, 64> kRoundConstants = MakeRoundConstants();

inline uint32_t P0(uint32_t x) { return x ^ rotl32(x, 9) ^ rotl32(x, 17); }
inline uint32_t P1(uint32_t x) { return x ^ rotl32(x, 15) ^ rotl32(x, 23); }

// One compression step, with the message word W[j+4] expanded just in time
// into a 16-word ring. The eight registers are renamed rather than moved:
// step j finds A..D at rotating positions of v[0..3] and E..H of v[4..7].
template <int j>
inline void Step(uint32_t v[8], uint32_t w[16]) {
  constexpr int a = (64 - j) % 4, b = (65 - j) % 4, c = (66 - j) % 4,
                d = (67 - j) % 4;
  constexpr int e = 4 + a, f = 4 + b, g = 4 + c, h = 4 + d;
  if constexpr (j >= 12) {
    constexpr int n = j + 4;
    w[n % 16] = P1(w[(n - 16) % 16] ^ w[(n - 9) % 16] ^
                   rotl32(w[(n - 3) % 16], 15)) ^
                rotl32(w[(n - 13) % 16], 7) ^ w[(n - 6) % 16];
  }
  const uint32_t wj = w[j % 16], wj4 = w[(j + 4) % 16];
  const uint32_t a12 = rotl32(v[a], 12);
  const uint32_t ss1 = rotl32(a12 + (v[e] + kRoundConstants[j]), 7);
  const uint32_t ss2 = ss1 ^ a12;
  const uint32_t ff = j >= 16 ? (v[a] & v[b]) | ((v[a] | v[b]) & v[c])
                              : v[a] ^ v[b] ^ v[c];
  const uint32_t gg = j >= 16 ? ((v[f] ^ v[g]) & v[e]) ^ v[g]
                              : v[e] ^ v[f] ^ v[g];
  v[d] = (ff + v[d] + (wj ^ wj4)) + ss2;
  v[h] = P0((gg + v[h] + wj) + ss1);
  v[b] = rotl32(v[b], 9);
  v[f] = rotl32(v[f], 19);
}

template <size_t... j>
inline void AllSteps(uint32_t v[8], uint32_t w[16], std::index_sequence<j...>) {
  (Step<j>(v, w), ...);
}

void CompressBlocks(uint32_t state[8], const unsigned char *data,
                    size_t blocks) {
  uint32_t w[16];
  for (; blocks > 0; --blocks, data += SM3_CBLOCK) {
    for (int j = 0; j < 16; ++j) w[j] = load_be32(data + 4 * j);
    uint32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = state[i];
    AllSteps(v, w, std::make_index_sequence<64>());
    // After 64 steps (a multiple of four) the registers are back in place.
    for (int i = 0; i < 8; ++i) state[i] ^= v[i];
  }
  OPENSSL_cleanse(w, sizeof(w));
}

}  // namespace

int SM3_Init(SM3_CTX *c) {
  if (c == nullptr) return 0;
  std::memcpy(c->h, kInitialValue, sizeof(c->h));
  c->nblocks = 0;
  c->num = 0;
  return 1;
}

void sm3_compress(SM3_CTX *c, const unsigned char *data) {
  CompressBlocks(c->h, data, 1);
}

int SM3_Update(SM3_CTX *c, const void *data, size_t len) {
  if (c == nullptr) return 0;
  if (len == 0) return 1;
  const auto *in = static_cast<const unsigned char *>(data);
  if (c->num > 0) {
    const size_t left = SM3_CBLOCK - static_cast<size_t>(c->num);
    if (len < left) {
      std::memcpy(c->block + c->num, in, len);
      c->num += static_cast<int>(len);
      return 1;
    }
    std::memcpy(c->block + c->num, in, left);
    CompressBlocks(c->h, c->block, 1);
    ++c->nblocks;
    in += left;
    len -= left;
  }
  const size_t blocks = len / SM3_CBLOCK;
  CompressBlocks(c->h, in, blocks);
  c->nblocks += blocks;
  in += blocks * SM3_CBLOCK;
  len -= blocks * SM3_CBLOCK;
  std::memcpy(c->block, in, len);
  c->num = static_cast<int>(len);
  return 1;
}

int SM3_Final(unsigned char *md, SM3_CTX *c) {
  if (c == nullptr) return 0;
  const size_t num = static_cast<size_t>(c->num);
  c->block[num] = 0x80;
  if (num <= 55) {
    std::memset(c->block + num + 1, 0, 55 - num);
  } else {
    std::memset(c->block + num + 1, 0, 63 - num);
    CompressBlocks(c->h, c->block, 1);
    std::memset(c->block, 0, 56);
  }
  // A 64-bit bit count: messages up to 2^61 bytes hash correctly.
  const uint64_t bits = (c->nblocks << 9) + (static_cast<uint64_t>(num) << 3);
  store_be32(c->block + 56, static_cast<uint32_t>(bits >> 32));
  store_be32(c->block + 60, static_cast<uint32_t>(bits));
  CompressBlocks(c->h, c->block, 1);
  for (int i = 0; i < 8; ++i) store_be32(md + 4 * i, c->h[i]);
  OPENSSL_cleanse(c->block, sizeof(c->block));
  return 1;
}

unsigned char *SM3_digest(const unsigned char *data, size_t len,
                          unsigned char *md) {
  SM3_CTX c;
  SM3_Init(&c);
  SM3_Update(&c, data, len);
  SM3_Final(md, &c);
  OPENSSL_cleanse(&c, sizeof(c));
  return md;
}

}  // namespace gm
