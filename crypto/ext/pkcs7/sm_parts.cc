// EC_KEY is deprecated in 3.0 but is what a key outside a provider holds.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "sm_parts.h"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include "content_type.h"
#include "gm/sm3.h"
#include "gm/sm_objects.h"
#include "sm2/sm2_group.h"

namespace ext::pkcs7 {
namespace {

// Without the NID_undef test, an unknown algorithm would pass for SM3 if the SM3 lookup itself
// gave NID_undef.
bool is_sm3_nid(int nid) {
  return nid != NID_undef && nid == gm::sm_nid(gm::SmObject::sm3);
}

bool any_sm3(const STACK_OF(X509_ALGOR)* algorithms) {
  for (int i = 0; i < sk_X509_ALGOR_num(algorithms); ++i)
    if (is_sm3(sk_X509_ALGOR_value(algorithms, i))) return true;
  return false;
}

bool any_sm_signer(const STACK_OF(PKCS7_SIGNER_INFO)* signers) {
  for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(signers); ++i)
    if (is_sm_signer(sk_PKCS7_SIGNER_INFO_value(signers, i))) return true;
  return false;
}

}  // namespace

bool is_sm3(const X509_ALGOR* algorithm) {
  return algorithm != nullptr &&
         is_sm3_nid(OBJ_obj2nid(algorithm->algorithm));
}

// Every digest choice by NID or object in this file passes through here, so our SM3 is used
// consistently.
const EVP_MD* digest_for_nid(int nid) {
  return is_sm3_nid(nid) ? gm::EVP_sm3() : EVP_get_digestbynid(nid);
}

const EVP_MD* digest_for(const ASN1_OBJECT* object) {
  return digest_for_nid(OBJ_obj2nid(object));
}

bool on_sm2_curve(const EVP_PKEY* key) {
  if (key == nullptr) return false;
  // A key without a provider is a legacy one, and its curve is read from the EC_KEY it wraps. A
  // provider key is asked for its group name instead.
  if (EVP_PKEY_get0_provider(key) == nullptr) {
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return false;
    const EC_KEY* ec_key = EVP_PKEY_get0_EC_KEY(key);
    const EC_GROUP* group = ec_key ? EC_KEY_get0_group(ec_key) : nullptr;
    return group && gm::sm2::is_sm2_curve(EC_GROUP_get_curve_name(group));
  }
  if (!EVP_PKEY_is_a(key, "EC") && !EVP_PKEY_is_a(key, "SM2")) return false;
  // Room for a name of 63 characters and its terminator; a longer one makes the query fail, and
  // the key then counts as not SM2.
  char name[64];
  ERR_set_mark();  // a key without a named group says so on the queue
  const bool named =
      EVP_PKEY_get_group_name(key, name, sizeof(name), nullptr) == 1;
  ERR_pop_to_mark();
  return named && gm::sm2::is_sm2_curve(OBJ_txt2nid(name));
}

bool is_sm_signer(const PKCS7_SIGNER_INFO* si) {
  // A signer may hold no key, as when it was just parsed; then the digest alone decides.
  return is_sm3(si->digest_alg) ||
         (si->pkey != nullptr && on_sm2_curve(si->pkey));
}

bool takes_sm_path(const PKCS7* p7) {
  // The type is tested before the body, so an SM type counts even while the body is empty. The
  // null test below guards the reads of d.sign and d.digest.
  if (holds_sm_type(p7)) return true;
  if (p7->d.ptr == nullptr) return false;
  switch (type_of(p7)) {
    case NID_pkcs7_signed:
      // Either list suffices: standard signed data that lists just SHA-256 still takes the SM path
      // if one signer's key is on an SM2 curve.
      return any_sm3(p7->d.sign->md_algs) ||
             any_sm_signer(p7->d.sign->signer_info);
    case NID_pkcs7_digest:
      return is_sm3(p7->d.digest->md);
    default:
      return false;
  }
}

}  // namespace ext::pkcs7
