// PKCS#12 safes of the SM data type, unpacked where the library unpacks
// pkcs7-data.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>

#include <stdexcept>
#include <vector>

#include "ext/pkcs12.h"
#include "ext/pkcs7.h"
#include "pkcs7_test_util.h"
#include "test_certs.h"

namespace ext::test {
namespace {

struct Pkcs12Free {
  void operator()(PKCS12* p12) const { PKCS12_free(p12); }
};
using P12 = std::unique_ptr<PKCS12, Pkcs12Free>;

// Safes from the ext functions and from the library share one stack type but are released by
// different functions. Two deleters make two pointer types, so a stack cannot be moved from one to
// the other by mistake.
struct OurSafesFree {
  void operator()(STACK_OF(PKCS7)* safes) const {
    sk_PKCS7_pop_free(safes, ext::PKCS7_free);
  }
};
struct StockSafesFree {
  void operator()(STACK_OF(PKCS7)* safes) const {
    sk_PKCS7_pop_free(safes, ::PKCS7_free);
  }
};
// Frees the bags along with the stack, for bags from either unpacker.
struct BagsFree {
  void operator()(STACK_OF(PKCS12_SAFEBAG)* bags) const {
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  }
};
using OurSafes = std::unique_ptr<STACK_OF(PKCS7), OurSafesFree>;
using StockSafes = std::unique_ptr<STACK_OF(PKCS7), StockSafesFree>;
using Bags = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), BagsFree>;

constexpr char kPassword[] = "pfx password";

Bytes Der(PKCS12* p12) {
  unsigned char* der = nullptr;
  const int length = i2d_PKCS12(p12, &der);
  return TakeDer(der, length);
}

// Null when the bytes do not parse, which the tests assert on before using the result.
P12 Parse(const Bytes& der) {
  const unsigned char* p = der.data();
  return P12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
}

// The content octets of the DER element `tlv`.
Bytes ContentOf(const Bytes& tlv) {
  const unsigned char* p = tlv.data();
  long length = 0;
  int tag = 0, cls = 0;
  // Moves p past the tag and length, so that p and length then mark the content alone.
  if (ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(tlv.size())) &
      0x80)
    throw std::runtime_error("bad element");
  return Bytes(p, p + length);
}

// The length is computed anew from the elements, so they may have changed size since they were
// split.
Bytes Sequence(const std::vector<Bytes>& elements) {
  Bytes content;
  for (const Bytes& element : elements) content = Cat({content, element});
  return Tlv(kSequenceTag, content);
}

// `content_info` with its type replaced by `oid`.
Bytes Retyped(const Bytes& content_info, const char* oid) {
  // A ContentInfo is a type identifier followed by its tagged content. The content element is
  // carried over byte for byte, and only the identifier and the outer length change.
  return Sequence({OidDer(oid), SequenceElements(content_info)[1]});
}

// `pfx` with its authenticated safe retyped as `oid`.
Bytes WithAuthSafeType(const Bytes& pfx, const char* oid) {
  // Field 0 of a PFX is the version and field 1 the authenticated safe, itself a ContentInfo.
  std::vector<Bytes> fields = SequenceElements(pfx);
  fields[1] = Retyped(fields[1], oid);
  return Sequence(fields);
}

// `pfx` with the first safe of its authenticated safe retyped as `oid`.
Bytes WithFirstSafeType(const Bytes& pfx, const char* oid) {
  std::vector<Bytes> fields = SequenceElements(pfx);
  // Element 1 of the ContentInfo is an explicit tag around an OCTET STRING. This ContentOf removes
  // the tag, and the one on the next line opens the string, whose content is the SEQUENCE of
  // safes.
  const Bytes octets = ContentOf(SequenceElements(fields[1])[1]);
  std::vector<Bytes> safes = SequenceElements(ContentOf(octets));
  safes[0] = Retyped(safes[0], oid);
  // The layers are put back in reverse order. The outer type stays pkcs7-data, so only the first
  // safe inside differs from the original.
  fields[1] =
      ContentInfoDer(kDataOid, Tlv(V_ASN1_OCTET_STRING, Sequence(safes)));
  return Sequence(fields);
}

// Encodings can be compared with ==, which the bag objects cannot. A null stack counts as -1
// elements and gives an empty list.
std::vector<Bytes> BagDers(STACK_OF(PKCS12_SAFEBAG)* bags) {
  std::vector<Bytes> ders;
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12_SAFEBAG(sk_PKCS12_SAFEBAG_value(bags, i), &der);
    ders.push_back(TakeDer(der, length));
  }
  return ders;
}

// Empties the queue from the oldest entry on and keeps only library and reason, since file and
// line would differ between two functions that fail alike.
std::vector<std::pair<int, int>> Reasons() {
  std::vector<std::pair<int, int>> reasons;
  while (const unsigned long e = ERR_get_error())
    reasons.emplace_back(ERR_GET_LIB(e), ERR_GET_REASON(e));
  return reasons;
}

