// PKCS#7 signed with SM2 and SM3 through our wrappers, checked by our
// verification, by the library's own SM2 and SM3 on the raw digest, and by
// the openssl command.
#define OPENSSL_SUPPRESS_DEPRECATED  // EC_KEY for a P-256 key

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "ext/pkcs7.h"
#include "gm/sm3.h"
#include "peer.h"
#include "pkcs7_test_util.h"
#include "pkey_test_util.h"
#include "temp_dir.h"
#include "test_certs.h"

namespace ext::test {
namespace {

// Signs a fixed content in attached, detached and streamed form and checks the result from several
// independent sides. The fixture makes a root, an SM2 signer issued by it and a store holding the
// root; Sign turns a form, a pair of types and a key into DER, and Verify decodes that DER and
// runs our verification against the store. Further tests recompute the digests with the library's
// SM3, check raw signatures with its SM2, or hand the DER to the openssl command. The last ones
// call the EC key hook and the signer-info setter directly, without the fixture.
const Bytes kContent = {'S', 'M', '2', ' ', 's', 'i', 'g', 'n', 'e', 'd', ' ',
                        'c', 'o', 'n', 't', 'e', 'n', 't'};

using Bio = BioChainPtr;

// The BIO reads from `bytes` without copying, so the vector must outlive it.
Bio MemoryOf(const Bytes& bytes) {
  return Bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Reads until BIO_read gives zero or a negative value. Verify calls it for its side effect:
// reading pulls the content through the digest filters of the chain.
Bytes Drain(BIO* bio) {
  Bytes out;
  unsigned char chunk[256];
  int n = 0;
  while ((n = BIO_read(bio, chunk, sizeof(chunk))) > 0)
    out.insert(out.end(), chunk, chunk + n);
  return out;
}

// The library's own SM3, as a peer of ours.
Bytes LibrarySm3(const Bytes& data) {
  Bytes digest(32);
  unsigned length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, ::EVP_sm3(),
             nullptr);
  return digest;
}

// The library's own SM2 checks `signature` over the digest `e` as it stands.
bool LibraryAcceptsRawDigest(X509* cert, const ASN1_OCTET_STRING* signature,
                             const Bytes& e) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(X509_get0_pubkey(cert), nullptr));
  // EVP_PKEY_verify takes `e` as the finished digest, so no hash of the signer's identity and key
  // (Z) is mixed in. A failure in the set-up also counts as not accepted.
  return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
         EVP_PKEY_CTX_set_signature_md(ctx.get(), ::EVP_sm3()) == 1 &&
         EVP_PKEY_verify(ctx.get(), ASN1_STRING_get0_data(signature),
                         size_t(ASN1_STRING_length(signature)), e.data(),
                         e.size()) == 1;
}

Bytes SignedAttributesDer(const PKCS7_SIGNER_INFO* si) {
  unsigned char* der = nullptr;
  // The signature covers the attributes under the SET tag, not under the context tag they have
  // inside the signer info. The verify template keeps them in their stored order, where sorting
  // them again could change the signed bytes.
  const int length =
      ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(si->auth_attr), &der,
                    ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
  return TakeDer(der, length);
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(),
                     needle.end()) != haystack.end();
}

// Attached content travels inside the DER and detached content is left out of it. Streamed content
// is inside too, but is written while it is being read.
enum class Mode { kAttached, kDetached, kStreamed };

struct Form {
  const char* name;
  bool attributes;
  Mode mode;
};
void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

class Pkcs7Signing : public ::testing::Test {
 protected:
  void SetUp() override {
    root_key_ = KeyFor("pkcs7 root");
    root_ = MakeCert({{{"CN", "PKCS7 root"}}, 1, true, {}, true},
                     root_key_.get(), nullptr, nullptr);
    // KeyFor supplies the root's key, while the signer gets an SM2 key of its own. The root has to
    // exist before Issue is called, as Issue signs with it.
    key_ = NewSm2Key(Sm2Nid());
    cert_ = Issue(key_.get(), "SM2 signer", 7);
    store_.reset(X509_STORE_new());
    // The store holds the root alone, so Verify can build a chain only for certificates that come
    // from Issue.
    ASSERT_EQ(X509_STORE_add_cert(store_.get(), root_.get()), 1);
  }

