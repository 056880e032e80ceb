#ifndef VORN_CRYPTO_EXT_PKCS7_SIGNATURE_H
#define VORN_CRYPTO_EXT_PKCS7_SIGNATURE_H

#include <openssl/asn1.h>
#include <openssl/evp.h>

// SignerInfo signatures over a digest that is already made. A key on an
// SM2 curve works through our SM2 method (ext/sm2_pkey.h), which signs the
// digest as it is: a SignerInfo carries no user hash Z, which the method's
// EVP_DigestSign path would add for SM3.
namespace ext::pkcs7 {

// sign_digest signs the `length`-byte `digest`, made with `md`, with `key`
// and stores the signature in `signature`. It returns false with
// ERR_R_EVP_LIB when signing fails.
bool sign_digest(EVP_PKEY* key, const EVP_MD* md, const unsigned char* digest,
                 unsigned length, ASN1_OCTET_STRING* signature);

// verify_digest returns true when `signature` is a valid signature of the
// `length`-byte `digest`, made with `md`, under `key`.
bool verify_digest(EVP_PKEY* key, const EVP_MD* md,
                   const unsigned char* digest, unsigned length,
                   const ASN1_OCTET_STRING* signature);

}  // namespace ext::pkcs7

#endif
