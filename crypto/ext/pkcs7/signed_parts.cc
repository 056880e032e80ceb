/*
 * Adds signers, certificates and CRLs to signed data of an SM type and reads them back. Each
 * function sends structures whose own type is not SM to the library, then insists on signed data
 * before touching d.sign. The adders differ in ownership: a signer is handed over to the
 * structure, while a certificate or CRL gains a reference and the caller keeps its own.
 */
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "content_type.h"
#include "ext/pkcs7.h"

namespace ext {
namespace {

// A null or empty list runs no iterations and gives false, since the stack count is then -1 or 0.
bool lists_algorithm(const STACK_OF(X509_ALGOR)* algorithms,
                     const ASN1_OBJECT* object) {
  for (int i = 0; i < sk_X509_ALGOR_num(algorithms); ++i)
    if (OBJ_cmp(sk_X509_ALGOR_value(algorithms, i)->algorithm, object) == 0)
      return true;
  return false;
}

// Lists the digest algorithm `object` with NULL parameters, as the library
// does, preferring its built-in copy of the object.
int add_algorithm(STACK_OF(X509_ALGOR)* algorithms, const ASN1_OBJECT* object) {
  X509_ALGOR* algorithm = X509_ALGOR_new();
  const int nid = OBJ_obj2nid(object);
  ASN1_OBJECT* copy =
      nid != NID_undef ? OBJ_nid2obj(nid) : OBJ_dup(object);
  // On success the algorithm owns `copy`. On failure the two are still separate and both are
  // released; freeing an object from the library's own table does nothing.
  if (algorithm == nullptr || copy == nullptr ||
      !X509_ALGOR_set0(algorithm, copy, V_ASN1_NULL, nullptr)) {
    ASN1_OBJECT_free(copy);
    X509_ALGOR_free(algorithm);
    ERR_raise(ERR_LIB_PKCS7, ERR_R_MALLOC_FAILURE);
    return 0;
  }
  if (!sk_X509_ALGOR_push(algorithms, algorithm)) {
    X509_ALGOR_free(algorithm);
    return 0;
  }
  return 1;
}

}  // namespace

int PKCS7_add_signer(PKCS7* p7, PKCS7_SIGNER_INFO* p7i) {
  if (!pkcs7::is_sm_type(p7)) return ::PKCS7_add_signer(p7, p7i);
  if (!pkcs7::is_signed(p7)) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_WRONG_CONTENT_TYPE);
    return 0;
  }
  PKCS7_SIGNED* sign = p7->d.sign;
  const ASN1_OBJECT* digest = p7i->digest_alg->algorithm;
  // A digest is listed once however many signers use it: a second SM3 signer finds the first one's
  // entry and adds none.
  if (!lists_algorithm(sign->md_algs, digest) &&
      !add_algorithm(sign->md_algs, digest))
    return 0;
  // This points into p7 itself, so it is valid only while p7 lives.
  p7i->ctx = &p7->ctx;
  // The push returns the new count, or zero on failure. If this function fails, p7i still belongs
  // to the caller, and PKCS7_add_signature relies on that when it frees it.
  return sk_PKCS7_SIGNER_INFO_push(sign->signer_info, p7i) > 0;
}

int PKCS7_add_certificate(PKCS7* p7, X509* x509) {
  if (!pkcs7::is_sm_type(p7)) return ::PKCS7_add_certificate(p7, x509);
  if (!pkcs7::is_signed(p7)) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_WRONG_CONTENT_TYPE);
    return 0;
  }
  STACK_OF(X509)** certs = &p7->d.sign->cert;
  // The certificate list is optional in signed data, so it is created with the first certificate.
  if (*certs == nullptr) *certs = sk_X509_new_null();
  if (*certs == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_MALLOC_FAILURE);
    return 0;
  }
  // No flag asks for duplicates to be dropped, so adding the same certificate twice lists it
  // twice.
  return X509_add_cert(*certs, x509, X509_ADD_FLAG_UP_REF);
}

int PKCS7_add_crl(PKCS7* p7, X509_CRL* crl) {
  if (!pkcs7::is_sm_type(p7)) return ::PKCS7_add_crl(p7, crl);
  if (!pkcs7::is_signed(p7)) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_WRONG_CONTENT_TYPE);
    return 0;
  }
  STACK_OF(X509_CRL)** crls = &p7->d.sign->crl;
  if (*crls == nullptr) *crls = sk_X509_CRL_new_null();
  if (*crls == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_MALLOC_FAILURE);
    return 0;
  }
  // The reference for the list is taken before the push and given back if the push fails, so the
  // caller's count is unchanged on failure.
  if (!X509_CRL_up_ref(crl)) return 0;
  if (!sk_X509_CRL_push(*crls, crl)) {
    X509_CRL_free(crl);
    return 0;
  }
  return 1;
}

STACK_OF(PKCS7_SIGNER_INFO)* PKCS7_get_signer_info(PKCS7* p7) {
  if (p7 == nullptr || !pkcs7::is_sm_type(p7))
    return ::PKCS7_get_signer_info(p7);
  // A structure can have a type but no body yet; that gives null, as does an SM type that is not
  // signed data. The returned stack stays owned by p7.
  if (p7->d.ptr == nullptr || !pkcs7::is_signed(p7)) return nullptr;
  return p7->d.sign->signer_info;
}

// The certificate is found by the signer's issuer and serial number among those that p7 carries.
// The result is borrowed from that list, without a new reference, and is null when none matches.
X509* PKCS7_cert_from_signer_info(PKCS7* p7, PKCS7_SIGNER_INFO* si) {
  if (!pkcs7::is_sm_type(p7)) return ::PKCS7_cert_from_signer_info(p7, si);
  if (!pkcs7::is_signed(p7)) return nullptr;
  return X509_find_by_issuer_and_serial(p7->d.sign->cert,
                                        si->issuer_and_serial->issuer,
                                        si->issuer_and_serial->serial);
}

}  // namespace ext