  Cert Issue(EVP_PKEY* key, const char* name, long serial) {
    return MakeCert({{{"CN", name}}, serial, false, {}, true}, key, root_.get(),
                    root_key_.get());
  }

  // A PKCS7 of `outer` over `inner` holding `content`, signed by `key`.
  Bytes Sign(const Form& form, int outer, int inner, EVP_PKEY* key, X509* cert,
             const EVP_MD* md) {
    // The order of the steps matters: type, content, signer, then attributes and detaching, and
    // only then the content bytes. The structure must be complete before the digest starts and the
    // signature is made.
    const Pkcs7 p7(ext::PKCS7_new());
    EXPECT_EQ(ext::PKCS7_set_type(p7.get(), outer), 1);
    EXPECT_EQ(ext::PKCS7_content_new(p7.get(), inner), 1);
    // `si` points into `p7` and is freed with it.
    PKCS7_SIGNER_INFO* si = ext::PKCS7_add_signature(p7.get(), cert, key, md);
    EXPECT_NE(si, nullptr);
    // ASSERT macros need a void function, so failures are recorded with EXPECT and the function
    // leaves with empty bytes.
    if (si == nullptr) return {};
    EXPECT_EQ(ext::PKCS7_add_certificate(p7.get(), cert), 1);
    // With a signed attribute present, the signature is made over the attributes and no longer
    // over the content. The message digest attribute is not added here; finalising adds it.
    if (form.attributes) {
      EXPECT_EQ(PKCS7_add_signed_attribute(si, NID_pkcs9_contentType,
                                           V_ASN1_OBJECT, OBJ_nid2obj(inner)),
                1);
    }
    // Frees the inner octet string before dataInit, so the bytes written later are digested but
    // not kept in the structure.
    if (form.mode == Mode::kDetached) {
      EXPECT_EQ(ext::PKCS7_ctrl(p7.get(), PKCS7_OP_SET_DETACHED_SIGNATURE, 1,
                                nullptr),
                1);
    }
    if (form.mode == Mode::kStreamed) {
      const Bio out(BIO_new(BIO_s_mem()));
      const Bio in = MemoryOf(kContent);
      // PKCS7_STREAM makes the encoder copy `in` to the output while digesting it, and
      // PKCS7_BINARY keeps line endings from being translated. Starting the digest and signing at
      // the end are left to the callbacks of the item, which is ours, so this branch returns
      // before the dataInit path.
      EXPECT_EQ(i2d_ASN1_bio_stream(out.get(),
                                    reinterpret_cast<ASN1_VALUE*>(p7.get()),
                                    in.get(), PKCS7_STREAM | PKCS7_BINARY,
                                    ext::PKCS7_it()),
                1);
      return Drain(out.get());
    }
    const Bio bio(ext::PKCS7_dataInit(p7.get(), nullptr));
    EXPECT_TRUE(bio);
    if (!bio) return {};
    EXPECT_EQ(BIO_write(bio.get(), kContent.data(), int(kContent.size())),
              int(kContent.size()));
    EXPECT_EQ(BIO_flush(bio.get()), 1);
    // Takes the digest from the chain, signs it and stores attached content in `p7`, so it has to
    // come after the last write and before encoding.
    EXPECT_EQ(ext::PKCS7_dataFinal(p7.get(), bio.get()), 1);
    return Encode(p7.get());
  }

  Bytes SignSm(const Form& form) {
    return Sign(form, SmSignedNid(), SmDataNid(), key_.get(), cert_.get(),
                gm::EVP_sm3());
  }

