// The EC_KEY API is deprecated in 3.0 but is how a key reaches a
// public-key method outside a provider.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecerr.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/evperr.h>
#include <openssl/objects.h>

#include "ext/sm2_pkey.h"
#include "gm/sm_objects.h"
#include "ossl_ptr.h"
#include "pkey_context.h"
#include "sm2/ossl_ptr.h"
#include "sm2_method_carrier.h"

namespace ext {
namespace {

// A provider's key has no EC_KEY of its own to share, so one is built from
// its parameters: the curve by name, the public point and, if present, the
// private key.
EcKeyPtr ec_key_from_parameters(const EVP_PKEY* key) {
  char curve_name[64];
  unsigned char point[1 + 2 * 32];
  size_t point_length = 0;
  if (!EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME,
                                      curve_name, sizeof(curve_name),
                                      nullptr) ||
      !EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point,
                                       sizeof(point), &point_length))
    return nullptr;
  const gm::sm2::GroupPtr group(gm::SM2_group_new(OBJ_sn2nid(curve_name)));
  EcKeyPtr ec_key(EC_KEY_new());
  if (!group || !ec_key || !EC_KEY_set_group(ec_key.get(), group.get()) ||
      !EC_KEY_oct2key(ec_key.get(), point, point_length, nullptr))
    return nullptr;
  BIGNUM* private_key = nullptr;
  ERR_set_mark();  // a public key has no private half to read
  const bool has_private_key =
      EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &private_key);
  ERR_pop_to_mark();
  const gm::sm2::BnPtr owned_private_key(private_key);
  if (has_private_key &&
      !EC_KEY_set_private_key(ec_key.get(), owned_private_key.get()))
    return nullptr;
  return ec_key;
}

EcKeyPtr ec_key_of(EVP_PKEY* key) {
  if (EVP_PKEY_get0_provider(key) == nullptr)
    return EcKeyPtr(EVP_PKEY_get1_EC_KEY(key));
  EcKeyPtr ec_key = ec_key_from_parameters(key);
  if (!ec_key) ERR_raise(ERR_LIB_EVP, EVP_R_EXPECTING_A_EC_KEY);
  return ec_key;
}

}  // namespace

EVP_PKEY* EVP_PKEY_new_SM2(EVP_PKEY* key) {
  if (key == nullptr) {
    ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
    return nullptr;
  }
  ENGINE* carrier = pkey::sm2_method_carrier();
  if (carrier == nullptr) return nullptr;
  EcKeyPtr ec_key = ec_key_of(key);
  if (!ec_key) return nullptr;
  if (pkey::sm2_curve_of(ec_key.get()) == NID_undef) {
    ERR_raise(ERR_LIB_EC, EC_R_INVALID_CURVE);
    return nullptr;
  }
  EVP_PKEY* sm2_key = EVP_PKEY_new();
  if (sm2_key == nullptr ||
      !EVP_PKEY_assign(sm2_key, EVP_PKEY_SM2, ec_key.get())) {
    EVP_PKEY_free(sm2_key);
    return nullptr;
  }
  ec_key.release();  // now owned by sm2_key
  if (!EVP_PKEY_set1_engine(sm2_key, carrier)) {
    EVP_PKEY_free(sm2_key);
    return nullptr;
  }
  return sm2_key;
}

}  // namespace ext
