/*
 * Signs the DER of an ASN.1 structure with a prepared digest context, for SM2 and EC keys; other
 * key types go to the library. ASN1_item_sign_ctx derives the signature algorithm from the
 * context's digest and key, writes it to the given algorithm fields, encodes the structure, signs
 * it and stores the result as a bit string. The order matters, because an algorithm field may be
 * part of the structure being encoded.
 */
#include <openssl/asn1err.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <initializer_list>

#include "asn1_item_support.h"
#include "ext/asn1_item.h"
#include "gm_error.h"
#include "ossl_ptr.h"
#include "pkey_errors.h"

namespace ext {
namespace {

// The result is always 0, so an error can be raised and returned in one statement.
int fail(int reason) {
  GM_RAISE(ERR_LIB_ASN1, pkey::kAsn1FunctionItemSignCtx, reason,
           "ASN1_item_sign_ctx");
  return 0;
}

// The caller's context is reset however signing ends.
class ResetOnExit {
 public:
  explicit ResetOnExit(EVP_MD_CTX* ctx) : ctx_(ctx) {}
  ~ResetOnExit() { EVP_MD_CTX_reset(ctx_); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  EVP_MD_CTX* const ctx_;
};

void store_signature(ASN1_BIT_STRING* signature, unsigned char* bytes,
                     size_t length) {
  ASN1_STRING_set0(signature, bytes, static_cast<int>(length));
  // The low three bits count the unused bits of the last byte, and the flag makes the encoder use
  // that count, here zero. Without it the encoder would trim trailing zero bits: a signature
  // ending in 0x80 would be written with seven unused bits.
  signature->flags &= ~(ASN1_STRING_FLAG_BITS_LEFT | 0x07);
  signature->flags |= ASN1_STRING_FLAG_BITS_LEFT;
}

}  // namespace

int ASN1_item_sign_ctx(const ASN1_ITEM* it, X509_ALGOR* algor1,
                       X509_ALGOR* algor2, ASN1_BIT_STRING* signature,
                       const void* data, EVP_MD_CTX* ctx) {
  if (ctx == nullptr) return fail(ASN1_R_CONTEXT_NOT_INITIALISED);
  // Placed after the null test and before the first use, so each later return resets the context,
  // including the one through the library.
  const ResetOnExit reset(ctx);
  const EVP_MD* md = EVP_MD_CTX_get0_md(ctx);
  EVP_PKEY_CTX* pkey_ctx = EVP_MD_CTX_get_pkey_ctx(ctx);
  const EVP_PKEY* pkey = pkey_ctx ? EVP_PKEY_CTX_get0_pkey(pkey_ctx) : nullptr;
  if (md == nullptr || pkey == nullptr)
    return fail(ASN1_R_CONTEXT_NOT_INITIALISED);
  const int key_type = pkey::signature_key_type(pkey);
  if (key_type == NID_undef)
    return ::ASN1_item_sign_ctx(it, algor1, algor2, signature, data, ctx);
  int signature_nid = NID_undef;
  // For example, SHA-256 with an EC key gives ecdsa-with-SHA256, while a digest with no registered
  // pairing for the key type is refused.
  if (!OBJ_find_sigid_by_algs(&signature_nid, EVP_MD_get_type(md), key_type))
    return fail(ASN1_R_DIGEST_AND_KEY_TYPE_NOT_SUPPORTED);
  // Both fields are set before the encoding below. In a certificate one of them lies inside the
  // signed part, and setting it later would leave the signature over different bytes.
  for (X509_ALGOR* algor : {algor1, algor2})
    if (algor != nullptr && !X509_ALGOR_set0(algor, OBJ_nid2obj(signature_nid),
                                             V_ASN1_UNDEF, nullptr))
      return fail(ERR_R_MALLOC_FAILURE);
  const pkey::ItemDer der(data, it);
  // This is an upper bound. For a 256-bit EC key it is 72 bytes, and a signature may take 70 or
  // 71, so the length is corrected by the signing call.
  size_t signature_length = static_cast<size_t>(EVP_PKEY_get_size(pkey));
  OpensslBytes bytes(
      static_cast<unsigned char*>(OPENSSL_malloc(signature_length)));
  if (!der.ok() || !bytes) return fail(ERR_R_MALLOC_FAILURE);
  if (EVP_DigestSign(ctx, bytes.get(), &signature_length, der.data(),
                     der.size()) <= 0)
    return fail(ERR_R_EVP_LIB);
  // Ownership of the buffer moves to the bit string here; until then `bytes` frees it on each
  // error path.
  store_signature(signature, bytes.release(), signature_length);
  return static_cast<int>(signature_length);
}

}  // namespace ext
