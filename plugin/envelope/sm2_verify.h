#ifndef VORN_PLUGIN_ENVELOPE_SM2_VERIFY_H
#define VORN_PLUGIN_ENVELOPE_SM2_VERIFY_H

#include <cstdint>

namespace vorn {

// Sm3DigestWithZ writes to `out` (32 bytes) SM3 over the `n` bytes at
// `message`, preceded, when `with_z`, by the user hash Z of the public key
// (`x`, `y`, 32 bytes each) with the default identifier. It returns 0, or
// the mapped errno (kNotReady when errno is 0) when a step fails.
int32_t Sm3DigestWithZ(const unsigned char* message, int n, const unsigned char* x,
                       const unsigned char* y, unsigned char* out, bool with_z);

// Sm2VerifyMessage checks the 64-byte signature r || s over the `n` bytes at
// `message` (digested with Sm3DigestWithZ) under the public key (`x`, `y`).
// It returns 0 when the signature is valid, kInvalidArgument for a
// signature that is not 64 bytes, or the mapped errno (kNotReady when errno
// is 0) otherwise.
int32_t Sm2VerifyMessage(const unsigned char* message, int n, const unsigned char* x,
                         const unsigned char* y, const unsigned char* signature,
                         int signature_length, bool with_z);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENVELOPE_SM2_VERIFY_H
