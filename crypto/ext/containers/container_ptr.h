/*
 * Pairs each key type with a deleter that calls its matching free function, so a unique_ptr frees
 * the object on every return path. A null handle frees nothing, and release() is needed before
 * another owner takes the object.
 */
#ifndef VORN_CRYPTO_EXT_CONTAINERS_CONTAINER_PTR_H
#define VORN_CRYPTO_EXT_CONTAINERS_CONTAINER_PTR_H

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>

#include "ext/sm2_private_key.h"

// Owning handles for the objects the key containers create per call.
namespace ext::containers {

struct EcKeyFree {
  void operator()(EC_KEY* key) const { EC_KEY_free(key); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct Sm2PrivateKeyFree {
  void operator()(SM2_PRIVATEKEY* key) const { SM2_PRIVATEKEY_free(key); }
};

using EcKeyPtr = std::unique_ptr<EC_KEY, EcKeyFree>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using Sm2PrivateKeyPtr = std::unique_ptr<SM2_PRIVATEKEY, Sm2PrivateKeyFree>;

}  // namespace ext::containers

#endif
