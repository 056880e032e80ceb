#ifndef VORN_EXT_ASN1_ITEM_H
#define VORN_EXT_ASN1_ITEM_H

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

// Generic signing and verification of an ASN.1 structure, with the user
// hash Z of SM2 keys. The library's own X509_sign, X509_REQ_sign,
// X509_CRL_sign and X509_verify reach the same Z through the SM2 method
// (ext/sm2_pkey.h); these two are for structures that have no stock
// function of their own. Errors are reported under the historical function
// codes 220 (signing) and 197 (verification) of the ASN.1 library. Call
// them qualified: argument-dependent lookup also finds the library's
// functions of the same names.
namespace ext {

// ASN1_item_sign_ctx signs the DER of `data`, an `it` structure, with the
// digest and key that `ctx` was set up with (EVP_DigestSignInit), writes the
// signature algorithm without parameters into `algor1` and `algor2` (either
// may be null) and the signature into `signature`, and returns the
// signature's length. For an SM2 key from EVP_PKEY_new_SM2 on the
// recommended curve and SM3 the signature covers SM3(Z || DER). `ctx` is
// reset on every path. It returns zero on failure:
// ASN1_R_CONTEXT_NOT_INITIALISED without a digest or key,
// ASN1_R_DIGEST_AND_KEY_TYPE_NOT_SUPPORTED when no signature algorithm names
// the pair, ERR_R_MALLOC_FAILURE or ERR_R_EVP_LIB. Keys other than EC and
// SM2 are signed by the library's own ASN1_item_sign_ctx.
int ASN1_item_sign_ctx(const ASN1_ITEM *it, X509_ALGOR *algor1,
                       X509_ALGOR *algor2, ASN1_BIT_STRING *signature,
                       const void *data, EVP_MD_CTX *ctx);

// ASN1_item_verify checks `signature`, made with the algorithm `alg`, over
// the DER of `data`, an `it` structure, with `pkey`. An EC key on either SM2
// curve is checked by our SM2, with SM3(Z || DER) for "sm2-sm3" on the
// recommended curve; other EC keys by the library. It returns one when the
// signature is valid, zero when it is not (ERR_R_EVP_LIB), and -1 when it
// cannot be checked: no key (ERR_R_PASSED_NULL_PARAMETER), an unknown
// algorithm or one without a digest (ASN1_R_UNKNOWN_SIGNATURE_ALGORITHM), a
// digest that is not available (ASN1_R_UNKNOWN_MESSAGE_DIGEST_ALGORITHM), a
// key of the wrong type (ASN1_R_WRONG_PUBLIC_KEY_TYPE), or a failed
// encoding. Keys other than EC and SM2 are checked by the library's own
// ASN1_item_verify.
int ASN1_item_verify(const ASN1_ITEM *it, const X509_ALGOR *alg,
                     const ASN1_BIT_STRING *signature, const void *data,
                     EVP_PKEY *pkey);

}  // namespace ext

#endif  // VORN_EXT_ASN1_ITEM_H
