// SM4 through AES-NI and SSSE3, decrypting four blocks per vector.
#if defined(__x86_64__)

#define SM4_X86_TARGET "aes,ssse3"
#include "sm4/sm4_aesni_sbox.h"

namespace gm::internal {
namespace {

using AesNi = Sm4X86<AesNiSbox>;

bool Supported() {
  const X86Features cpu = X86Cpu();
  return cpu.ssse3 && cpu.aes;
}

}  // namespace

const Sm4Implementation kSm4AesNi = {
    "aesni",          Supported,        AesNi::Tau,
    AesNi::KeySchedule, AesNi::CbcEncrypt, AesNi::CbcDecrypt,
};

}  // namespace gm::internal

#endif  // defined(__x86_64__)
