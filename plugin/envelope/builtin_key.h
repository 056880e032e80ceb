#ifndef VORN_PLUGIN_ENVELOPE_BUILTIN_KEY_H
#define VORN_PLUGIN_ENVELOPE_BUILTIN_KEY_H

#include <cstdint>

#include "memory/wiping_buffer.h"

namespace vorn {

// DecodeBuiltinPublicKey sets `out` to the built-in public key that
// `cipher_type` and `key_name` choose: with cipher type 1 the 64-byte SM2
// point named "test" or "product" (case-sensitive), otherwise the 140-byte
// DER RSA key. It returns 0, result::kInvalidArgument (no or an unknown key name) or
// the Base64 codes.
int32_t DecodeBuiltinPublicKey(int32_t cipher_type, const char* key_name, WipingBuffer* out);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENVELOPE_BUILTIN_KEY_H
