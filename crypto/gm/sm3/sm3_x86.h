#ifndef VORN_CRYPTO_GM_SM3_SM3_X86_H
#define VORN_CRYPTO_GM_SM3_SM3_X86_H

// The compression shared by the x86-64 implementations, parameterised by
// the vector operations that expand the message. Each implementation
// defines SM3_X86_TARGET (its instruction sets) before including this
// header; everything here is in an unnamed namespace, so each gets its own
// copy compiled for its own instructions and the rest of the library stays
// baseline x86-64.
//
// One block's 64 steps form a chain through E: E + ((A <<< 12) + T), SS1's
// rotation, the sum into TT2 (one add more from step 16 on, where GG takes
// two operations) and P0's rotation and two XORs, 6 cycles a step up to
// step 15 and 7 after, 432 a block, with integer operations of one cycle;
// no vector form is shorter, a vector rotation taking two. Besides the
// chain the integer units have some 15 to 18 operations a step, which
// nearly fills them, so the message expansion goes to the vector units,
// four words at a time, three passes of four steps ahead of the steps that
// read them. The
// steps are assembly because the order of their instructions decides how
// close the chain comes to its limit: on Zen 4 the orders compilers make of
// the same operations measured 3 to 10% slower.

#if !defined(SM3_X86_TARGET)
#error "define SM3_X86_TARGET before including sm3_x86.h"
#endif

#include <immintrin.h>
#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "sm3/sm3_implementation.h"
#include "sm3/sm3_round_constants.h"
#include "x86_cpu.h"

#define SM3_X86_FN __attribute__((target(SM3_X86_TARGET)))
#define SM3_X86_INLINE SM3_X86_FN __attribute__((always_inline)) inline

namespace gm::internal {
namespace {

// W[0..67] and W'[0..63] of one block, where the steps read them.
struct alignas(16) Schedule {
  uint32_t w[68];
  uint32_t w1[64];
};

// The end of both forms of the step: the new E, P0 of TT2, in H.
#define SM3_X86_P0_OF_H          \
  "rorx $23, %[h], %[gg]\n\t"    \
  "xor %[h], %[gg]\n\t"          \
  "rorx $15, %[h], %[h]\n\t"     \
  "xor %[gg], %[h]\n\t"

// The operands of both forms of the step: outputs, then inputs.
#define SM3_X86_STEP_OPERANDS                                               \
  [b] "+r"(b), [d] "+r"(d), [f] "+r"(f), [h] "+r"(h), [a12] "=&r"(a12),    \
      [ss1] "=&r"(ss1), [gg] "=&r"(gg), [ff] "=&r"(ff)                      \
  : [a] "r"(a), [c] "r"(c), [e] "r"(e), [g] "r"(g), [w] "m"(s.w[j]),        \
    [w1] "m"(s.w1[j]), [t] "i"(static_cast<int32_t>(kSm3RoundConstants[j]))

// Compression step `j` on the eight registers, renamed by the caller: the
// new A is written over D and the new E over H, B and F are rotated in
// place. Up to step 15, FF and GG are XORs; from step 16 on, majority and
// choice are sums of disjoint parts, (B & C) + (A & (B ^ C)) and
// (E & F) + (~E & G). The order is the fastest of those measured that the
// dependencies allow: the message words, A <<< 12 and the sum into SS1
// first, then the parts of FF and GG, the sums, and P0 last.
template <int j>
SM3_X86_INLINE void Step(uint32_t a, uint32_t &b, uint32_t c, uint32_t &d,
                         uint32_t e, uint32_t &f, uint32_t g, uint32_t &h,
                         const Schedule &s) {
  uint32_t a12, ss1, gg, ff;
  if constexpr (j < 16) {
    __asm__(
        "add %[w], %[h]\n\t"
        "add %[w1], %[d]\n\t"
        "rorx $20, %[a], %[a12]\n\t"     // A <<< 12
        "mov %[f], %[gg]\n\t"
        "xor %[g], %[gg]\n\t"
        "leal %c[t](%q[a12]), %k[ss1]\n\t"
        "add %[e], %[ss1]\n\t"
        "xor %[e], %[gg]\n\t"            // GG
        "rorx $13, %[f], %[f]\n\t"       // F <<< 19
        "add %[gg], %[h]\n\t"
        "mov %[b], %[ff]\n\t"
        "xor %[c], %[ff]\n\t"
        "rorx $25, %[ss1], %[ss1]\n\t"   // SS1
        "xor %[ss1], %[a12]\n\t"         // SS2
        "xor %[a], %[ff]\n\t"            // FF
        "add %[ss1], %[h]\n\t"           // TT2
        "add %[ff], %[d]\n\t"
        "rorx $23, %[b], %[b]\n\t"       // B <<< 9
        "add %[a12], %[d]\n\t"           // TT1, the new A
        SM3_X86_P0_OF_H
        : SM3_X86_STEP_OPERANDS);
  } else {
    __asm__(
        "add %[w], %[h]\n\t"
        "add %[w1], %[d]\n\t"
        "rorx $20, %[a], %[a12]\n\t"     // A <<< 12
        "mov %[e], %[gg]\n\t"
        "and %[f], %[gg]\n\t"
        "leal %c[t](%q[a12]), %k[ss1]\n\t"
        "add %[e], %[ss1]\n\t"
        "rorx $13, %[f], %[f]\n\t"       // F <<< 19
        "add %[gg], %[h]\n\t"
        "andn %[g], %[e], %[gg]\n\t"
        "mov %[b], %[ff]\n\t"
        "and %[c], %[ff]\n\t"
        "add %[gg], %[h]\n\t"            // H + W + GG
        "add %[ff], %[d]\n\t"
        "mov %[b], %[ff]\n\t"
        "xor %[c], %[ff]\n\t"
        "rorx $25, %[ss1], %[ss1]\n\t"   // SS1
        "xor %[ss1], %[a12]\n\t"         // SS2
        "and %[a], %[ff]\n\t"
        "add %[ss1], %[h]\n\t"           // TT2
        "add %[ff], %[d]\n\t"            // D + W' + FF
        "rorx $23, %[b], %[b]\n\t"       // B <<< 9
        "add %[a12], %[d]\n\t"           // TT1, the new A
        SM3_X86_P0_OF_H
        : SM3_X86_STEP_OPERANDS);
  }
}

// The message expansion through the vector operations of `V`: `V::Rotl<n>`
// rotates each 32-bit lane left by n, `V::Xor3` is the XOR of three vectors.
template <class V>
struct Expansion {
  static SM3_X86_INLINE __m128i P1(__m128i x) {
    return V::Xor3(x, V::template Rotl<15>(x), V::template Rotl<23>(x));
  }

