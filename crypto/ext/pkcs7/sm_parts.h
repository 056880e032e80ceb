#ifndef VORN_CRYPTO_EXT_PKCS7_SM_PARTS_H
#define VORN_CRYPTO_EXT_PKCS7_SM_PARTS_H

#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

// Where SM takes part in PKCS#7 content, and the digest and key objects
// that our data paths then use instead of the library's.
namespace ext::pkcs7 {

// is_sm3 is true when `algorithm` names the SM3 digest.
bool is_sm3(const X509_ALGOR* algorithm);

// digest_for_nid returns the digest of the NID `nid`: our SM3 for SM3 (the
// library would find its own), the library's otherwise, or null.
const EVP_MD* digest_for_nid(int nid);

// digest_for returns the digest that `object` names, as digest_for_nid.
const EVP_MD* digest_for(const ASN1_OBJECT* object);

// on_sm2_curve is true when `key` is an EC or SM2 key, of a provider or
// around an EC_KEY, on one of the two SM2 curves.
bool on_sm2_curve(const EVP_PKEY* key);

// is_sm_signer is true when the digest of `si` is SM3 or its key lies on
// an SM2 curve.
bool is_sm_signer(const PKCS7_SIGNER_INFO* si);

// takes_sm_path is true when `p7` is data, signed data or digested data in
// which SM takes part: an SM type (of `p7` or of its content), an SM3
// digest algorithm, or a signer whose digest is SM3 or whose key lies on an
// SM2 curve.
bool takes_sm_path(const PKCS7* p7);

}  // namespace ext::pkcs7

#endif
