#ifndef VORN_CRYPTO_EXT_PKCS7_CONTENT_TYPE_H
#define VORN_CRYPTO_EXT_PKCS7_CONTENT_TYPE_H

#include <openssl/asn1.h>
#include <openssl/pkcs7.h>

// The content-type tests of the PKCS#7 functions, with the SM types taken
// as their standard counterparts.
namespace ext::pkcs7 {

// standard_nid returns the NID of pkcs7-data for sm-pkcs7-data, that of
// pkcs7-signedData for sm-pkcs7-signedData, and `nid` itself otherwise.
int standard_nid(int nid);

// type_of returns the NID of the content type of `p7` as standard_nid
// gives it.
int type_of(const PKCS7* p7);

// is_sm_type is true when `p7` is of one of the two SM types.
bool is_sm_type(const PKCS7* p7);

bool is_data(const PKCS7* p7);
bool is_signed(const PKCS7* p7);
// is_other is true for a type the content selector does not know, whose
// content is an ANY value.
bool is_other(const PKCS7* p7);

// content_of returns the content of signed or digested data, or null.
PKCS7* content_of(const PKCS7* p7);

// holds_sm_type is true when `p7`, or the content of signed or digested
// data at any depth, is of an SM type. It reads PKCS7 objects of the
// library's item safely too.
bool holds_sm_type(const PKCS7* p7);

// content_octets returns the OCTET STRING of the content `content`: its
// data when it is data, its ANY value when that is an OCTET STRING of a
// type the selector does not know, and null otherwise.
ASN1_OCTET_STRING* content_octets(const PKCS7* content);

// is_detached is true for signed data whose content is left out.
bool is_detached(PKCS7* p7);

}  // namespace ext::pkcs7

#endif
