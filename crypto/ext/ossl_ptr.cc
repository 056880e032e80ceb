// EC_KEY is deprecated in 3.0 but remains the key object of the legacy
// public-key method and of the traditional private-key encodings.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "ossl_ptr.h"

namespace ext {

void EcKeyFree::operator()(EC_KEY* key) const { EC_KEY_free(key); }

}  // namespace ext
