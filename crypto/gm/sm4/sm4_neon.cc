// SM4 with NEON: the 256-byte S-box sits in sixteen registers and TBL looks
// bytes up in them, so no lookup touches memory; four blocks run side by
// side, one word of each per register.
#if defined(__aarch64__)

#include <arm_neon.h>
#include <openssl/crypto.h>

#include <cstring>

#include "sm4/sm4_implementation.h"
#include "sm4/sm4_transforms.h"

namespace gm::internal {
namespace {

constexpr size_t kBlockSize = 16;

struct Sbox {
  uint8x16x4_t quarter[4];
};

Sbox LoadSbox() {
  Sbox s;
  for (int i = 0; i < 4; ++i) s.quarter[i] = vld1q_u8_x4(kSm4Sbox + 64 * i);
  return s;
}

// A byte whose top two bits are q indexes quarter q after an XOR with
// q << 6; in the other quarters the index is out of range and TBL gives 0.
inline uint32x4_t Sub(const Sbox &s, uint32x4_t x) {
  const uint8x16_t b = vreinterpretq_u8_u32(x);
  const uint8x16_t r0 = vqtbl4q_u8(s.quarter[0], b);
  const uint8x16_t r1 = vqtbl4q_u8(s.quarter[1], veorq_u8(b, vdupq_n_u8(0x40)));
  const uint8x16_t r2 = vqtbl4q_u8(s.quarter[2], veorq_u8(b, vdupq_n_u8(0x80)));
  const uint8x16_t r3 = vqtbl4q_u8(s.quarter[3], veorq_u8(b, vdupq_n_u8(0xC0)));
  return vreinterpretq_u32_u8(vorrq_u8(vorrq_u8(r0, r1), vorrq_u8(r2, r3)));
}

template <int n>
inline uint32x4_t Rotl(uint32x4_t x) {
  return vsriq_n_u32(vshlq_n_u32(x, n), x, 32 - n);
}

inline uint32x4_t Rotl8(uint32x4_t x) {
  static constexpr uint8_t kRotate[16] = {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};
  return vreinterpretq_u32_u8(vqtbl1q_u8(vreinterpretq_u8_u32(x), vld1q_u8(kRotate)));
}

inline uint32x4_t Rotl16(uint32x4_t x) {
  return vreinterpretq_u32_u16(vrev32q_u16(vreinterpretq_u16_u32(x)));
}

// L(y) = y ^ (y <<< 24) ^ ((y ^ (y <<< 8) ^ (y <<< 16)) <<< 2).
inline uint32x4_t L(uint32x4_t y) {
  const uint32x4_t t = veorq_u32(veorq_u32(y, Rotl8(y)), Rotl16(y));
  return veorq_u32(veorq_u32(y, Rotl<24>(y)), Rotl<2>(t));
}

// Unrolled whole, so that every word index is a constant: otherwise the
// state words go through the stack and the S-box registers are reloaded
// every round.
template <size_t N>
inline void Rounds(const Sbox &s, const uint32_t rk[32], uint32x4_t x[N][4]) {
#pragma GCC unroll 32
  for (int i = 0; i < 32; ++i) {
    const uint32x4_t k = vdupq_n_u32(rk[i]);
    const int a = i % 4, b = (i + 1) % 4, c = (i + 2) % 4, d = (i + 3) % 4;
    for (size_t n = 0; n < N; ++n)
      x[n][a] = veorq_u32(
          x[n][a], L(Sub(s, veorq_u32(veorq_u32(x[n][b], x[n][c]), veorq_u32(x[n][d], k)))));
  }
}

inline uint32x4_t LoadWords(const unsigned char *p) {
  return vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p)));
}

inline void StoreWords(unsigned char *p, uint32x4_t x) {
  vst1q_u8(p, vrev32q_u8(vreinterpretq_u8_u32(x)));
}

// Four blocks (lanes = words) to four words (lanes = blocks), and back.
inline void Transpose(uint32x4_t &a, uint32x4_t &b, uint32x4_t &c, uint32x4_t &d) {
  const uint32x4_t t0 = vtrn1q_u32(a, b), t1 = vtrn2q_u32(a, b);
  const uint32x4_t t2 = vtrn1q_u32(c, d), t3 = vtrn2q_u32(c, d);
  auto wide = [](uint32x4_t v) { return vreinterpretq_u64_u32(v); };
  a = vreinterpretq_u32_u64(vtrn1q_u64(wide(t0), wide(t2)));
  b = vreinterpretq_u32_u64(vtrn1q_u64(wide(t1), wide(t3)));
  c = vreinterpretq_u32_u64(vtrn2q_u64(wide(t0), wide(t2)));
  d = vreinterpretq_u32_u64(vtrn2q_u64(wide(t1), wide(t3)));
}

