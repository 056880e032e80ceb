/*
 * Signs a digest with the key of the context. The size query and the buffer check come first and
 * hold for both signers; route_for then picks the stock EC slot or the SM2 path.
 */
#define OPENSSL_SUPPRESS_DEPRECATED  // ECDSA_size, EC_KEY_get0_private_key

#include <openssl/ec.h>
#include <openssl/ecerr.h>

#include "ext/sm2_pkey.h"
#include "gm/sm2.h"
#include "gm/sm3.h"
#include "gm_error.h"
#include "pkey_context.h"
#include "pkey_errors.h"
#include "sm2/ossl_ptr.h"
#include "sm2_route.h"

namespace ext {
namespace {

constexpr char kSign[] = "pkey_ec_sign";

// Reads the digest as the number e, signs it and encodes the pair as DER. i2d writes without a
// bound, so this relies on pkey_ec_sign having checked sig against ECDSA_size.
int sm2_sign(const EC_KEY* key, unsigned char* sig, size_t* siglen,
             const unsigned char* tbs, size_t tbslen) {
  if (tbs == nullptr || tbslen != gm::SM3_DIGEST_LENGTH) {
    GM_RAISE(ERR_LIB_EC, pkey::kEcFunctionPkeyEcSign, EC_R_INVALID_DIGEST,
             kSign);
    return -1;
  }
  gm::sm2::BnPtr e(BN_bin2bn(tbs, static_cast<int>(tbslen), nullptr));
  if (!e) return -1;
  gm::sm2::SigPtr signature(gm::SM2_do_sign(
      e.get(), EC_KEY_get0_private_key(key), pkey::sm2_curve_of(key)));
  if (!signature) return -1;
  unsigned char* p = sig;
  const int length = i2d_ECDSA_SIG(signature.get(), &p);
  if (length <= 0) return -1;
  *siglen = static_cast<size_t>(length);
  return 1;
}

}  // namespace

int pkey_ec_sign(EVP_PKEY_CTX* ctx, unsigned char* sig, size_t* siglen,
                 const unsigned char* tbs, size_t tbslen) {
  const EC_KEY* key = pkey::context_key(ctx);
  // ECDSA_size is the longest DER signature for the key; the real one is shorter when r or s has
  // leading zero bytes, so siglen is set again after signing.
  const int max_length = key ? ECDSA_size(key) : 0;
  if (max_length <= 0 || siglen == nullptr) return -1;
  if (sig == nullptr) {
    *siglen = static_cast<size_t>(max_length);
    return 1;
  }
  if (*siglen < static_cast<size_t>(max_length)) {
    GM_RAISE(ERR_LIB_EC, pkey::kEcFunctionPkeyEcSign, EC_R_BUFFER_TOO_SMALL,
             kSign);
    // A short buffer gives 0, unlike the -1 of the other failures raised here.
    return 0;
  }
  if (pkey::route_for(key).sign == pkey::Signer::kEcdsa)
    return pkey::stock_ec_slots().sign(ctx, sig, siglen, tbs, tbslen);
  return sm2_sign(key, sig, siglen, tbs, tbslen);
}

}  // namespace ext
