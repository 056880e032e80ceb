#ifndef VORN_CRYPTO_GM_SM4_SM4_AESNI_SBOX_H
#define VORN_CRYPTO_GM_SM4_SM4_AESNI_SBOX_H

// A round's maps through AES-NI, for the implementations that include it
// after sm4_x86.h: AESENCLAST with a zero round key is the AES S-box (and
// ShiftRows), whose inversion the SM4 S-box shares; the maps around it are
// PSHUFB lookups of four-bit halves in tables held in registers.

#include "sm4/sm4_x86.h"

namespace gm::internal {
namespace {

namespace af = affine;

constexpr std::array<af::BitMatrix, 3> kAesMaps = af::RoundMaps(af::kOutAes);
constexpr af::NibbleTables kToDomain = af::Nibbles(af::kIn);
constexpr af::NibbleTables kFromDomain = af::Nibbles(af::kInInverse);
constexpr af::NibbleTables kRoundKey = af::Nibbles(af::kIn, af::kInC);
constexpr af::NibbleTables kTauOut = af::Nibbles(af::kOutAes, af::kOutAesC);
constexpr af::NibbleTables kMap[3] = {
    af::Nibbles(kAesMaps[0], af::RoundConstant(af::kOutAesC)),
    af::Nibbles(kAesMaps[1]), af::Nibbles(kAesMaps[2])};
constexpr Table16 kLowNibbles = {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F,
                                 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};

// Byte i of the result is the byte of the input that ShiftRows moves to i.
constexpr Table16 kInverseShiftRows = [] {
  Table16 m{};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      m[row + 4 * column] = uint8_t(row + 4 * ((column - row + 4) % 4));
  return m;
}();

template <typename V>
struct Nibbles {
  V lo, hi;
};

template <typename V>
SM4_X86_INLINE Nibbles<V> Split(V x) {
  const V mask = Table<V>(kLowNibbles);
  return {And(x, mask), And(ShiftRight4(x), mask)};
}

template <typename V>
SM4_X86_INLINE V Lookup(const af::NibbleTables &t, Nibbles<V> x) {
  return Xor(Shuffle(Table<V>(t.lo), x.lo), Shuffle(Table<V>(t.hi), x.hi));
}

SM4_X86_INLINE __m128i AesSbox(__m128i x) {
  return _mm_aesenclast_si128(x, _mm_setzero_si128());
}

#if defined(SM4_X86_AVX2)
// AES-NI works on 128 bits; without VAES each half goes through on its own.
SM4_X86_INLINE __m256i AesSbox(__m256i x) {
  const __m128i lo = AesSbox(_mm256_castsi256_si128(x));
  const __m128i hi = AesSbox(_mm256_extracti128_si256(x, 1));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
#endif

struct AesNiSbox {
  template <typename V>
  static SM4_X86_INLINE V ToDomain(V x) {
    return Lookup(kToDomain, Split(x));
  }
  template <typename V>
  static SM4_X86_INLINE V FromDomain(V y) {
    return Lookup(kFromDomain, Split(y));
  }
  static SM4_X86_INLINE __m128i RoundKey(__m128i rk) {
    return Lookup(kRoundKey, Split(rk));
  }
  // With every lane of the input alike, ShiftRows changes nothing.
  template <bool kUniform, typename V>
  static SM4_X86_INLINE void Maps(V in, V &a0, V &a1, V &a3) {
    if constexpr (!kUniform) in = Shuffle(in, Table<V>(kInverseShiftRows));
    const Nibbles<V> z = Split(AesSbox(in));
    a1 = Lookup(kMap[1], z);
    a3 = Lookup(kMap[2], z);
    a0 = Lookup(kMap[0], z);
  }
  static SM4_X86_FN uint32_t Tau(uint32_t a) {
    const __m128i in = _mm_set1_epi32(static_cast<int>(a));
    const __m128i z = AesSbox(Lookup(kRoundKey, Split(in)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(Lookup(kTauOut, Split(z))));
  }
};

}  // namespace
}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_SM4_SM4_AESNI_SBOX_H
