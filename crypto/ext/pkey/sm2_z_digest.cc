/*
 * Feeds the SM2 Z value, which binds the signer's identity and public key, into a digest context.
 * It acts only for SM3 with a key on the ChinaSM2256 curve; other pairs return 1 with the digest
 * untouched, so that plain ECDSA can go on.
 */
#define OPENSSL_SUPPRESS_DEPRECATED  // EC_KEY accessors

#include <openssl/asn1err.h>
#include <openssl/err.h>

#include "ext/sm2_pkey.h"
#include "gm/sm2.h"
#include "gm/sm_objects.h"
#include "gm_error.h"
#include "pkey_context.h"
#include "pkey_errors.h"
#include "sm2/ossl_ptr.h"

namespace ext {
namespace {

// The Z step fails as the item signing or verifying function it runs in.
void raise_z_error(EVP_PKEY_CTX* ctx, int reason) {
  // Any operation other than the two verifying ones is reported as signing.
  const int operation = EVP_PKEY_CTX_get_operation(ctx);
  if (operation == EVP_PKEY_OP_VERIFY || operation == EVP_PKEY_OP_VERIFYCTX)
    GM_RAISE(ERR_LIB_ASN1, pkey::kAsn1FunctionItemVerify, reason,
             "ASN1_item_verify");
  else
    GM_RAISE(ERR_LIB_ASN1, pkey::kAsn1FunctionItemSignCtx, reason,
             "ASN1_item_sign_ctx");
}

}  // namespace

int pkey_ec_digest_custom(EVP_PKEY_CTX* ctx, EVP_MD_CTX* mctx) {
  const EVP_MD* md = EVP_MD_CTX_get0_md(mctx);
  const int sm3 = gm::sm_nid(gm::SmObject::sm3);
  const EC_KEY* key = pkey::context_key(ctx);
  // Not having SM3 registered counts as not applicable rather than as an error, and so does a
  // context without an EC key.
  if (md == nullptr || sm3 == NID_undef || EVP_MD_get_type(md) != sm3 ||
      key == nullptr)
    return 1;
  const EC_GROUP* group = EC_KEY_get0_group(key);
  if (group == nullptr) {
    raise_z_error(ctx, ERR_R_EC_LIB);
    return 0;
  }
  if (EC_GROUP_get_curve_name(group) != gm::sm_nid(gm::SmObject::ChinaSM2256))
    return 1;
  gm::sm2::BnPtr x(BN_new()), y(BN_new());
  if (!x || !y) {
    raise_z_error(ctx, ERR_R_MALLOC_FAILURE);
    return 0;
  }
  unsigned char xa[32], ya[32], z[32];
  // The update runs last, so a failure in an earlier step gives 0 before anything has entered
  // mctx.
  return pkey::public_coordinates(key, x.get(), y.get()) &&
         gm::SM2_bn2bin32(x.get(), xa) && gm::SM2_bn2bin32(y.get(), ya) &&
         gm::SM2_compute_Z_default(xa, ya, z) &&
         EVP_DigestUpdate(mctx, z, sizeof(z));
}

}  // namespace ext
