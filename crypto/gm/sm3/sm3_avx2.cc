// SM3 with the message expansion in AVX2 registers (128 bits wide): a
// rotation is two shifts and an OR.
#if defined(__x86_64__)

#define SM3_X86_TARGET "avx2,bmi,bmi2"
#include "sm3/sm3_x86.h"

namespace gm::internal {
namespace {

struct Avx2Ops {
  template <int n>
  static SM3_X86_INLINE __m128i Rotl(__m128i x) {
    return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n));
  }
  static SM3_X86_INLINE __m128i Xor3(__m128i a, __m128i b, __m128i c) {
    return _mm_xor_si128(_mm_xor_si128(a, b), c);
  }
};

bool Supported() {
  const X86Features cpu = X86Cpu();
  return cpu.avx2 && cpu.bmi1 && cpu.bmi2;
}

}  // namespace

const Sm3Implementation kSm3Avx2 = {"avx2", Supported,
                                    Sm3X86<Avx2Ops>::Compress};

}  // namespace gm::internal

#endif  // defined(__x86_64__)
