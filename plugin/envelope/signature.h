#ifndef VORN_PLUGIN_ENVELOPE_SIGNATURE_H
#define VORN_PLUGIN_ENVELOPE_SIGNATURE_H

#include <cstdint>

#include "memory/wiping_buffer.h"

namespace vorn {

// VerifyUnderPublicKey checks `signature` over the `n` bytes at `message`
// under one public key: with `sm2` the 64-byte point `key` (x || y), a
// 64-byte signature r || s and SM3 over the user hash Z and the message;
// otherwise the DER RSAPublicKey `key`, PKCS#1 v1.5 over the digest
// `digest_nid`. It returns 0 when the signature is valid,
// result::kInvalidArgument for an SM2 key that is not 64 bytes, or the
// Sm2VerifyMessage and RsaVerifyDigest codes.
int32_t VerifyUnderPublicKey(const unsigned char* message, int n, const WipingBuffer& key, bool sm2,
                             int digest_nid, const WipingBuffer& signature);

// VerifyHexSignature checks the hexadecimal `signature` over the text
// `message` itself (its characters, not their decoded bytes) under the
// hexadecimal public key `key`: `type` 1 SM2, `type` 0 RSA with the digest
// `digest_nid` (see VerifyUnderPublicKey). When the signature is valid it
// sets `out` to the bytes that `message` decodes to and returns 0. It
// returns result::kInvalidArgument for a missing argument, another type or
// a text that is not hexadecimal, or the code of the failed check.
int32_t VerifyHexSignature(const char* message, const char* signature, const char* key, int type,
                           int digest_nid, WipingBuffer* out);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENVELOPE_SIGNATURE_H
