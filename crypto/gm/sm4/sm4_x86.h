#ifndef VORN_CRYPTO_GM_SM4_SM4_X86_H
#define VORN_CRYPTO_GM_SM4_SM4_X86_H

// The rounds, CBC and key schedule shared by the two x86-64 implementations,
// parameterised by how a round's S-box and maps are computed. Each of them
// defines SM4_X86_TARGET (its instruction sets) before including this
// header; everything here is in an unnamed namespace, so each gets its own
// copy compiled for its own instructions and the rest of the library stays
// baseline x86-64.
//
// The state is kept with affine::kIn applied to every byte ("the domain"),
// so a round's inversion input is the XOR of three state words and a round
// key; see sm4_affine.h.

#if !defined(SM4_X86_TARGET)
#error "define SM4_X86_TARGET before including sm4_x86.h"
#endif

#include <cpuid.h>
#include <immintrin.h>
#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sm4/sm4_affine.h"
#include "sm4/sm4_implementation.h"

#define SM4_X86_FN __attribute__((target(SM4_X86_TARGET)))
#define SM4_X86_INLINE SM4_X86_FN __attribute__((always_inline)) inline

namespace gm::internal {
namespace {

constexpr size_t kBlockSize = 16;

// Feature bits of the CPUID leaves 1 and 7 (sub-leaf 0), register ECX.
constexpr unsigned kCpuidSsse3 = 1u << 9, kCpuidAes = 1u << 25;
constexpr unsigned kCpuidGfni = 1u << 8;

inline bool CpuHas(unsigned leaf1_ecx, unsigned leaf7_ecx) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & leaf1_ecx) != leaf1_ecx)
    return false;
  if (leaf7_ecx == 0) return true;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) &&
         (c & leaf7_ecx) == leaf7_ecx;
}

SM4_X86_INLINE __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }

// Hides `x` from the optimiser, so that the XORs around it keep the order
// they are written in (compilers rebalance them without regard to which
// operand arrives last).
SM4_X86_INLINE __m128i Pinned(__m128i x) {
  __asm__("" : "+x"(x));
  return x;
}

