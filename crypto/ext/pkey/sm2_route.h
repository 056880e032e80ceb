#ifndef VORN_CRYPTO_EXT_PKEY_SM2_ROUTE_H
#define VORN_CRYPTO_EXT_PKEY_SM2_ROUTE_H

#include <openssl/ec.h>

namespace ext::pkey {

// Who does the work of a signature or its check: our SM2, or the ECDSA of
// the key's EC method (the library's, or an engine's).
enum class Signer { kSm2, kEcdsa };

struct Route {
  Signer sign;
  Signer verify;
};

// route_for chooses for `key`: keys on other curves keep ECDSA; keys on an
// SM2 curve go to SM2 unless their EC method belongs to an engine, which
// keeps the work unless its id begins "openssl ecdsa" or "cavium" (SM2 for
// both) or "pkcs11" (the engine signs, SM2 verifies).
Route route_for(const EC_KEY* key);

}  // namespace ext::pkey

#endif
