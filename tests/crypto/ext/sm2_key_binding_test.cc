// EVP_PKEY_new_SM2: which keys reach the SM2 method, and what they can do.
#define OPENSSL_SUPPRESS_DEPRECATED  // EVP_PKEY_meth_find

#include <gtest/gtest.h>
#include <openssl/ecerr.h>
#include <openssl/pem.h>

#include "ext/sm2_pkey.h"
#include "peer.h"
#include "pkey_test_util.h"

namespace ext::test {
namespace {

const Bytes kDigest(32, 0x3D);

Pkey ReadPublicPem(const std::string& pem) {
  // The BIO reads pem in place, without a copy, so pem has to outlive it.
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  Pkey key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return key;
}

// The bound key signs and decrypts, and what it makes checks out under a
// second binding of the same key's public half.
void ExpectWorkingPair(EVP_PKEY* source) {
  Pkey key(EVP_PKEY_new_SM2(source));
  ASSERT_TRUE(key);
  EXPECT_EQ(EVP_PKEY_get_id(key.get()), EVP_PKEY_SM2);
  // PEM output of the public key carries no private part, so this round trip yields a key with the
  // public half alone.
  Pkey public_half = ReadPublicPem(PublicPem(source));
  ASSERT_TRUE(public_half);
  Pkey public_key(EVP_PKEY_new_SM2(public_half.get()));
  ASSERT_TRUE(public_key);

  Bytes sig, der, back;
  ASSERT_EQ(Sign(key.get(), kDigest, &sig), 1);
  EXPECT_EQ(Verify(public_key.get(), sig, kDigest), 1);
  ASSERT_EQ(Encrypt(public_key.get(), Bytes(20, 0x77), &der), 1);
  ASSERT_EQ(Decrypt(key.get(), der, &back), 1);
  EXPECT_EQ(back, Bytes(20, 0x77));

  // Without a private half there is nothing to sign or decrypt with.
  EXPECT_EQ(Sign(public_key.get(), kDigest, &sig), -1);
  EXPECT_EQ(Decrypt(public_key.get(), der, &back), -1);
  // The two refusals above leave entries in the error queue, which would otherwise carry over into
  // later checks.
  DrainErrors();
}

TEST(Sm2KeyBinding, TakesKeysOnTheSm2CurveWhateverMadeThem) {
  {
    SCOPED_TRACE("EC_KEY typed EC");
    EcKey ec_key = NewEcKey(Sm2Nid());
    Pkey typed_ec(EVP_PKEY_new());
    ASSERT_TRUE(EVP_PKEY_set1_EC_KEY(typed_ec.get(), ec_key.get()));
    ExpectWorkingPair(typed_ec.get());
  }
  {
    SCOPED_TRACE("provider's SM2 key from PEM");
    ExpectWorkingPair(vorn::test::LoadFixturePrivateKey("sm2_test").get());
  }
  {
    SCOPED_TRACE("provider's EC key on the SM2 curve");
    Pkey generated(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "SM2"));
    ASSERT_TRUE(generated);
    ExpectWorkingPair(generated.get());
  }
}

TEST(Sm2KeyBinding, TheTestCurveKeepsItsCurve) {
  Pkey key = NewSm2Key(Sm2TestNid());
  EXPECT_EQ(EVP_PKEY_get_id(key.get()), EVP_PKEY_SM2);
  // The key type is SM2 on both curves, so the curve NID is what tells them apart.
  EXPECT_EQ(CurveOf(key.get()), Sm2TestNid());
}

TEST(Sm2KeyBinding, RefusesKeysOfOtherCurvesAndTypes) {
  Pkey p256(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Pkey rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024}));
  EC_KEY* p256_ec = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
  ASSERT_TRUE(EC_KEY_generate_key(p256_ec));
  Pkey legacy_p256(EVP_PKEY_new());
  // assign hands p256_ec over to legacy_p256, which frees it; a second release here would be a
  // double free.
  EVP_PKEY_assign_EC_KEY(legacy_p256.get(), p256_ec);

  const struct {
    const char* name;
    EVP_PKEY* key;
    // Library of the newest queued error: the EC_KEY on P-256 is turned down with an EC error, the
    // provider keys and null with an EVP one.
    int lib;
  } cases[] = {
      {"provider's P-256", p256.get(), ERR_LIB_EVP},
      {"EC_KEY on P-256", legacy_p256.get(), ERR_LIB_EC},
      {"RSA", rsa.get(), ERR_LIB_EVP},
      {"none", nullptr, ERR_LIB_EVP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied first, so an error left by key setup or the previous case cannot pass for this
    // one's.
    DrainErrors();
    EXPECT_EQ(EVP_PKEY_new_SM2(c.key), nullptr);
    const auto errors = DrainErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().lib, c.lib);
  }
}

TEST(Sm2KeyBinding, InstallingAddsNothingToTheLibrarysTables) {
  EXPECT_EQ(SM2_pkey_method_install(), 1);
  // The repeated call shows that installing twice succeeds; the lookups below then find neither an
  // SM2 method nor an engine registered.
  EXPECT_EQ(SM2_pkey_method_install(), 1);
  EXPECT_EQ(EVP_PKEY_meth_find(EVP_PKEY_SM2), nullptr);
  EXPECT_EQ(ENGINE_get_first(), nullptr);
}

}  // namespace
}  // namespace ext::test
