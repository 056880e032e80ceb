// The SM content types in our ContentInfo item and in the PKCS#7 functions
// that build and take apart its structure.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ext/pkcs12.h"
#include "ext/pkcs7.h"
#include "peer.h"
#include "pkcs7_test_util.h"
#include "temp_dir.h"

namespace ext::test {
namespace {

// Exercises the SM content types through decoding, building, detaching and refusal, with DER put
// together by hand as the yardstick. Decoding cases are judged by type identifier, by the union
// member that was filled and by a byte-exact re-encoding; building cases start from an empty
// value, set the type, add the content and compare the encoding. Refusal cases make the same bad
// call on an SM value and on its standard twin and compare result and error queue. The cases come
// from tables, and the decode table is also read by index in the signer-info test, so its order
// matters.
const Bytes kAbc = {'a', 'b', 'c'};
// The bytes 05 00 are a DER NULL, so this algorithm identifier carries explicit NULL parameters
// instead of leaving them out.
const Bytes kSm3Algorithm =
    Tlv(kSequenceTag, Cat({OidDer("1.2.156.10197.1.401"), Hex("0500")}));

// Takes the length from the string itself, so zero bytes in the content do not cut it short.
// `octets` must not be null; Shape checks that before calling.
std::string Text(const ASN1_OCTET_STRING* octets) {
  return std::string(
      reinterpret_cast<const char*>(ASN1_STRING_get0_data(octets)),
      static_cast<size_t>(ASN1_STRING_length(octets)));
}

// How the decoder holds `p7`: which member of the content union it filled.
std::string Shape(const PKCS7* p7) {
  const int nid = OBJ_obj2nid(p7->type);
  // The union member is chosen by type, just as the decoder has to choose it. An SM type that the
  // decoder left as an unknown type would therefore not give the expected text.
  if (nid == NID_pkcs7_data || nid == SmDataNid())
    return p7->d.data ? "data(" + Text(p7->d.data) + ")" : "data()";
  if (nid == NID_pkcs7_signed || nid == SmSignedNid()) {
    if (p7->d.sign == nullptr) return "signed";
    const PKCS7* content = p7->d.sign->contents;
    // Reads the inner union through `ptr`, which is null when there is no content whatever the
    // inner type is. Detached data thus gives "signed(v1, none)", while present data recurses and
    // gives "signed(v1, data(abc))".
    return "signed(v" + std::to_string(ASN1_INTEGER_get(p7->d.sign->version)) +
           ", " + (content->d.ptr ? Shape(content) : "none") + ")";
  }
  if (p7->d.other == nullptr) return "other()";
  // The value of an ASN1_TYPE is itself a union, so the octet string is read only after its tag
  // has been checked.
  return p7->d.other->type == V_ASN1_OCTET_STRING
             ? "other(" + Text(p7->d.other->value.octet_string) + ")"
             : "other(?)";
}

struct DecodeCase {
  const char* name;
  const char* type_oid;
  // Has to be the exact DER expected back, since the test compares the re-encoding with it byte
  // for byte.
  Bytes der;
  const char* shape;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of a dump
// of the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

std::vector<DecodeCase> DecodeCases() {
  const Bytes sm_data = ContentInfoDer(kSmDataOid, Tlv(0x04, kAbc));
  const Bytes data = ContentInfoDer(kDataOid, Tlv(0x04, kAbc));
  // AnsweredForSmSignedDataOnly takes entry 0 as SM data and entry 1 as SM signed data, so new
  // cases belong after those two.
  return {
      {"SmData", kSmDataOid, sm_data, "data(abc)"},
      {"SmSignedOverSmData", kSmSignedOid,
       ContentInfoDer(kSmSignedOid, SignedDataDer(sm_data, kSm3Algorithm)),
       "signed(v1, data(abc))"},
      {"SmSignedOverData", kSmSignedOid,
       ContentInfoDer(kSmSignedOid, SignedDataDer(data)),
       "signed(v1, data(abc))"},
      {"SignedOverSmData", "1.2.840.113549.1.7.2",
       ContentInfoDer("1.2.840.113549.1.7.2", SignedDataDer(sm_data)),
       "signed(v1, data(abc))"},
      {"SmSignedDetached", kSmSignedOid,
       ContentInfoDer(kSmSignedOid,
                      SignedDataDer(Tlv(kSequenceTag, OidDer(kSmDataOid)))),
       "signed(v1, none)"},
      {"UnknownTypeIsOther", "1.2.3.4",
       ContentInfoDer("1.2.3.4", Tlv(0x04, kAbc)), "other(abc)"},
  };
}

class Pkcs7Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Pkcs7Decode, HoldsTheContentStructureAndReencodesTheSameBytes) {
  const DecodeCase& c = GetParam();
  const Pkcs7 p7 = Decode(c.der);
  // An ASSERT, because the checks below dereference the result.
  ASSERT_TRUE(p7);
  EXPECT_EQ(Dotted(p7->type), c.type_oid);
  EXPECT_EQ(Shape(p7.get()), c.shape);
  EXPECT_EQ(Encode(p7.get()), c.der);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pkcs7Decode,
                         ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Pkcs7Decode, TruncatedOrMistaggedSignedDataFails) {
  const Bytes sm_data = ContentInfoDer(kSmDataOid, Tlv(0x04, kAbc));
  // A valid encoding from which the truncated input is made: without its last byte, the outer
  // length promises one byte more than there is.
  const Bytes good =
      ContentInfoDer(kSmSignedOid, SignedDataDer(sm_data, kSm3Algorithm));
  // The digest algorithms as a SEQUENCE instead of a SET.
  const Bytes mistagged = ContentInfoDer(
      kSmSignedOid,
      Tlv(kSequenceTag, Cat({IntegerDer(1), Tlv(kSequenceTag, kSm3Algorithm),
                             sm_data, Tlv(0x31, {})})));
  for (const Bytes& der : {Bytes(good.begin(), good.end() - 1), mistagged}) {
    // The d2i functions advance the pointer they are given, so they get a local copy.
    const unsigned char* p = der.data();
    EXPECT_EQ(ext::d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())),
              nullptr);
    // Drops the errors of the expected failure so that they do not stay on the queue for later
    // checks.
    ERR_clear_error();
  }
}

