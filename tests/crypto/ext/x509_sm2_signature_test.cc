// Certificates, requests and CRLs signed through the library's own
// X509_sign family with a key from EVP_PKEY_new_SM2: the Z value of the key
// goes into SM3 before the signed part.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>

#include "gm/sm3.h"
#include "peer.h"
#include "pkey_test_util.h"
#include "temp_dir.h"

namespace ext::test {
namespace {

// The digest without Z, used to tell a signature over the bare message from one that includes Z.
Bytes Sm3(const Bytes& data) {
  Bytes digest(32);
  gm::SM3_digest(data.data(), data.size(), digest.data());
  return digest;
}

// Copies the bytes out, so the result does not depend on the object that holds the bit string.
Bytes BitString(const ASN1_BIT_STRING* bits) {
  return Bytes(ASN1_STRING_get0_data(bits),
               ASN1_STRING_get0_data(bits) + ASN1_STRING_length(bits));
}

// The PEM writer is a template argument, so one body serves certificates, requests and CRLs. A
// failed write gives an empty string.
template <typename T, int (*Write)(BIO*, const T*)>
std::string Pem(const T* object) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string pem;
  if (Write(bio, object)) {
    char* data = nullptr;
    // The data pointer refers to the BIO's own buffer, so the text has to be copied before
    // BIO_free.
    const long length = BIO_get_mem_data(bio, &data);
    pem.assign(data, size_t(length));
  }
  BIO_free(bio);
  return pem;
}

// The caller owns the name. The subject and issuer setters copy it, so each builder below frees it
// right after use.
X509_NAME* Name(const char* common_name) {
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(
      name, "CN", MBSTRING_ASC,
      reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return name;
}

// One kind of signed structure, driven through the library's functions.
struct Signable {
  const char* kind;
  // Returns the signature's length, or 0 on failure.
  std::function<int(EVP_PKEY*, const EVP_MD*)> sign;
  // Returns 1 for a good signature, 0 for a bad one and a negative value for other errors.
  std::function<int(EVP_PKEY*)> verify;
  // Encodes the signed part afresh from the current fields, so the result follows any change made
  // to them.
  std::function<Bytes()> tbs;
  std::function<Bytes()> signature;
  // Points into the signed object, which the stored functions keep alive.
  std::function<const X509_ALGOR*()> algorithm;
  std::function<std::string()> pem;
  std::function<void()> tamper;  // changes the signed part after signing
};

// The object is complete but unsigned when this returns. Each stored function holds a copy of the
// shared_ptr, so the certificate lives as long as the Signable or any copy of it.
Signable Certificate(EVP_PKEY* key) {
  std::shared_ptr<X509> x(X509_new(), X509_free);
  X509_set_version(x.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 20);
  X509_NAME* name = Name("SM2 certificate");
  X509_set_subject_name(x.get(), name);
  X509_set_issuer_name(x.get(), name);
  X509_NAME_free(name);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600);
  X509_set_pubkey(x.get(), key);
  // Looks the pair up at each call, because the signature is made only later, through sign. Both
  // pointers are borrowed from the certificate.
  const auto signature = [x] {
    const ASN1_BIT_STRING* sig = nullptr;
    const X509_ALGOR* alg = nullptr;
    X509_get0_signature(&sig, &alg, x.get());
    return std::make_pair(sig, alg);
  };
  // The initialisers follow the field order of Signable. The last one changes the serial number
  // from 20 to 21 and leaves the signature as it was.
  return {
      "certificate",
      [x](EVP_PKEY* k, const EVP_MD* md) { return X509_sign(x.get(), k, md); },
      [x](EVP_PKEY* k) { return X509_verify(x.get(), k); },
      [x] { return DerOf(i2d_re_X509_tbs, x.get()); },
      [signature] { return BitString(signature().first); },
      [signature] { return signature().second; },
      [x] { return Pem<X509, PEM_write_bio_X509>(x.get()); },
      [x] { ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 21); }};
}

