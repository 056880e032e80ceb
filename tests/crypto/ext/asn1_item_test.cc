// ext::ASN1_item_sign_ctx and ext::ASN1_item_verify over a structure that
// has no stock signing function of its own (an X509_NAME).
#include "ext/asn1_item.h"

#include <gtest/gtest.h>
#include <openssl/asn1err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "gm/sm3.h"
#include "pkey_test_util.h"

namespace ext::test {
namespace {

using Algor = OsslPtr<X509_ALGOR, X509_ALGOR_free>;
using BitString = OsslPtr<ASN1_BIT_STRING, ASN1_BIT_STRING_free>;
using Name = X509NamePtr;

const ASN1_ITEM* NameItem() { return ASN1_ITEM_rptr(X509_NAME); }

// The length -1 lets OpenSSL measure the string, the location -1 appends the entry, and the set 0
// gives it an RDN of its own.
Name NewName(const char* common_name) {
  Name name(X509_NAME_new());
  X509_NAME_add_entry_by_txt(
      name.get(), "CN", MBSTRING_ASC,
      reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return name;
}

struct Signed {
  Algor alg = Algor(X509_ALGOR_new());
  Algor alg2 = Algor(X509_ALGOR_new());
  BitString sig = BitString(ASN1_BIT_STRING_new());
  // Stays 0 when signing never began, so a check for a positive result covers a failed
  // initialisation too.
  int result = 0;
};

// Runs the signing function on a freshly initialised context and checks that the context is left
// without a digest, whether or not it signed. Two algorithm objects are filled, as a certificate
// carries its signature algorithm in two places.
Signed SignName(EVP_PKEY* key, const EVP_MD* md, X509_NAME* name) {
  Signed s;
  MdCtx ctx(EVP_MD_CTX_new());
  if (EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key) != 1) return s;
  s.result = ext::ASN1_item_sign_ctx(NameItem(), s.alg.get(), s.alg2.get(),
                                     s.sig.get(), name, ctx.get());
  EXPECT_EQ(EVP_MD_CTX_get0_md(ctx.get()), nullptr);  // reset on every path
  return s;
}

// Compares only the last entry, so errors queued before it by lower layers do not matter. The
// queue has to be drained before the call under test, or an older error could be taken for its
// own.
void ExpectError(int function_code, int reason) {
  const auto errors = DrainErrors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().lib, ERR_LIB_ASN1);
  EXPECT_EQ(errors.back().reason, reason);
  EXPECT_EQ(errors.back().data,
            "function code " + std::to_string(function_code));
}

TEST(Asn1Item, SignsAndVerifiesSm2WithZ) {
  Pkey key = NewSm2Key(Sm2Nid());
  Name name = NewName("signed name");
  const Signed s = SignName(key.get(), gm::EVP_sm3(), name.get());
  ASSERT_GT(s.result, 0);
  // The return value is the signature length in bytes; the copy of the signature below relies on
  // it.
  EXPECT_EQ(s.result, ASN1_STRING_length(s.sig.get()));
  for (const X509_ALGOR* alg : {s.alg.get(), s.alg2.get()}) {
    int parameter_type = 0;
    EXPECT_EQ(AlgorithmOid(alg, &parameter_type), "1.2.156.10197.1.501");
    // The parameters must be absent, not encoded as an ASN.1 NULL.
    EXPECT_EQ(parameter_type, V_ASN1_UNDEF);
  }
  const Bytes sig(ASN1_STRING_get0_data(s.sig.get()),
                  ASN1_STRING_get0_data(s.sig.get()) + s.result);
  // Checks the signature by a route that does not use the verify function under test, so a mistake
  // shared by signing and verifying would still show.
  EXPECT_TRUE(Sm2Accepts(key.get(), sig,
                         ZDigest(key.get(), DerOf(i2d_X509_NAME, name.get())), Sm2Nid()));

  EXPECT_EQ(ext::ASN1_item_verify(NameItem(), s.alg.get(), s.sig.get(),
                                  name.get(), key.get()),
            1);
  // The library's own function reaches the same Z through the method.
  EXPECT_EQ(::ASN1_item_verify(NameItem(), s.alg.get(), s.sig.get(), name.get(),
                               key.get()),
            1);
  // A provider's key made from the public half is checked by our SM2 too.
  const std::string pem = PublicPem(key.get());
  // The memory BIO reads `pem` in place, so the string has to outlive it.
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  Pkey provider_key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  EXPECT_EQ(ext::ASN1_item_verify(NameItem(), s.alg.get(), s.sig.get(),
                                  name.get(), provider_key.get()),
            1);

  // A signature over other content answers 0, whereas a verification that cannot start answers -1,
  // as the last test of this suite expects.
  Name other = NewName("another name");
  DrainErrors();
  EXPECT_EQ(ext::ASN1_item_verify(NameItem(), s.alg.get(), s.sig.get(),
                                  other.get(), key.get()),
            0);
  ExpectError(197, ERR_R_EVP_LIB);
}

TEST(Asn1Item, OtherKeysSignAndVerifyAsTheLibraryDoes) {
  Name name = NewName("signed name");
  Pkey p256(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  // The key size passes through a variadic call that reads a size_t, hence the explicit type.
  Pkey rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024}));
  for (EVP_PKEY* key : {p256.get(), rsa.get()}) {
    SCOPED_TRACE(EVP_PKEY_get0_type_name(key));
    const Signed s = SignName(key, EVP_sha256(), name.get());
    ASSERT_GT(s.result, 0);
    // The identifier depends on the key type as well as the digest: both keys sign with SHA-256
    // and yet get different ones.
    EXPECT_EQ(OBJ_obj2nid(s.alg->algorithm), key == p256.get()
                                                 ? NID_ecdsa_with_SHA256
                                                 : NID_sha256WithRSAEncryption);
    EXPECT_EQ(ext::ASN1_item_verify(NameItem(), s.alg.get(), s.sig.get(),
                                    name.get(), key),
              1);
  }
}