class Pkcs12SmData : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new key for each test, so expected bags are always taken from the same PFX and never from
    // fixed bytes.
    key_ = Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    ASSERT_TRUE(key_);
    cert_ = MakeCert({{{"CN", "PFX holder"}}, 5, false, {}, true}, key_.get(),
                     nullptr, nullptr);
    // Neither safe encrypted: both are pkcs7-data.
    const P12 plain(PKCS12_create(kPassword, "holder", key_.get(), cert_.get(),
                                  nullptr, -1, -1, 0, -1, 0));
    ASSERT_TRUE(plain);
    plain_ = Der(plain.get());
  }

  // The bags of every safe of `pfx` as the library unpacks them.
  std::vector<std::vector<Bytes>> StockBags(const Bytes& pfx) {
    // p12 and safes stay alive through the loop because the stack only lends its elements.
    const P12 p12 = Parse(pfx);
    const StockSafes safes(::PKCS12_unpack_authsafes(p12.get()));
    std::vector<std::vector<Bytes>> all;
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i)
      all.push_back(
          BagDers(Bags(::PKCS12_unpack_p7data(sk_PKCS7_value(safes.get(), i))).get()));
    return all;
  }

  // The same walk as StockBags with the ext unpacker, over safes the caller has unpacked and still
  // owns.
  std::vector<std::vector<Bytes>> OurBags(STACK_OF(PKCS7)* safes) {
    std::vector<std::vector<Bytes>> all;
    for (int i = 0; i < sk_PKCS7_num(safes); ++i)
      all.push_back(
          BagDers(Bags(ext::PKCS12_unpack_p7data(sk_PKCS7_value(safes, i))).get()));
    return all;
  }

  Key key_;
  Cert cert_;
  Bytes plain_;
};

TEST_F(Pkcs12SmData, AuthenticatedSafeOfSmDataUnpacksAsDataDoes) {
  const P12 p12 = Parse(WithAuthSafeType(plain_, kSmDataOid));
  ASSERT_TRUE(p12);
  // The library alone must refuse this type, otherwise the success below would show nothing about
  // the ext function.
  EXPECT_EQ(::PKCS12_unpack_authsafes(p12.get()), nullptr);
  ERR_clear_error();
  const OurSafes safes(ext::PKCS12_unpack_authsafes(p12.get()));
  ASSERT_TRUE(safes);
  EXPECT_EQ(ERR_peek_error(), 0u);
  const auto expected = StockBags(plain_);
  // Certificates and key lie in two safes. Without this check, two empty results would compare as
  // equal.
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(OurBags(safes.get()), expected);
}

TEST_F(Pkcs12SmData, SafeOfSmDataUnpacksAndIsNoEncryptedData) {
  // Here the authenticated safe keeps the standard type and only its first safe is SM data, so it
  // is the unpacking of a single safe that has to accept the new type.
  const P12 p12 = Parse(WithFirstSafeType(plain_, kSmDataOid));
  ASSERT_TRUE(p12);
  const OurSafes safes(ext::PKCS12_unpack_authsafes(p12.get()));
  ASSERT_TRUE(safes);
  PKCS7* sm_safe = sk_PKCS7_value(safes.get(), 0);
  EXPECT_EQ(OBJ_obj2nid(sm_safe->type), SmDataNid());
  EXPECT_EQ(OurBags(safes.get()), StockBags(plain_));
  // Neither SM data nor pkcs7-data is encrypted, so both must be refused here whatever the
  // password.
  EXPECT_EQ(PKCS12_unpack_p7encdata(sm_safe, kPassword, -1), nullptr);
  EXPECT_EQ(PKCS12_unpack_p7encdata(sk_PKCS7_value(safes.get(), 1), kPassword, -1),
            nullptr);
  ERR_clear_error();

  // An encrypted safe of the library's default PFX still opens there.
  const P12 encrypted(PKCS12_create(kPassword, "holder", key_.get(), cert_.get(),
                                    nullptr, 0, 0, 0, 0, 0));
  ASSERT_TRUE(encrypted);
  const OurSafes encrypted_safes(ext::PKCS12_unpack_authsafes(encrypted.get()));
  ASSERT_TRUE(encrypted_safes);
  PKCS7* certificates = sk_PKCS7_value(encrypted_safes.get(), 0);
  // The certificate safe comes first. The type is asserted so that the last check really opens an
  // encrypted safe.
  ASSERT_EQ(OBJ_obj2nid(certificates->type), NID_pkcs7_encrypted);
  EXPECT_TRUE(Bags(PKCS12_unpack_p7encdata(certificates, kPassword, -1)));
}

TEST_F(Pkcs12SmData, OtherAuthenticatedSafesAreRefusedAsByTheLibrary) {
  // One type from the SM family that is not data, and one arbitrary identifier.
  for (const char* oid : {kSmSignedOid, "1.2.3.4"}) {
    const P12 p12 = Parse(WithAuthSafeType(plain_, oid));
    ASSERT_TRUE(p12) << oid;
    ERR_raise(ERR_LIB_USER, 1);  // the caller's, which must stay
    EXPECT_EQ(::PKCS12_unpack_authsafes(p12.get()), nullptr);
    const auto stock = Reasons();
    // The caller's entry and one from the library. Reasons has emptied the queue, so the caller's
    // error is raised again to give the ext function the same start.
    ASSERT_EQ(stock.size(), 2u);
    ERR_raise(ERR_LIB_USER, 1);
    EXPECT_EQ(ext::PKCS12_unpack_authsafes(p12.get()), nullptr);
    // Equal lists mean the same library and reason codes in the same order, with the caller's
    // error still in front.
    EXPECT_EQ(Reasons(), stock) << oid;
  }
}

}  // namespace
}  // namespace ext::test
