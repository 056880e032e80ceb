/*
 * Gives SM2Cipher its DER layout, with the hash ahead of the cipher text, and generates its
 * allocation and coding functions.
 */
#include "ext/sm2_cipher.h"

#include <openssl/asn1t.h>

namespace ext {

ASN1_SEQUENCE(SM2Cipher) = {
    ASN1_SIMPLE(SM2Cipher, XCoordinate, CBIGNUM),
    ASN1_SIMPLE(SM2Cipher, YCoordinate, CBIGNUM),
    ASN1_SIMPLE(SM2Cipher, HASH, ASN1_OCTET_STRING),
    ASN1_SIMPLE(SM2Cipher, cipherText, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(SM2Cipher)

IMPLEMENT_ASN1_FUNCTIONS(SM2Cipher)

}  // namespace ext
