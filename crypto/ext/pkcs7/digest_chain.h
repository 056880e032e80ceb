#ifndef VORN_CRYPTO_EXT_PKCS7_DIGEST_CHAIN_H
#define VORN_CRYPTO_EXT_PKCS7_DIGEST_CHAIN_H

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "ossl_ptr.h"

// The chain of digest BIOs through which PKCS#7 content passes.
namespace ext::pkcs7 {

// push_digest appends a digest BIO for `algorithm` to `chain` (digest_for
// picks the digest). It returns false with PKCS7_R_UNKNOWN_DIGEST_TYPE for
// a digest it cannot find, or ERR_R_BIO_LIB.
bool push_digest(BioChainPtr& chain, const X509_ALGOR* algorithm);

// push_digests appends one for each of `algorithms`, in order.
bool push_digests(BioChainPtr& chain, const STACK_OF(X509_ALGOR)* algorithms);

// attach ends `chain` in `bio` and returns the head of the whole chain,
// which the caller owns.
BIO* attach(BioChainPtr chain, BIO* bio);

// find_digest returns the context of the first digest BIO in the chain
// from `bio` whose digest has the type `nid` or, for signers that name the
// signature algorithm instead, whose digest belongs to that algorithm. It
// returns null with PKCS7_R_UNABLE_TO_FIND_MESSAGE_DIGEST if there is none.
EVP_MD_CTX* find_digest(BIO* bio, int nid);

}  // namespace ext::pkcs7

#endif
