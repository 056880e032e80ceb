// With the SM2 method installed and in use, the library's own answers for
// P-256, RSA and its own SM2 keys are what they were before. A program of
// its own, so that "before" really is before the first install.
#define OPENSSL_SUPPRESS_DEPRECATED  // EVP_PKEY_meth_find,
                                     // EVP_PKEY_meth_get_count

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "ext/sm2_pkey.h"
#include "gm/sm3.h"
#include "peer.h"
#include "pkey_test_util.h"

namespace ext::test {
namespace {

// Runs a fixed list of library operations before and after the SM2 method is installed and
// requires the same answers both times. MakeFixed creates the keys, signatures and ciphertext that
// both runs share, and Observe turns each operation's outcome into one line of text. MakeFixed and
// the first Observe must come before the install, or the baseline would already include its
// effect. Signatures and ciphertexts that depend on random numbers are recorded by return code,
// never by their bytes, because those differ from run to run.
const Bytes kDigest(32, 0x9A);
const Bytes kMessage = {'s', 't', 'o', 'c', 'k'};

// Works on its own copy and flips one bit in the middle byte, so the original stays usable. The
// input must not be empty.
Bytes Tampered(Bytes bytes) {
  bytes[bytes.size() / 2] ^= 0x10;
  return bytes;
}

// Returns the reported size on success and the library's own code otherwise; -100 marks a failed
// init, so the two kinds of failure stay apart in the recorded lines.
int SignQuery(EVP_PKEY* key) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
  size_t length = 0;
  if (EVP_PKEY_sign_init(ctx.get()) != 1) return -100;
  const int r = EVP_PKEY_sign(ctx.get(), nullptr, &length, kDigest.data(), 32);
  return r == 1 ? int(length) : r;
}

int EncryptQuery(EVP_PKEY* key) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
  size_t length = 0;
  if (EVP_PKEY_encrypt_init(ctx.get()) != 1) return -100;
  const int r = EVP_PKEY_encrypt(ctx.get(), nullptr, &length, kMessage.data(),
                                 kMessage.size());
  return r == 1 ? int(length) : r;
}

Bytes DigestSignSm3(EVP_PKEY* key) {
  MdCtx ctx(EVP_MD_CTX_new());
  // Large enough for the longest 72-byte SM2 signature. The call replaces it with the real length,
  // to which the buffer is then cut.
  size_t length = 80;
  Bytes sig(length);
  if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sm3(), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &length, kMessage.data(),
                     kMessage.size()) != 1)
    return {};
  sig.resize(length);
  return sig;
}

// A failed init gives -100, so it cannot pass for a rejected signature.
int DigestVerifySm3(EVP_PKEY* key, const Bytes& sig) {
  MdCtx ctx(EVP_MD_CTX_new());
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sm3(), nullptr, key) != 1)
    return -100;
  return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), kMessage.data(),
                          kMessage.size());
}

// Makes a minimal self-signed certificate without names. That is enough here, since X509_verify
// checks the signature alone and not the dates. Returns null when signing fails.
std::shared_ptr<X509> SignedCertificate(EVP_PKEY* key) {
  std::shared_ptr<X509> x(X509_new(), X509_free);
  X509_set_version(x.get(), X509_VERSION_3);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 60);
  X509_set_pubkey(x.get(), key);
  if (X509_sign(x.get(), key, EVP_sm3()) <= 0) return nullptr;
  return x;
}

// The library's own SM2 key made by name from the fixture key's parameters.
Pkey Sm2KeyByName(EVP_PKEY* source) {
  // Starts as null so that the library allocates the number, which is then this function's to
  // free.
  BIGNUM* d = nullptr;
  // Room for an uncompressed point: 04 and two 32-byte coordinates.
  unsigned char pub[65];
  size_t pub_length = 0;
  EVP_PKEY_get_bn_param(source, OSSL_PKEY_PARAM_PRIV_KEY, &d);
  EVP_PKEY_get_octet_string_param(source, OSSL_PKEY_PARAM_PUB_KEY, pub,
                                  sizeof(pub), &pub_length);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d);
  OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, pub,
                                   pub_length);
  // The builder keeps references to the pushed data, so `d` and `pub` must stay alive until this
  // call has copied them.
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params) != 1)
    key = nullptr;
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  // Wipes the private scalar as it frees it.
  BN_clear_free(d);
  return Pkey(key);
}

// What the library made before anything of ours ran.
struct Fixed {
  Pkey p256, rsa, sm2;
  Bytes p256_sig, sm2_sig, sm2_cipher, sm2_digest_sig;
  std::shared_ptr<X509> sm2_cert;
};

Fixed MakeFixed() {
  Fixed f;
  f.p256.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  // The size travels through variable arguments, where a plain int would be read with the wrong
  // width, hence the explicit size_t.
  f.rsa.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024}));
  // Ownership moves from the fixture loader's smart pointer to this one.
  f.sm2.reset(vorn::test::LoadFixturePrivateKey("sm2_test").release());
  Sign(f.p256.get(), kDigest, &f.p256_sig);
  Sign(f.sm2.get(), kDigest, &f.sm2_sig);
  Encrypt(f.sm2.get(), kMessage, &f.sm2_cipher);
  f.sm2_digest_sig = DigestSignSm3(f.sm2.get());
  f.sm2_cert = SignedCertificate(f.sm2.get());
  return f;
}

