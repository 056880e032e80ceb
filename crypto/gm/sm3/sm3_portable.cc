// The portable implementation: the message expansion interleaved with the
// steps, eight words ahead, all on 32-bit words.
#include <openssl/crypto.h>

#include "byte_order.h"
#include "sm3/sm3_implementation.h"
#include "sm3/sm3_round_constants.h"

namespace gm::internal {
namespace {

// Hides `x` from the optimiser, so that the sums and XORs below keep the
// order they are written in: compilers reassociate them without regard to
// which operand arrives last, and on x86 fold the round constant into a
// three-operand LEA, which is slower than the two adds it replaces.
inline uint32_t Pinned(uint32_t x) {
  __asm__("" : "+r"(x));
  return x;
}

// P0 lies on the chain from E to the next E; this order of its XORs
// measured faster on x86 than the one compilers pick.
inline uint32_t P0(uint32_t x) {
  return Pinned(x ^ rotl32(x, 9)) ^ rotl32(x, 17);
}
inline uint32_t P1(uint32_t x) { return x ^ rotl32(x, 15) ^ rotl32(x, 23); }

// Message word `n` (16 <= n < 68), from the words before it in `w`.
inline uint32_t ExpandedWord(const uint32_t *w, int n) {
  return P1(w[n - 16] ^ w[n - 9] ^ rotl32(w[n - 3], 15)) ^
         rotl32(w[n - 13], 7) ^ w[n - 6];
}

// Compression step `j`, from step 16 on (`kLate`) with majority and choice
// in place of XOR. The caller renames the registers instead of moving them:
// the new A is written over D and the new E over H. Each sum takes its
// operands in the order they become ready, this step's own values last.
template <bool kLate, bool kExpand>
[[gnu::always_inline]] inline void Step(int j, uint32_t a, uint32_t &b,
                                        uint32_t c, uint32_t &d, uint32_t e,
                                        uint32_t &f, uint32_t g, uint32_t &h,
                                        uint32_t w[68]) {
  // Eight words ahead, so that W[j + 4], which W'j needs, is long ready.
  if constexpr (kExpand) w[j + 8] = ExpandedWord(w, j + 8);
  const uint32_t a12 = rotl32(a, 12);
  const uint32_t ss1 = rotl32(Pinned(a12 + kSm3RoundConstants[j]) + e, 7);
  const uint32_t ss2 = ss1 ^ a12;
  const uint32_t ff = kLate ? (a & (b | c)) | (b & c) : a ^ b ^ c;
  const uint32_t gg = kLate ? ((f ^ g) & e) ^ g : e ^ f ^ g;
  d = Pinned(Pinned(d + (w[j] ^ w[j + 4])) + ff) + ss2;
  h = P0(Pinned(Pinned(h + w[j]) + gg) + ss1);
  b = rotl32(b, 9);
  f = rotl32(f, 19);
}

// Steps `from` to `to`, four per pass: after four renamings the registers
// are back in place.
template <bool kLate, bool kExpand>
[[gnu::always_inline]] inline void Steps(int from, int to, uint32_t v[8],
                                         uint32_t w[68]) {
  uint32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5],
           g = v[6], h = v[7];
  for (int j = from; j < to; j += 4) {
    Step<kLate, kExpand>(j, a, b, c, d, e, f, g, h, w);
    Step<kLate, kExpand>(j + 1, d, a, b, c, h, e, f, g, w);
    Step<kLate, kExpand>(j + 2, c, d, a, b, g, h, e, f, w);
    Step<kLate, kExpand>(j + 3, b, c, d, a, f, g, h, e, w);
  }
  v[0] = a; v[1] = b; v[2] = c; v[3] = d;
  v[4] = e; v[5] = f; v[6] = g; v[7] = h;
}

void Compress(uint32_t state[8], const unsigned char *data, size_t blocks) {
  uint32_t w[68];
  for (; blocks > 0; --blocks, data += 64) {
    for (int j = 0; j < 16; ++j) w[j] = load_be32(data + 4 * j);
    uint32_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = state[i];
    // Steps 8 to 59 expand W[16..67].
    Steps<false, false>(0, 8, v, w);
    Steps<false, true>(8, 16, v, w);
    Steps<true, true>(16, 60, v, w);
    Steps<true, false>(60, 64, v, w);
    for (int i = 0; i < 8; ++i) state[i] ^= v[i];
  }
  OPENSSL_cleanse(w, sizeof(w));
}

bool Supported() { return true; }

}  // namespace

const Sm3Implementation kSm3Portable = {"portable", Supported, Compress};

}  // namespace gm::internal
