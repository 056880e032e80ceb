#ifndef VORN_CRYPTO_GM_X86_CPU_H
#define VORN_CRYPTO_GM_X86_CPU_H

// What an x86-64 CPU offers the national algorithms' fast paths, read once
// per implementation choice from CPUID and, for the vector state the
// system must save, from XCR0. Only the x86-64 implementations include it.
#if !defined(__x86_64__)
#error "x86_cpu.h is for x86-64 only"
#endif

#include <cpuid.h>

#include <cstdint>

namespace gm::internal {

struct X86Features {
  bool ssse3 = false, aes = false, gfni = false, avx2 = false;
  bool bmi1 = false, bmi2 = false, avx512f = false, avx512vl = false;
};

// The register that says which vector registers the system saves.
inline uint64_t ExtendedControlRegister0() {
  uint32_t lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return uint64_t{hi} << 32 | lo;
}

// X86Cpu returns the features of CPUID leaves 1 and 7; AVX2 and AVX-512
// count only when the system saves their registers (the YMM state, and the
// opmask and upper ZMM state besides).
inline X86Features X86Cpu() {
  X86Features f;
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.ssse3 = (c >> 9) & 1;
  f.aes = (c >> 25) & 1;
  const bool xgetbv = ((c >> 27) & 1) != 0;
  const uint64_t saved = xgetbv ? ExtendedControlRegister0() : 0;
  const bool os_saves_ymm = ((c >> 28) & 1) && (saved & 0x06) == 0x06;
  const bool os_saves_zmm = os_saves_ymm && (saved & 0xE0) == 0xE0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    f.gfni = (c >> 8) & 1;
    f.avx2 = ((b >> 5) & 1) && os_saves_ymm;
    f.bmi1 = (b >> 3) & 1;
    f.bmi2 = (b >> 8) & 1;
    f.avx512f = ((b >> 16) & 1) && os_saves_zmm;
    f.avx512vl = ((b >> 31) & 1) && os_saves_zmm;
  }
  return f;
}

}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_X86_CPU_H