TEST(Pkcs7SetType, SmTypesEncodeAsTheirStandardCounterparts) {
  const Pkcs7 data(ext::PKCS7_new());
  ASSERT_EQ(ext::PKCS7_set_type(data.get(), SmDataNid()), 1);
  // A new SM data value holds an empty OCTET STRING, the bytes 04 00, and not an absent content.
  EXPECT_EQ(Encode(data.get()), ContentInfoDer(kSmDataOid, Tlv(0x04, {})));

  const Pkcs7 sign(ext::PKCS7_new());
  ASSERT_EQ(ext::PKCS7_set_type(sign.get(), SmSignedNid()), 1);
  // Needs the signed type set first, because the new inner value is stored in the structure that
  // setting the type created.
  ASSERT_EQ(ext::PKCS7_content_new(sign.get(), SmDataNid()), 1);
  EXPECT_EQ(Encode(sign.get()),
            ContentInfoDer(kSmSignedOid,
                           SignedDataDer(ContentInfoDer(kSmDataOid,
                                                        Tlv(0x04, {})))));
}

// The lines of `openssl asn1parse` as depth and item, without offsets and
// lengths: "    4:d=1  hl=2 l=  10 prim:  OBJECT  :1.2..." gives
// "d=1 OBJECT  :1.2...".
std::vector<std::string> ParsedLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const size_t depth = line.find("d=");
    // Searching from " l=" skips the colon after the offset. In the example above that passes "4:"
    // and finds the colon of "prim:"; "hl=" does not match because no space stands right before
    // its "l". A line without " l=" gives npos here and is skipped.
    const size_t kind = line.find(':', line.find(" l="));
    if (depth == std::string::npos || kind == std::string::npos) continue;
    const size_t item = line.find_first_not_of(' ', kind + 1);
    const size_t end = line.find_last_not_of(' ');
    // Cuts "d=1" at the next space, then takes the item from its first non-space to the last one
    // in the line. Trailing padding goes, but the padding inside "OBJECT            :1.2" stays,
    // and the expected lines contain it.
    lines.push_back(line.substr(depth, line.find(' ', depth) - depth) + " " +
                    line.substr(item, end + 1 - item));
  }
  return lines;
}

