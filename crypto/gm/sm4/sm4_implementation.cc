/*
 * Holds the table of SM4 implementations for the target and one shared choice among them, which
 * Sm4Active reads and Sm4Use replaces, plus a key schedule that takes its S-box as a parameter.
 */
#include "sm4/sm4_implementation.h"

#include <openssl/crypto.h>

#include "implementation_choice.h"
#include "sm4/sm4_transforms.h"

namespace gm::internal {

const Sm4Implementation *const kSm4Implementations[] = {
#if defined(__x86_64__)
    &kSm4Gfni,
    &kSm4AesNiAvx2,
    &kSm4AesNi,
#endif
#if defined(__aarch64__)
    &kSm4ArmInstructions,
    &kSm4Neon,
#endif
    &kSm4Portable,
};
const size_t kSm4ImplementationCount =
    sizeof(kSm4Implementations) / sizeof(kSm4Implementations[0]);

namespace {

// Chosen once; a test may replace it.
ImplementationChoice<Sm4Implementation> &Choice() {
  static ImplementationChoice<Sm4Implementation> choice(kSm4Implementations);
  return choice;
}

}  // namespace

const Sm4Implementation &Sm4Active() { return Choice().active(); }

bool Sm4Use(const Sm4Implementation &implementation) {
  return Choice().use(implementation);
}

void Sm4KeyScheduleWith(uint32_t (*tau)(uint32_t), const uint32_t mk[4],
                        uint32_t rk[32]) {
  uint32_t k[4];
  for (int i = 0; i < 4; ++i) k[i] = mk[i] ^ kFK[i];
  // `k` is a ring of the last four key words: step 5 overwrites k[1], the oldest, from k[2], k[3]
  // and k[0].
  for (int i = 0; i < 32; ++i) {
    rk[i] = k[i % 4] ^=
        LKey(tau(k[(i + 1) % 4] ^ k[(i + 2) % 4] ^ k[(i + 3) % 4] ^ kCK[i]));
  }
  // `k` now equals rk[28..31], from which the schedule can be run backwards to the key; a plain
  // memset here could be optimized away.
  OPENSSL_cleanse(k, sizeof(k));
}

}  // namespace gm::internal
