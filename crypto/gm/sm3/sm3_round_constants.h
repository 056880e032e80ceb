#ifndef VORN_CRYPTO_GM_SM3_SM3_ROUND_CONSTANTS_H
#define VORN_CRYPTO_GM_SM3_SM3_ROUND_CONSTANTS_H

#include <array>
#include <cstdint>

#include "gm/sm3.h"

namespace gm::internal {

// T_j <<< (j mod 32), so that no step rotates its constant.
constexpr std::array<uint32_t, 64> MakeSm3RoundConstants() {
  std::array<uint32_t, 64> t{};
  for (int j = 0; j < 64; ++j) t[j] = rotl32(j < 16 ? 0x79CC4519 : 0x7A879D8A, j);
  return t;
}
inline constexpr std::array<uint32_t, 64> kSm3RoundConstants = MakeSm3RoundConstants();

}  // namespace gm::internal

#endif  // VORN_CRYPTO_GM_SM3_SM3_ROUND_CONSTANTS_H