  // ext::PKCS7_dataVerify of the first signer of `der`, over its own
  // content or over `detached` when that is given.
  int Verify(const Bytes& der, const Bytes* detached = nullptr) {
    const Pkcs7 p7 = Decode(der);
    // The values -100 and -101 tell a failed decoding step from an answer of dataVerify. They also
    // satisfy a check for "at most 0", which is why the tampering test looks at the error reason
    // as well.
    if (!p7) return -100;
    Bio content = detached ? MemoryOf(*detached) : Bio();
    // The content BIO is null for attached data, and the chain then reads the content held in
    // `p7`.
    BIO* decoding = ext::PKCS7_dataDecode(p7.get(), nullptr, content.get(),
                                          nullptr);
    if (decoding == nullptr) return -101;
    // Released only after success: until then `content` still owns the BIO, and afterwards `chain`
    // frees it with the rest, so keeping both would free it twice.
    content.release();  // now the end of the chain
    const Bio chain(decoding);
    // The digest filters see only what is read through them, and dataVerify takes its digest from
    // them. Without this read it would compare against the digest of nothing.
    Drain(chain.get());
    PKCS7_SIGNER_INFO* si =
        sk_PKCS7_SIGNER_INFO_value(ext::PKCS7_get_signer_info(p7.get()), 0);
    const Ctx ctx(X509_STORE_CTX_new());
    // Checks the signer's certificate against the store first, then the digest and the signature.
    return ext::PKCS7_dataVerify(store_.get(), ctx.get(), chain.get(),
                                 p7.get(), si);
  }

  Key root_key_;
  Cert root_;
  Pkey key_;
  Cert cert_;
  Store store_;
};

class Pkcs7SigningForm : public Pkcs7Signing,
                         public ::testing::WithParamInterface<Form> {};

TEST_P(Pkcs7SigningForm, VerifiesAndFailsWhenOneContentByteChanges) {
  const Form& form = GetParam();
  const Bytes der = SignSm(form);
  ASSERT_FALSE(der.empty());
  Bytes changed = kContent;
  // Turns the space at index 3, 0x20, into "!", 0x21, which gives "SM2!signed content". The length
  // is unchanged.
  changed[3] ^= 0x01;
  if (form.mode == Mode::kDetached) {
    EXPECT_FALSE(Contains(der, kContent));
    EXPECT_EQ(Verify(der, &kContent), 1);
    ERR_clear_error();
    EXPECT_LE(Verify(der, &changed), 0);
  } else {
    EXPECT_EQ(Verify(der), 1);
    Bytes tampered = der;
    // Finds the content inside the DER, in the streamed form too. Flipping one bit there leaves
    // every tag and length as it was, so the structure still decodes and only the check of the
    // content can fail.
    const auto at = std::search(tampered.begin(), tampered.end(),
                                kContent.begin(), kContent.end());
    ASSERT_NE(at, tampered.end());
    at[3] ^= 0x01;
    // The reason is read from the queue below, so it must come from the failing call alone.
    ERR_clear_error();
    EXPECT_LE(Verify(tampered), 0);
  }
  const unsigned long error = ERR_peek_last_error();
  // With attributes, the stored message digest no longer matches the content and the check stops
  // there. Without them there is no stored digest to compare, so the change shows only when the
  // signature is checked.
  EXPECT_EQ(ERR_GET_REASON(error), form.attributes ? PKCS7_R_DIGEST_FAILURE
                                                   : PKCS7_R_SIGNATURE_FAILURE);
  ERR_clear_error();
}

TEST_P(Pkcs7SigningForm, SignsThePlainSm3DigestWithoutZ) {
  const Form& form = GetParam();
  const Pkcs7 p7 = Decode(SignSm(form));
  ASSERT_TRUE(p7);
  const PKCS7_SIGNER_INFO* si =
      sk_PKCS7_SIGNER_INFO_value(ext::PKCS7_get_signer_info(p7.get()), 0);
  // Sign adds one certificate, the signer's, so the first entry is the right one.
  X509* cert = sk_X509_value(p7->d.sign->cert, 0);
  Bytes e = LibrarySm3(kContent);
  if (form.attributes) {
    const ASN1_OCTET_STRING* digest = PKCS7_digest_from_attributes(si->auth_attr);
    ASSERT_NE(digest, nullptr);
    EXPECT_EQ(Bytes(ASN1_STRING_get0_data(digest),
                    ASN1_STRING_get0_data(digest) + ASN1_STRING_length(digest)),
              e);
    // With attributes there are two digests: SM3 of the content sits in an attribute, and the
    // signature is over SM3 of the encoded attributes. Without them the content digest is what is
    // signed.
    e = LibrarySm3(SignedAttributesDer(si));
  }
  EXPECT_TRUE(LibraryAcceptsRawDigest(cert, si->enc_digest, e));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Pkcs7SigningForm,
    ::testing::Values(Form{"Attached", false, Mode::kAttached},
                      Form{"AttachedWithAttributes", true, Mode::kAttached},
                      Form{"Detached", false, Mode::kDetached},
                      Form{"DetachedWithAttributes", true, Mode::kDetached},
                      Form{"StreamedWithAttributes", true, Mode::kStreamed}),
    [](const auto& info) { return info.param.name; });

