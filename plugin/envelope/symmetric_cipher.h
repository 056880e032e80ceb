#ifndef VORN_PLUGIN_ENVELOPE_SYMMETRIC_CIPHER_H
#define VORN_PLUGIN_ENVELOPE_SYMMETRIC_CIPHER_H

#include <openssl/evp.h>

#include <cstdint>

#include "memory/wiping_buffer.h"

namespace vorn {

// GetCipherByNid sets `cipher` to the cipher of `nid`: RC4, DES-EDE3 (ECB),
// DES-EDE3-CBC, AES-256-ECB or our SM4-CBC; any other NID gives
// result::kInvalidArgument.
int32_t GetCipherByNid(int nid, const EVP_CIPHER** cipher);

// SymmetricEncrypt encrypts the `n` bytes at `data` with the cipher `nid`,
// the `key_length`-byte `key` and `iv`, with the cipher's padding, and sets
// `out` to the cipher text. Only RC4 (16-byte key) and the two DES-EDE3
// ciphers (24-byte key) are accepted; anything else gives result::kInvalidArgument.
// It returns 0, result::kInvalidArgument, result::kEncryptionFailed or result::kOutOfMemory.
int32_t SymmetricEncrypt(int nid, const unsigned char* iv, const unsigned char* key,
                         int key_length, const unsigned char* data, int n, WipingBuffer* out);

// SymmetricEncryptNoPadding is SymmetricEncrypt with padding switched off,
// so `n` must fill whole blocks of a block cipher (else
// result::kEncryptionFailed). It takes the same ciphers and key lengths.
int32_t SymmetricEncryptNoPadding(int nid, const unsigned char* iv, const unsigned char* key,
                                  int key_length, const unsigned char* data, int n,
                                  WipingBuffer* out);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENVELOPE_SYMMETRIC_CIPHER_H