TEST(Pkcs7SetType, OpensslAsn1parseShowsTheSmIdentifiersAndTheSignedData) {
  const Pkcs7 p7(ext::PKCS7_new());
  ASSERT_EQ(ext::PKCS7_set_type(p7.get(), SmSignedNid()), 1);
  ASSERT_EQ(ext::PKCS7_content_new(p7.get(), SmDataNid()), 1);
  // Setting the type of the inner value has already made the octet string, so it can be filled
  // directly; "abc" then shows up in the listing.
  ASSERT_TRUE(ASN1_OCTET_STRING_set(p7->d.sign->contents->d.data, kAbc.data(), 3));
  const Bytes der = Encode(p7.get());
  vorn::test::TempDir dir;
  const std::string path = dir.Write("p7.der", std::string(der.begin(), der.end()));
  // The command prints the SM identifiers as dotted numbers, having no names for them. The two
  // SETs without deeper lines after them are the empty digest algorithms and the empty signer
  // infos.
  const std::vector<std::string> expected = {
      "d=0 SEQUENCE",
      "d=1 OBJECT            :1.2.156.10197.6.1.4.2.2",
      "d=1 cont [ 0 ]",
      "d=2 SEQUENCE",
      "d=3 INTEGER           :01",
      "d=3 SET",
      "d=3 SEQUENCE",
      "d=4 OBJECT            :1.2.156.10197.6.1.4.2.1",
      "d=4 cont [ 0 ]",
      "d=5 OCTET STRING      :abc",
      "d=3 SET",
  };
  EXPECT_EQ(ParsedLines(vorn::test::RunCommand(
                std::string(VORN_OPENSSL) + " asn1parse -inform DER -in " + path)),
            expected);
}

TEST(Pkcs7SignerInfo, AnsweredForSmSignedDataOnly) {
  const Pkcs7 sign = Decode(DecodeCases()[1].der);
  const Pkcs7 data = Decode(DecodeCases()[0].der);
  ASSERT_TRUE(sign && data);
  // Compares pointers: the call gives back the stack inside the structure and not a copy, so it
  // must not be freed by the caller.
  EXPECT_EQ(ext::PKCS7_get_signer_info(sign.get()), sign->d.sign->signer_info);
  EXPECT_EQ(ext::PKCS7_get_signer_info(data.get()), nullptr);
}

struct DetachCase {
  const char* name;
  // Functions instead of numbers, so that the SM NIDs are looked up when the test body runs and
  // not when the table is built.
  int (*outer)();
  int (*inner)();
};
void PrintTo(const DetachCase& c, std::ostream* os) { *os << c.name; }

// Wraps a constant to fit the function pointers of DetachCase.
int Signed() { return NID_pkcs7_signed; }
int Data() { return NID_pkcs7_data; }

class Pkcs7Detach : public ::testing::TestWithParam<DetachCase> {};

