/*
 * Creates signer infos for SM content or SM2-curve keys, and signs their attributes.
 * PKCS7_add_signature settles the digest, has PKCS7_SIGNER_INFO_set fill a new signer info and
 * appends it to the structure. Filling it calls ec_pkey_ctrl, which derives the signature
 * algorithm from the key and the digest algorithm already stored. PKCS7_SIGNER_INFO_sign runs
 * later, once the attributes are complete, and uses the key and digest algorithm kept in the
 * signer info.
 */
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "content_type.h"
#include "ext/pkcs7.h"
#include "gm/sm_objects.h"
#include "signature.h"
#include "sm_parts.h"

namespace ext {
namespace {

// SM3 with a key on an SM2 curve gets the SM identifier. Other pairs are looked up as EC
// signatures, so SHA-256 gives ecdsa-with-SHA256 even when the key lies on an SM2 curve.
int signature_nid(EVP_PKEY* pkey, const X509_ALGOR* digest) {
  if (pkcs7::is_sm3(digest) && pkcs7::on_sm2_curve(pkey))
    return gm::sm_nid(gm::SmObject::sm2_sm3_pkcs7);
  int nid = NID_undef;
  return OBJ_find_sigid_by_algs(&nid, OBJ_obj2nid(digest->algorithm),
                                EVP_PKEY_EC)
             ? nid
             : NID_undef;
}

int set_issuer_and_serial(PKCS7_ISSUER_AND_SERIAL* ias, X509* x509) {
  if (!X509_NAME_set(&ias->issuer, X509_get_issuer_name(x509))) return 0;
  // The copy is made before the old serial is freed, so a failed copy leaves the signer info with
  // a valid serial.
  ASN1_INTEGER* serial = ASN1_INTEGER_dup(X509_get0_serialNumber(x509));
  if (serial == nullptr) return 0;
  ASN1_INTEGER_free(ias->serial);
  ias->serial = serial;
  return 1;
}

}  // namespace

int ec_pkey_ctrl(EVP_PKEY* pkey, int op, long arg1, void* arg2) {
  // By the library's convention -2 means that the operation is not supported, as distinct from -1
  // for a failure.
  if (op != ASN1_PKEY_CTRL_PKCS7_SIGN) return -2;
  // A nonzero arg1 asks about verifying, for which nothing has to be filled in.
  if (arg1 != 0) return 1;
  X509_ALGOR* digest = nullptr;
  X509_ALGOR* signature = nullptr;
  PKCS7_SIGNER_INFO_get0_algs(static_cast<PKCS7_SIGNER_INFO*>(arg2), nullptr,
                              &digest, &signature);
  if (digest == nullptr || digest->algorithm == nullptr ||
      OBJ_obj2nid(digest->algorithm) == NID_undef)
    return -1;
  const int nid = signature_nid(pkey, digest);
  if (nid == NID_undef) return -1;
  // V_ASN1_UNDEF leaves the parameters out altogether, unlike the explicit NULL given to the
  // digest algorithm.
  X509_ALGOR_set0(signature, OBJ_nid2obj(nid), V_ASN1_UNDEF, nullptr);
  return 1;
}

int PKCS7_SIGNER_INFO_set(PKCS7_SIGNER_INFO* p7i, X509* x509, EVP_PKEY* pkey,
                          const EVP_MD* dgst) {
  if (!pkcs7::on_sm2_curve(pkey))
    return ::PKCS7_SIGNER_INFO_set(p7i, x509, pkey, dgst);
  // Taking the key reference comes last, so a failure in this condition leaves no extra reference
  // behind.
  if (!ASN1_INTEGER_set(p7i->version, 1) ||
      !set_issuer_and_serial(p7i->issuer_and_serial, x509) ||
      !EVP_PKEY_up_ref(pkey))
    return 0;
  // The new reference is already held, so this is harmless even when p7i holds the same key.
  EVP_PKEY_free(p7i->pkey);
  p7i->pkey = pkey;
  if (!X509_ALGOR_set0(p7i->digest_alg, OBJ_nid2obj(EVP_MD_get_type(dgst)),
                       V_ASN1_NULL, nullptr))
    return 0;
  // The digest algorithm must be set by now, since the control call reads it back from p7i.
  if (ext::ec_pkey_ctrl(pkey, ASN1_PKEY_CTRL_PKCS7_SIGN, 0, p7i) > 0) return 1;
  ERR_raise(ERR_LIB_PKCS7, PKCS7_R_SIGNING_CTRL_FAILURE);
  return 0;
}

PKCS7_SIGNER_INFO* PKCS7_add_signature(PKCS7* p7, X509* x509, EVP_PKEY* pkey,
                                       const EVP_MD* dgst) {
  // Either an SM type or an SM2-curve key leads here. An SM structure with another key still has
  // its signer info filled by the library, because PKCS7_SIGNER_INFO_set decides by the key alone.
  if (!pkcs7::is_sm_type(p7) && !pkcs7::on_sm2_curve(pkey))
    return ::PKCS7_add_signature(p7, x509, pkey, dgst);
  if (dgst == nullptr) {
    int nid = NID_undef;
    if (EVP_PKEY_get_default_digest_nid(pkey, &nid) <= 0) return nullptr;
    if ((dgst = pkcs7::digest_for_nid(nid)) == nullptr) {
      ERR_raise(ERR_LIB_PKCS7, PKCS7_R_NO_DEFAULT_DIGEST);
      return nullptr;
    }
  }
  PKCS7_SIGNER_INFO* si = PKCS7_SIGNER_INFO_new();
  if (si == nullptr || !ext::PKCS7_SIGNER_INFO_set(si, x509, pkey, dgst) ||
      !ext::PKCS7_add_signer(p7, si)) {
    // The signer info was not appended in any of these failures, so it is freed here. On success
    // p7 owns it and the caller gets a borrowed pointer.
    PKCS7_SIGNER_INFO_free(si);
    return nullptr;
  }
  return si;
}

int PKCS7_SIGNER_INFO_sign(PKCS7_SIGNER_INFO* si) {
  if (!pkcs7::is_sm_signer(si)) return ::PKCS7_SIGNER_INFO_sign(si);
  const EVP_MD* md = pkcs7::digest_for(si->digest_alg->algorithm);
  if (md == nullptr) {
    ERR_raise(ERR_LIB_PKCS7, PKCS7_R_UNKNOWN_DIGEST_TYPE);
    return 0;
  }
  unsigned char* der = nullptr;
  // The signature covers the attributes encoded as a SET in DER order, not with the context tag
  // they carry inside the signer info.
  const int der_length =
      ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(si->auth_attr), &der,
                    ASN1_ITEM_rptr(PKCS7_ATTR_SIGN));
  if (der_length <= 0) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_ASN1_LIB);
    return 0;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned digest_length = 0;
  const int digested = EVP_Digest(der, static_cast<size_t>(der_length), digest,
                                  &digest_length, md, nullptr);
  // Freed before the result is tested, so that both outcomes release it.
  OPENSSL_free(der);
  if (!digested) {
    ERR_raise(ERR_LIB_PKCS7, ERR_R_EVP_LIB);
    return 0;
  }
  return pkcs7::sign_digest(si->pkey, md, digest, digest_length,
                            si->enc_digest);
}

}  // namespace ext
