// SM4 through the Armv8 SM4 instructions: SM4E runs four rounds on a block
// held as four words in one register, SM4EKEY four rounds of the key
// schedule. The CPU says whether it has them (HWCAP_SM4).
#if defined(__aarch64__)

#include <arm_neon.h>
#include <asm/hwcap.h>
#include <openssl/crypto.h>
#include <sys/auxv.h>

#include <cstring>

#include "sm4/sm4_implementation.h"
#include "sm4/sm4_transforms.h"

// The assembler accepts the instructions only in functions built for an
// architecture that has them. They are written as assembly because not
// every compiler offers their intrinsics under a function's target.
#if defined(__clang__)
#define SM4_ARM_FN __attribute__((target("sm4")))
#else
#define SM4_ARM_FN __attribute__((target("arch=armv8.2-a+sm4")))
#endif
#define SM4_ARM_INLINE SM4_ARM_FN __attribute__((always_inline)) inline

namespace gm::internal {
namespace {

constexpr size_t kBlockSize = 16;
constexpr size_t kBatch = 8;

SM4_ARM_INLINE uint32x4_t Sm4e(uint32x4_t state, uint32x4_t keys) {
  __asm__("sm4e %0.4s, %1.4s" : "+w"(state) : "w"(keys));
  return state;
}

SM4_ARM_INLINE uint32x4_t Sm4ekey(uint32x4_t keys, uint32x4_t constants) {
  uint32x4_t next;
  __asm__("sm4ekey %0.4s, %1.4s, %2.4s" : "=w"(next) : "w"(keys), "w"(constants));
  return next;
}

struct RoundKeys {
  uint32x4_t four[8];
};

SM4_ARM_INLINE RoundKeys LoadRoundKeys(const uint32_t rk[32]) {
  RoundKeys k;
  for (int i = 0; i < 8; ++i) k.four[i] = vld1q_u32(rk + 4 * i);
  return k;
}

// 32 rounds on `N` blocks, each a register of four big-endian words, and
// the reverse transformation.
template <size_t N>
SM4_ARM_INLINE void CryptBlocks(const RoundKeys &k, uint8x16_t block[N]) {
  uint32x4_t x[N];
  for (size_t n = 0; n < N; ++n) x[n] = vreinterpretq_u32_u8(vrev32q_u8(block[n]));
  for (int i = 0; i < 8; ++i)
    for (size_t n = 0; n < N; ++n) x[n] = Sm4e(x[n], k.four[i]);
  for (size_t n = 0; n < N; ++n) {
    const uint32x4_t reversed = vrev64q_u32(x[n]);
    block[n] = vrev32q_u8(vreinterpretq_u8_u32(vextq_u32(reversed, reversed, 2)));
  }
}

SM4_ARM_FN void CbcEncrypt(const uint32_t rk[32], unsigned char iv[16], const unsigned char *in,
                           unsigned char *out, size_t blocks) {
  const RoundKeys k = LoadRoundKeys(rk);
  uint8x16_t chain[1] = {vld1q_u8(iv)};
  for (; blocks > 0; --blocks, in += kBlockSize, out += kBlockSize) {
    chain[0] = veorq_u8(chain[0], vld1q_u8(in));
    CryptBlocks<1>(k, chain);
    vst1q_u8(out, chain[0]);
  }
  vst1q_u8(iv, chain[0]);
}

// Blocks are decrypted eight at a time, the last few one at a time; each
// batch is read whole before it is written, so `in` may equal `out`.
SM4_ARM_FN void CbcDecrypt(const uint32_t rk[32], unsigned char iv[16], const unsigned char *in,
                           unsigned char *out, size_t blocks) {
  const RoundKeys k = LoadRoundKeys(rk);
  uint8x16_t chain = vld1q_u8(iv);
  uint8x16_t c[kBatch], p[kBatch];
  while (blocks > 0) {
    const size_t n = blocks >= kBatch ? kBatch : 1;
    for (size_t b = 0; b < n; ++b) c[b] = p[b] = vld1q_u8(in + b * kBlockSize);
    if (n == kBatch)
      CryptBlocks<kBatch>(k, p);
    else
      CryptBlocks<1>(k, p);
    for (size_t b = 0; b < n; ++b)
      vst1q_u8(out + b * kBlockSize, veorq_u8(p[b], b == 0 ? chain : c[b - 1]));
    chain = c[n - 1];
    in += n * kBlockSize;
    out += n * kBlockSize;
    blocks -= n;
  }
  vst1q_u8(iv, chain);
}

SM4_ARM_FN void KeySchedule(const uint32_t mk[4], uint32_t rk[32]) {
  uint32x4_t keys = veorq_u32(vld1q_u32(mk), vld1q_u32(kFK));
  for (int i = 0; i < 8; ++i) {
    keys = Sm4ekey(keys, vld1q_u32(kCK.data() + 4 * i));
    vst1q_u32(rk + 4 * i, keys);
  }
}

bool Supported() { return (getauxval(AT_HWCAP) & HWCAP_SM4) != 0; }

}  // namespace

const Sm4Implementation kSm4ArmInstructions = {
    "arm_sm4", Supported, Sm4NeonTau, KeySchedule, CbcEncrypt, CbcDecrypt,
};

}  // namespace gm::internal

#endif  // defined(__aarch64__)
