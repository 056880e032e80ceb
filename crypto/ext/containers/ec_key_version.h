#ifndef VORN_CRYPTO_EXT_CONTAINERS_EC_KEY_VERSION_H
#define VORN_CRYPTO_EXT_CONTAINERS_EC_KEY_VERSION_H

#include <openssl/ec.h>

// The version field of a key's private-key structure. OpenSSL 3.0 keeps its
// own copy inside the opaque EC_KEY with no accessor, so the SM2 form keeps
// the version beside the key, in ex_data that EC_KEY_dup copies along.
namespace ext::containers {

// ec_key_version returns the version stored with `key`, or 1 (the version
// every EC key starts with) when none is.
long ec_key_version(const EC_KEY* key);

// set_ec_key_version stores `version` with `key` and returns one, or zero
// on failure.
int set_ec_key_version(EC_KEY* key, long version);

}  // namespace ext::containers

#endif
