// The library's PKCS#7 bytes for the standard types, made before anything
// of ours has run, again after our SM paths have run, and through our
// wrappers: all three must be the same. One test in a program of its own,
// so that "before" really is before.
#include <gtest/gtest.h>
#include <openssl/pkcs7.h>

#include "ext/pkcs7.h"
#include "gm/sm3.h"
#include "pkcs7_test_util.h"
#include "pkey_test_util.h"
#include "test_certs.h"

namespace ext::test {
namespace {

const Bytes kContent = {'s', 't', 'o', 'c', 'k'};

// The functions that build signed data, the library's or ours.
struct Steps {
  PKCS7* (*new_p7)();
  void (*free_p7)(PKCS7*);
  int (*set_type)(PKCS7*, int);
  int (*content_new)(PKCS7*, int);
  PKCS7_SIGNER_INFO* (*add_signature)(PKCS7*, X509*, EVP_PKEY*, const EVP_MD*);
  int (*add_certificate)(PKCS7*, X509*);
  BIO* (*data_init)(PKCS7*, BIO*);
  int (*data_final)(PKCS7*, BIO*);
  int (*encode)(const PKCS7*, unsigned char**);
};

const Steps kLibrary = {::PKCS7_new,         ::PKCS7_free,
                        ::PKCS7_set_type,    ::PKCS7_content_new,
                        ::PKCS7_add_signature, ::PKCS7_add_certificate,
                        ::PKCS7_dataInit,    ::PKCS7_dataFinal,
                        ::i2d_PKCS7};
const Steps kOurs = {ext::PKCS7_new,         ext::PKCS7_free,
                     ext::PKCS7_set_type,    ext::PKCS7_content_new,
                     ext::PKCS7_add_signature, ext::PKCS7_add_certificate,
                     ext::PKCS7_dataInit,    ext::PKCS7_dataFinal,
                     ext::i2d_PKCS7};

// Signed data of `outer` over `inner`, without signed attributes (they
// would carry the signing time).
Bytes SignedData(const Steps& steps, int outer, int inner, EVP_PKEY* key,
                 X509* cert, const EVP_MD* md) {
  PKCS7* p7 = steps.new_p7();
  BIO* bio = nullptr;
  unsigned char* der = nullptr;
  int length = 0;
  if (steps.set_type(p7, outer) && steps.content_new(p7, inner) &&
      steps.add_signature(p7, cert, key, md) &&
      steps.add_certificate(p7, cert) &&
      (bio = steps.data_init(p7, nullptr)) != nullptr &&
      BIO_write(bio, kContent.data(), int(kContent.size())) ==
          int(kContent.size()) &&
      steps.data_final(p7, bio))
    length = steps.encode(p7, &der);
  BIO_free_all(bio);
  steps.free_p7(p7);
  return TakeDer(der, length);
}

TEST(Pkcs7StockUnchanged, StandardTypesGiveTheSameBytesBeforeAndAfterOurs) {
  const Key rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048}));
  ASSERT_TRUE(rsa);
  const Cert rsa_cert = MakeCert({{{"CN", "RSA signer"}}, 2, false, {}, true},
                                 rsa.get(), nullptr, nullptr);
  const Bytes before = SignedData(kLibrary, NID_pkcs7_signed, NID_pkcs7_data,
                                  rsa.get(), rsa_cert.get(), EVP_sha256());
  ASSERT_FALSE(before.empty());

  // Our SM paths run: the registry, the SM2 method and the SM types.
  const Key root_key = KeyFor("stock root");
  const Cert root = MakeCert({{{"CN", "root"}}, 1, true, {}, true},
                             root_key.get(), nullptr, nullptr);
  const Pkey sm2 = NewSm2Key(Sm2Nid());
  const Cert sm2_cert = MakeCert({{{"CN", "SM2"}}, 3, false, {}, true},
                                 sm2.get(), root.get(), root_key.get());
  ASSERT_FALSE(SignedData(kOurs, SmSignedNid(), SmDataNid(), sm2.get(),
                          sm2_cert.get(), gm::EVP_sm3())
                   .empty());

  EXPECT_EQ(SignedData(kLibrary, NID_pkcs7_signed, NID_pkcs7_data, rsa.get(),
                       rsa_cert.get(), EVP_sha256()),
            before);
  EXPECT_EQ(SignedData(kOurs, NID_pkcs7_signed, NID_pkcs7_data, rsa.get(),
                       rsa_cert.get(), EVP_sha256()),
            before);
  const Pkcs7 decoded = Decode(before);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(Encode(decoded.get()), before);
}

}  // namespace
}  // namespace ext::test
