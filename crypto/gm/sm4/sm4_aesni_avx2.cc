// SM4 through AES-NI with AVX2 shuffles, decrypting eight blocks per vector;
// encryption, one block at a time, is the SSSE3 code in VEX form.
#if defined(__x86_64__)

#define SM4_X86_TARGET "aes,ssse3,avx2"
#define SM4_X86_AVX2
#include "sm4/sm4_aesni_sbox.h"

namespace gm::internal {
namespace {

using AesNiAvx2 = Sm4X86<AesNiSbox, Width256>;

bool Supported() {
  const X86Features cpu = X86Cpu();
  return cpu.ssse3 && cpu.aes && cpu.avx2;
}

}  // namespace

const Sm4Implementation kSm4AesNiAvx2 = {
    "aesni_avx2",         Supported,            AesNiAvx2::Tau,
    AesNiAvx2::KeySchedule, AesNiAvx2::CbcEncrypt, AesNiAvx2::CbcDecrypt,
};

}  // namespace gm::internal

#endif  // defined(__x86_64__)
