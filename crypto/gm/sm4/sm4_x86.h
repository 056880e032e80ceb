#ifndef VORN_CRYPTO_GM_SM4_SM4_X86_H
#define VORN_CRYPTO_GM_SM4_SM4_X86_H

// The rounds, CBC and key schedule shared by the x86-64 implementations,
// parameterised by how a round's S-box and maps are computed and by the
// width of the vectors that decryption works on. Each implementation
// defines SM4_X86_TARGET (its instruction sets, and SM4_X86_AVX2 when they
// include AVX2) before including this header; everything here is in an
// unnamed namespace, so each gets its own copy compiled for its own
// instructions and the rest of the library stays baseline x86-64.
//
// The state is kept with affine::kIn applied to every byte ("the domain"),
// so a round's inversion input is the XOR of three state words and a round
// key; see sm4_affine.h. Decryption keeps one word of four blocks in each
// 128-bit lane (of eight blocks in a 256-bit vector).

#if !defined(SM4_X86_TARGET)
#error "define SM4_X86_TARGET before including sm4_x86.h"
#endif

#include <immintrin.h>
#include <openssl/crypto.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sm4/sm4_affine.h"
#include "sm4/sm4_implementation.h"
#include "x86_cpu.h"

#define SM4_X86_FN __attribute__((target(SM4_X86_TARGET)))
#define SM4_X86_INLINE SM4_X86_FN __attribute__((always_inline)) inline

// Vector types as template arguments lose their alignment attributes, which
// only matter for how they are stored.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace gm::internal {
namespace {

constexpr size_t kBlockSize = 16;

using Table16 = std::array<uint8_t, 16>;

// Byte shuffles within each 32-bit lane: rotations left by 8, 16 and 24
// bits, and the byte swap.
constexpr Table16 kRotl8 = {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};
constexpr Table16 kRotl16 = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
constexpr Table16 kRotl24 = {1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12};
constexpr Table16 kByteSwap32 = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};

