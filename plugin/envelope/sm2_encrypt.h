#ifndef VORN_PLUGIN_ENVELOPE_SM2_ENCRYPT_H
#define VORN_PLUGIN_ENVELOPE_SM2_ENCRYPT_H

#include <openssl/bn.h>

#include <cstdint>

#include "memory/wiping_buffer.h"

namespace vorn {

// Sm2Encrypt encrypts the `n` bytes at `message` for the public point
// (`x`, `y`) on the SM2 curve `curve_nid` and writes 0x04 || x1 || y1 || C3
// || C2 (97 + `n` bytes) to `out`. It returns one, or zero (writing nothing)
// on any failure.
int Sm2Encrypt(int curve_nid, const unsigned char* message, int n, const BIGNUM* x,
               const BIGNUM* y, unsigned char* out);

// Sm2PublicEncrypt encrypts the `n` bytes at `message` for the point whose
// coordinates are the 32 big-endian bytes at `x` and at `y` on the SM2
// recommended curve and sets `out` to the raw cipher text C1C3C2 (96 + `n`
// bytes). It returns 0, result::kInvalidArgument (coordinates not 32 bytes),
// result::kSm2PointNotOnCurve, result::kEncryptionFailed or result::kOutOfMemory.
int32_t Sm2PublicEncrypt(const unsigned char* message, int n, const unsigned char* x,
                         int x_length, const unsigned char* y, int y_length, WipingBuffer* out);

// Sm2RawCipherToDer sets `out` to the DER SM2_Cipher SEQUENCE { C1x INTEGER,
// C1y INTEGER, C3 OCTET STRING, C2 OCTET STRING } of the `length` bytes of
// C1C3C2 at `raw`, skipping a leading 0x04 when `has_prefix`. It returns 0,
// result::kSm2CipherTooShort (96 bytes or fewer, or an argument missing) or
// result::kDerEncodingFailed.
int32_t Sm2RawCipherToDer(const unsigned char* raw, int length, WipingBuffer* out, bool has_prefix);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENVELOPE_SM2_ENCRYPT_H
