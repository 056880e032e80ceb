#ifndef VORN_CRYPTO_EXT_PKEY_SM2_METHOD_CARRIER_H
#define VORN_CRYPTO_EXT_PKEY_SM2_METHOD_CARRIER_H

#include <openssl/engine.h>

namespace ext::pkey {

// sm2_method_carrier returns the engine that hands our method to the
// contexts of a key it is set on (EVP_PKEY_set1_engine), building both on
// the first call, or null if they could not be built. The engine is in no
// list of the library's and supplies nothing else.
ENGINE* sm2_method_carrier();

}  // namespace ext::pkey

#endif
