// SM3 with the message expansion in AVX-512VL: a rotation is one
// instruction and a three-way XOR another.
#if defined(__x86_64__)

#define SM3_X86_TARGET "avx512f,avx512vl,bmi,bmi2"
#include "sm3/sm3_x86.h"

namespace gm::internal {
namespace {

struct Avx512Ops {
  template <int n>
  static SM3_X86_INLINE __m128i Rotl(__m128i x) {
    return _mm_rol_epi32(x, n);
  }
  static SM3_X86_INLINE __m128i Xor3(__m128i a, __m128i b, __m128i c) {
    return _mm_ternarylogic_epi32(a, b, c, 0x96);
  }
};

bool Supported() {
  const X86Features cpu = X86Cpu();
  return cpu.avx512f && cpu.avx512vl && cpu.bmi1 && cpu.bmi2;
}

}  // namespace

const Sm3Implementation kSm3Avx512 = {"avx512", Supported,
                                      Sm3X86<Avx512Ops>::Compress};

}  // namespace gm::internal

#endif  // defined(__x86_64__)
