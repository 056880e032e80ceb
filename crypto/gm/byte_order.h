#ifndef VORN_CRYPTO_GM_BYTE_ORDER_H
#define VORN_CRYPTO_GM_BYTE_ORDER_H

#include <cstdint>

// Big-endian words by byte assembly: independent of host byte order and
// alignment, and compilers turn it into one load and a byte swap.
namespace gm::internal {

inline uint32_t load_be32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline void store_be32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_BYTE_ORDER_H
