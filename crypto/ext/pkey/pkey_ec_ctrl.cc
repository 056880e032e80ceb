/*
 * Lets a signing digest be set on an EC context only if it is one of the listed SHA types or SM3,
 * and hands that and every other control request to the stock EC slot unchanged.
 */
#include <openssl/ecerr.h>
#include <openssl/objects.h>

#include <initializer_list>

#include "ext/sm2_pkey.h"
#include "gm/sm_objects.h"
#include "gm_error.h"
#include "pkey_context.h"
#include "pkey_errors.h"

namespace ext {
namespace {

bool is_signature_digest(const EVP_MD* md) {
  if (md == nullptr) return false;
  const int type = EVP_MD_get_type(md);
  for (int nid : {NID_sha1, NID_ecdsa_with_SHA1, NID_sha224, NID_sha256,
                  NID_sha384, NID_sha512})
    if (type == nid) return true;
  // Were the SM3 lookup to give NID_undef, a digest whose own type is NID_undef would pass without
  // the first test.
  return type != NID_undef && type == gm::sm_nid(gm::SmObject::sm3);
}

}  // namespace

int pkey_ec_ctrl(EVP_PKEY_CTX* ctx, int type, int p1, void* p2) {
  if (type == EVP_PKEY_CTRL_MD &&
      !is_signature_digest(static_cast<const EVP_MD*>(p2))) {
    GM_RAISE(ERR_LIB_EC, pkey::kEcFunctionPkeyEcCtrl, EC_R_INVALID_DIGEST_TYPE,
             "pkey_ec_ctrl");
    return 0;
  }
  return pkey::stock_ec_slots().ctrl(ctx, type, p1, p2);
}

}  // namespace ext
