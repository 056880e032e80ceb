#ifndef VORN_CRYPTO_EXT_CONTAINERS_EC_PARAMETERS_H
#define VORN_CRYPTO_EXT_CONTAINERS_EC_PARAMETERS_H

#include <openssl/ec.h>

namespace ext::containers {

// group_from_parameters returns a new group for `parameters`, or null. The
// two SM2 curves named by their identifiers come from our own constructor,
// because OpenSSL 3.0 does not know the test curve by name; everything else
// is built by the library.
EC_GROUP* group_from_parameters(const ECPKPARAMETERS* parameters);

}  // namespace ext::containers

#endif
