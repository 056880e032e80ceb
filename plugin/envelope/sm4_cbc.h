#ifndef VORN_PLUGIN_ENVELOPE_SM4_CBC_H
#define VORN_PLUGIN_ENVELOPE_SM4_CBC_H

#include <cstdint>

#include "memory/wiping_buffer.h"

namespace vorn {

// Sm4CbcEncrypt encrypts the `n` bytes at `data` with SM4-CBC and PKCS#7
// padding under the 16-byte `key` and `iv` and sets `out` to the cipher text,
// 16 * (n / 16 + 1) bytes. It returns 0, result::kInvalidArgument (also for a key or
// IV length other than 16), result::kEncryptionFailed or result::kOutOfMemory.
int32_t Sm4CbcEncrypt(const unsigned char* data, int n, const unsigned char* iv, int iv_length,
                      const unsigned char* key, int key_length, WipingBuffer* out);

// Sm4CbcDecrypt reverses Sm4CbcEncrypt. `out` has room for `n` + 16 bytes
// and is zero after the plaintext, which is therefore NUL-terminated. A bad
// padding gives result::kDecryptionFailed.
int32_t Sm4CbcDecrypt(const unsigned char* data, int n, const unsigned char* iv, int iv_length,
                      const unsigned char* key, int key_length, WipingBuffer* out);

// Sm4KdfEncrypt derives 32 bytes from the `secret_length` bytes at `secret`
// with SM2_KDF, the first 16 being the IV and the last 16 the key, and
// encrypts like Sm4CbcEncrypt. A failed derivation gives result::kNotReady.
int32_t Sm4KdfEncrypt(const unsigned char* data, int n, const unsigned char* secret,
                      int secret_length, WipingBuffer* out);

// Sm4KdfDecrypt reverses Sm4KdfEncrypt, with the output of Sm4CbcDecrypt.
int32_t Sm4KdfDecrypt(const unsigned char* data, int n, const unsigned char* secret,
                      int secret_length, WipingBuffer* out);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENVELOPE_SM4_CBC_H
