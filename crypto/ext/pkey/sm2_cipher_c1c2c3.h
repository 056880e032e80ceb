#ifndef VORN_CRYPTO_EXT_PKEY_SM2_CIPHER_C1C2C3_H
#define VORN_CRYPTO_EXT_PKEY_SM2_CIPHER_C1C2C3_H

// Between the DER SM2Cipher and the raw cipher text 0x04 || x1 || y1 || C2
// || C3 that gm::SM2_encrypt writes and gm::SM2_decrypt reads.

#include <stddef.h>

#include "ext/sm2_cipher.h"
#include "ossl_ptr.h"

namespace ext::pkey {

// sm2_cipher_from_c1c2c3 returns a new SM2Cipher holding the raw cipher text
// of an `mlen`-byte message at `raw`, or null if out of memory.
Sm2CipherPtr sm2_cipher_from_c1c2c3(const unsigned char* raw, size_t mlen);

// c1c2c3_from_sm2_cipher returns the raw form of `cipher` and sets `*mlen`
// to the length of its message, or returns null when `cipher` does not hold
// SM2 cipher text: C3 of other than 32 bytes, a coordinate above 256 bits,
// or C2 outside 1 to gm::SM2_MAX_MESSAGE_LENGTH bytes.
OpensslBytes c1c2c3_from_sm2_cipher(const SM2Cipher* cipher, size_t* mlen);

}  // namespace ext::pkey

#endif