TEST(Asn1Item, SigningFailuresCarryTheirReasons) {
  Pkey key = NewSm2Key(Sm2Nid());
  Name name = NewName("signed name");
  Signed s;
  MdCtx empty(EVP_MD_CTX_new());
  DrainErrors();
  // This context never went through EVP_DigestSignInit, so it holds neither digest nor key.
  EXPECT_EQ(ext::ASN1_item_sign_ctx(NameItem(), s.alg.get(), nullptr,
                                    s.sig.get(), name.get(), empty.get()),
            0);
  ExpectError(220, ASN1_R_CONTEXT_NOT_INITIALISED);

  // A result of 0 would also come from a failed initialisation in SignName; the reason checked
  // next shows that the signing call refused SHA-256 with an SM2 key.
  EXPECT_EQ(SignName(key.get(), EVP_sha256(), name.get()).result, 0);
  ExpectError(220, ASN1_R_DIGEST_AND_KEY_TYPE_NOT_SUPPORTED);
}

Algor AlgorithmOf(int nid) {
  Algor alg(X509_ALGOR_new());
  X509_ALGOR_set0(alg.get(), OBJ_nid2obj(nid), V_ASN1_UNDEF, nullptr);
  return alg;
}

TEST(Asn1Item, VerificationThatCannotStartSaysWhy) {
  Pkey sm2_key = NewSm2Key(Sm2Nid());
  Pkey p256(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Name name = NewName("signed name");
  const Signed s = SignName(sm2_key.get(), gm::EVP_sm3(), name.get());
  ASSERT_GT(s.result, 0);
  // The signature is a genuine one throughout, so each case fails through its algorithm or key
  // alone. Ed25519 names no separate digest, MD2 is a digest the library is expected to lack, and
  // the last two cases pair a usable algorithm with a key of the other type.
  const struct {
    const char* name;
    Algor alg;
    EVP_PKEY* key;
    int reason;
  } cases[] = {
      {"no key", AlgorithmOf(NID_SM2_with_SM3), nullptr,
       ERR_R_PASSED_NULL_PARAMETER},
      {"not a signature algorithm", AlgorithmOf(NID_sha256), sm2_key.get(),
       ASN1_R_UNKNOWN_SIGNATURE_ALGORITHM},
      {"no digest in the algorithm", AlgorithmOf(NID_ED25519), sm2_key.get(),
       ASN1_R_UNKNOWN_SIGNATURE_ALGORITHM},
      {"digest not available", AlgorithmOf(NID_md2WithRSAEncryption),
       sm2_key.get(), ASN1_R_UNKNOWN_MESSAGE_DIGEST_ALGORITHM},
      {"SM2 algorithm, P-256 key", AlgorithmOf(NID_SM2_with_SM3), p256.get(),
       ASN1_R_WRONG_PUBLIC_KEY_TYPE},
      {"ECDSA algorithm, SM2 key", AlgorithmOf(NID_ecdsa_with_SHA256),
       sm2_key.get(), ASN1_R_WRONG_PUBLIC_KEY_TYPE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty queue, so its reason cannot come from the case before.
    DrainErrors();
    EXPECT_EQ(ext::ASN1_item_verify(NameItem(), c.alg.get(), s.sig.get(),
                                    name.get(), c.key),
              -1);
    ExpectError(197, c.reason);
  }
}

}  // namespace
}  // namespace ext::test
