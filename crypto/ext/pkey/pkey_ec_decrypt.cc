/*
 * Decrypts a DER SM2Cipher with the private key of the context. A key whose engine supplies an SM2
 * decrypt function hands it the whole request; otherwise the DER is turned into raw C1, C2, C3
 * bytes for gm::SM2_decrypt. A null out on that second path only asks for the message length.
 */
#define OPENSSL_SUPPRESS_DEPRECATED  // EC_KEY accessors

#include <openssl/ec.h>
#include <openssl/ecerr.h>
#include <openssl/err.h>

#include <climits>

#include "ext/engine_ext.h"
#include "ext/sm2_pkey.h"
#include "gm/sm2.h"
#include "ossl_ptr.h"
#include "pkey_context.h"
#include "sm2_cipher_c1c2c3.h"

namespace ext {

int pkey_ec_decrypt(EVP_PKEY_CTX* ctx, unsigned char* out, size_t* outlen,
                    const unsigned char* in, size_t inlen) {
  const EC_KEY* key = pkey::context_key(ctx);
  if (key == nullptr) return -1;
  if (SM2_DECRYPT_FUNCTION decrypt =
          ENGINE_get_sm2_decrypt_function(EC_KEY_get0_engine(key)))
    return decrypt(ctx, out, outlen, in, inlen);
  // d2i takes its length as a long, so a larger inlen is refused before the cast could change it.
  if (outlen == nullptr || in == nullptr || inlen > LONG_MAX) return -1;
  const unsigned char* p = in;
  const Sm2CipherPtr cipher(
      d2i_SM2Cipher(nullptr, &p, static_cast<long>(inlen)));
  size_t mlen = 0;
  const OpensslBytes raw =
      cipher ? pkey::c1c2c3_from_sm2_cipher(cipher.get(), &mlen) : nullptr;
  if (!raw) return -1;
  // The length is that of C2, so this answer is exact and needs no private key.
  if (out == nullptr) {
    *outlen = mlen;
    return 1;
  }
  if (*outlen < mlen) {
    ERR_raise(ERR_LIB_EC, EC_R_BUFFER_TOO_SMALL);
    return -1;
  }
  const BIGNUM* d = EC_KEY_get0_private_key(key);
  const int curve = pkey::sm2_curve_of(key);
  if (d == nullptr || curve == NID_undef ||
      !gm::SM2_decrypt(curve, raw.get(),
                       static_cast<int>(gm::SM2_CIPHERTEXT_OVERHEAD + mlen), d,
                       out))
    return -1;
  *outlen = mlen;
  return 1;
}

}  // namespace ext
