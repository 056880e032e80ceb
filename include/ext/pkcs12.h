#ifndef VORN_EXT_PKCS12_H
#define VORN_EXT_PKCS12_H

#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>

// PKCS#12 safes of the SM data type "sm-pkcs7-data" (see ext/pkcs7.h), taken
// wherever the library takes pkcs7-data. Call these qualified: argument-
// dependent lookup also finds the library's functions of the same names.
namespace ext {

// PKCS12_unpack_authsafes returns the safes of the authenticated safe of
// `p12`, which must be data (pkcs7-data or sm-pkcs7-data). Safes of an SM
// type are decoded with our item, so the stack is released with
// sk_PKCS7_pop_free(safes, ext::PKCS7_free). It returns null with
// PKCS12_R_CONTENT_TYPE_NOT_DATA for another type, PKCS12_R_DECODE_ERROR
// for data without content, or the decoder's reason.
STACK_OF(PKCS7) *PKCS12_unpack_authsafes(const PKCS12 *p12);

// PKCS12_unpack_p7data returns the safe bags of the data safe `p7` (as
// PKCS12_unpack_authsafes returns it), released by the caller with
// sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free). It returns null
// with PKCS12_R_CONTENT_TYPE_NOT_DATA unless `p7` is data,
// PKCS12_R_DECODE_ERROR for data without content, or the decoder's reason.
STACK_OF(PKCS12_SAFEBAG) *PKCS12_unpack_p7data(PKCS7 *p7);

}  // namespace ext

#endif  // VORN_EXT_PKCS12_H
