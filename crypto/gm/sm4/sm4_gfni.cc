// SM4 through GFNI: GF2P8AFFINEINVQB inverts in the AES field and applies a
// matrix in one instruction, so a round is three of them, three byte
// rotations and XORs, on four blocks (or on one, in all lanes) at once.
#if defined(__x86_64__)

#define SM4_X86_TARGET "gfni,ssse3"
#include "sm4/sm4_x86.h"

namespace gm::internal {
namespace {

namespace af = affine;

constexpr std::array<af::BitMatrix, 3> kMaps = af::RoundMaps(af::kOut);
constexpr uint8_t kRoundConstant = af::RoundConstant(af::kSm4C);

SM4_X86_INLINE __m128i Matrix(const af::BitMatrix &m) {
  return _mm_set1_epi64x(static_cast<long long>(af::GfniMatrix(m)));
}

struct GfniSbox {
  static SM4_X86_INLINE __m128i ToDomain(__m128i x) {
    return _mm_gf2p8affine_epi64_epi8(x, Matrix(af::kIn), 0);
  }
  static SM4_X86_INLINE __m128i FromDomain(__m128i y) {
    return _mm_gf2p8affine_epi64_epi8(y, Matrix(af::kInInverse), 0);
  }
  static SM4_X86_INLINE __m128i RoundKey(__m128i rk) {
    return _mm_gf2p8affine_epi64_epi8(rk, Matrix(af::kIn), af::kInC);
  }
  // The two maps that are rotated afterwards come first.
  template <bool kUniform>
  static SM4_X86_INLINE void Maps(__m128i in, __m128i &a0, __m128i &a1,
                                  __m128i &a3) {
    a1 = _mm_gf2p8affineinv_epi64_epi8(in, Matrix(kMaps[1]), 0);
    a3 = _mm_gf2p8affineinv_epi64_epi8(in, Matrix(kMaps[2]), 0);
    a0 = _mm_gf2p8affineinv_epi64_epi8(in, Matrix(kMaps[0]), kRoundConstant);
  }
  static SM4_X86_FN uint32_t Tau(uint32_t a) {
    const __m128i in = _mm_gf2p8affine_epi64_epi8(
        _mm_cvtsi32_si128(static_cast<int>(a)), Matrix(af::kIn), af::kInC);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(
        _mm_gf2p8affineinv_epi64_epi8(in, Matrix(af::kOut), af::kSm4C)));
  }
};

using Gfni = Sm4X86<GfniSbox>;

bool Supported() {
  const X86Features cpu = X86Cpu();
  return cpu.ssse3 && cpu.gfni;
}

}  // namespace

const Sm4Implementation kSm4Gfni = {
    "gfni",          Supported,       Gfni::Tau,
    Gfni::KeySchedule, Gfni::CbcEncrypt, Gfni::CbcDecrypt,
};

}  // namespace gm::internal

#endif  // defined(__x86_64__)
