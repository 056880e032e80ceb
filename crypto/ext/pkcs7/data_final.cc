/*
 * Finishes a PKCS7 of the SM path once its content has been written through the digest chain. The
 * digests gathered in the chain go to the signers or into the digested-data field, and the bytes
 * held by the chain's memory BIO become the content string unless the data is detached or was
 * streamed. The chain must therefore be the one built for this object, with all content already
 * written. Other objects go to the library.
 */
#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include <memory>

#include "content_type.h"
#include "digest_chain.h"
#include "ext/pkcs7.h"
#include "ossl_ptr.h"
#include "signature.h"
#include "sm_parts.h"

namespace ext {
namespace {

// With signed attributes the signature covers them, and they carry the
// content's digest and a signing time.
bool sign_attributes(PKCS7_SIGNER_INFO* si, EVP_MD_CTX* content_digest) {
  // A signing time that the caller set is kept; a null time makes the library use the current one.
  if (PKCS7_get_signed_attribute(si, NID_pkcs9_signingTime) == nullptr &&
      !PKCS7_add0_attrib_signing_time(si, nullptr)) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_MALLOC_FAILURE);
    return false;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!EVP_DigestFinal_ex(content_digest, digest, &length)) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_EVP_LIB);
    return false;
  }
  // The digest attribute has to be in place before PKCS7_SIGNER_INFO_sign, because the signature
  // is made over the attributes as they then stand.
  if (!PKCS7_add1_attrib_digest(si, digest, static_cast<int>(length))) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_MALLOC_FAILURE);
    return false;
  }
  return ext::PKCS7_SIGNER_INFO_sign(si) > 0;
}

// Without signed attributes the signature is made directly over the content digest and goes into
// enc_digest.
bool sign_content(PKCS7_SIGNER_INFO* si, EVP_MD_CTX* content_digest) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!EVP_DigestFinal_ex(content_digest, digest, &length)) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_EVP_LIB);
    return false;
  }
  return pkcs7::sign_digest(si->pkey, EVP_MD_CTX_get0_md(content_digest),
                            digest, length, si->enc_digest);
}

bool sign_all(const STACK_OF(PKCS7_SIGNER_INFO)* signers, BIO* bio) {
  const MdCtxPtr copy(EVP_MD_CTX_new());
  if (!copy) return false;
  for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(signers); ++i) {
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(signers, i);
    if (si->pkey == nullptr) continue;  // a signer added from elsewhere
    const EVP_MD_CTX* content_digest =
        pkcs7::find_digest(bio, OBJ_obj2nid(si->digest_alg->algorithm));
    // Finalizing ends a digest context, so each signer works on a copy and the chain's context
    // stays usable for another signer with the same digest.
    if (content_digest == nullptr ||
        !EVP_MD_CTX_copy_ex(copy.get(), content_digest))
      return false;
    const bool signed_now = sk_X509_ATTRIBUTE_num(si->auth_attr) > 0
                                ? sign_attributes(si, copy.get())
                                : sign_content(si, copy.get());
    if (!signed_now) return false;
  }
  return true;
}

// Nothing else needs the digest here, so the chain's own context is finalized.
bool store_digest(PKCS7_DIGEST* digested, BIO* bio) {
  EVP_MD_CTX* content_digest =
      pkcs7::find_digest(bio, OBJ_obj2nid(digested->md->algorithm));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  return content_digest != nullptr &&
         EVP_DigestFinal_ex(content_digest, digest, &length) &&
         ASN1_OCTET_STRING_set(digested->digest, digest,
                               static_cast<int>(length));
}

// Detached signed or digested data leaves out its content's string.
ASN1_OCTET_STRING* kept_octets(PKCS7* p7, PKCS7* content) {
  if (content == nullptr) return nullptr;
  ASN1_OCTET_STRING* octets = pkcs7::content_octets(content);
  if (p7->detached && pkcs7::is_data(content)) {
    // octets is content->d.data here, since is_data holds; clearing the field avoids a dangling
    // pointer.
    ASN1_OCTET_STRING_free(octets);
    content->d.data = nullptr;
    return nullptr;
  }
  return octets;
}

// Moves what was written through the chain into `octets`, unless it was
// streamed out already.
bool keep_content(ASN1_OCTET_STRING* octets, BIO* bio) {
  if (octets->flags & ASN1_STRING_FLAG_NDEF) return true;
  BIO* memory = BIO_find_type(bio, BIO_TYPE_MEM);
  if (memory == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNABLE_TO_FIND_MEM_BIO);
    return false;
  }
  char* content = nullptr;
  const long length = BIO_get_mem_data(memory, &content);
  // The string takes the BIO's buffer; read-only, the BIO no longer frees it.
  BIO_set_flags(memory, BIO_FLAGS_MEM_RDONLY);
  // An emptied memory BIO then reports end of file instead of asking for a retry.
  BIO_set_mem_eof_return(memory, 0);
  auto* bytes = reinterpret_cast<unsigned char*>(content);
  if (octets->data != bytes) OPENSSL_free(octets->data);
  ASN1_STRING_set0(octets, bytes, static_cast<int>(length));
  return true;
}

}  // namespace

int PKCS7_dataFinal(PKCS7* p7, BIO* bio) {
  if (p7 == nullptr || !pkcs7::takes_sm_path(p7))
    return ::PKCS7_dataFinal(p7, bio);
  if (p7->d.ptr == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_NO_CONTENT);
    return 0;
  }
  ASN1_OCTET_STRING* octets = nullptr;
  switch (pkcs7::type_of(p7)) {
    case NID_pkcs7_data:
      octets = p7->d.data;
      break;
    case NID_pkcs7_signed:
      // The signature relies on the chain's digests, so dropping a detached content string first
      // does no harm.
      octets = kept_octets(p7, p7->d.sign->contents);
      if (!sign_all(p7->d.sign->signer_info, bio)) return 0;
      break;
    case NID_pkcs7_digest:
      octets = kept_octets(p7, p7->d.digest->contents);
      if (!store_digest(p7->d.digest, bio)) return 0;
      break;
  }
  if (pkcs7::is_detached(p7)) return 1;
  // A type without a case above also arrives with null octets and fails.
  if (octets == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_NO_CONTENT);
    return 0;
  }
  return keep_content(octets, bio);
}

}  // namespace ext