TEST_F(Pkcs7Signing, NamesSm3AndTheSm2Pkcs7AlgorithmWithoutParameters) {
  const Bytes der = SignSm({"Attached", false, Mode::kAttached});
  EXPECT_TRUE(Contains(der, Tlv(kSequenceTag, Cat({OidDer("1.2.156.10197.1.401"),
                                                   Hex("0500")}))));
  // A SEQUENCE with just the identifier in it, so this match also shows that no NULL follows,
  // unlike in the digest algorithm above.
  EXPECT_TRUE(
      Contains(der, Tlv(kSequenceTag, OidDer("1.2.156.10197.1.301.1"))));
  const Pkcs7 p7 = Decode(der);
  ASSERT_TRUE(p7);
  PKCS7_SIGNER_INFO* si =
      sk_PKCS7_SIGNER_INFO_value(ext::PKCS7_get_signer_info(p7.get()), 0);
  // The certificate is looked up by the issuer and serial in the signer info. Equal pointers show
  // that the one inside `p7` is returned, not a copy.
  EXPECT_EQ(ext::PKCS7_cert_from_signer_info(p7.get(), si),
            sk_X509_value(p7->d.sign->cert, 0));
  EXPECT_EQ(Dotted(si->digest_enc_alg->algorithm), "1.2.156.10197.1.301.1");
  EXPECT_EQ(si->digest_enc_alg->parameter, nullptr);
}

// A plain EC key on the test curve: the library would sign it with ECDSA,
// so an SM2 signature shows that our SM2 signed.
TEST_F(Pkcs7Signing, PlainKeyOnTheTestCurveSignsThroughOurSm2) {
  const EcKey ec_key = NewEcKey(Sm2TestNid());
  const Pkey key(EVP_PKEY_new());
  // The set1 call takes a reference of its own, so `ec_key` and `key` can each be freed
  // separately.
  ASSERT_TRUE(key && EVP_PKEY_set1_EC_KEY(key.get(), ec_key.get()));
  const Cert cert = Issue(key.get(), "SM2 test-curve signer", 9);
  const Pkcs7 p7 = Decode(Sign({"", false, Mode::kAttached}, SmSignedNid(),
                               SmDataNid(), key.get(), cert.get(),
                               gm::EVP_sm3()));
  ASSERT_TRUE(p7);
  const ASN1_OCTET_STRING* sig =
      sk_PKCS7_SIGNER_INFO_value(ext::PKCS7_get_signer_info(p7.get()), 0)
          ->enc_digest;
  EXPECT_TRUE(Sm2Accepts(key.get(),
                         Bytes(ASN1_STRING_get0_data(sig),
                               ASN1_STRING_get0_data(sig) + ASN1_STRING_length(sig)),
                         LibrarySm3(kContent), Sm2TestNid()));
}

TEST_F(Pkcs7Signing, StandardSignedDataWithSm3VerifiesWithTheCommand) {
  vorn::test::TempDir dir;
  const std::string root = dir.File("root.pem");
  {
    // The inner scope closes the BIO, and with it the file, before the command reads the root.
    const Bio out(BIO_new_file(root.c_str(), "w"));
    ASSERT_TRUE(out && PEM_write_bio_X509(out.get(), root_.get()));
  }
  for (const bool attributes : {false, true}) {
    // Uses the standard type identifiers, which the command can read, so only the digest and the
    // signature are SM here.
    const Bytes der = Sign({"", attributes, Mode::kAttached}, NID_pkcs7_signed,
                           NID_pkcs7_data, key_.get(), cert_.get(),
                           gm::EVP_sm3());
    const std::string in =
        dir.Write("p7.der", std::string(der.begin(), der.end()));
    // The content goes to a file and stderr is joined to stdout, so the output is just the
    // verdict. The -binary option keeps the content bytes from being translated.
    const std::string output = vorn::test::RunCommand(
        std::string(VORN_OPENSSL) + " smime -verify -binary -inform DER -in " +
        in + " -CAfile " + root + " -out " + dir.File("content") + " 2>&1");
    EXPECT_EQ(output, "Verification successful\n") << attributes;
    EXPECT_EQ(vorn::test::ReadFile(dir.File("content")),
              std::string(kContent.begin(), kContent.end()));
  }
}

