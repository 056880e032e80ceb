#include "gm/zuc.h"

#include <cstring>
#include <utility>

#include <openssl/crypto.h>

#include "byte_order.h"
#include "gm/sm3.h"
#include "zuc/zuc_sbox.h"

namespace gm {
namespace {

// The LFSR works modulo the prime 2^31 - 1, whose all-ones value stands for
// zero.
constexpr uint32_t kModulus = 0x7FFFFFFF;
constexpr int kCells = 16;

// The loading constants d0..d15.
constexpr uint32_t kD[kCells] = {0x44D7, 0x26BC, 0x626B, 0x135E,
                                 0x5789, 0x35E2, 0x7135, 0x09AF,
                                 0x4D78, 0x2F13, 0x6BC4, 0x1AF1,
                                 0x5E26, 0x3C4D, 0x789A, 0x47AC};

// The cells as a ring: cell k (s0 the oldest) sits in slot (first + k) mod
// 16, and a step overwrites s0's slot with the new s15. With `first` known
// at compile time every slot is a fixed place the compiler can keep in a
// register; after 16 steps the slots are back where they started.
struct Ring {
  uint32_t *slots;
  unsigned first;
  uint32_t &operator()(unsigned k) const { return slots[(first + k) % kCells]; }
};

// The new cell 2^15 s15 + 2^17 s13 + 2^21 s10 + 2^20 s4 + (1 + 2^8) s0 (+ u
// while initialising) modulo 2^31 - 1: the terms are summed in 64 bits and
// folded twice at bit 31. For cells in [1, 2^31 - 1], which loading and
// every step keep, the result lies in the same range, with a multiple of
// the modulus coming out as 2^31 - 1: the standard's rule that a zero result
// becomes 2^31 - 1 is part of the fold.
inline uint32_t Feedback(const Ring &s, uint32_t u) {
  // s15, the cell made by the step before, comes last: the other terms are
  // summed while it is still being made.
  uint64_t v = (uint64_t{s(0)} << 8) + s(0) + u + (uint64_t{s(4)} << 20) +
               (uint64_t{s(10)} << 21) + (uint64_t{s(13)} << 17);
  v += uint64_t{s(15)} << 15;
  v = (v & kModulus) + (v >> 31);
  v = (v & kModulus) + (v >> 31);
  return static_cast<uint32_t>(v);
}

inline void Reorganise(const Ring &s, uint32_t *X0, uint32_t *X1, uint32_t *X2,
                       uint32_t *X3) {
  *X0 = (s(15) & 0x7FFF8000) << 1 | (s(14) & 0xFFFF);
  *X1 = s(11) << 16 | s(9) >> 15;
  *X2 = s(7) << 16 | s(5) >> 15;
  *X3 = s(2) << 16 | s(0) >> 15;
}

inline uint32_t L1(uint32_t x) {
  return x ^ rotl32(x, 2) ^ rotl32(x, 10) ^ rotl32(x, 18) ^ rotl32(x, 24);
}

inline uint32_t L2(uint32_t x) {
  return x ^ rotl32(x, 8) ^ rotl32(x, 14) ^ rotl32(x, 22) ^ rotl32(x, 30);
}

// S applies S0 to bytes 3 and 1 and S1 to bytes 2 and 0 (byte 3 the most
// significant). The lookups index the state, which depends on the key, so
// they stay in the two 256-byte boxes: tables widened to words would spread
// them over four times as many cache lines.
inline uint32_t S(uint32_t x) {
  return uint32_t{internal::kZucS0[x >> 24]} << 24 |
         uint32_t{internal::kZucS1[(x >> 16) & 0xFF]} << 16 |
         uint32_t{internal::kZucS0[(x >> 8) & 0xFF]} << 8 |
         internal::kZucS1[x & 0xFF];
}

inline uint32_t F(uint32_t X0, uint32_t X1, uint32_t X2, uint32_t *R1,
                  uint32_t *R2) {
  const uint32_t w = (X0 ^ *R1) + *R2;
  const uint32_t w1 = *R1 + X1;
  const uint32_t w2 = *R2 ^ X2;
  *R1 = S(L1(w1 << 16 | w2 >> 16));
  *R2 = S(L2(w2 << 16 | w1 >> 16));
  return w;
}

// The words of the state other than the cells, as local values.
struct Words {
  uint32_t R1, R2, X0, X1, X2, X3;
};

// One working step on the ring whose s0 is in slot `first`; returns the
// key-stream word.
inline uint32_t WorkStep(uint32_t *slots, unsigned first, Words &v) {
  const Ring before{slots, first};
  before(0) = Feedback(before, 0);
  Reorganise(Ring{slots, first + 1}, &v.X0, &v.X1, &v.X2, &v.X3);
  return F(v.X0, v.X1, v.X2, &v.R1, &v.R2) ^ v.X3;
}

// One initialisation step on the ring whose s0 is in slot `first`: the F
// output, halved, enters the new cell. Forced inline: otherwise GCC stops
// inlining part way through the sixteen steps, and a step out of line loses
// its constant slots.
[[gnu::always_inline]] inline void InitStep(uint32_t *slots, unsigned first,
                                            Words &v) {
  const Ring ring{slots, first};
  Reorganise(ring, &v.X0, &v.X1, &v.X2, &v.X3);
  const uint32_t u = F(v.X0, v.X1, v.X2, &v.R1, &v.R2) >> 1;
  ring(0) = Feedback(ring, u);
}

// Sixteen initialisation or working steps, one for each slot as s0,
// unrolled so that every slot index is a constant.
template <unsigned... first>
inline void SixteenInitSteps(uint32_t *slots, Words &v,
                             std::integer_sequence<unsigned, first...>) {
  (InitStep(slots, first, v), ...);
}

template <unsigned... first>
inline void SixteenSteps(uint32_t *slots, Words &v, uint32_t *out,
                         std::integer_sequence<unsigned, first...>) {
  ((out[first] = WorkStep(slots, first, v)), ...);
}

constexpr auto kSixteen = std::make_integer_sequence<unsigned, kCells>();

}  // namespace

uint32_t zuc_F(uint32_t X0, uint32_t X1, uint32_t X2, uint32_t *R1,
               uint32_t *R2) {
  return F(X0, X1, X2, R1, R2);
}

uint32_t zuc_init(const unsigned char key[16], const unsigned char iv[16],
                  uint32_t **s, uint32_t *R1, uint32_t *R2, uint32_t *X0,
                  uint32_t *X1, uint32_t *X2, uint32_t *X3) {
  uint32_t ring[kCells];
  for (int i = 0; i < kCells; ++i)
    ring[i] = uint32_t{key[i]} << 23 | kD[i] << 8 | iv[i];
  Words v{};
  // 32 steps, which bring the slots back into cell order.
  SixteenInitSteps(ring, v, kSixteen);
  SixteenInitSteps(ring, v, kSixteen);
  std::memcpy(*s, ring, sizeof(ring));
  OPENSSL_cleanse(ring, sizeof(ring));
  Reorganise(Ring{*s, 0}, X0, X1, X2, X3);
  *R1 = v.R1;
  *R2 = v.R2;
  return F(*X0, *X1, *X2, R1, R2);
}

uint32_t zuc_next_word(uint32_t **s, uint32_t *R1, uint32_t *R2, uint32_t *X0,
                       uint32_t *X1, uint32_t *X2, uint32_t *X3) {
  uint32_t word;
  uint32_t *out = &word;
  zuc_generate_keystream(s, R1, R2, X0, X1, X2, X3, &out, 1);
  return word;
}

void zuc_generate_keystream(uint32_t **s, uint32_t *R1, uint32_t *R2,
                            uint32_t *X0, uint32_t *X1, uint32_t *X2,
                            uint32_t *X3, uint32_t **out, unsigned count) {
  // The steps run on locals, which the output cannot alias, so that the
  // compiler keeps the words and the cells in registers.
  Words v{*R1, *R2, *X0, *X1, *X2, *X3};
  uint32_t ring[kCells], run[kCells];
  std::memcpy(ring, *s, sizeof(ring));
  uint32_t *words = *out;
  for (; count >= kCells; count -= kCells, words += kCells) {
    SixteenSteps(ring, v, run, kSixteen);
    std::memcpy(words, run, sizeof(run));
  }
  for (unsigned first = 0; first < count; ++first)
    words[first] = WorkStep(ring, first, v);
  // Back to cell order: s0 is in slot `count`.
  uint32_t *cells = *s;
  for (int k = 0; k < kCells; ++k) cells[k] = ring[(count + k) % kCells];
  OPENSSL_cleanse(ring, sizeof(ring));
  OPENSSL_cleanse(run, sizeof(run));
  *R1 = v.R1;
  *R2 = v.R2;
  *X0 = v.X0;
  *X1 = v.X1;
  *X2 = v.X2;
  *X3 = v.X3;
}

void zuc_eea3_iv(uint32_t count, unsigned bearer, unsigned direction,
                 unsigned char **iv) {
  unsigned char *out = *iv;
  internal::store_be32(out, count);
  out[4] = static_cast<unsigned char>((bearer & 0x1F) << 3 |
                                      (direction & 1) << 2);
  out[5] = out[6] = out[7] = 0;
  std::memcpy(out + 8, out, 8);
}

}  // namespace gm