SM4_X86_INLINE __m128i Load(const unsigned char *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

SM4_X86_INLINE void Store(unsigned char *p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

SM4_X86_INLINE __m128i Load(const std::array<uint8_t, 16> &table) {
  return Load(table.data());
}

// Rotations of each 32-bit lane by whole bytes, and its byte swap.
SM4_X86_INLINE __m128i Rotl8(__m128i x) {
  return _mm_shuffle_epi8(
      x, _mm_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14));
}
SM4_X86_INLINE __m128i Rotl16(__m128i x) {
  return _mm_shuffle_epi8(
      x, _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
}
SM4_X86_INLINE __m128i Rotl24(__m128i x) {
  return _mm_shuffle_epi8(
      x, _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
}
SM4_X86_INLINE __m128i ByteSwap32(__m128i x) {
  return _mm_shuffle_epi8(
      x, _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
}

// Turns four blocks (lanes = words) into four words (lanes = blocks), and
// back.
SM4_X86_INLINE void Transpose(__m128i &a, __m128i &b, __m128i &c, __m128i &d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
  const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t1);
  b = _mm_unpackhi_epi64(t0, t1);
  c = _mm_unpacklo_epi64(t2, t3);
  d = _mm_unpackhi_epi64(t2, t3);
}

template <class Sbox>
struct Sm4X86 {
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

  // The 32 rounds on `N` groups of four words, in the domain. With
  // `kUniform`, every lane of a word holds the same value (one block).
  // What a round adds to a state word is the XOR of three maps of the
  // inversion, rotated.
  template <bool kUniform, size_t N>
  static SM4_X86_INLINE void Rounds(const __m128i k[32], __m128i y[N][4]) {
    __m128i in[N];
    for (size_t n = 0; n < N; ++n)
      in[n] = Xor(Xor(y[n][1], y[n][2]), Xor(y[n][3], k[0]));
#pragma GCC unroll 32
    for (int i = 0; i < 32; ++i) {
      const int a = i % 4;
      for (size_t n = 0; n < N; ++n) {
        __m128i a0, a1, a3;
        Sbox::template Maps<kUniform>(in[n], a0, a1, a3);
        const __m128i pair = Xor(Rotl8(a1), Rotl16(a1));
        y[n][a] = Xor(Xor(Xor(y[n][a], a0), Rotl24(a3)), pair);
        if (i < 31)
          in[n] = Xor(Xor(Xor(y[n][(i + 2) % 4], y[n][(i + 3) % 4]), k[i + 1]),
                      y[n][a]);
      }
    }
  }

  // The same for one block, whose rounds form a single chain through the
  // inversion input: the next input is formed from its parts as they
  // arrive, the state words that are ready early first, rather than
  // through the updated state word.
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
      __m128i y[1][4] = {{_mm_shuffle_epi32(x, 0x00), _mm_shuffle_epi32(x, 0x55),
                          _mm_shuffle_epi32(x, 0xAA), _mm_shuffle_epi32(x, 0xFF)}};
      ChainRounds(k, y[0]);
      chain = _mm_unpacklo_epi64(_mm_unpacklo_epi32(y[0][3], y[0][2]),
                                 _mm_unpacklo_epi32(y[0][1], y[0][0]));
      Store(out, ByteSwap32(Sbox::FromDomain(chain)));
    }
    Store(iv, ByteSwap32(Sbox::FromDomain(chain)));
    OPENSSL_cleanse(k, sizeof(k));
  }

  // Decrypts 4 * `N` blocks side by side. All cipher text is read before
  // anything is written, so `in` may equal `out`; `chain` is the cipher
  // text block before the first one.
  template <size_t N>
  static SM4_X86_INLINE void DecryptBatch(const __m128i k[32],
                                          const unsigned char *in,
                                          unsigned char *out, __m128i chain) {
    __m128i c[4 * N], y[N][4];
    for (size_t b = 0; b < 4 * N; ++b) c[b] = Load(in + b * kBlockSize);
    for (size_t n = 0; n < N; ++n) {
      for (int j = 0; j < 4; ++j) y[n][j] = ByteSwap32(c[4 * n + j]);
      Transpose(y[n][0], y[n][1], y[n][2], y[n][3]);
      for (int j = 0; j < 4; ++j) y[n][j] = Sbox::ToDomain(y[n][j]);
    }
    Rounds<false, N>(k, y);
    for (size_t n = 0; n < N; ++n) {
      __m128i p[4];
      for (int j = 0; j < 4; ++j) p[j] = Sbox::FromDomain(y[n][3 - j]);
      Transpose(p[0], p[1], p[2], p[3]);
      for (int j = 0; j < 4; ++j) {
        const size_t b = 4 * n + j;
        Store(out + b * kBlockSize,
              Xor(ByteSwap32(p[j]), b == 0 ? chain : c[b - 1]));
      }
    }
  }

  // Twelve blocks at a time keep the pipelines full; what remains goes four
  // at a time, the last one to three through a batch padded with zeros.
  static SM4_X86_FN void CbcDecrypt(const uint32_t rk[32], unsigned char iv[16],
                                    const unsigned char *in, unsigned char *out,
                                    size_t blocks) {
    __m128i k[32];
    RoundKeys(rk, k);
    __m128i chain = Load(iv);
    for (; blocks >= 12; blocks -= 12, in += 12 * kBlockSize, out += 12 * kBlockSize) {
      const __m128i last = Load(in + 11 * kBlockSize);
      DecryptBatch<3>(k, in, out, chain);
      chain = last;
    }
    for (; blocks >= 4; blocks -= 4, in += 4 * kBlockSize, out += 4 * kBlockSize) {
      const __m128i last = Load(in + 3 * kBlockSize);
      DecryptBatch<1>(k, in, out, chain);
      chain = last;
    }
    if (blocks > 0) {
      unsigned char buffer[4 * kBlockSize] = {};
      std::memcpy(buffer, in, blocks * kBlockSize);
      const __m128i last = Load(in + (blocks - 1) * kBlockSize);
      DecryptBatch<1>(k, buffer, buffer, chain);
      std::memcpy(out, buffer, blocks * kBlockSize);
      chain = last;
      OPENSSL_cleanse(buffer, sizeof(buffer));
    }
    Store(iv, chain);
    OPENSSL_cleanse(k, sizeof(k));
  }

  static uint32_t Tau(uint32_t a) { return Sbox::Tau(a); }

  static void KeySchedule(const uint32_t mk[4], uint32_t rk[32]) {
    Sm4KeyScheduleWith(Sbox::Tau, mk, rk);
  }
};

}  // namespace
}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_SM4_SM4_X86_H
