#ifndef VORN_PLUGIN_ENVELOPE_RSA_H
#define VORN_PLUGIN_ENVELOPE_RSA_H

#include <cstdint>

#include "memory/wiping_buffer.h"

namespace vorn {

// Padding modes of RsaPublicEncrypt, numbered as the library numbers them.
constexpr int kRsaPkcs1Padding = 1;
constexpr int kRsaNoPadding = 3;

// RsaPublicEncrypt encrypts the `n` bytes at `data` under the DER
// RSAPublicKey of `key_length` bytes at `key` with `padding` and sets `out`
// to the cipher text (the key's size in bytes). It returns 0,
// result::kInvalidArgument, result::kRsaKeyNotDecodable, result::kRsaKeySizeZero, result::kEncryptionFailed
// (also for data too long for the padding) or result::kOutOfMemory.
int32_t RsaPublicEncrypt(const unsigned char* key, int key_length, const unsigned char* data,
                         int n, WipingBuffer* out, int padding);

// RsaVerifyDigest checks the PKCS#1 v1.5 `signature` of `signature_length`
// bytes over the digest `digest_nid` of the `n` bytes at `message` under the
// DER RSAPublicKey at `key`. It returns 0 when the signature is valid,
// result::kBadSignature when it is not, or result::kInvalidArgument, result::kRsaKeyNotDecodable and
// the ComputeDigest codes.
int32_t RsaVerifyDigest(const unsigned char* message, int n, const unsigned char* key,
                        int key_length, int digest_nid, const unsigned char* signature,
                        int signature_length);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENVELOPE_RSA_H
