#ifndef VORN_CRYPTO_GM_SM3_SM3_IMPLEMENTATION_H
#define VORN_CRYPTO_GM_SM3_SM3_IMPLEMENTATION_H

#include <cstddef>
#include <cstdint>

// The SM3 compression function comes in several implementations, one picked
// for the CPU at the first use: on x86-64 the message expansion in vector
// registers (AVX-512VL or AVX2) beside scheduled integer steps (BMI1 and
// BMI2), and a portable one everywhere. All give the same bytes. Nothing
// outside crypto/gm/sm3/, tests/ and bench/ includes this header.
namespace gm::internal {

struct Sm3Implementation {
  const char *name;
  // Whether this CPU can run the implementation.
  bool (*supported)();
  // Compresses `blocks` 64-byte blocks from `data` into the chaining value
  // `h`, one after the other.
  void (*compress)(uint32_t h[8], const unsigned char *data, size_t blocks);
};

// The implementations built for this target, fastest first; the last one is
// the portable one, which every CPU supports.
extern const Sm3Implementation *const kSm3Implementations[];
extern const size_t kSm3ImplementationCount;

// Sm3Active returns the implementation in use: the first supported one of
// the list, unless a test has chosen another.
const Sm3Implementation &Sm3Active();

// Sm3Use makes `implementation` the one in use, for tests and benchmarks
// that run every implementation. It returns false, changing nothing, when
// the CPU does not support it. Not safe while another thread runs SM3.
bool Sm3Use(const Sm3Implementation &implementation);

// The implementations themselves; the x86-64 ones exist only there.
extern const Sm3Implementation kSm3Portable;
#if defined(__x86_64__)
extern const Sm3Implementation kSm3Avx512;
extern const Sm3Implementation kSm3Avx2;
#endif

}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_SM3_SM3_IMPLEMENTATION_H
