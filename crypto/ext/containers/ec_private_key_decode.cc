// EC_KEY is deprecated in 3.0 but remains the key object of the traditional
// private-key encodings.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "ext/ec_private_key_decode.h"

#include <openssl/ec.h>
#include <openssl/ecerr.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>

#include "ec_function_codes.h"
#include "ext/sm2_private_key.h"
#include "gm_error.h"
#include "ossl_ptr.h"

namespace ext {

int old_ec_priv_decode(EVP_PKEY* pkey, const unsigned char** in, int len) {
  const unsigned char* p = *in;
  ERR_set_mark();
  EcKeyPtr key(::d2i_ECPrivateKey(nullptr, &p, len));
  if (!key) key.reset(d2i_SM2PrivateKey(nullptr, &p, len));
  if (!key) {
    ERR_clear_last_mark();
    GM_RAISE(ERR_LIB_EC, containers::kEcFunctionOldEcPrivDecode,
             EC_R_DECODE_ERROR, "old_ec_priv_decode");
    return 0;
  }
  ERR_pop_to_mark();
  if (!EVP_PKEY_assign_EC_KEY(pkey, key.get())) return 0;
  key.release();
  *in = p;
  return 1;
}

EVP_PKEY* d2i_PrivateKey(int type, EVP_PKEY** a, const unsigned char** pp,
                         long length) {
  if (type != EVP_PKEY_EC) return ::d2i_PrivateKey(type, a, pp, length);
  const unsigned char* p = *pp;
  // The traditional decoder takes an int; a longer buffer still holds the
  // key at its start.
  const int traditional_length =
      length > INT_MAX ? INT_MAX : static_cast<int>(length);
  ERR_set_mark();
  EvpPkeyPtr key(EVP_PKEY_new());
  if (!key || !old_ec_priv_decode(key.get(), &p, traditional_length))
    key.reset(::d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, length));
  if (!key) {
    ERR_clear_last_mark();
    return nullptr;
  }
  ERR_pop_to_mark();
  if (a != nullptr) {
    EVP_PKEY_free(*a);
    *a = key.get();
  }
  *pp = p;
  return key.release();
}

}  // namespace ext
