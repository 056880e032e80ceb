#ifndef VORN_CRYPTO_GM_BYTE_ORDER_H
#define VORN_CRYPTO_GM_BYTE_ORDER_H

#include <cstdint>
#include <cstring>

// Big-endian words by byte assembly: independent of host byte order and
// alignment, and compilers turn it into one load and a byte swap.
namespace gm::internal {

inline uint32_t load_be32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline void store_be32(unsigned char *p, uint32_t v) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
      static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  // One copy per word: byte stores of neighbouring words get merged by GCC
  // into long chains of shifts instead of a byte swap and a store each.
  std::memcpy(p, bytes, sizeof(bytes));
}

}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_BYTE_ORDER_H