TEST_F(Pkcs7Signing, RsaSignerOfSmSignedDataSignsAsTheLibraryDoes) {
  const Key rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
  ASSERT_TRUE(rsa);
  const Cert cert = Issue(rsa.get(), "RSA signer", 8);
  // SM types with a signer that is not SM2: the types must not influence how the signature is
  // made.
  const Bytes der = Sign({"", false, Mode::kAttached}, SmSignedNid(),
                         SmDataNid(), rsa.get(), cert.get(), EVP_sha256());
  EXPECT_EQ(Verify(der), 1);
  const Pkcs7 p7 = Decode(der);
  ASSERT_TRUE(p7);
  const PKCS7_SIGNER_INFO* si =
      sk_PKCS7_SIGNER_INFO_value(ext::PKCS7_get_signer_info(p7.get()), 0);
  Bytes digest(32);
  SHA256(kContent.data(), kContent.size(), digest.data());
  PkeyCtx ctx(EVP_PKEY_CTX_new(rsa.get(), nullptr));
  ASSERT_EQ(EVP_PKEY_verify_init(ctx.get()), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()), 1);
  // Checks the signature apart from any PKCS#7 code, over a SHA-256 digest computed here and with
  // the default RSA padding of the context.
  EXPECT_EQ(EVP_PKEY_verify(ctx.get(), ASN1_STRING_get0_data(si->enc_digest),
                            size_t(ASN1_STRING_length(si->enc_digest)),
                            digest.data(), digest.size()),
            1);
}

TEST_F(Pkcs7Signing, DigestedSmDataStoresTheSm3DigestOfItsContent) {
  const Pkcs7 p7(ext::PKCS7_new());
  ASSERT_EQ(ext::PKCS7_set_type(p7.get(), NID_pkcs7_digest), 1);
  // The digest has to be set before dataInit, which builds the digest filter from it.
  ASSERT_EQ(PKCS7_set_digest(p7.get(), gm::EVP_sm3()), 1);
  ASSERT_EQ(ext::PKCS7_content_new(p7.get(), SmDataNid()), 1);
  const Bio bio(ext::PKCS7_dataInit(p7.get(), nullptr));
  ASSERT_TRUE(bio);
  const EVP_MD* md = nullptr;
  // Gets the method of the digest filter in the chain. Comparing pointers tells our SM3 from the
  // library's, which could not be told apart by their digests.
  BIO_get_md(bio.get(), &md);
  EXPECT_EQ(md, gm::EVP_sm3());  // ours, not the library's SM3
  ASSERT_EQ(BIO_write(bio.get(), kContent.data(), int(kContent.size())),
            int(kContent.size()));
  // There is no signer, so finalising stores the content and its digest and signs nothing.
  ASSERT_EQ(ext::PKCS7_dataFinal(p7.get(), bio.get()), 1);
  const Pkcs7 decoded = Decode(Encode(p7.get()));
  ASSERT_TRUE(decoded);
  const PKCS7_DIGEST* digested = decoded->d.digest;
  EXPECT_EQ(OBJ_obj2nid(digested->contents->type), SmDataNid());
  const ASN1_OCTET_STRING* data = digested->contents->d.data;
  EXPECT_EQ(Bytes(ASN1_STRING_get0_data(data),
                  ASN1_STRING_get0_data(data) + ASN1_STRING_length(data)),
            kContent);
  EXPECT_EQ(Bytes(ASN1_STRING_get0_data(digested->digest),
                  ASN1_STRING_get0_data(digested->digest) +
                      ASN1_STRING_length(digested->digest)),
            LibrarySm3(kContent));
}

