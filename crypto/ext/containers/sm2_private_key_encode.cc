// EC_KEY is deprecated in 3.0 but remains the key object of the traditional
// private-key encodings.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>

#include "ec_function_codes.h"
#include "ec_key_version.h"
#include "ext/sm2_private_key.h"
#include "gm_error.h"
#include "ossl_ptr.h"

namespace ext {
namespace {

constexpr char kEncode[] = "i2d_SM2PrivateKey";

void raise(int reason) {
  GM_RAISE(ERR_LIB_EC, containers::kEcFunctionI2dEcPrivateKey, reason,
           kEncode);
}

// The point's octets in `form`, as a bit string in which every bit counts
// (left to itself the encoder would trim trailing zero bits).
bool set_public_key(SM2_PRIVATEKEY* structure, const EC_GROUP* group,
                    const EC_POINT* point, point_conversion_form_t form) {
  unsigned char* octets = nullptr;
  const size_t length = EC_POINT_point2buf(group, point, form, &octets, nullptr);
  if (length == 0) {
    raise(ERR_R_EC_LIB);
    return false;
  }
  structure->publicKey = ASN1_BIT_STRING_new();
  if (structure->publicKey == nullptr) {
    OPENSSL_free(octets);
    raise(ERR_R_MALLOC_FAILURE);
    return false;
  }
  ASN1_STRING_set0(structure->publicKey, octets, static_cast<int>(length));
  structure->publicKey->flags &= ~0x07L;
  structure->publicKey->flags |= ASN1_STRING_FLAG_BITS_LEFT;
  return true;
}

}  // namespace

int i2d_SM2PrivateKey(const EC_KEY* key, unsigned char** out) {
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key) : nullptr;
  const BIGNUM* scalar =
      key != nullptr ? EC_KEY_get0_private_key(key) : nullptr;
  if (group == nullptr || scalar == nullptr) {
    raise(ERR_R_PASSED_NULL_PARAMETER);
    return 0;
  }
  const Sm2PrivateKeyPtr structure(SM2_PRIVATEKEY_new());
  if (!structure) {
    raise(ERR_R_MALLOC_FAILURE);
    return 0;
  }
  structure->version = containers::ec_key_version(key);
  // Straight into the INTEGER, so that no other copy of the scalar exists.
  if (BN_to_ASN1_INTEGER(scalar, structure->privateKey) == nullptr) {
    raise(ERR_R_ASN1_LIB);
    return 0;
  }
  const unsigned int flags = EC_KEY_get_enc_flags(key);
  if (!(flags & EC_PKEY_NO_PARAMETERS)) {
    structure->parameters = EC_GROUP_get_ecpkparameters(group, nullptr);
    if (structure->parameters == nullptr) {
      raise(ERR_R_EC_LIB);
      return 0;
    }
  }
  const EC_POINT* point = EC_KEY_get0_public_key(key);
  if (!(flags & EC_PKEY_NO_PUBKEY) && point != nullptr &&
      !set_public_key(structure.get(), group, point,
                      EC_KEY_get_conv_form(key)))
    return 0;
  const int length = i2d_SM2_PRIVATEKEY(structure.get(), out);
  if (length <= 0) {
    raise(ERR_R_EC_LIB);
    return 0;
  }
  return length;
}

}  // namespace ext
