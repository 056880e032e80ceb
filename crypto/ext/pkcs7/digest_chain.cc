/*
 * Strings digest BIOs together in front of a content BIO and later finds the digest of one
 * algorithm in that chain, so that one pass over the content feeds every digest.
 */
#include "digest_chain.h"

#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include "sm_parts.h"

namespace ext::pkcs7 {

bool push_digest(BioChainPtr& chain, const X509_ALGOR* algorithm) {
  const EVP_MD* md = digest_for(algorithm->algorithm);
  if (md == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNKNOWN_DIGEST_TYPE);
    return false;
  }
  BIO* digest = BIO_new(BIO_f_md());
  if (digest == nullptr || BIO_set_md(digest, md) <= 0) {
    // BIO_free accepts null, so this covers both failures.
    BIO_free(digest);
    ERR_raise(ERR_LIB_PKCS7, ERR_R_BIO_LIB);
    return false;
  }
  if (chain)
    BIO_push(chain.get(), digest);
  else
    chain.reset(digest);
  return true;
}

bool push_digests(BioChainPtr& chain, const STACK_OF(X509_ALGOR)* algorithms) {
  for (int i = 0; i < sk_X509_ALGOR_num(algorithms); ++i)
    if (!push_digest(chain, sk_X509_ALGOR_value(algorithms, i))) return false;
  return true;
}

BIO* attach(BioChainPtr chain, BIO* bio) {
  // Without digests, as for plain data, the content BIO is the whole chain.
  if (!chain) return bio;
  BIO_push(chain.get(), bio);
  return chain.release();
}

EVP_MD_CTX* find_digest(BIO* bio, int nid) {
  for (BIO* next = bio; (next = BIO_find_type(next, BIO_TYPE_MD)) != nullptr;
       next = BIO_next(next)) {
    EVP_MD_CTX* ctx = nullptr;
    BIO_get_md_ctx(next, &ctx);
    const EVP_MD* md = ctx ? EVP_MD_CTX_get0_md(ctx) : nullptr;
    // EVP_sha256, for example, matches NID_sha256 by type and NID_sha256WithRSAEncryption by
    // signature algorithm; NID_undef is refused because a digest without such an algorithm reports
    // it too.
    if (md != nullptr && nid != NID_undef &&
        (EVP_MD_get_type(md) == nid || EVP_MD_get_pkey_type(md) == nid))
      return ctx;
  }
  ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNABLE_TO_FIND_MESSAGE_DIGEST);
  return nullptr;
}

}  // namespace ext::pkcs7