Signable Request(EVP_PKEY* key) {
  std::shared_ptr<X509_REQ> req(X509_REQ_new(), X509_REQ_free);
  X509_NAME* name = Name("SM2 request");
  X509_REQ_set_subject_name(req.get(), name);
  X509_NAME_free(name);
  X509_REQ_set_pubkey(req.get(), key);
  const auto signature = [req] {
    const ASN1_BIT_STRING* sig = nullptr;
    const X509_ALGOR* alg = nullptr;
    X509_REQ_get0_signature(req.get(), &sig, &alg);
    return std::make_pair(sig, alg);
  };
  return {"request",
          [req](EVP_PKEY* k, const EVP_MD* md) {
            return X509_REQ_sign(req.get(), k, md);
          },
          [req](EVP_PKEY* k) { return X509_REQ_verify(req.get(), k); },
          [req] { return DerOf(i2d_re_X509_REQ_tbs, req.get()); },
          [signature] { return BitString(signature().first); },
          [signature] { return signature().second; },
          [req] { return Pem<X509_REQ, PEM_write_bio_X509_REQ>(req.get()); },
          [req] {
            // Replaces the subject, which is inside the signed part, and does not sign again.
            X509_NAME* other = Name("another request");
            X509_REQ_set_subject_name(req.get(), other);
            X509_NAME_free(other);
          }};
}

// Takes no key, unlike the other two builders, since a CRL does not carry its signer's public key.
Signable Crl() {
  std::shared_ptr<X509_CRL> crl(X509_CRL_new(), X509_CRL_free);
  X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2);
  X509_NAME* name = Name("SM2 issuer");
  X509_CRL_set_issuer_name(crl.get(), name);
  X509_NAME_free(name);
  // Given a null pointer, X509_gmtime_adj allocates a new time. The set1 functions copy it, so it
  // can fill both fields and is then freed.
  ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
  X509_CRL_set1_lastUpdate(crl.get(), now);
  X509_CRL_set1_nextUpdate(crl.get(), now);
  ASN1_TIME_free(now);
  const auto signature = [crl] {
    const ASN1_BIT_STRING* sig = nullptr;
    const X509_ALGOR* alg = nullptr;
    X509_CRL_get0_signature(crl.get(), &sig, &alg);
    return std::make_pair(sig, alg);
  };
  return {"CRL",
          [crl](EVP_PKEY* k, const EVP_MD* md) {
            return X509_CRL_sign(crl.get(), k, md);
          },
          [crl](EVP_PKEY* k) { return X509_CRL_verify(crl.get(), k); },
          [crl] { return DerOf(i2d_re_X509_CRL_tbs, crl.get()); },
          [signature] { return BitString(signature().first); },
          [signature] { return signature().second; },
          [crl] { return Pem<X509_CRL, PEM_write_bio_X509_CRL>(crl.get()); },
          [crl] {
            // The next update was the time of creation, so a time 60 seconds from now always
            // differs from it.
            ASN1_TIME* later = X509_gmtime_adj(nullptr, 60);
            X509_CRL_set1_nextUpdate(crl.get(), later);
            ASN1_TIME_free(later);
          }};
}

// The openssl command's verdict on `signable` under `key`, in its own
// process: Z, e and the signature check are all done by the command.
std::string CommandVerdict(const Signable& signable, EVP_PKEY* key) {
  vorn::test::TempDir dir;
  const std::string signed_pem = dir.Write("signed.pem", signable.pem());
  const std::string public_pem = dir.Write("public.pem", PublicPem(key));
  // The command gets the signed object first and the public key second. Its error output is merged
  // into the verdict, so the exact comparison in the test also rules out stray messages.
  return vorn::test::RunCommand(std::string(VORN_EXT_CHECK_Z_SCRIPT) + " " +
                                signed_pem + " " + public_pem + " 2>&1");
}

