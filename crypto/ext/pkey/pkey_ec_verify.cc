/*
 * Checks a signature over a digest with the public key of the context. route_for sends the request
 * to the stock EC slot or to the SM2 path, which wants a digest of SM3 length and a signature in
 * its one DER form. The SM2 path returns 1 for a match and -1 for everything else, so its result
 * does not tell a mismatch from malformed input.
 */
#include <openssl/crypto.h>
#include <openssl/ec.h>

#include <climits>
#include <cstring>

#include "ext/sm2_pkey.h"
#include "gm/sm2.h"
#include "gm/sm3.h"
#include "pkey_context.h"
#include "sm2/ossl_ptr.h"
#include "sm2_route.h"

namespace ext {
namespace {

// A signature is the DER {r, s} and nothing else: an encoding that the
// decoder accepts but would not produce names the same pair in another way.
gm::sm2::SigPtr decode_signature(const unsigned char* sig, size_t siglen) {
  if (sig == nullptr || siglen > LONG_MAX) return nullptr;
  const unsigned char* p = sig;
  gm::sm2::SigPtr signature(
      d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(siglen)));
  // d2i leaves p just after the sequence it read, so trailing bytes show up as p short of the end.
  if (!signature || p != sig + siglen) return nullptr;
  // With der null, i2d allocates the buffer, which has to be freed whether or not the bytes match.
  unsigned char* der = nullptr;
  const int der_length = i2d_ECDSA_SIG(signature.get(), &der);
  // Were a length of 70 accepted when written as 0x81 0x46, it would come back as 0x46 alone, and
  // the sizes would differ.
  const bool canonical = der_length > 0 &&
                         static_cast<size_t>(der_length) == siglen &&
                         std::memcmp(der, sig, siglen) == 0;
  OPENSSL_free(der);
  return canonical ? std::move(signature) : nullptr;
}

int sm2_verify(const EC_KEY* key, const unsigned char* sig, size_t siglen,
               const unsigned char* tbs, size_t tbslen) {
  if (tbs == nullptr || tbslen != gm::SM3_DIGEST_LENGTH) return -1;
  const gm::sm2::SigPtr signature = decode_signature(sig, siglen);
  gm::sm2::BnPtr x(BN_new()), y(BN_new());
  gm::sm2::BnPtr e(BN_bin2bn(tbs, static_cast<int>(tbslen), nullptr));
  if (!signature || !x || !y || !e ||
      !pkey::public_coordinates(key, x.get(), y.get()))
    return -1;
  return gm::SM2_do_verify(signature.get(), x.get(), y.get(), e.get(),
                           pkey::sm2_curve_of(key)) == 1
             ? 1
             : -1;
}

}  // namespace

int pkey_ec_verify(EVP_PKEY_CTX* ctx, const unsigned char* sig, size_t siglen,
                   const unsigned char* tbs, size_t tbslen) {
  const EC_KEY* key = pkey::context_key(ctx);
  if (key == nullptr) return -1;
  if (pkey::route_for(key).verify == pkey::Signer::kEcdsa)
    return pkey::stock_ec_slots().verify(ctx, sig, siglen, tbs, tbslen);
  return sm2_verify(key, sig, siglen, tbs, tbslen);
}

}  // namespace ext
