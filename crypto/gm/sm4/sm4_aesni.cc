// SM4 through AES-NI: AESENCLAST with a zero round key is the AES S-box
// (and ShiftRows), whose inversion the SM4 S-box shares; the maps around it
// are PSHUFB lookups of four-bit halves in tables held in registers.
#if defined(__x86_64__)

#define SM4_X86_TARGET "aes,ssse3"
#include "sm4/sm4_x86.h"

namespace gm::internal {
namespace {

namespace af = affine;

constexpr std::array<af::BitMatrix, 3> kMaps = af::RoundMaps(af::kOutAes);
constexpr af::NibbleTables kToDomain = af::Nibbles(af::kIn);
constexpr af::NibbleTables kFromDomain = af::Nibbles(af::kInInverse);
constexpr af::NibbleTables kRoundKey = af::Nibbles(af::kIn, af::kInC);
constexpr af::NibbleTables kTauOut = af::Nibbles(af::kOutAes, af::kOutAesC);
constexpr af::NibbleTables kMap[3] = {
    af::Nibbles(kMaps[0], af::RoundConstant(af::kOutAesC)),
    af::Nibbles(kMaps[1]), af::Nibbles(kMaps[2])};

// Byte i of the result is byte i' of the input such that ShiftRows moves
// it back to i.
constexpr std::array<uint8_t, 16> kInverseShiftRows = [] {
  std::array<uint8_t, 16> m{};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      m[row + 4 * column] = uint8_t(row + 4 * ((column - row + 4) % 4));
  return m;
}();

struct Nibbles {
  __m128i lo, hi;
};

SM4_X86_INLINE Nibbles Split(__m128i x) {
  const __m128i mask = _mm_set1_epi8(0x0F);
  return {_mm_and_si128(x, mask), _mm_and_si128(_mm_srli_epi16(x, 4), mask)};
}

SM4_X86_INLINE __m128i Lookup(const af::NibbleTables &t, Nibbles x) {
  return Xor(_mm_shuffle_epi8(Load(t.lo), x.lo),
             _mm_shuffle_epi8(Load(t.hi), x.hi));
}

struct AesNiSbox {
  static SM4_X86_INLINE __m128i ToDomain(__m128i x) {
    return Lookup(kToDomain, Split(x));
  }
  static SM4_X86_INLINE __m128i FromDomain(__m128i y) {
    return Lookup(kFromDomain, Split(y));
  }
  static SM4_X86_INLINE __m128i RoundKey(__m128i rk) {
    return Lookup(kRoundKey, Split(rk));
  }
  // With every lane of the input alike, ShiftRows changes nothing.
  template <bool kUniform>
  static SM4_X86_INLINE void Maps(__m128i in, __m128i &a0, __m128i &a1,
                                  __m128i &a3) {
    if constexpr (!kUniform) in = _mm_shuffle_epi8(in, Load(kInverseShiftRows));
    const Nibbles z = Split(_mm_aesenclast_si128(in, _mm_setzero_si128()));
    a0 = Lookup(kMap[0], z);
    a1 = Lookup(kMap[1], z);
    a3 = Lookup(kMap[2], z);
  }
  static SM4_X86_FN uint32_t Tau(uint32_t a) {
    const __m128i in = _mm_set1_epi32(static_cast<int>(a));
    const __m128i z = _mm_aesenclast_si128(Lookup(kRoundKey, Split(in)),
                                           _mm_setzero_si128());
    return static_cast<uint32_t>(
        _mm_cvtsi128_si32(Lookup(kTauOut, Split(z))));
  }
};

using AesNi = Sm4X86<AesNiSbox>;

bool Supported() { return CpuHas(kCpuidSsse3 | kCpuidAes, 0); }

}  // namespace

const Sm4Implementation kSm4AesNi = {
    "aesni",          Supported,        AesNi::Tau,
    AesNi::KeySchedule, AesNi::CbcEncrypt, AesNi::CbcDecrypt,
};

}  // namespace gm::internal

#endif  // defined(__x86_64__)
