// EC_KEY is deprecated in 3.0 but remains the key object of the traditional
// private-key encodings.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecerr.h>

#include "ec_function_codes.h"
#include "ec_key_version.h"
#include "ec_parameters.h"
#include "ext/sm2_private_key.h"
#include "gm_error.h"
#include "ossl_ptr.h"
#include "sm2/ossl_ptr.h"

namespace ext {
namespace {

using gm::sm2::BnPtr;
using gm::sm2::GroupPtr;

constexpr char kDecode[] = "d2i_SM2PrivateKey";

void raise(int reason) {
  GM_RAISE(ERR_LIB_EC, containers::kEcFunctionD2iEcPrivateKey, reason,
           kDecode);
}

// A negative INTEGER names no private scalar; reading its magnitude instead
// would load a different key.
bool set_private_scalar(EC_KEY* key, const ASN1_INTEGER* scalar) {
  const BnPtr d(ASN1_INTEGER_to_BN(scalar, nullptr));
  if (!d) {
    raise(ERR_R_BN_LIB);
    return false;
  }
  if (BN_is_negative(d.get())) {
    raise(EC_R_INVALID_PRIVATE_KEY);
    return false;
  }
  if (!EC_KEY_set_private_key(key, d.get())) {
    raise(ERR_R_EC_LIB);
    return false;
  }
  return true;
}

// Also takes the key's point conversion form from the first octet, which
// EC_KEY_oct2key reads only once the octets have parsed as a point.
bool set_public_point(EC_KEY* key, const ASN1_BIT_STRING* point) {
  if (!EC_KEY_oct2key(key, ASN1_STRING_get0_data(point),
                      static_cast<size_t>(ASN1_STRING_length(point)),
                      nullptr)) {
    raise(ERR_R_EC_LIB);
    return false;
  }
  return true;
}

// The key that `decoded` describes, as a new key; `caller_group` stands in
// for absent parameters.
EcKeyPtr key_from(const SM2_PRIVATEKEY& decoded, const EC_GROUP* caller_group) {
  EcKeyPtr key(EC_KEY_new());
  if (!key) {
    raise(ERR_R_MALLOC_FAILURE);
    return nullptr;
  }
  const GroupPtr own_group(
      decoded.parameters != nullptr
          ? containers::group_from_parameters(decoded.parameters)
          : nullptr);
  const EC_GROUP* group =
      decoded.parameters != nullptr ? own_group.get() : caller_group;
  if (group == nullptr || !EC_KEY_set_group(key.get(), group) ||
      !containers::set_ec_key_version(key.get(), decoded.version)) {
    raise(ERR_R_EC_LIB);
    return nullptr;
  }
  if (!set_private_scalar(key.get(), decoded.privateKey) ||
      (decoded.publicKey != nullptr &&
       !set_public_point(key.get(), decoded.publicKey)))
    return nullptr;
  return key;
}

// EC_KEY_set_public_key refuses a null point, but only after dropping the
// old one, which is all that is wanted here.
void drop_public_point(EC_KEY* key) {
  gm::sm2::ErrorQueueScope quiet;
  EC_KEY_set_public_key(key, nullptr);
}

// Moves what `decoded` holds into the caller's `key`. A structure without a
// public key leaves none: the old point belonged to the old scalar.
bool move_into(EC_KEY* key, const EC_KEY* decoded) {
  if (!EC_KEY_set_group(key, EC_KEY_get0_group(decoded)) ||
      !EC_KEY_set_private_key(key, EC_KEY_get0_private_key(decoded)) ||
      !containers::set_ec_key_version(key,
                                      containers::ec_key_version(decoded)))
    return false;
  const EC_POINT* point = EC_KEY_get0_public_key(decoded);
  if (point == nullptr) {
    drop_public_point(key);
    return true;
  }
  if (!EC_KEY_set_public_key(key, point)) return false;
  EC_KEY_set_conv_form(key, EC_KEY_get_conv_form(decoded));
  return true;
}

}  // namespace

EC_KEY* d2i_SM2PrivateKey(EC_KEY** a, const unsigned char** in, long len) {
  const unsigned char* p = *in;
  const Sm2PrivateKeyPtr decoded(
      d2i_SM2_PRIVATEKEY(nullptr, &p, len));
  if (!decoded) {
    raise(ERR_R_EC_LIB);
    return nullptr;
  }
  EC_KEY* const caller = a != nullptr ? *a : nullptr;
  EcKeyPtr key = key_from(
      *decoded, caller != nullptr ? EC_KEY_get0_group(caller) : nullptr);
  if (!key) return nullptr;
  if (caller != nullptr) {
    if (!move_into(caller, key.get())) {
      raise(ERR_R_EC_LIB);
      return nullptr;
    }
  } else if (a != nullptr) {
    *a = key.get();
  }
  *in = p;
  return caller != nullptr ? caller : key.release();
}

}  // namespace ext
