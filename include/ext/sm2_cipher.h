#ifndef VORN_EXT_SM2_CIPHER_H
#define VORN_EXT_SM2_CIPHER_H

#include <openssl/asn1.h>
#include <openssl/bn.h>

// SM2Cipher, the DER form of an SM2 cipher text that the public-key method
// exchanges:
//
//   SEQUENCE { XCoordinate INTEGER, YCoordinate INTEGER,
//              HASH OCTET STRING, cipherText OCTET STRING }
//
// with x1 and y1 of C1, the 32-byte check value C3 and the message-sized C2.
// The integers are encoded minimally and cleared when the object is freed.
namespace ext {

struct SM2Cipher {
  BIGNUM *XCoordinate;
  BIGNUM *YCoordinate;
  ASN1_OCTET_STRING *HASH;
  ASN1_OCTET_STRING *cipherText;
};

// SM2Cipher_new returns a new SM2Cipher with zero integers and empty
// strings, or null if out of memory.
SM2Cipher *SM2Cipher_new(void);

// SM2Cipher_free clears the integers of `a` and releases it; null is
// ignored.
void SM2Cipher_free(SM2Cipher *a);

// d2i_SM2Cipher decodes an SM2Cipher from the `len` bytes at `*in`,
// advances `*in` past it and returns it. If `a` is not null the result is
// also stored in `*a`, and an object already there is decoded into and
// reused. It returns null on malformed input, and then, as the library's
// decoders do, frees an object in `*a` and sets `*a` to null.
SM2Cipher *d2i_SM2Cipher(SM2Cipher **a, const unsigned char **in, long len);

// i2d_SM2Cipher returns the length of the DER encoding of `a`, or a negative
// number on failure. If `out` is not null it also writes the encoding to
// `*out` and advances it.
int i2d_SM2Cipher(const SM2Cipher *a, unsigned char **out);

// SM2Cipher_it returns the ASN.1 item behind the functions above.
const ASN1_ITEM *SM2Cipher_it(void);

}  // namespace ext

#endif  // VORN_EXT_SM2_CIPHER_H
