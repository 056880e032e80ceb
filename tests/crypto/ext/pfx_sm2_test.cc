/*
 * Tests decoding, encoding and stream reading of the PFX_SM2 container against DER assembled by
 * hand. Contents holds the field values, and its Der method gives the bytes the library side must
 * match. Good containers go through decode, field-by-field construction and a BIO, with
 * ExpectHolds comparing the decoded fields. Broken ones, cut short or wrong in one place, must be
 * refused without moving the input pointer. Expected failures end with the error queue cleared.
 */
#include "ext/pfx_sm2.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <string>

#include "crypto/ext/ossl_ptr.h"
#include "der_builder.h"

namespace ext::test {
namespace {

// What a container holds, and its encoding written by hand.
struct Contents {
  // The fields stand in the order in which they are encoded, which is also the order of the
  // initializers below.
  long version;
  const char* private_id;
  const char* algorithm;
  Bytes encrypted_key;
  const char* public_id;
  Bytes certificate;

  // An outer SEQUENCE of the version and two inner SEQUENCEs: the private part with two
  // identifiers and the key octets, and the public part with one identifier and the certificate
  // octets. Neither octet string is parsed, so the tests can fill them freely.
  Bytes Der() const {
    return Tlv(kSequenceTag,
               Cat({IntegerDer(version),
                    Tlv(kSequenceTag,
                        Cat({OidDer(private_id), OidDer(algorithm),
                             Tlv(V_ASN1_OCTET_STRING, encrypted_key)})),
                    Tlv(kSequenceTag,
                        Cat({OidDer(public_id),
                             Tlv(V_ASN1_OCTET_STRING, certificate)}))}));
  }
};

std::string Text(const ASN1_OBJECT* object) {
  char buffer[128];
  // The last argument asks for dotted digits even when the library knows a name for the
  // identifier, so the text compares directly with the strings in Contents.
  OBJ_obj2txt(buffer, sizeof(buffer), object, 1);
  return buffer;
}

// Copies by length and not up to a terminator, since the test octets contain zeros.
Bytes Octets(const ASN1_OCTET_STRING* octets) {
  return Bytes(ASN1_STRING_get0_data(octets),
               ASN1_STRING_get0_data(octets) + ASN1_STRING_length(octets));
}

Bytes Encode(const PFX_SM2* pfx) {
  unsigned char* der = nullptr;
  const int length = i2d_PFX_SM2(pfx, &der);
  return TakeDer(der, length);
}

// Needs a non-null container with both parts present, which callers assert first. The checks do
// not stop at a mismatch, so one run shows all the fields that differ.
void ExpectHolds(const PFX_SM2* pfx, const Contents& c) {
  EXPECT_EQ(ASN1_INTEGER_get(pfx->version), c.version);
  EXPECT_EQ(Text(pfx->privateData->dataID), c.private_id);
  EXPECT_EQ(Text(pfx->privateData->dataEncryptedAlg), c.algorithm);
  EXPECT_EQ(Octets(pfx->privateData->encryptedSM2PrivateKey), c.encrypted_key);
  EXPECT_EQ(Text(pfx->publicData->dataID), c.public_id);
  EXPECT_EQ(Octets(pfx->publicData->SM2Certificate), c.certificate);
}

class PfxSm2Good : public ::testing::TestWithParam<Contents> {};

// Decoding must use up the whole input, and encoding the result must give back the same bytes.
TEST_P(PfxSm2Good, DecodesAndEncodesTheSameBytes) {
  const Bytes der = GetParam().Der();
  const unsigned char* p = der.data();
  const PfxSm2Ptr pfx(d2i_PFX_SM2(nullptr, &p, static_cast<long>(der.size())));
  ASSERT_TRUE(pfx);
  EXPECT_EQ(p, der.data() + der.size());
  ExpectHolds(pfx.get(), GetParam());
  EXPECT_EQ(Encode(pfx.get()), der);
}

// Shows that PFX_SM2_new gives a container whose parts can be filled directly, without decoding
// anything first.
TEST_P(PfxSm2Good, ANewContainerFilledFieldByFieldEncodesAlike) {
  const Contents& c = GetParam();
  const PfxSm2Ptr pfx(PFX_SM2_new());
  ASSERT_TRUE(pfx && pfx->privateData && pfx->publicData);
  ASSERT_TRUE(ASN1_INTEGER_set(pfx->version, c.version));
  // Identifier fields are replaced and not written into, so the object that is already there is
  // freed before the new one, which the container then owns. The version and the octet strings are
  // set in place.
  ASN1_OBJECT_free(pfx->privateData->dataID);
  pfx->privateData->dataID = OBJ_txt2obj(c.private_id, 1);
  ASN1_OBJECT_free(pfx->privateData->dataEncryptedAlg);
  pfx->privateData->dataEncryptedAlg = OBJ_txt2obj(c.algorithm, 1);
  ASSERT_TRUE(ASN1_OCTET_STRING_set(pfx->privateData->encryptedSM2PrivateKey,
                                    c.encrypted_key.data(),
                                    static_cast<int>(c.encrypted_key.size())));
  ASN1_OBJECT_free(pfx->publicData->dataID);
  pfx->publicData->dataID = OBJ_txt2obj(c.public_id, 1);
  ASSERT_TRUE(ASN1_OCTET_STRING_set(pfx->publicData->SM2Certificate,
                                    c.certificate.data(),
                                    static_cast<int>(c.certificate.size())));
  EXPECT_EQ(Encode(pfx.get()), c.Der());
}

TEST_P(PfxSm2Good, ReadsOneContainerAtATimeFromABio) {
  const Bytes one = GetParam().Der();
  const Bytes two = Cat({one, one});
  // The BIO reads straight from two without copying it, so two is declared first and outlives it.
  const BioPtr bio(BIO_new_mem_buf(two.data(), static_cast<int>(two.size())));
  ASSERT_TRUE(bio);
  // Two containers lie back to back. The second read works only if the first took exactly its own
  // bytes from the BIO.
  for (int i = 0; i < 2; ++i) {
    const PfxSm2Ptr pfx(d2i_PFX_SM2_bio(bio.get(), nullptr));
    ASSERT_TRUE(pfx) << i;
    ExpectHolds(pfx.get(), GetParam());
  }
  // At the end of the data a further read must return null and not an empty container.
  EXPECT_EQ(d2i_PFX_SM2_bio(bio.get(), nullptr), nullptr);
  ERR_clear_error();
}

// The values wrap after 255, so index 256 holds 0 again. Lost, repeated or shifted bytes show up
// in a comparison.
Bytes Counting(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i);
  return out;
}

// The 48 octets of the first key take the one-byte length 30, while the 700 of its certificate
// take 82 02 BC. The second container covers version 0 and zero-length strings.
INSTANTIATE_TEST_SUITE_P(
    Containers, PfxSm2Good,
    ::testing::Values(
        // A certificate long enough for two-byte lengths.
        Contents{1, "1.2.156.10197.6.1.4.2.1", "1.2.156.10197.1.104",
                 Counting(48), "1.2.156.10197.6.1.4.2.1", Counting(700)},
        // Any identifiers and octets, empty ones included.
        Contents{0, "1.2.3", "2.999.1", {}, "1.3.6.1.4.1.99999", {}}),
    [](const auto& info) {
      // The cases have no name field, so the name is chosen by position: a new or moved case needs
      // this changed as well.
      return info.index == 0 ? std::string("sm_identifiers")
                             : std::string("any_identifiers_empty_octets");
    });

// Its 200 certificate octets have the length 81 C8, so the truncations also cut through a length
// of more than one byte.
const Contents kGood{3, "1.2.156.10197.6.1.4.2.1", "1.2.156.10197.1.104",
                     Counting(32), "1.2.156.10197.6.1.4.2.1", Counting(200)};

// Each prefix sits in a buffer of exactly its own size, so that a read past
// the length given is a read past the buffer, which the sanitizer build
// reports; the BIO reader gets the same prefixes.
TEST(PfxSm2, EveryTruncationFails) {
  const Bytes der = kGood.Der();
  // Goes from the empty prefix to one byte short of the whole, so it includes cuts inside tags,
  // lengths and contents.
  for (size_t n = 0; n < der.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes prefix(der.begin(), der.begin() + static_cast<long>(n));
    const unsigned char* p = prefix.data();
    EXPECT_EQ(d2i_PFX_SM2(nullptr, &p, static_cast<long>(n)), nullptr);
    // A failed decode must leave the caller's pointer at the start.
    EXPECT_EQ(p, prefix.data());
    const BioPtr bio(BIO_new_mem_buf(prefix.data(), static_cast<int>(n)));
    EXPECT_EQ(d2i_PFX_SM2_bio(bio.get(), nullptr), nullptr);
  }
  ERR_clear_error();
}

struct BadCase {
  const char* name;
  Bytes der;
};

// Valid parts for the cases below. The version is 02 01 01, the private part has 11 content bytes
// and the public part 7. Joined in order in a SEQUENCE they make a complete container of 25
// content bytes, so each case fails for its one change.
const Bytes kVersion = IntegerDer(1L);
const Bytes kPrivate =
    Tlv(kSequenceTag, Cat({OidDer("1.2.3"), OidDer("1.2.4"),
                           Tlv(V_ASN1_OCTET_STRING, {0x01})}));
const Bytes kPublic = Tlv(kSequenceTag, Cat({OidDer("1.2.5"),
                                             Tlv(V_ASN1_OCTET_STRING, {0x02})}));

// Each case is given as finished bytes, so the decoder sees well-formed DER of the wrong shape.
class PfxSm2Bad : public ::testing::TestWithParam<BadCase> {};

TEST_P(PfxSm2Bad, FailsToDecode) {
  const Bytes& der = GetParam().der;
  const unsigned char* p = der.data();
  EXPECT_EQ(d2i_PFX_SM2(nullptr, &p, static_cast<long>(der.size())), nullptr);
  EXPECT_EQ(p, der.data());
  ERR_clear_error();
}

// The cases leave out a part or a field, give a field another type, use the SET tag 31 for the
// outer SEQUENCE, or append a second version. The bit string begins with 00, its count of unused
// bits, so it is valid in itself and only its type is wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, PfxSm2Bad,
    ::testing::Values(
        BadCase{"missing_private_data",
                Tlv(kSequenceTag, Cat({kVersion, kPublic}))},
        BadCase{"missing_public_data",
                Tlv(kSequenceTag, Cat({kVersion, kPrivate}))},
        BadCase{"missing_version",
                Tlv(kSequenceTag, Cat({kPrivate, kPublic}))},
        BadCase{"missing_algorithm",
                Tlv(kSequenceTag,
                    Cat({kVersion,
                         Tlv(kSequenceTag,
                             Cat({OidDer("1.2.3"),
                                  Tlv(V_ASN1_OCTET_STRING, {0x01})})),
                         kPublic}))},
        BadCase{"missing_certificate",
                Tlv(kSequenceTag,
                    Cat({kVersion, kPrivate,
                         Tlv(kSequenceTag, OidDer("1.2.5"))}))},
        BadCase{"version_as_octets",
                Tlv(kSequenceTag,
                    Cat({Tlv(V_ASN1_OCTET_STRING, {0x01}), kPrivate, kPublic}))},
        BadCase{"identifier_as_octets",
                Tlv(kSequenceTag,
                    Cat({kVersion,
                         Tlv(kSequenceTag,
                             Cat({Tlv(V_ASN1_OCTET_STRING, {0x2A}),
                                  OidDer("1.2.4"),
                                  Tlv(V_ASN1_OCTET_STRING, {0x01})})),
                         kPublic}))},
        BadCase{"certificate_as_bits",
                Tlv(kSequenceTag,
                    Cat({kVersion, kPrivate,
                         Tlv(kSequenceTag,
                             Cat({OidDer("1.2.5"),
                                  Tlv(V_ASN1_BIT_STRING, {0x00, 0x02})}))}))},
        BadCase{"parts_in_a_set",
                Tlv(0x31, Cat({kVersion, kPrivate, kPublic}))},
        BadCase{"extra_field",
                Tlv(kSequenceTag, Cat({kVersion, kPrivate, kPublic, kVersion}))}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ext::test
