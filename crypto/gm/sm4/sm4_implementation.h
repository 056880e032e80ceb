#ifndef VORN_CRYPTO_GM_SM4_SM4_IMPLEMENTATION_H
#define VORN_CRYPTO_GM_SM4_SM4_IMPLEMENTATION_H

#include <cstddef>
#include <cstdint>

// The SM4 block function comes in several implementations, one picked for
// the CPU at the first use: GFNI and AES-NI (with SSSE3 or AVX2 shuffles) on
// x86-64, the SM4 instructions and NEON on AArch64, and a portable one
// everywhere. All give the same bytes. Only the portable one looks anything
// up by secret data (the 256-byte S-box). Nothing outside crypto/gm/sm4/,
// tests/ and bench/ includes this header.
namespace gm::internal {

struct Sm4Implementation {
  const char *name;
  // Whether this CPU can run the implementation.
  bool (*supported)();
  // The S-box on each byte of `a`.
  uint32_t (*tau)(uint32_t a);
  // The 32 encryption round keys `rk` of the key words `mk`.
  void (*key_schedule)(const uint32_t mk[4], uint32_t rk[32]);
  // CBC over `blocks` whole blocks from `in` to `out` (which may be equal)
  // with the round keys `rk`; `iv` holds the 16-byte chaining value on entry
  // and on return.
  void (*cbc_encrypt)(const uint32_t rk[32], unsigned char iv[16],
                      const unsigned char *in, unsigned char *out,
                      size_t blocks);
  void (*cbc_decrypt)(const uint32_t rk[32], unsigned char iv[16],
                      const unsigned char *in, unsigned char *out,
                      size_t blocks);
};

// The implementations built for this target, fastest first; the last one is
// the portable one, which every CPU supports.
extern const Sm4Implementation *const kSm4Implementations[];
extern const size_t kSm4ImplementationCount;

// Sm4Active returns the implementation in use: the first supported one of
// the list, unless a test has chosen another.
const Sm4Implementation &Sm4Active();

// Sm4Use makes `implementation` the one in use, for tests that run every
// implementation. It returns false, changing nothing, when the CPU does not
// support it. Not safe while another thread runs SM4.
bool Sm4Use(const Sm4Implementation &implementation);

// CBC through the implementation in use, encrypting when `enc` is non-zero.
inline void Sm4Cbc(int enc, const uint32_t rk[32], unsigned char iv[16],
                   const unsigned char *in, unsigned char *out,
                   size_t blocks) {
  const Sm4Implementation &active = Sm4Active();
  (enc ? active.cbc_encrypt : active.cbc_decrypt)(rk, iv, in, out, blocks);
}

// The generic key schedule, through `tau`.
void Sm4KeyScheduleWith(uint32_t (*tau)(uint32_t), const uint32_t mk[4],
                        uint32_t rk[32]);

// The implementations themselves; each exists only on its own architecture.
extern const Sm4Implementation kSm4Portable;
#if defined(__x86_64__)
extern const Sm4Implementation kSm4AesNi;
extern const Sm4Implementation kSm4AesNiAvx2;
extern const Sm4Implementation kSm4Gfni;
#endif
#if defined(__aarch64__)
extern const Sm4Implementation kSm4Neon;
extern const Sm4Implementation kSm4ArmInstructions;
// The NEON S-box, which the SM4-instruction implementation shares (the
// instructions have no form for the S-box alone).
uint32_t Sm4NeonTau(uint32_t a);
#endif

}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_SM4_SM4_IMPLEMENTATION_H
