/*
 * Checks a signature over the DER of an ASN.1 structure with an SM2 or EC key; other key types go
 * to the library. The signature algorithm is split into a digest and a key type, the key type must
 * match the key, and the encoding is then verified in one pass. A key that sm2_key_of can convert
 * is treated as SM2, whatever type it was created with.
 */
#include <openssl/asn1err.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include "asn1_item_support.h"
#include "ext/asn1_item.h"
#include "ext/sm2_pkey.h"
#include "gm/sm3.h"
#include "gm/sm_objects.h"
#include "gm_error.h"
#include "ossl_ptr.h"
#include "pkey_errors.h"

namespace ext {
namespace {

// The caller picks the result: -1 when the input does not allow a check, 0 when setting up or
// completing the verification fails.
int fail(int reason, int result) {
  GM_RAISE(ERR_LIB_ASN1, pkey::kAsn1FunctionItemVerify, reason,
           "ASN1_item_verify");
  return result;
}

// SM3 is ours; other digests are found by name, as the library finds them.
const EVP_MD* signature_digest(int md_nid) {
  if (md_nid == gm::sm_nid(gm::SmObject::sm3)) return gm::EVP_sm3();
  return EVP_get_digestbyname(OBJ_nid2sn(md_nid));
}

// An EC key on an SM2 curve is checked through a copy that carries our
// method; null for any other key, which is checked as it is.
EvpPkeyPtr sm2_key_of(EVP_PKEY* pkey) {
  // For an ordinary EC key the conversion is expected to fail, so the errors it queues are dropped
  // and do not show up beside a successful verification.
  ERR_set_mark();
  EvpPkeyPtr sm2_key(EVP_PKEY_new_SM2(pkey));
  ERR_pop_to_mark();
  return sm2_key;
}

}  // namespace

int ASN1_item_verify(const ASN1_ITEM* it, const X509_ALGOR* alg,
                     const ASN1_BIT_STRING* signature, const void* data,
                     EVP_PKEY* pkey) {
  if (pkey == nullptr || alg == nullptr || signature == nullptr)
    return fail(ERR_R_PASSED_NULL_PARAMETER, -1);
  if (pkey::signature_key_type(pkey) == NID_undef)
    return ::ASN1_item_verify(it, alg, signature, data, pkey);
  const ASN1_OBJECT* algorithm = nullptr;
  X509_ALGOR_get0(&algorithm, nullptr, nullptr, alg);
  int md_nid = NID_undef, key_nid = NID_undef;
  // An algorithm without a separate digest, such as Ed25519, yields NID_undef for it and is
  // refused here.
  if (!OBJ_find_sigid_algs(OBJ_obj2nid(algorithm), &md_nid, &key_nid) ||
      md_nid == NID_undef)
    return fail(ASN1_R_UNKNOWN_SIGNATURE_ALGORITHM, -1);
  const EVP_MD* md = signature_digest(md_nid);
  if (md == nullptr) return fail(ASN1_R_UNKNOWN_MESSAGE_DIGEST_ALGORITHM, -1);
  const auto sm2_key = sm2_key_of(pkey);
  // The signature algorithm must suit the curve. A P-256 key matches ecdsa-with-SHA256, but the
  // same algorithm under a key on an SM2 curve is refused, because SM2 is then required.
  if (key_nid != (sm2_key ? EVP_PKEY_SM2 : EVP_PKEY_EC))
    return fail(ASN1_R_WRONG_PUBLIC_KEY_TYPE, -1);
  const MdCtxPtr ctx(EVP_MD_CTX_new());
  // The chosen key, digest and context all live to the end of the function, as the steps below
  // depend on them.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr,
                                   sm2_key ? sm2_key.get() : pkey) <= 0)
    return fail(ERR_R_EVP_LIB, 0);
  const pkey::ItemDer der(data, it);
  if (!der.ok()) return fail(ERR_R_MALLOC_FAILURE, -1);
  // A wrong signature and an error inside the verification both end as 0, so a caller must test
  // for 1 and not for a nonzero result, which would accept -1.
  if (EVP_DigestVerifyUpdate(ctx.get(), der.data(), der.size()) <= 0 ||
      EVP_DigestVerifyFinal(ctx.get(), ASN1_STRING_get0_data(signature),
                            size_t(ASN1_STRING_length(signature))) <= 0)
    return fail(ERR_R_EVP_LIB, 0);
  return 1;
}

}  // namespace ext
