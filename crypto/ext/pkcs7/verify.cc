/*
 * Verifies one signer of signed content, either the signature alone or the signer's certificate
 * chain first. PKCS7_dataVerify finds the certificate inside the structure, checks its chain and
 * passes it to PKCS7_signatureVerify. That function takes the content digest from the BIO chain,
 * so the whole content must have been read through the chain beforehand. When signed attributes
 * exist, digest_attributes checks the content digest and replaces it with the digest of the
 * attributes.
 */
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "content_type.h"
#include "digest_chain.h"
#include "ext/pkcs7.h"
#include "ossl_ptr.h"
#include "signature.h"
#include "sm_parts.h"

namespace ext {
namespace {

bool is_signed_and_enveloped(const PKCS7* p7) {
  return pkcs7::type_of(p7) == NID_pkcs7_signedAndEnveloped;
}

// With signed attributes the signature covers their DER, and their
// message-digest attribute must be the content's digest. Returns one, or
// zero or -1 as PKCS7_signatureVerify does.
int digest_attributes(const PKCS7_SIGNER_INFO* si, EVP_MD_CTX* digest) {
  unsigned char content_digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!EVP_DigestFinal_ex(digest, content_digest, &length)) return 0;
  const ASN1_OCTET_STRING* expected = PKCS7_digest_from_attributes(si->auth_attr);
  if (expected == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNABLE_TO_FIND_MESSAGE_DIGEST);
    return 0;
  }
  // The lengths are compared first, so that the comparison never reads past the end of a shorter
  // attribute value.
  if (ASN1_STRING_length(expected) != static_cast<int>(length) ||
      CRYPTO_memcmp(ASN1_STRING_get0_data(expected), content_digest, length) !=
          0) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_DIGEST_FAILURE);
    return -1;
  }
  unsigned char* der = nullptr;
  // This template keeps the attributes in the order in which they are stored, whereas the one for
  // signing sorts them. Sorting here could change the bytes that the signer signed.
  const int der_length =
      ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(si->auth_attr), &der,
                    ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
  if (der_length <= 0) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_ASN1_LIB);
    return -1;
  }
  const int digested =
      EVP_DigestInit_ex(digest, EVP_MD_CTX_get0_md(digest), nullptr) &&
      EVP_DigestUpdate(digest, der, static_cast<size_t>(der_length));
  OPENSSL_free(der);
  return digested ? 1 : 0;
}

// The key comes from the certificate and not from si->pkey, because the certificate's key is the
// one that checks the signature.
bool uses_sm(PKCS7* p7, const PKCS7_SIGNER_INFO* si, X509* x509) {
  return pkcs7::holds_sm_type(p7) || pkcs7::is_sm3(si->digest_alg) ||
         pkcs7::on_sm2_curve(X509_get0_pubkey(x509));
}

}  // namespace

int PKCS7_signatureVerify(BIO* bio, PKCS7* p7, PKCS7_SIGNER_INFO* si,
                          X509* x509) {
  if (!uses_sm(p7, si, x509))
    return ::PKCS7_signatureVerify(bio, p7, si, x509);
  if (!pkcs7::is_signed(p7) && !is_signed_and_enveloped(p7)) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_WRONG_PKCS7_TYPE);
    return 0;
  }
  const EVP_MD_CTX* content_digest =
      pkcs7::find_digest(bio, OBJ_obj2nid(si->digest_alg->algorithm));
  // The copy is finalised in place of the chain's context, so several signers with the same digest
  // can be checked against one pass over the content.
  const MdCtxPtr digest(EVP_MD_CTX_new());
  if (content_digest == nullptr || !digest ||
      !EVP_MD_CTX_copy_ex(digest.get(), content_digest))
    return 0;
  // A missing attribute list counts as -1, so the signature is then checked over the content
  // digest directly.
  if (sk_X509_ATTRIBUTE_num(si->auth_attr) > 0) {
    const int result = digest_attributes(si, digest.get());
    if (result <= 0) return result;
  }
  EVP_PKEY* key = X509_get0_pubkey(x509);
  if (key == nullptr) return -1;
  unsigned char signed_digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!EVP_DigestFinal_ex(digest.get(), signed_digest, &length)) return 0;
  if (!pkcs7::verify_digest(key, EVP_MD_CTX_get0_md(digest.get()),
                            signed_digest, length, si->enc_digest)) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_SIGNATURE_FAILURE);
    return -1;
  }
  return 1;
}

int PKCS7_dataVerify(X509_STORE* cert_store, X509_STORE_CTX* ctx, BIO* bio,
                     PKCS7* p7, PKCS7_SIGNER_INFO* si) {
  // Null, empty and unsuitable structures go to the library, which reports the error; past this
  // point one of the two bodies read below exists.
  if (p7 == nullptr || p7->d.ptr == nullptr ||
      (!pkcs7::is_signed(p7) && !is_signed_and_enveloped(p7)))
    return ::PKCS7_dataVerify(cert_store, ctx, bio, p7, si);
  STACK_OF(X509)* certs = pkcs7::is_signed(p7)
                              ? p7->d.sign->cert
                              : p7->d.signed_and_enveloped->cert;
  const PKCS7_ISSUER_AND_SERIAL* ias = si->issuer_and_serial;
  // Borrowed from the structure's own certificates, so it stays valid after the store context is
  // cleaned up.
  X509* x509 = X509_find_by_issuer_and_serial(certs, ias->issuer, ias->serial);
  if (x509 == nullptr) return 0;
  // The certificates in the structure serve just as candidates for building the chain; trust has
  // to come from cert_store.
  if (!X509_STORE_CTX_init(ctx, cert_store, x509, certs)) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_X509_LIB);
    return 0;
  }
  X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SMIME_SIGN);
  // On failure ctx is left as it is, so the caller can still read the verification error from it.
  if (X509_verify_cert(ctx) <= 0) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_X509_LIB);
    return 0;
  }
  X509_STORE_CTX_cleanup(ctx);
  return ext::PKCS7_signatureVerify(bio, p7, si, x509);
}

}  // namespace ext
