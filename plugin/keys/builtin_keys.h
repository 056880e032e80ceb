#ifndef VORN_PLUGIN_KEYS_BUILTIN_KEYS_H
#define VORN_PLUGIN_KEYS_BUILTIN_KEYS_H

namespace vorn {

// Base64 texts of the bank server's public keys, fixed at build time from the
// deployment's key file. Each is decoded again wherever it is used.
extern const char kSm2TestPublicKey[];     // 88 characters: a 64-byte point x || y
extern const char kSm2ProductPublicKey[];  // 88 characters: a 64-byte point x || y
extern const char kRsaPublicKey[];         // 188 characters: a DER RSAPublicKey

constexpr int kSm2PublicKeyTextLength = 88;
constexpr int kRsaPublicKeyTextLength = 188;

}  // namespace vorn

#endif  // VORN_PLUGIN_KEYS_BUILTIN_KEYS_H