// Labels every value with its operation, so a difference between two runs names what changed.
// Lines are compared by position, so both runs must note the same things in the same order.
std::vector<std::string> Observe(const Fixed& f) {
  std::vector<std::string> seen;
  const auto note = [&](const std::string& what, const std::string& value) {
    seen.push_back(what + ": " + value);
  };
  const auto number = [&](const std::string& what, long value) {
    note(what, std::to_string(value));
  };

  // Generated anew in each run, so only the outcomes and the key type are noted.
  Pkey p256(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  number("P-256 key generation", p256 != nullptr);
  number("P-256 key type", EVP_PKEY_get_id(p256.get()));
  Bytes sig;
  number("P-256 fresh signature", Sign(p256.get(), kDigest, &sig));
  number("P-256 fresh signature verifies", Verify(p256.get(), sig, kDigest));
  number("P-256 signature verifies", Verify(f.p256.get(), f.p256_sig, kDigest));
  number("P-256 tampered signature",
         Verify(f.p256.get(), Tampered(f.p256_sig), kDigest));
  number("P-256 sign size query", SignQuery(f.p256.get()));

  number("RSA signature", Sign(f.rsa.get(), kDigest, &sig));
  // The bytes can be compared because RSA signing gives the same result for the same key and
  // digest here, unlike the EC and SM2 signatures.
  note("RSA signature bytes", vorn::test::BytesToHex(sig));
  number("RSA signature verifies", Verify(f.rsa.get(), sig, kDigest));
  Bytes cipher, plain;
  number("RSA encryption", Encrypt(f.rsa.get(), kMessage, &cipher));
  number("RSA decryption", Decrypt(f.rsa.get(), cipher, &plain));
  note("RSA plain text", vorn::test::BytesToHex(plain));

  Pkey generated(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
  number("SM2 key generation by name", generated != nullptr);
  number("SM2 generated key is SM2", EVP_PKEY_is_a(generated.get(), "SM2"));
  Pkey by_name = Sm2KeyByName(f.sm2.get());
  number("SM2 key from parameters by name", by_name != nullptr);
  // Both objects hold the same key pair, one loaded from the fixture and one built by name, so
  // signatures and ciphertext made with the first must work with the second.
  for (EVP_PKEY* key : {f.sm2.get(), by_name.get()}) {
    const std::string which =
        key == f.sm2.get() ? "SM2 PEM key " : "SM2 named key ";
    number(which + "signature verifies", Verify(key, f.sm2_sig, kDigest));
    number(which + "tampered signature",
           Verify(key, Tampered(f.sm2_sig), kDigest));
    number(which + "sign size query", SignQuery(key));
    number(which + "fresh signature", Sign(key, kDigest, &sig));
    number(which + "fresh signature verifies", Verify(key, sig, kDigest));
    number(which + "decryption", Decrypt(key, f.sm2_cipher, &plain));
    note(which + "plain text", vorn::test::BytesToHex(plain));
    number(which + "encrypt size query", EncryptQuery(key));
    number(which + "digest signature verifies",
           DigestVerifySm3(key, f.sm2_digest_sig));
    number(which + "fresh digest signature verifies",
           DigestVerifySm3(key, DigestSignSm3(key)));
    number(which + "certificate verifies", X509_verify(f.sm2_cert.get(), key));
    const auto fresh_cert = SignedCertificate(key);
    number(which + "fresh certificate", fresh_cert != nullptr);
    // Verification is skipped when no certificate could be made, and -100 takes its place.
    number(which + "fresh certificate verifies",
           fresh_cert ? X509_verify(fresh_cert.get(), key) : -100);
    PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
    number(which + "identifier", EVP_PKEY_CTX_set1_id(ctx.get(), "abc", 3));
  }
  // The legacy lookup and the method count would reveal an install that registered itself in the
  // library's global table.
  number("registered SM2 method", EVP_PKEY_meth_find(EVP_PKEY_SM2) != nullptr);
  number("public-key methods", long(EVP_PKEY_meth_get_count()));
  number("engines", ENGINE_get_first() != nullptr);
  // Discards errors left by the refusals above, so they do not carry over into later steps.
  DrainErrors();
  return seen;
}

TEST(StockUnchanged, TheLibrarysAnswersAreTheSameWithOurMethodInUse) {
  const Fixed fixed = MakeFixed();
  ASSERT_TRUE(fixed.p256 && fixed.rsa && fixed.sm2 && fixed.sm2_cert);
  const std::vector<std::string> before = Observe(fixed);

  // From here on the baseline can no longer be taken in this process.
  ASSERT_EQ(SM2_pkey_method_install(), 1);
  // Our method at work on the same key pair as the library's SM2 key.
  Pkey ours(EVP_PKEY_new_SM2(fixed.sm2.get()));
  ASSERT_TRUE(ours);
  Bytes sig, cipher, plain;
  ASSERT_EQ(Sign(ours.get(), kDigest, &sig), 1);
  // The two implementations check each other: ours verifies and decrypts what the library made,
  // and below the library verifies what ours signed.
  ASSERT_EQ(Verify(ours.get(), fixed.sm2_sig, kDigest), 1);
  ASSERT_EQ(Encrypt(ours.get(), kMessage, &cipher), 1);
  ASSERT_EQ(Decrypt(ours.get(), fixed.sm2_cipher, &plain), 1);
  ASSERT_EQ(Verify(fixed.sm2.get(), sig, kDigest), 1);

  // `ours` is still alive during this second run, so the answers are taken with the method in use
  // and not merely installed.
  EXPECT_EQ(Observe(fixed), before);
}

}  // namespace
}  // namespace ext::test