SM4_X86_INLINE __m128i Load(const unsigned char *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

SM4_X86_INLINE void Store(unsigned char *p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

// The operations the rounds use, for 128-bit vectors and, with AVX2, for
// 256-bit ones; a table of 16 bytes applies to every 128-bit lane.
template <typename V>
V Table(const Table16 &t);

template <>
SM4_X86_INLINE __m128i Table<__m128i>(const Table16 &t) {
  return Load(t.data());
}
SM4_X86_INLINE __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
SM4_X86_INLINE __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
SM4_X86_INLINE __m128i ShiftRight4(__m128i a) { return _mm_srli_epi16(a, 4); }
SM4_X86_INLINE __m128i Shuffle(__m128i a, __m128i m) { return _mm_shuffle_epi8(a, m); }
SM4_X86_INLINE __m128i UnpackLo32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
SM4_X86_INLINE __m128i UnpackHi32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
SM4_X86_INLINE __m128i UnpackLo64(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
SM4_X86_INLINE __m128i UnpackHi64(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }

#if defined(SM4_X86_AVX2)
template <>
SM4_X86_INLINE __m256i Table<__m256i>(const Table16 &t) {
  return _mm256_broadcastsi128_si256(Load(t.data()));
}
SM4_X86_INLINE __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
SM4_X86_INLINE __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
SM4_X86_INLINE __m256i ShiftRight4(__m256i a) { return _mm256_srli_epi16(a, 4); }
SM4_X86_INLINE __m256i Shuffle(__m256i a, __m256i m) { return _mm256_shuffle_epi8(a, m); }
SM4_X86_INLINE __m256i UnpackLo32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
SM4_X86_INLINE __m256i UnpackHi32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
SM4_X86_INLINE __m256i UnpackLo64(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
SM4_X86_INLINE __m256i UnpackHi64(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }
#endif

// Turns four blocks (lanes = words) into four words (lanes = blocks), in
// each 128-bit lane, and back.
template <typename V>
SM4_X86_INLINE void Transpose(V &a, V &b, V &c, V &d) {
  const V t0 = UnpackLo32(a, b), t1 = UnpackLo32(c, d);
  const V t2 = UnpackHi32(a, b), t3 = UnpackHi32(c, d);
  a = UnpackLo64(t0, t1);
  b = UnpackHi64(t0, t1);
  c = UnpackLo64(t2, t3);
  d = UnpackHi64(t2, t3);
}

// The widths decryption runs at: blocks per vector, and moving them in and
// out. A 256-bit vector holds block j in its low lane and block j + 4 in
// its high one.
struct Width128 {
  using Vec = __m128i;
  static constexpr size_t kBlocks = 4;
  static SM4_X86_INLINE __m128i Gather(const __m128i c[], size_t j) { return c[j]; }
  static SM4_X86_INLINE void Scatter(__m128i v, __m128i p[], size_t j) { p[j] = v; }
  static SM4_X86_INLINE __m128i Key(__m128i k) { return k; }
};

#if defined(SM4_X86_AVX2)
struct Width256 {
  using Vec = __m256i;
  static constexpr size_t kBlocks = 8;
  static SM4_X86_INLINE __m256i Gather(const __m128i c[], size_t j) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(c[j]), c[j + 4], 1);
  }
  static SM4_X86_INLINE void Scatter(__m256i v, __m128i p[], size_t j) {
    p[j] = _mm256_castsi256_si128(v);
    p[j + 4] = _mm256_extracti128_si256(v, 1);
  }
  static SM4_X86_INLINE __m256i Key(__m128i k) { return _mm256_broadcastsi128_si256(k); }
};
#endif

template <typename V>
SM4_X86_INLINE V Rotl8(V x) {
  return Shuffle(x, Table<V>(kRotl8));
}
template <typename V>
SM4_X86_INLINE V Rotl16(V x) {
  return Shuffle(x, Table<V>(kRotl16));
}
template <typename V>
SM4_X86_INLINE V Rotl24(V x) {
  return Shuffle(x, Table<V>(kRotl24));
}
template <typename V>
SM4_X86_INLINE V ByteSwap32(V x) {
  return Shuffle(x, Table<V>(kByteSwap32));
}

// Hides `x` from the optimiser, so that the XORs around it keep the order
// they are written in (compilers rebalance them without regard to which
// operand arrives last).
SM4_X86_INLINE __m128i Pinned(__m128i x) {
  __asm__("" : "+x"(x));
  return x;
}

// `Sbox` computes a round's maps; `Width` is the width decryption runs at.
template <class Sbox, class Width = Width128>
struct Sm4X86 {
  using Vec = typename Width::Vec;

  // The 32 round keys in the domain, each in all four lanes.
  static SM4_X86_INLINE void RoundKeys(const uint32_t rk[32], __m128i k[32]) {
    for (int i = 0; i < 32; i += 4) {
      const __m128i four = Sbox::RoundKey(
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(rk + i)));
      k[i] = _mm_shuffle_epi32(four, 0x00);
      k[i + 1] = _mm_shuffle_epi32(four, 0x55);
      k[i + 2] = _mm_shuffle_epi32(four, 0xAA);
      k[i + 3] = _mm_shuffle_epi32(four, 0xFF);
    }
  }

  // The 32 rounds on `N` groups of four words, in the domain. What a round
  // adds to a state word is the XOR of three maps of the inversion,
  // rotated.
  template <size_t N>
  static SM4_X86_INLINE void Rounds(const Vec k[32], Vec y[N][4]) {
    Vec in[N];
    for (size_t n = 0; n < N; ++n)
      in[n] = Xor(Xor(y[n][1], y[n][2]), Xor(y[n][3], k[0]));
#pragma GCC unroll 32
    for (int i = 0; i < 32; ++i) {
      const int a = i % 4;
      for (size_t n = 0; n < N; ++n) {
        Vec a0, a1, a3;
        Sbox::template Maps<false>(in[n], a0, a1, a3);
        const Vec pair = Xor(Rotl8(a1), Rotl16(a1));
        y[n][a] = Xor(Xor(Xor(y[n][a], a0), Rotl24(a3)), pair);
        if (i < 31)
          in[n] = Xor(Xor(Xor(y[n][(i + 2) % 4], y[n][(i + 3) % 4]), k[i + 1]),
                      y[n][a]);
      }
    }
  }

  // The same for one block, in all four lanes of each word, whose rounds
  // form a single chain through the inversion input: the next input is
  // formed from its parts as they arrive, the state words that are ready
  // early first, rather than through the updated state word.
  static SM4_X86_INLINE void ChainRounds(const __m128i k[32], __m128i y[4]) {
    __m128i in = Xor(Xor(y[1], y[2]), Xor(y[3], k[0]));
#pragma GCC unroll 32
    for (int i = 0; i < 32; ++i) {
      const int a = i % 4;
      __m128i a0, a1, a3;
      Sbox::template Maps<true>(in, a0, a1, a3);
      const __m128i pair = Pinned(Xor(Rotl8(a1), Rotl16(a1)));
      const __m128i last = Rotl24(a3);
      if (i < 31) {
        const __m128i early = Pinned(
            Xor(Xor(y[(i + 2) % 4], y[(i + 3) % 4]), Xor(y[a], k[i + 1])));
        in = Xor(Pinned(Xor(Pinned(Xor(early, a0)), last)), pair);
      }
      y[a] = Xor(Xor(y[a], a0), Xor(pair, last));
    }
  }

  static SM4_X86_FN void CbcEncrypt(const uint32_t rk[32], unsigned char iv[16],
                                    const unsigned char *in, unsigned char *out,
                                    size_t blocks) {
    __m128i k[32];
    RoundKeys(rk, k);
    // The chaining value stays in the domain: the maps are linear, so the
    // next input's domain form is the XOR of the two domain forms.
    __m128i chain = Sbox::ToDomain(ByteSwap32(Load(iv)));
    for (; blocks > 0; --blocks, in += kBlockSize, out += kBlockSize) {
      const __m128i x = Xor(Sbox::ToDomain(ByteSwap32(Load(in))), chain);
      __m128i y[4] = {_mm_shuffle_epi32(x, 0x00), _mm_shuffle_epi32(x, 0x55),
                      _mm_shuffle_epi32(x, 0xAA), _mm_shuffle_epi32(x, 0xFF)};
      ChainRounds(k, y);
      chain = _mm_unpacklo_epi64(_mm_unpacklo_epi32(y[3], y[2]),
                                 _mm_unpacklo_epi32(y[1], y[0]));
      Store(out, ByteSwap32(Sbox::FromDomain(chain)));
    }
    Store(iv, ByteSwap32(Sbox::FromDomain(chain)));
    OPENSSL_cleanse(k, sizeof(k));
  }

  // Decrypts `N` groups of blocks side by side (four blocks a group in
  // 128-bit vectors, eight in 256-bit ones). All cipher text is read before
  // anything is written, so `in` may equal `out`; `chain` is the cipher text
  // block before the first one.
  template <size_t N>
  static SM4_X86_INLINE void DecryptBatch(const Vec k[32], const unsigned char *in,
                                          unsigned char *out, __m128i chain) {
    constexpr size_t kGroup = Width::kBlocks;
    __m128i c[kGroup * N], p[kGroup * N];
    Vec y[N][4];
    for (size_t b = 0; b < kGroup * N; ++b) c[b] = Load(in + b * kBlockSize);
    for (size_t n = 0; n < N; ++n) {
      for (int j = 0; j < 4; ++j) y[n][j] = ByteSwap32(Width::Gather(c + kGroup * n, j));
      Transpose(y[n][0], y[n][1], y[n][2], y[n][3]);
      for (int j = 0; j < 4; ++j) y[n][j] = Sbox::ToDomain(y[n][j]);
    }
    Rounds<N>(k, y);
    for (size_t n = 0; n < N; ++n) {
      Vec x[4];
      for (int j = 0; j < 4; ++j) x[j] = Sbox::FromDomain(y[n][3 - j]);
      Transpose(x[0], x[1], x[2], x[3]);
      for (int j = 0; j < 4; ++j) Width::Scatter(ByteSwap32(x[j]), p + kGroup * n, j);
    }
    for (size_t b = 0; b < kGroup * N; ++b)
      Store(out + b * kBlockSize, Xor(p[b], b == 0 ? chain : c[b - 1]));
  }

  // One batch of `N` groups from `from` to `to`; `last` is its last cipher
  // text block where the caller keeps it, which becomes the chaining value.
  template <size_t N>
  static SM4_X86_INLINE void Batch(const Vec k[32], const unsigned char *from,
                                   unsigned char *to, const unsigned char *last,
                                   __m128i &chain) {
    const __m128i next = Load(last);
    DecryptBatch<N>(k, from, to, chain);
    chain = next;
  }

  // Three groups at a time keep the pipelines full; what remains goes one
  // group at a time, the last blocks through a group padded with zeros.
  static SM4_X86_FN void CbcDecrypt(const uint32_t rk[32], unsigned char iv[16],
                                    const unsigned char *in, unsigned char *out,
                                    size_t blocks) {
    constexpr size_t kGroup = Width::kBlocks;
    __m128i narrow[32];
    RoundKeys(rk, narrow);
    Vec k[32];
    for (int i = 0; i < 32; ++i) k[i] = Width::Key(narrow[i]);
    __m128i chain = Load(iv);
    for (; blocks >= 3 * kGroup; blocks -= 3 * kGroup) {
      Batch<3>(k, in, out, in + (3 * kGroup - 1) * kBlockSize, chain);
      in += 3 * kGroup * kBlockSize;
      out += 3 * kGroup * kBlockSize;
    }
    for (; blocks >= kGroup; blocks -= kGroup) {
      Batch<1>(k, in, out, in + (kGroup - 1) * kBlockSize, chain);
      in += kGroup * kBlockSize;
      out += kGroup * kBlockSize;
    }
    if (blocks > 0) {
      unsigned char buffer[kGroup * kBlockSize] = {};
      std::memcpy(buffer, in, blocks * kBlockSize);
      Batch<1>(k, buffer, buffer, in + (blocks - 1) * kBlockSize, chain);
      std::memcpy(out, buffer, blocks * kBlockSize);
      OPENSSL_cleanse(buffer, sizeof(buffer));
    }
    Store(iv, chain);
    OPENSSL_cleanse(narrow, sizeof(narrow));
    OPENSSL_cleanse(k, sizeof(k));
  }

  static uint32_t Tau(uint32_t a) { return Sbox::Tau(a); }

  static void KeySchedule(const uint32_t mk[4], uint32_t rk[32]) {
    Sm4KeyScheduleWith(Sbox::Tau, mk, rk);
  }
};

}  // namespace
}  // namespace gm::internal

#pragma GCC diagnostic pop

#endif  // VORN_CRYPTO_GM_SM4_SM4_X86_H
