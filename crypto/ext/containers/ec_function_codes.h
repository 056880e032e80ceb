#ifndef VORN_CRYPTO_EXT_CONTAINERS_EC_FUNCTION_CODES_H
#define VORN_CRYPTO_EXT_CONTAINERS_EC_FUNCTION_CODES_H

// Stock EC function codes that the key containers report under (see
// gm_error.h for how a function code reaches the error queue).
namespace ext::containers {

inline constexpr int kEcFunctionD2iEcPrivateKey = 146;
inline constexpr int kEcFunctionI2dEcPrivateKey = 192;
inline constexpr int kEcFunctionOldEcPrivDecode = 222;

}  // namespace ext::containers

#endif
