#ifndef VORN_TESTS_CRYPTO_EXT_PKEY_TEST_UTIL_H
#define VORN_TESTS_CRYPTO_EXT_PKEY_TEST_UTIL_H

#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

#include "crypto/ext/ossl_ptr.h"
#include "tests/crypto/gm/sm2_test_util.h"

namespace ext::test {

using gm::test::Bn;
using gm::test::Bytes;
using gm::test::DrainErrors;
using gm::test::ErrorEntry;
using gm::test::Sm2Nid;
using gm::test::Sm2TestNid;

using Pkey = EvpPkeyPtr;
using PkeyCtx = EvpPkeyCtxPtr;
using MdCtx = MdCtxPtr;
using EcKey = EcKeyPtr;

// A fresh key pair on `curve_nid` (either SM2 curve), whose EC method comes
// from `engine` when one is given.
EcKey NewEcKey(int curve_nid, ENGINE* engine = nullptr);

// EVP_PKEY_new_SM2 of `ec_key`, wrapped as the library wraps an EC_KEY.
Pkey Sm2KeyFrom(EC_KEY* ec_key);
Pkey NewSm2Key(int curve_nid);

// The one-shot EVP_PKEY operations on `key`, each through a new context;
// they return what EVP_PKEY_sign and the others return.
int Sign(EVP_PKEY* key, const Bytes& tbs, Bytes* sig);
int Verify(EVP_PKEY* key, const Bytes& sig, const Bytes& tbs);
int Encrypt(EVP_PKEY* key, const Bytes& in, Bytes* out);
int Decrypt(EVP_PKEY* key, const Bytes& in, Bytes* out);

// The curve NID of an EC or SM2 key.
int CurveOf(EVP_PKEY* key);

// e = SM3(Z || m) with the default identifier, by the national algorithms
// alone.
Bytes ZDigest(EVP_PKEY* key, const Bytes& m);

// True when the DER `sig` is a valid SM2 signature of `e` under `key` on
// `curve_nid`, by gm::SM2_do_verify.
bool Sm2Accepts(EVP_PKEY* key, const Bytes& sig, const Bytes& e, int curve_nid);

// The PEM SubjectPublicKeyInfo of `key`.
std::string PublicPem(EVP_PKEY* key);

// The DER that the library's i2d function `encode` writes for `object`,
// empty when it fails.
template <typename T, typename Encode>
Bytes DerOf(Encode encode, T* object) {
  unsigned char* der = nullptr;
  const int length = encode(object, &der);
  Bytes out(der, der + (length > 0 ? length : 0));
  OPENSSL_free(der);
  return out;
}

// The dotted identifier of the algorithm in `alg`, whose parameter type
// goes to `*parameter_type`.
std::string AlgorithmOid(const X509_ALGOR* alg, int* parameter_type);

}  // namespace ext::test

#endif
