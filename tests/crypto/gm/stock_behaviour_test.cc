// With our registry in place, the installed library answers for its own
// objects exactly as before.
#include <gtest/gtest.h>

#include <memory>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include "gm/sm3.h"
#include "gm/sm_objects.h"

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct X509Free {
  void operator()(X509 *x) const { X509_free(x); }
};

// SetUp runs before each test and asks for one of our nids and our digest, so the library is
// questioned after our objects have been requested. If either is unavailable, the fatal assertion
// keeps the test body from running.
class StockBehaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gm::sm_nid(gm::SmObject::ChinaSM2TEST256), NID_undef);
    ASSERT_NE(gm::EVP_sm3(), nullptr);
  }
};

TEST_F(StockBehaviour, Sm3NamesAndDigestLookupAreTheLibrarys) {
  EXPECT_EQ(OBJ_sn2nid("SM3"), NID_sm3);
  EXPECT_STREQ(OBJ_nid2sn(NID_sm3), "SM3");
  EXPECT_STREQ(OBJ_nid2ln(NID_sm3), "sm3");
  EXPECT_STREQ(OBJ_nid2sn(NID_sm2), "SM2");
  EXPECT_EQ(OBJ_ln2nid("sm4-cbc"), NID_sm4_cbc);
  EXPECT_EQ(EVP_get_digestbyname("SM3"), EVP_sm3());
  EXPECT_EQ(EVP_get_digestbyname("sm3"), EVP_sm3());
  // Both digests implement SM3 but are separate objects, and lookup by name must keep returning
  // the library's.
  EXPECT_NE(EVP_get_digestbyname("SM3"), gm::EVP_sm3());
  EXPECT_EQ(EVP_get_cipherbyname("SM4-CBC"), EVP_sm4_cbc());
  int digest = 0, pkey = 0;
  ASSERT_EQ(OBJ_find_sigid_algs(NID_SM2_with_SM3, &digest, &pkey), 1);
  EXPECT_EQ(digest, NID_sm3);
  EXPECT_EQ(pkey, NID_sm2);
}

PkeyPtr Generate(const char *type, const char *curve) {
  // EVP_PKEY_Q_keygen is variadic and its type decides what follows: "EC" needs a curve name,
  // "SM2" takes nothing more. Failure yields a null pointer, which the callers check.
  return PkeyPtr(curve != nullptr ? EVP_PKEY_Q_keygen(nullptr, nullptr, type, curve)
                                  : EVP_PKEY_Q_keygen(nullptr, nullptr, type));
}

TEST_F(StockBehaviour, P256SignsAndVerifies) {
  PkeyPtr key = Generate("EC", "P-256");
  ASSERT_NE(key, nullptr);
  const unsigned char msg[] = "stock ECDSA";
  unsigned char sig[128];
  // Goes in as the buffer's capacity and comes back as the signature's real length, which varies
  // because ECDSA signatures are DER-encoded.
  size_t sig_len = sizeof(sig);
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key.get()), 1);
  ASSERT_EQ(EVP_DigestSign(ctx, sig, &sig_len, msg, sizeof(msg)), 1);
  ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key.get()), 1);
  EXPECT_EQ(EVP_DigestVerify(ctx, sig, sig_len, msg, sizeof(msg)), 1);
  // One flipped bit must be enough to spoil the signature. The damage may break the DER or just
  // the numbers, so verification can return 0 or a negative value, and the check is for anything
  // but 1.
  sig[sig_len / 2] ^= 1;
  ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key.get()), 1);
  EXPECT_NE(EVP_DigestVerify(ctx, sig, sig_len, msg, sizeof(msg)), 1);
  EVP_MD_CTX_free(ctx);
}

TEST_F(StockBehaviour, StockSm2CertificateVerifies) {
  PkeyPtr key = Generate("SM2", nullptr);
  ASSERT_NE(key, nullptr);
  std::unique_ptr<X509, X509Free> cert(X509_new());
  // Version numbers in the encoding start at zero, so 2 means X.509 v3.
  ASSERT_EQ(X509_set_version(cert.get(), 2), 1);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_NAME *name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>("stock sm2"), -1, -1, 0);
  // Issuer and subject are the same and the certificate's own key signs it, so it is self-signed
  // and X509_verify can use that key.
  X509_set_issuer_name(cert.get(), name);
  ASSERT_EQ(X509_set_pubkey(cert.get(), key.get()), 1);
  // X509_sign returns the signature's size on success, not 1. It also fills in the algorithm
  // identifier from the key and digest, which the next check reads.
  ASSERT_GT(X509_sign(cert.get(), key.get(), EVP_sm3()), 0);
  EXPECT_EQ(OBJ_obj2nid(X509_get0_tbs_sigalg(cert.get())->algorithm), NID_SM2_with_SM3);
  EXPECT_EQ(X509_verify(cert.get(), key.get()), 1);
}

}  // namespace