TEST(X509Sm2Signature, CertificateRequestAndCrlCarryZUnderSm3) {
  Pkey key = NewSm2Key(Sm2Nid());
  for (const Signable& signable :
       {Certificate(key.get()), Request(key.get()), Crl()}) {
    SCOPED_TRACE(signable.kind);
    // Stops the test on failure, since everything after this reads the signature.
    ASSERT_GT(signable.sign(key.get(), gm::EVP_sm3()), 0);
    // Starts at a value other than V_ASN1_UNDEF, which is -1 and stands for an absent parameter,
    // so the check below cannot pass on the initial value.
    int parameter_type = 0;
    EXPECT_EQ(AlgorithmOid(signable.algorithm(), &parameter_type),
              "1.2.156.10197.1.501");
    EXPECT_EQ(parameter_type, V_ASN1_UNDEF);
    // Taken after signing, because signing a certificate or a CRL also writes the signature
    // algorithm into the signed part. An earlier encoding would give another digest.
    const Bytes tbs = signable.tbs();
    // The same signature is tried against both digests: it must match the one with Z and fail
    // against plain SM3, which shows that Z was really hashed in.
    EXPECT_TRUE(Sm2Accepts(key.get(), signable.signature(),
                           ZDigest(key.get(), tbs), Sm2Nid()));
    EXPECT_FALSE(
        Sm2Accepts(key.get(), signable.signature(), Sm3(tbs), Sm2Nid()));
    EXPECT_EQ(CommandVerdict(signable, key.get()),
              "Signature Verified Successfully\n");
    EXPECT_EQ(signable.verify(key.get()), 1);

    // Comes after the positive checks, since the old signature no longer fits the fields from here
    // on. The library and the command must then both refuse it.
    signable.tamper();
    // Accepts 0 as well as negative values, as either means that the signature was not verified.
    EXPECT_LE(signable.verify(key.get()), 0);
    EXPECT_EQ(CommandVerdict(signable, key.get()),
              "");  // the command fails, so nothing is returned
    DrainErrors();
  }
}

TEST(X509Sm2Signature, TheSm2KeyDoesNotSignWithSha256) {
  // The library lists no signature algorithm for SHA-256 with an SM2 key.
  Pkey key = NewSm2Key(Sm2Nid());
  Signable certificate = Certificate(key.get());
  // X509_sign reports failure as 0. The key itself can sign a SHA-256 digest through
  // EVP_DigestSign, as the last test shows, so the refusal is specific to signing the structure.
  EXPECT_EQ(certificate.sign(key.get(), EVP_sha256()), 0);
  DrainErrors();
}

// EVP_DigestSign, the path the X509_sign family takes, with other digests
// and curves: Z goes in only for SM3 on the recommended curve.
Bytes DigestSign(EVP_PKEY* key, const EVP_MD* md, const Bytes& m) {
  // Signs in two calls: the first, without a buffer, gives the largest possible length, and the
  // second writes the signature and its actual length. Any failure gives an empty result.
  MdCtx ctx(EVP_MD_CTX_new());
  size_t length = 0;
  if (EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, m.data(), m.size()) != 1)
    return {};
  Bytes sig(length);
  if (EVP_DigestSign(ctx.get(), sig.data(), &length, m.data(), m.size()) != 1)
    return {};
  // Cuts off the unused end of the buffer, as the signature can be shorter than the first call
  // announced.
  sig.resize(length);
  return sig;
}

TEST(X509Sm2Signature, OnlySm3OnTheRecommendedCurveGetsZ) {
  const Bytes m = {'s', 'i', 'g', 'n', 'e', 'd'};
  Pkey key = NewSm2Key(Sm2Nid());
  // The expected digest here is plain SHA-256 of the message, so this case fails if Z is added for
  // a digest other than SM3.
  Bytes sha256(32);
  EVP_Digest(m.data(), m.size(), sha256.data(), nullptr, EVP_sha256(), nullptr);
  EXPECT_TRUE(Sm2Accepts(key.get(), DigestSign(key.get(), EVP_sha256(), m),
                         sha256, Sm2Nid()));
  EXPECT_TRUE(Sm2Accepts(key.get(), DigestSign(key.get(), gm::EVP_sm3(), m),
                         ZDigest(key.get(), m), Sm2Nid()));
  // With SM3 but on the other curve, the signature must match plain SM3 of the message, without Z.
  // Together with the case above, this shows that the digest alone does not decide.
  Pkey test_curve_key = NewSm2Key(Sm2TestNid());
  EXPECT_TRUE(Sm2Accepts(test_curve_key.get(),
                         DigestSign(test_curve_key.get(), gm::EVP_sm3(), m),
                         Sm3(m), Sm2TestNid()));
}

}  // namespace
}  // namespace ext::test
