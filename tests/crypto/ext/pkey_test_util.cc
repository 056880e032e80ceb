/*
 * Makes SM2 keys and runs EVP_PKEY operations on them, alongside a second path that computes and
 * checks values with the gm functions directly. Keys start as an EC_KEY, get wrapped in an
 * EVP_PKEY and are then bound to the SM2 method. Key setup failures throw, while the sign, verify
 * and cipher helpers return a status that a test can compare.
 */
#define OPENSSL_SUPPRESS_DEPRECATED  // EC_KEY

#include "pkey_test_util.h"

#include <openssl/pem.h>

#include <stdexcept>

#include "ext/sm2_pkey.h"
#include "gm/sm2.h"
#include "gm/sm3.h"
#include "gm/sm_objects.h"

namespace ext::test {

EcKey NewEcKey(int curve_nid, ENGINE* engine) {
  gm::test::Group group(gm::SM2_group_new(curve_nid));
  EcKey key(EC_KEY_new_method(engine));
  // EC_KEY_set_group stores a copy, so the local group can be freed on return; it must be set
  // before a key pair can be generated.
  if (!group || !key || !EC_KEY_set_group(key.get(), group.get()) ||
      !EC_KEY_generate_key(key.get()))
    throw std::runtime_error("EC key generation failed");
  return key;
}

Pkey Sm2KeyFrom(EC_KEY* ec_key) {
  Pkey wrapped(EVP_PKEY_new());
  // set1 takes a reference of its own, so the caller still owns ec_key and may release it
  // afterwards, as NewSm2Key does with its temporary.
  if (!wrapped || !EVP_PKEY_set1_EC_KEY(wrapped.get(), ec_key))
    throw std::runtime_error("EVP_PKEY_set1_EC_KEY failed");
  Pkey key(EVP_PKEY_new_SM2(wrapped.get()));
  if (!key) throw std::runtime_error("EVP_PKEY_new_SM2 failed");
  return key;
}

Pkey NewSm2Key(int curve_nid) { return Sm2KeyFrom(NewEcKey(curve_nid).get()); }

int Sign(EVP_PKEY* key, const Bytes& tbs, Bytes* sig) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
  // -100 marks a context that could not be set up, apart from the results of the operation itself.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1) return -100;
  size_t length = 0;
  int result =
      EVP_PKEY_sign(ctx.get(), nullptr, &length, tbs.data(), tbs.size());
  if (result != 1) return result;
  sig->assign(length, 0);
  result =
      EVP_PKEY_sign(ctx.get(), sig->data(), &length, tbs.data(), tbs.size());
  // The size query gives an upper bound, and a DER signature shrinks when r or s has leading zero
  // bytes, so the buffer is cut to the length written, or emptied on failure.
  sig->resize(result == 1 ? length : 0);
  return result;
}

int Verify(EVP_PKEY* key, const Bytes& sig, const Bytes& tbs) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return -100;
  return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), tbs.data(),
                         tbs.size());
}

namespace {

int Crypt(EVP_PKEY* key, bool encrypt, const Bytes& in, Bytes* out) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx || (encrypt ? EVP_PKEY_encrypt_init(ctx.get())
                       : EVP_PKEY_decrypt_init(ctx.get())) != 1)
    return -100;
  // Both functions have the same parameters, so one size query, allocation and trim serve either
  // direction; a failed query leaves out untouched.
  auto run = encrypt ? EVP_PKEY_encrypt : EVP_PKEY_decrypt;
  size_t length = 0;
  int result = run(ctx.get(), nullptr, &length, in.data(), in.size());
  if (result != 1) return result;
  out->assign(length, 0);
  result = run(ctx.get(), out->data(), &length, in.data(), in.size());
  out->resize(result == 1 ? length : 0);
  return result;
}

}  // namespace

int Encrypt(EVP_PKEY* key, const Bytes& in, Bytes* out) {
  return Crypt(key, true, in, out);
}

int Decrypt(EVP_PKEY* key, const Bytes& in, Bytes* out) {
  return Crypt(key, false, in, out);
}

int CurveOf(EVP_PKEY* key) {
  return EC_GROUP_get_curve_name(EC_KEY_get0_group(EVP_PKEY_get0_EC_KEY(key)));
}

namespace {

void PublicPoint(EVP_PKEY* key, BIGNUM* x, BIGNUM* y) {
  const EC_KEY* ec = EVP_PKEY_get0_EC_KEY(key);
  if (!EC_POINT_get_affine_coordinates(
          EC_KEY_get0_group(ec), EC_KEY_get0_public_key(ec), x, y, nullptr))
    throw std::runtime_error("no public point");
}

}  // namespace

Bytes ZDigest(EVP_PKEY* key, const Bytes& m) {
  Bn x(BN_new()), y(BN_new());
  PublicPoint(key, x.get(), y.get());
  // SM3 runs over Z followed by the message: for a 10-byte m, zm grows from 32 to 42 bytes.
  Bytes zm(32);
  if (!gm::SM2_compute_Z_default(gm::test::Bytes32(x.get()).data(),
                                 gm::test::Bytes32(y.get()).data(), zm.data()))
    throw std::runtime_error("no Z");
  zm.insert(zm.end(), m.begin(), m.end());
  Bytes e(32);
  gm::SM3_digest(zm.data(), zm.size(), e.data());
  return e;
}

bool Sm2Accepts(EVP_PKEY* key, const Bytes& sig, const Bytes& e,
                int curve_nid) {
  const unsigned char* p = sig.data();
  gm::test::Sig signature(d2i_ECDSA_SIG(nullptr, &p, long(sig.size())));
  Bn x(BN_new()), y(BN_new());
  PublicPoint(key, x.get(), y.get());
  // The null test comes first, so DER that does not parse yields false instead of reaching the
  // verifier.
  return signature &&
         gm::SM2_do_verify(signature.get(), x.get(), y.get(),
                           gm::test::BnFromBytes(e).get(), curve_nid) == 1;
}

std::string PublicPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string pem;
  if (bio && PEM_write_bio_PUBKEY(bio, key)) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own memory, so it is copied before BIO_free.
    pem.assign(data, size_t(length));
  }
  BIO_free(bio);
  return pem;
}

std::string AlgorithmOid(const X509_ALGOR* alg, int* parameter_type) {
  const ASN1_OBJECT* oid = nullptr;
  X509_ALGOR_get0(&oid, parameter_type, nullptr, alg);
  char text[64];
  OBJ_obj2txt(text, sizeof(text), oid, 1);
  return text;
}

}  // namespace ext::test