// One block, in lane 0 of each word.
void CbcEncrypt(const uint32_t rk[32], unsigned char iv[16], const unsigned char *in,
                unsigned char *out, size_t blocks) {
  const Sbox s = LoadSbox();
  uint32x4_t chain = LoadWords(iv);
  for (; blocks > 0; --blocks, in += kBlockSize, out += kBlockSize) {
    const uint32x4_t block = veorq_u32(LoadWords(in), chain);
    uint32x4_t x[1][4] = {{vdupq_laneq_u32(block, 0), vdupq_laneq_u32(block, 1),
                           vdupq_laneq_u32(block, 2), vdupq_laneq_u32(block, 3)}};
    Rounds<1>(s, rk, x);
    chain = vzip1q_u32(vzip1q_u32(x[0][3], x[0][1]), vzip1q_u32(x[0][2], x[0][0]));
    StoreWords(out, chain);
  }
  StoreWords(iv, chain);
}

// Decrypts 4 * `N` blocks; all cipher text is read before anything is
// written, so `in` may equal `out`. `chain` is the block before the first.
template <size_t N>
void DecryptBatch(const Sbox &s, const uint32_t rk[32], const unsigned char *in,
                  unsigned char *out, uint8x16_t chain) {
  uint8x16_t c[4 * N];
  uint32x4_t x[N][4];
  for (size_t b = 0; b < 4 * N; ++b) c[b] = vld1q_u8(in + b * kBlockSize);
  for (size_t n = 0; n < N; ++n) {
    for (int j = 0; j < 4; ++j) x[n][j] = vreinterpretq_u32_u8(vrev32q_u8(c[4 * n + j]));
    Transpose(x[n][0], x[n][1], x[n][2], x[n][3]);
  }
  Rounds<N>(s, rk, x);
  for (size_t n = 0; n < N; ++n) {
    uint32x4_t p[4] = {x[n][3], x[n][2], x[n][1], x[n][0]};
    Transpose(p[0], p[1], p[2], p[3]);
    for (int j = 0; j < 4; ++j) {
      const size_t b = 4 * n + j;
      const uint8x16_t plain = vrev32q_u8(vreinterpretq_u8_u32(p[j]));
      vst1q_u8(out + b * kBlockSize, veorq_u8(plain, b == 0 ? chain : c[b - 1]));
    }
  }
}

void CbcDecrypt(const uint32_t rk[32], unsigned char iv[16], const unsigned char *in,
                unsigned char *out, size_t blocks) {
  const Sbox s = LoadSbox();
  uint8x16_t chain = vld1q_u8(iv);
  auto last_of = [](const unsigned char *p, size_t n) {
    return vld1q_u8(p + (n - 1) * kBlockSize);
  };
  for (; blocks >= 8; blocks -= 8, in += 8 * kBlockSize, out += 8 * kBlockSize) {
    const uint8x16_t last = last_of(in, 8);
    DecryptBatch<2>(s, rk, in, out, chain);
    chain = last;
  }
  for (; blocks >= 4; blocks -= 4, in += 4 * kBlockSize, out += 4 * kBlockSize) {
    const uint8x16_t last = last_of(in, 4);
    DecryptBatch<1>(s, rk, in, out, chain);
    chain = last;
  }
  if (blocks > 0) {
    unsigned char buffer[4 * kBlockSize] = {};
    std::memcpy(buffer, in, blocks * kBlockSize);
    const uint8x16_t last = last_of(in, blocks);
    DecryptBatch<1>(s, rk, buffer, buffer, chain);
    std::memcpy(out, buffer, blocks * kBlockSize);
    chain = last;
    OPENSSL_cleanse(buffer, sizeof(buffer));
  }
  vst1q_u8(iv, chain);
}

void KeySchedule(const uint32_t mk[4], uint32_t rk[32]) {
  Sm4KeyScheduleWith(Sm4NeonTau, mk, rk);
}

bool Supported() { return true; }

}  // namespace

uint32_t Sm4NeonTau(uint32_t a) {
  return vgetq_lane_u32(Sub(LoadSbox(), vdupq_n_u32(a)), 0);
}

const Sm4Implementation kSm4Neon = {
    "neon", Supported, Sm4NeonTau, KeySchedule, CbcEncrypt, CbcDecrypt,
};

}  // namespace gm::internal

#endif  // defined(__aarch64__)