// The signature algorithm that the EC key hook names for PKCS#7.
struct HookCase {
  const char* name;
  bool sm2_key;
  const EVP_MD* (*md)();
  int op;
  // For the PKCS#7 operation, 0 means signing and 1 means verifying. The verifying row expects
  // success with no algorithm set.
  long arg1;
  // In the table, 1 is success, -1 a key and digest without a signature algorithm, and -2 an
  // operation the hook does not handle.
  int result;
  const char* algorithm;  // dotted, or empty when none is set
};
void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class Pkcs7SignerHook : public ::testing::TestWithParam<HookCase> {};

TEST_P(Pkcs7SignerHook, NamesTheSignatureAlgorithm) {
  const HookCase& c = GetParam();
  // Both branches must have the same type, so the first gives up its smart pointer and `key` takes
  // ownership of either result.
  const Pkey key(c.sm2_key ? NewSm2Key(Sm2Nid()).release()
                           : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  ASSERT_TRUE(key);
  PKCS7_SIGNER_INFO* si = PKCS7_SIGNER_INFO_new();
  // The hook chooses the signature algorithm from the digest already named in the signer info, so
  // this has to be filled in before the call.
  ASSERT_TRUE(X509_ALGOR_set0(si->digest_alg,
                              OBJ_nid2obj(EVP_MD_get_type(c.md())),
                              V_ASN1_NULL, nullptr));
  EXPECT_EQ(ext::ec_pkey_ctrl(key.get(), c.op, c.arg1, si), c.result);
  EXPECT_EQ(Dotted(si->digest_enc_alg->algorithm), c.algorithm);
  EXPECT_EQ(si->digest_enc_alg->parameter, nullptr);
  PKCS7_SIGNER_INFO_free(si);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pkcs7SignerHook,
    ::testing::Values(
        HookCase{"Sm2KeyWithSm3", true, gm::EVP_sm3, ASN1_PKEY_CTRL_PKCS7_SIGN, 0,
                 1, "1.2.156.10197.1.301.1"},
        HookCase{"Sm2KeyWithSha256", true, EVP_sha256,
                 ASN1_PKEY_CTRL_PKCS7_SIGN, 0, 1, "1.2.840.10045.4.3.2"},
        HookCase{"P256KeyWithSha256", false, EVP_sha256,
                 ASN1_PKEY_CTRL_PKCS7_SIGN, 0, 1, "1.2.840.10045.4.3.2"},
        HookCase{"P256KeyWithSm3", false, gm::EVP_sm3, ASN1_PKEY_CTRL_PKCS7_SIGN,
                 0, -1, ""},
        HookCase{"VerifyingCall", true, gm::EVP_sm3, ASN1_PKEY_CTRL_PKCS7_SIGN, 1,
                 1, ""},
        HookCase{"CmsSigning", true, gm::EVP_sm3, ASN1_PKEY_CTRL_CMS_SIGN, 0, -2,
                 ""}),
    [](const auto& info) { return info.param.name; });

TEST(Pkcs7SignerInfo, KeysOffTheSm2CurvesGetTheLibrarysAnswer) {
  const Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  ASSERT_TRUE(key);
  const Cert cert = MakeCert({{{"CN", "P-256"}}, 3, false, {}, true}, key.get(),
                             nullptr, nullptr);
  // SM3 with a P-256 key has no signature algorithm, as the hook cases show, while SHA-256 has
  // one, so a refusal and a success are both compared.
  for (const EVP_MD* md : {gm::EVP_sm3(), EVP_sha256()}) {
    PKCS7_SIGNER_INFO* ours = PKCS7_SIGNER_INFO_new();
    PKCS7_SIGNER_INFO* stock = PKCS7_SIGNER_INFO_new();
    EXPECT_EQ(ext::PKCS7_SIGNER_INFO_set(ours, cert.get(), key.get(), md),
              ::PKCS7_SIGNER_INFO_set(stock, cert.get(), key.get(), md));
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    const int a_length = i2d_PKCS7_SIGNER_INFO(ours, &a);
    const int b_length = i2d_PKCS7_SIGNER_INFO(stock, &b);
    // Compares the encodings even after a refusal, so the fields filled in before the failure must
    // agree as well.
    EXPECT_EQ(TakeDer(a, a_length), TakeDer(b, b_length));
    PKCS7_SIGNER_INFO_free(ours);
    PKCS7_SIGNER_INFO_free(stock);
  }
  ERR_clear_error();
}

}  // namespace
}  // namespace ext::test