TEST_P(Pkcs7Detach, FreesTheDataOfTheContent) {
  const DetachCase& c = GetParam();
  const Pkcs7 p7(ext::PKCS7_new());
  ASSERT_EQ(ext::PKCS7_set_type(p7.get(), c.outer()), 1);
  ASSERT_EQ(ext::PKCS7_content_new(p7.get(), c.inner()), 1);
  // Asked before and after detaching: the answer goes from 0 to 1 as the inner octet string is
  // freed.
  EXPECT_EQ(ext::PKCS7_ctrl(p7.get(), PKCS7_OP_GET_DETACHED_SIGNATURE, 0, nullptr), 0);
  EXPECT_EQ(ext::PKCS7_ctrl(p7.get(), PKCS7_OP_SET_DETACHED_SIGNATURE, 1, nullptr), 1);
  EXPECT_EQ(p7->d.sign->contents->d.data, nullptr);
  EXPECT_EQ(ext::PKCS7_ctrl(p7.get(), PKCS7_OP_GET_DETACHED_SIGNATURE, 0, nullptr), 1);
  const std::string outer = Dotted(OBJ_nid2obj(c.outer()));
  const std::string inner = Dotted(OBJ_nid2obj(c.inner()));
  // Once detached, the inner ContentInfo is a SEQUENCE with nothing but its type identifier, the
  // same form that SmSignedDetached decodes.
  EXPECT_EQ(Encode(p7.get()),
            ContentInfoDer(outer.c_str(),
                           SignedDataDer(Tlv(kSequenceTag, OidDer(inner.c_str())))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pkcs7Detach,
    ::testing::Values(DetachCase{"SmSignedOverSmData", SmSignedNid, SmDataNid},
                      DetachCase{"SignedOverSmData", Signed, SmDataNid},
                      DetachCase{"SmSignedOverData", SmSignedNid, Data}),
    [](const auto& info) { return info.param.name; });

// A refusal of ours next to the library's refusal of the standard type.
struct RefusalCase {
  const char* name;
  std::function<long(PKCS7*)> ours;     // given an SM PKCS7
  std::function<long(PKCS7*)> stocks;   // given its standard twin
  // Picks the type of both twins: signed data when true, plain data when false.
  bool signed_type;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

std::vector<RefusalCase> RefusalCases() {
  // The rows can pass null for the signer, certificate or CRL because the content type is refused
  // before those are used. The explicit ext:: and :: decide which of the two functions of the same
  // name is called.
  return {
      {"AddSignerToData",
       [](PKCS7* p7) { return long(ext::PKCS7_add_signer(p7, nullptr)); },
       [](PKCS7* p7) { return long(::PKCS7_add_signer(p7, nullptr)); }, false},
      {"AddCertificateToData",
       [](PKCS7* p7) { return long(ext::PKCS7_add_certificate(p7, nullptr)); },
       [](PKCS7* p7) { return long(::PKCS7_add_certificate(p7, nullptr)); }, false},
      {"AddCrlToData",
       [](PKCS7* p7) { return long(ext::PKCS7_add_crl(p7, nullptr)); },
       [](PKCS7* p7) { return long(::PKCS7_add_crl(p7, nullptr)); }, false},
      {"DetachData",
       [](PKCS7* p7) { return ext::PKCS7_ctrl(p7, PKCS7_OP_SET_DETACHED_SIGNATURE, 1, nullptr); },
       [](PKCS7* p7) { return ::PKCS7_ctrl(p7, PKCS7_OP_SET_DETACHED_SIGNATURE, 1, nullptr); }, false},
      {"UnknownControl",
       [](PKCS7* p7) { return ext::PKCS7_ctrl(p7, 99, 0, nullptr); },
       [](PKCS7* p7) { return ::PKCS7_ctrl(p7, 99, 0, nullptr); }, true},
      {"ContentOfData",
       [](PKCS7* p7) { return long(ext::PKCS7_set_content(p7, nullptr)); },
       [](PKCS7* p7) { return long(::PKCS7_set_content(p7, nullptr)); }, false},
      {"SignatureOfData",
       [](PKCS7* p7) { return long(ext::PKCS7_signatureVerify(nullptr, p7, nullptr, nullptr)); },
       [](PKCS7* p7) { return long(::PKCS7_signatureVerify(nullptr, p7, nullptr, nullptr)); }, false},
      {"SafeBagsOfSignedData",
       [](PKCS7* p7) { return long(ext::PKCS12_unpack_p7data(p7) != nullptr); },
       [](PKCS7* p7) { return long(::PKCS12_unpack_p7data(p7) != nullptr); }, true},
  };
}

// The (library, reason) pairs on the queue, which the call empties.
std::vector<std::pair<int, int>> Reasons() {
  std::vector<std::pair<int, int>> reasons;
  // ERR_get_error removes the oldest entry and returns 0 once the queue is empty, so the pairs
  // keep the order in which they were raised.
  while (const unsigned long e = ERR_get_error())
    reasons.emplace_back(ERR_GET_LIB(e), ERR_GET_REASON(e));
  return reasons;
}

class Pkcs7Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Pkcs7Refusal, IsTheLibrarysRefusalOfTheStandardType) {
  const RefusalCase& c = GetParam();
  const Pkcs7 sm(ext::PKCS7_new()), standard(ext::PKCS7_new());
  ASSERT_EQ(ext::PKCS7_set_type(sm.get(), c.signed_type ? SmSignedNid() : SmDataNid()), 1);
  ASSERT_EQ(::PKCS7_set_type(standard.get(),
                             c.signed_type ? NID_pkcs7_signed : NID_pkcs7_data),
            1);
  // Errors left over from the set-up would otherwise be counted as part of the library's refusal.
  ERR_clear_error();
  const long stock_result = c.stocks(standard.get());
  const auto stock_reasons = Reasons();
  // Without this, a call that raised no error on either side would pass as two equal empty lists.
  // Reading the reasons here also empties the queue before our call.
  ASSERT_FALSE(stock_reasons.empty());
  EXPECT_EQ(c.ours(sm.get()), stock_result);
  EXPECT_EQ(Reasons(), stock_reasons);
}

INSTANTIATE_TEST_SUITE_P(Cases, Pkcs7Refusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ext::test