  // W[j..j+3] from the four groups of words before them, w0 = W[j-16..j-13]
  // to w3 = W[j-4..j-1]. W[j+3] depends on W[j]: all four lanes are
  // computed with zero in its place, and P1 being linear, the missing term
  // is XORed into the last lane afterwards.
  static SM3_X86_INLINE __m128i Next(__m128i w0, __m128i w1, __m128i w2,
                                     __m128i w3) {
    const __m128i w13 = _mm_alignr_epi8(w1, w0, 12);  // W[j-13..j-10]
    const __m128i w9 = _mm_alignr_epi8(w2, w1, 12);   // W[j-9..j-6]
    const __m128i w6 = _mm_alignr_epi8(w3, w2, 8);    // W[j-6..j-3]
    const __m128i w3z = _mm_srli_si128(w3, 4);        // W[j-3..j-1], 0
    const __m128i x =
        V::Xor3(P1(V::Xor3(w0, w9, V::template Rotl<15>(w3z))),
                V::template Rotl<7>(w13), w6);
    const __m128i missing = V::template Rotl<15>(_mm_slli_si128(x, 12));
    return _mm_xor_si128(x, P1(missing));
  }
};

SM3_X86_INLINE __m128i LoadBigEndian(const unsigned char *p) {
  const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7,
                                    0, 1, 2, 3);
  return _mm_shuffle_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), swap);
}

SM3_X86_INLINE void Store(uint32_t *p, __m128i v) {
  _mm_store_si128(reinterpret_cast<__m128i *>(p), v);
}

template <class V>
struct Sm3X86 {
  using Expand = Expansion<V>;

  // Steps 4k to 4k + 3, which first expand the words that later passes
  // read: W group k + 4 and W' group k + 3 (`groups` holds W four words a
  // group). After four renamings the registers are back in place.
  template <int k>
  static SM3_X86_INLINE void Pass(uint32_t &a, uint32_t &b, uint32_t &c,
                                  uint32_t &d, uint32_t &e, uint32_t &f,
                                  uint32_t &g, uint32_t &h,
                                  __m128i groups[17], Schedule &s) {
    if constexpr (k + 4 <= 16) {
      __m128i *g4 = groups + k;
      g4[4] = Expand::Next(g4[0], g4[1], g4[2], g4[3]);
      Store(s.w + 4 * (k + 4), g4[4]);
      Store(s.w1 + 4 * (k + 3), _mm_xor_si128(g4[3], g4[4]));
    }
    Step<4 * k>(a, b, c, d, e, f, g, h, s);
    Step<4 * k + 1>(d, a, b, c, h, e, f, g, s);
    Step<4 * k + 2>(c, d, a, b, g, h, e, f, s);
    Step<4 * k + 3>(b, c, d, a, f, g, h, e, s);
  }

  template <int... k>
  static SM3_X86_INLINE void Passes(uint32_t &a, uint32_t &b, uint32_t &c,
                                    uint32_t &d, uint32_t &e, uint32_t &f,
                                    uint32_t &g, uint32_t &h,
                                    __m128i groups[17], Schedule &s,
                                    std::integer_sequence<int, k...>) {
    (Pass<k>(a, b, c, d, e, f, g, h, groups, s), ...);
  }

  // The chaining value stays in registers from block to block.
  static SM3_X86_FN void Compress(uint32_t state[8], const unsigned char *data,
                                  size_t blocks) {
    Schedule s;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (; blocks > 0; --blocks, data += 64) {
      __m128i groups[17];
      for (int i = 0; i < 4; ++i) {
        groups[i] = LoadBigEndian(data + 16 * i);
        Store(s.w + 4 * i, groups[i]);
      }
      for (int i = 0; i < 3; ++i)
        Store(s.w1 + 4 * i, _mm_xor_si128(groups[i], groups[i + 1]));
      const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
      const uint32_t e0 = e, f0 = f, g0 = g, h0 = h;
      Passes(a, b, c, d, e, f, g, h, groups, s,
             std::make_integer_sequence<int, 16>());
      a ^= a0; b ^= b0; c ^= c0; d ^= d0;
      e ^= e0; f ^= f0; g ^= g0; h ^= h0;
    }
    state[0] = a; state[1] = b; state[2] = c; state[3] = d;
    state[4] = e; state[5] = f; state[6] = g; state[7] = h;
    OPENSSL_cleanse(&s, sizeof(s));
  }
};

}  // namespace
}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_SM3_SM3_X86_H
