#include "gm/sm3.h"

#include <array>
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

// One compression step. Instead of shifting all eight registers, the caller
// renames them: the new A lands in `d` and the new E in `h`.
template <bool kMajority>
inline void Step(uint32_t a, uint32_t &b, uint32_t c, uint32_t &d, uint32_t e,
                 uint32_t &f, uint32_t g, uint32_t &h, uint32_t t, uint32_t w,
                 uint32_t w4) {
  const uint32_t a12 = rotl32(a, 12);
  const uint32_t ss1 = rotl32(a12 + e + t, 7);
  const uint32_t ss2 = ss1 ^ a12;
  const uint32_t ff = kMajority ? (a & b) | ((a | b) & c) : a ^ b ^ c;
  const uint32_t gg = kMajority ? ((f ^ g) & e) ^ g : e ^ f ^ g;
  d = ff + d + ss2 + (w ^ w4);
  h = P0(gg + h + ss1 + w);
  b = rotl32(b, 9);
  f = rotl32(f, 19);
}

template <bool kMajority>
inline void FourSteps(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d,
                      uint32_t &e, uint32_t &f, uint32_t &g, uint32_t &h,
                      const uint32_t *w, int j) {
  Step<kMajority>(a, b, c, d, e, f, g, h, kRoundConstants[j], w[j], w[j + 4]);
  Step<kMajority>(d, a, b, c, h, e, f, g, kRoundConstants[j + 1], w[j + 1],
                  w[j + 5]);
  Step<kMajority>(c, d, a, b, g, h, e, f, kRoundConstants[j + 2], w[j + 2],
                  w[j + 6]);
  Step<kMajority>(b, c, d, a, f, g, h, e, kRoundConstants[j + 3], w[j + 3],
                  w[j + 7]);
}

void CompressBlocks(uint32_t state[8], const unsigned char *data,
                    size_t blocks) {
  uint32_t w[68];
  for (; blocks > 0; --blocks, data += SM3_CBLOCK) {
    for (int j = 0; j < 16; ++j) w[j] = load_be32(data + 4 * j);
    for (int j = 16; j < 68; ++j) {
      w[j] = P1(w[j - 16] ^ w[j - 9] ^ rotl32(w[j - 3], 15)) ^
             rotl32(w[j - 13], 7) ^ w[j - 6];
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int j = 0; j < 16; j += 4) FourSteps<false>(a, b, c, d, e, f, g, h, w, j);
    for (int j = 16; j < 64; j += 4) FourSteps<true>(a, b, c, d, e, f, g, h, w, j);
    state[0] ^= a;
    state[1] ^= b;
    state[2] ^= c;
    state[3] ^= d;
    state[4] ^= e;
    state[5] ^= f;
    state[6] ^= g;
    state[7] ^= h;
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
  if (len > 0) std::memcpy(c->block, in, len);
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
