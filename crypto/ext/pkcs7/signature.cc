/*
 * Signs and verifies ready-made digests with EVP_PKEY contexts. Both entry points get their
 * context from context_for, which first swaps a key on an SM2 curve for one carrying the SM2
 * method, then runs the given init function and sets the digest type.
 */
#include "signature.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include <memory>

#include "ext/sm2_pkey.h"
#include "ossl_ptr.h"
#include "sm_parts.h"

namespace ext::pkcs7 {
namespace {

// Both branches return a reference that the caller owns, either a new key or one more count on
// `key`, so releasing the result leaves the caller's key intact.
EvpPkeyPtr working_key(EVP_PKEY* key) {
  if (on_sm2_curve(key)) return EvpPkeyPtr(ext::EVP_PKEY_new_SM2(key));
  return EvpPkeyPtr(EVP_PKEY_up_ref(key) ? key : nullptr);
}

EvpPkeyCtxPtr context_for(EVP_PKEY* key, const EVP_MD* md,
                       int (*init)(EVP_PKEY_CTX*)) {
  const EvpPkeyPtr working = working_key(key);
  EvpPkeyCtxPtr ctx(working ? EVP_PKEY_CTX_new(working.get(), nullptr) : nullptr);
  // The init function must run first, because the signature digest can only be set on a context
  // whose operation is chosen.
  if (!ctx || init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), md) <= 0)
    return nullptr;
  return ctx;
}

}  // namespace

bool sign_digest(EVP_PKEY* key, const EVP_MD* md, const unsigned char* digest,
                 unsigned length, ASN1_OCTET_STRING* signature) {
  const EvpPkeyCtxPtr ctx = context_for(key, md, EVP_PKEY_sign_init);
  size_t size = 0;
  // A null buffer makes this call report the largest signature size. The second call lowers `size`
  // to the bytes really written, as a DER-encoded signature varies in length.
  if (!ctx || EVP_PKEY_sign(ctx.get(), nullptr, &size, digest, length) <= 0) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_EVP_LIB);
    return false;
  }
  auto* bytes = static_cast<unsigned char*>(OPENSSL_malloc(size));
  if (bytes == nullptr ||
      EVP_PKEY_sign(ctx.get(), bytes, &size, digest, length) <= 0) {
    OPENSSL_free(bytes);
    ERR_raise(ERR_LIB_PKCS7, ERR_R_EVP_LIB);
    return false;
  }
  // The string takes over `bytes`, so they are not freed on this path.
  ASN1_STRING_set0(signature, bytes, static_cast<int>(size));
  return true;
}

bool verify_digest(EVP_PKEY* key, const EVP_MD* md,
                   const unsigned char* digest, unsigned length,
                   const ASN1_OCTET_STRING* signature) {
  const EvpPkeyCtxPtr ctx = context_for(key, md, EVP_PKEY_verify_init);
  // A mismatch (0) and an error (negative) both become false, and no error is raised here;
  // PKCS7_signatureVerify raises its own.
  return ctx &&
         EVP_PKEY_verify(ctx.get(), ASN1_STRING_get0_data(signature),
                         static_cast<size_t>(ASN1_STRING_length(signature)),
                         digest, length) > 0;
}

}  // namespace ext::pkcs7
