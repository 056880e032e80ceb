/*
 * Builds the BIO chain that PKCS7 content passes through on the SM path: digest BIOs in front,
 * then a source or sink at the end. PKCS7_dataInit lets the chain end in the caller's BIO or in a
 * copy of the content, while PKCS7_dataDecode serves the reading of signed data. Until attach
 * joins the two, the digests belong to the local handle and are freed on an early return.
 */
#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include <utility>

#include "content_type.h"
#include "digest_chain.h"
#include "ext/pkcs7.h"
#include "sm_parts.h"

namespace ext {
namespace {

// The content that a chain from PKCS7_dataInit reads when the caller gives
// none: a copy, since the chain may outlive the content's string.
BIO* content_copy(PKCS7* p7, const ASN1_OCTET_STRING* octets) {
  // Detached content is not kept, so a null BIO swallows what is written after the digests have
  // seen it.
  if (pkcs7::is_detached(p7)) return BIO_new(BIO_s_null());
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr) return nullptr;
  // An empty memory BIO asks for a retry by default; 0 makes it report end of file.
  BIO_set_mem_eof_return(bio, 0);
  if (octets != nullptr && octets->length > 0 &&
      BIO_write(bio, octets->data, octets->length) != octets->length) {
    BIO_free(bio);
    return nullptr;
  }
  return bio;
}

// The content that a chain from PKCS7_dataDecode reads: the string itself.
BIO* content_view(const ASN1_OCTET_STRING* octets) {
  // The memory BIO reads the string's bytes in place, so the PKCS7 must outlive the chain.
  if (octets->length > 0) return BIO_new_mem_buf(octets->data, octets->length);
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio != nullptr) BIO_set_mem_eof_return(bio, 0);
  return bio;
}

const ASN1_OCTET_STRING* octets_of_content(const PKCS7* content) {
  return content != nullptr ? pkcs7::content_octets(content) : nullptr;
}

}  // namespace

BIO* PKCS7_dataInit(PKCS7* p7, BIO* bio) {
  if (p7 == nullptr || !pkcs7::takes_sm_path(p7))
    return ::PKCS7_dataInit(p7, bio);
  if (p7->d.ptr == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_NO_CONTENT);
    return nullptr;
  }
  BioChainPtr chain;
  const ASN1_OCTET_STRING* octets = nullptr;
  switch (pkcs7::type_of(p7)) {
    case NID_pkcs7_signed:
      if (!pkcs7::push_digests(chain, p7->d.sign->md_algs)) return nullptr;
      octets = octets_of_content(p7->d.sign->contents);
      break;
    case NID_pkcs7_digest:
      if (!pkcs7::push_digest(chain, p7->d.digest->md)) return nullptr;
      octets = octets_of_content(p7->d.digest->contents);
      break;
    default:  // data: the chain only gathers what is written
      break;
  }
  if (bio == nullptr && (bio = content_copy(p7, octets)) == nullptr)
    return nullptr;
  return pkcs7::attach(std::move(chain), bio);
}

BIO* PKCS7_dataDecode(PKCS7* p7, EVP_PKEY* pkey, BIO* in_bio, X509* pcert) {
  if (p7 == nullptr || !pkcs7::takes_sm_path(p7) || !pkcs7::is_signed(p7))
    return ::PKCS7_dataDecode(p7, pkey, in_bio, pcert);
  if (p7->d.ptr == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_NO_CONTENT);
    return nullptr;
  }
  p7->state = PKCS7_S_HEADER;
  const ASN1_OCTET_STRING* octets = octets_of_content(p7->d.sign->contents);
  if (octets == nullptr && !pkcs7::is_detached(p7)) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_INVALID_SIGNED_DATA_TYPE);
    return nullptr;
  }
  if (octets == nullptr && in_bio == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_NO_CONTENT);
    return nullptr;
  }
  BioChainPtr chain;
  if (!pkcs7::push_digests(chain, p7->d.sign->md_algs)) return nullptr;
  // in_bio goes before an embedded string; the check above makes sure that octets is not null when
  // it is needed.
  BIO* source = in_bio != nullptr ? in_bio : content_view(octets);
  if (source == nullptr) return nullptr;
  return pkcs7::attach(std::move(chain), source);
}

}  // namespace ext
