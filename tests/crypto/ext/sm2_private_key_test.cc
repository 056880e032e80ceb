// EC_KEY, deprecated in 3.0, is the key object of these encodings.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "ext/sm2_private_key.h"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/err.h>

#include "ec_key_fixtures.h"
#include "sm2_test_util.h"

namespace ext::test {
namespace {

// Checks the DER reader and writer for SM2-form EC private keys against structures put together by
// hand, field by field. HandWritten and Structure build the bytes, Sm2Form gives what the encoder
// writes, and Decode or a direct d2i_SM2PrivateKey call reads them back. Parameterized suites
// cover the curves, the optional fields and malformed input, while the single tests pin down
// pointer handling, the version number and the point form. Tests that look at errors clear the
// library's queue first, because LastError reads whatever is left in it.
constexpr char kTopBitScalar[] =
    "9A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F9";
constexpr char kSm2CurveOid[] = "1.2.156.10197.1.301";

// The zero byte is the BIT STRING's count of unused bits. With empty octets it is all that
// remains, which the empty_public_key case relies on.
Bytes PublicKeyField(const Bytes& octets) {
  return Tlv(0xA1, Tlv(V_ASN1_BIT_STRING, Cat({{0x00}, octets})));
}

// The SM2 form of `key` written by hand: version 1, the scalar, the named
// curve `oid` and the uncompressed point.
Bytes HandWritten(const EC_KEY* key, const char* oid, long version = 1) {
  // The curve and the point are put in unconditionally, so this equals the encoder's output only
  // for a key that has a point, sets neither omission flag and uses the uncompressed form.
  return Tlv(kSequenceTag,
             Cat({IntegerDer(version), IntegerDer(Scalar32(key)),
                  Tlv(0xA0, OidDer(oid)), PublicKeyField(PointOctets(key))}));
}

// Decodes all of `der` into a new key, checking that the input pointer
// moves to its end.
EcKeyPtr Decode(const Bytes& der) {
  // The decoder advances this copy of the pointer, leaving the start in `der` for the comparison.
  const unsigned char* p = der.data();
  EcKeyPtr key(d2i_SM2PrivateKey(nullptr, &p, static_cast<long>(der.size())));
  // A failed decode comes back as a null key without a test failure here, so callers assert on the
  // result themselves.
  if (key) {
    EXPECT_EQ(p, der.data() + der.size());
  }
  return key;
}

// Draining empties the queue, so a second call in a row returns a blank entry. Callers keep the
// result when they check several members.
gm::test::ErrorEntry LastError() {
  const auto errors = gm::test::DrainErrors();
  return errors.empty() ? gm::test::ErrorEntry{} : errors.back();
}

struct CurveCase {
  const char* curve;
  // Written as a literal, so the expected bytes do not depend on the library's own mapping from
  // curve to OID.
  const char* oid;
};

class Sm2PrivateKeyCurves : public ::testing::TestWithParam<CurveCase> {};

// Both directions are held against the handwritten bytes, since a plain round trip would miss a
// mistake that encoder and decoder share.
TEST_P(Sm2PrivateKeyCurves, EncodesAsWrittenByHandAndDecodesBack) {
  const EcKeyPtr key = MakeKey(GetParam().curve, kTestScalar);
  const Bytes expected = HandWritten(key.get(), GetParam().oid);
  EXPECT_EQ(Sm2Form(key.get()), expected);

  const EcKeyPtr decoded = Decode(expected);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(SameKey(decoded.get(), key.get()));
  EXPECT_EQ(EC_GROUP_get_curve_name(EC_KEY_get0_group(decoded.get())),
            gm::test::CurveNid(GetParam().curve));
}

INSTANTIATE_TEST_SUITE_P(
    Curves, Sm2PrivateKeyCurves,
    ::testing::Values(CurveCase{"ChinaSM2256", kSm2CurveOid},
                      CurveCase{"ChinaSM2TEST256", "1.2.156.10197.1.888"},
                      CurveCase{"prime256v1", "1.2.840.10045.3.1.7"}),
    [](const auto& info) { return std::string(info.param.curve); });

// One key and the shape its encoding must have. Decoding is expected to fail only in the row where
// neither the structure nor the caller supplies a group.
struct EdgeCase {
  const char* name;
  const char* scalar;
  unsigned int flags;            // encoding flags of the written key
  bool caller_group;             // decoded into a key holding the group
  // Hex of the value bytes alone, without tag and length.
  const char* integer_content;   // of the privateKey INTEGER
  bool decodes;
};

class Sm2PrivateKeyEdges : public ::testing::TestWithParam<EdgeCase> {};

// Takes the encoding apart field by field, decodes it, then encodes the result again and expects
// identical bytes.
TEST_P(Sm2PrivateKeyEdges, EncodeAndDecode) {
  const EdgeCase& c = GetParam();
  const EcKeyPtr key = MakeKey("ChinaSM2256", c.scalar);
  EC_KEY_set_enc_flags(key.get(), c.flags);
  const Bytes der = Sm2Form(key.get());
  const bool with_parameters = !(c.flags & EC_PKEY_NO_PARAMETERS);
  const bool with_point = !(c.flags & EC_PKEY_NO_PUBKEY);

  const std::vector<Bytes> fields = SequenceElements(der);
  // The two bools add as 0 or 1: four fields without flags, three with one flag, two with both.
  ASSERT_EQ(fields.size(), 2u + with_parameters + with_point);
  EXPECT_EQ(fields[0], IntegerDer(1));
  // A scalar starting with 9A has its top bit set and needs a leading 00 to stay positive, giving
  // 33 bytes, while 1F shrinks to a single byte.
  EXPECT_EQ(fields[1], Tlv(V_ASN1_INTEGER, Hex(c.integer_content)));
  if (with_parameters) {
    EXPECT_EQ(fields[2], Tlv(0xA0, OidDer(kSm2CurveOid)));
  }
  if (with_point) {
    EXPECT_EQ(fields.back(), PublicKeyField(PointOctets(key.get())));
  }

  EcKeyPtr caller;
  EC_KEY* target = nullptr;
  // Without the parameters field the bytes name no curve, so the group has to come from the key
  // passed in.
  if (c.caller_group) {
    caller = EcKeyPtr(EC_KEY_new());
    ASSERT_TRUE(EC_KEY_set_group(caller.get(), EC_KEY_get0_group(key.get())));
    target = caller.get();
  }
  const unsigned char* p = der.data();
  EC_KEY* result =
      d2i_SM2PrivateKey(&target, &p, static_cast<long>(der.size()));
  // When the caller supplied a key, the result is that same object and `caller` already frees it.
  // Owning it here as well would free it twice.
  const EcKeyPtr owned(caller ? nullptr : result);
  ASSERT_EQ(result != nullptr, c.decodes);
  if (!c.decodes) {
    // The failing row passes in a null pointer, and it has to stay null.
    EXPECT_EQ(target, nullptr);
    return;
  }
  EXPECT_EQ(result, target);
  EXPECT_EQ(BN_cmp(EC_KEY_get0_private_key(result),
                   EC_KEY_get0_private_key(key.get())),
            0);
  EXPECT_EQ(EC_KEY_get0_public_key(result) != nullptr, with_point);
  // Sets the omission flags again before encoding, so the comparison does not depend on the
  // decoder restoring them.
  EC_KEY_set_enc_flags(result, c.flags);
  EXPECT_EQ(Sm2Form(result), der);
}

// Leaves just the version and the scalar, a SEQUENCE of two INTEGERs.
constexpr unsigned int kBothFlags = EC_PKEY_NO_PARAMETERS | EC_PKEY_NO_PUBKEY;

INSTANTIATE_TEST_SUITE_P(
    Cases, Sm2PrivateKeyEdges,
    ::testing::Values(
        EdgeCase{"top_bit_scalar", kTopBitScalar, 0, false,
                 "009A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7"
                 "E8F9",
                 true},
        EdgeCase{"short_scalar", "1F", 0, false, "1F", true},
        EdgeCase{"no_public_key", kTestScalar, EC_PKEY_NO_PUBKEY, false, kTestScalar,
                 true},
        EdgeCase{"no_parameters_caller_group", kTestScalar, EC_PKEY_NO_PARAMETERS,
                 true, kTestScalar, true},
        EdgeCase{"no_parameters_no_group", kTestScalar, EC_PKEY_NO_PARAMETERS,
                 false, kTestScalar, false},
        EdgeCase{"both_flags_two_integers", kTestScalar, kBothFlags, true, kTestScalar,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sm2PrivateKey, KeepsTheConversionFormOfThePoint) {
  const EcKeyPtr key = MakeKey("ChinaSM2256", kTestScalar);
  EC_KEY_set_conv_form(key.get(), POINT_CONVERSION_COMPRESSED);
  const Bytes der = Sm2Form(key.get());
  // [1] { BIT STRING { no unused bits, 02 or 03 by the parity of y, x } }
  const Bytes uncompressed = PointOctets(key.get());
  // The uncompressed form is 04, 32 bytes of x and 32 of y, so x sits at offsets 1 to 32 and
  // offset 64 holds the last byte of y.
  const Bytes x(uncompressed.begin() + 1, uncompressed.begin() + 33);
  // An even y gives 2 | 0 = 02 and an odd y gives 2 | 1 = 03.
  EXPECT_EQ(SequenceElements(der).back(),
            PublicKeyField(Cat({{static_cast<uint8_t>(2 | (uncompressed[64] & 1))}, x})));

  const EcKeyPtr decoded = Decode(der);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(SameKey(decoded.get(), key.get()));
  // The form is taken over from the input, which is why encoding the decoded key gives the
  // compressed bytes again without setting it.
  EXPECT_EQ(EC_KEY_get_conv_form(decoded.get()), POINT_CONVERSION_COMPRESSED);
  EXPECT_EQ(Sm2Form(decoded.get()), der);
}

TEST(Sm2PrivateKey, KeepsTheVersionItWasDecodedWith) {
  const EcKeyPtr key = MakeKey("ChinaSM2256", kTestScalar);
  // None of these is the 1 written for a fresh key. Zero would expose a store that treats 0 as
  // unset, and 1000000 needs three content bytes, 0F 42 40.
  for (long version : {0L, 2L, 1000000L}) {
    SCOPED_TRACE(version);
    const Bytes der = HandWritten(key.get(), kSm2CurveOid, version);
    const EcKeyPtr decoded = Decode(der);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(Sm2Form(decoded.get()), der);
    // The version has to follow the key into a duplicate too.
    const EcKeyPtr copy(EC_KEY_dup(decoded.get()));
    EXPECT_EQ(Sm2Form(copy.get()), der);
  }
}

// Input that must fail whole: the caller's key, the input pointer and the
// caller's pointer stay as they were.
struct MalformedCase {
  const char* name;
  // A plain function pointer, which the captureless lambdas below convert to. The key it receives
  // is valid, so a case can reuse its scalar and point and spoil one thing.
  Bytes (*der)(const EC_KEY* key);
};

// Adds nothing of its own, so a case decides the fields and their order entirely.
Bytes Structure(std::initializer_list<Bytes> fields) {
  return Tlv(kSequenceTag, Cat(fields));
}

// Each row breaks one aspect of an otherwise acceptable structure. Several leave out the public
// key, which is optional, so its absence is not what makes them fail.
const MalformedCase kMalformed[] = {
    {"stock_octet_string_scalar",
     [](const EC_KEY* key) {
       return Structure({IntegerDer(1), Tlv(V_ASN1_OCTET_STRING, Scalar32(key)),
                         Tlv(0xA0, OidDer(kSm2CurveOid))});
     }},
    {"negative_scalar",
     [](const EC_KEY*) {
       return Structure({IntegerDer(1), IntegerDer(-5L),
                         Tlv(0xA0, OidDer(kSm2CurveOid))});
     }},
    {"point_off_curve",
     [](const EC_KEY* key) {
       Bytes octets = PointOctets(key);
       // Changing the low bit of y keeps the length and the 04 prefix intact, leaving the curve
       // equation to reject the point.
       octets.back() ^= 1;
       return Structure({IntegerDer(1), IntegerDer(Scalar32(key)),
                         Tlv(0xA0, OidDer(kSm2CurveOid)),
                         PublicKeyField(octets)});
     }},
    {"empty_public_key",
     [](const EC_KEY* key) {
       return Structure({IntegerDer(1), IntegerDer(Scalar32(key)),
                         Tlv(0xA0, OidDer(kSm2CurveOid)), PublicKeyField({})});
     }},
    {"unknown_curve",
     [](const EC_KEY* key) {
       return Structure({IntegerDer(1), IntegerDer(Scalar32(key)),
                         Tlv(0xA0, OidDer("1.2.3.4"))});
     }},
    {"scalar_as_version",
     [](const EC_KEY* key) {
       // A 32-byte INTEGER is far too wide for the version number.
       return Structure({IntegerDer(Scalar32(key)), IntegerDer(Scalar32(key)),
                         Tlv(0xA0, OidDer(kSm2CurveOid))});
     }},
    {"field_of_unknown_tag",
     [](const EC_KEY* key) {
       // The tag [2] follows valid fields, so the decoder has to refuse leftovers inside the
       // SEQUENCE instead of skipping them.
       return Structure({IntegerDer(1), IntegerDer(Scalar32(key)),
                         Tlv(0xA0, OidDer(kSm2CurveOid)),
                         Tlv(0xA2, IntegerDer(0L))});
     }},
    // The one version the library's long type cannot carry.
    {"version_0x7fffffff",
     [](const EC_KEY* key) {
       return HandWritten(key, kSm2CurveOid, 0x7fffffffL);
     }},
    {"one_byte_short",
     [](const EC_KEY* key) {
       // The outer length still counts the byte removed here.
       Bytes der = HandWritten(key, kSm2CurveOid);
       der.pop_back();
       return der;
     }},
};

class Sm2PrivateKeyMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Sm2PrivateKeyMalformed, FailsAndLeavesTheCallersKeyAlone) {
  const EcKeyPtr original = MakeKey("prime256v1", kOtherTestScalar);
  // The caller's key differs from the input in both curve and scalar, so a group, scalar or point
  // written before the failure would show against `original`.
  const EcKeyPtr caller(EC_KEY_dup(original.get()));
  const EcKeyPtr source = MakeKey("ChinaSM2256", kTestScalar);
  const Bytes der = GetParam().der(source.get());
  // Leaves only the errors of the decode for LastError to pick from.
  ERR_clear_error();

  EC_KEY* target = caller.get();
  const unsigned char* p = der.data();
  EXPECT_EQ(d2i_SM2PrivateKey(&target, &p, static_cast<long>(der.size())),
            nullptr);
  EXPECT_EQ(p, der.data());
  EXPECT_EQ(target, caller.get());
  EXPECT_TRUE(SameKey(caller.get(), original.get()));
  const gm::test::ErrorEntry error = LastError();
  EXPECT_EQ(error.lib, ERR_LIB_EC);
  EXPECT_EQ(error.data, "function code 146");

  // The second pass starts from a null pointer: a failure must not leave a half-built key behind
  // in it.
  EC_KEY* fresh = nullptr;
  p = der.data();
  EXPECT_EQ(d2i_SM2PrivateKey(&fresh, &p, static_cast<long>(der.size())),
            nullptr);
  EXPECT_EQ(fresh, nullptr);
  ERR_clear_error();
}

INSTANTIATE_TEST_SUITE_P(Cases, Sm2PrivateKeyMalformed,
                         ::testing::ValuesIn(kMalformed),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

// Each prefix sits in a buffer of exactly its own size, so that a read past
// the length given is a read past the buffer, which the sanitizer build
// reports.
TEST(Sm2PrivateKey, EveryTruncationFails) {
  const EcKeyPtr key = MakeKey("ChinaSM2256", kTestScalar);
  const Bytes der = Sm2Form(key.get());
  // Stops one short of the full size, as the whole encoding is valid. At n = 0 the vector is empty
  // and its data() may be null.
  for (size_t n = 0; n < der.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes prefix(der.begin(), der.begin() + static_cast<long>(n));
    const unsigned char* p = prefix.data();
    EXPECT_EQ(d2i_SM2PrivateKey(nullptr, &p, static_cast<long>(n)), nullptr);
  }
  ERR_clear_error();
}

// The caller's key starts on another curve, so the decode has to replace the group as well as the
// scalar and the point.
TEST(Sm2PrivateKey, DecodesIntoTheCallersKey) {
  const EcKeyPtr caller = MakeKey("prime256v1", kOtherTestScalar);
  const EcKeyPtr source = MakeKey("ChinaSM2256", kTestScalar);
  const Bytes der = Sm2Form(source.get());
  EC_KEY* target = caller.get();
  const unsigned char* p = der.data();
  // The same object comes back, not a new one, so `caller` remains its only owner.
  EXPECT_EQ(d2i_SM2PrivateKey(&target, &p, static_cast<long>(der.size())),
            caller.get());
  EXPECT_EQ(target, caller.get());
  EXPECT_TRUE(SameKey(caller.get(), source.get()));
}

// Both keys are on the same curve, where a leftover point would still look valid while no longer
// matching the new scalar.
TEST(Sm2PrivateKey, DropsTheCallersOldPointWhenTheStructureHasNone) {
  const EcKeyPtr caller = MakeKey("ChinaSM2256", kOtherTestScalar);
  const EcKeyPtr source = MakeKey("ChinaSM2256", kTestScalar, false);
  const Bytes der = Sm2Form(source.get());
  EC_KEY* target = caller.get();
  const unsigned char* p = der.data();
  ASSERT_EQ(d2i_SM2PrivateKey(&target, &p, static_cast<long>(der.size())),
            caller.get());
  EXPECT_EQ(EC_KEY_get0_public_key(caller.get()), nullptr);
  EXPECT_EQ(Scalar32(caller.get()), Hex(kTestScalar));
}

TEST(Sm2PrivateKey, StoresANewKeyInAnEmptyCallerPointer) {
  const EcKeyPtr source = MakeKey("ChinaSM2256", kTestScalar);
  const Bytes der = Sm2Form(source.get());
  EC_KEY* target = nullptr;
  const unsigned char* p = der.data();
  // `target` receives the same pointer as the return value, so only one of them may own the key.
  const EcKeyPtr result(
      d2i_SM2PrivateKey(&target, &p, static_cast<long>(der.size())));
  EXPECT_EQ(target, result.get());
  EXPECT_TRUE(SameKey(result.get(), source.get()));
}

TEST(Sm2PrivateKey, WritesWithTheLibrarysOutputRules) {
  const EcKeyPtr key = MakeKey("ChinaSM2256", kTestScalar);
  const Bytes expected = Sm2Form(key.get());
  // A null output pointer asks for the length and writes nothing.
  EXPECT_EQ(i2d_SM2PrivateKey(key.get(), nullptr),
            static_cast<int>(expected.size()));
  // The four spare bytes of 0xEE would reveal a write past the end at the last one.
  Bytes buffer(expected.size() + 4, 0xEE);
  unsigned char* out = buffer.data();
  ASSERT_EQ(i2d_SM2PrivateKey(key.get(), &out),
            static_cast<int>(expected.size()));
  // The pointer moves past what was written, so the start must be taken from `buffer`.
  EXPECT_EQ(out, buffer.data() + expected.size());
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(expected.size())),
            expected);
  EXPECT_EQ(buffer.back(), 0xEE);
}

// Covers a null key and a key that has a group but no scalar. Both must return 0 and leave the
// null output pointer alone, with no buffer allocated.
TEST(Sm2PrivateKey, RefusesToWriteAKeyWithoutScalarOrGroup) {
  const EcKeyPtr no_scalar(EC_KEY_new());
  const EcKeyPtr with_group = MakeKey("ChinaSM2256", kTestScalar);
  ASSERT_TRUE(EC_KEY_set_group(no_scalar.get(),
                               EC_KEY_get0_group(with_group.get())));
  // The casts give both list elements the same type, which the loop over a braced list requires.
  for (const EC_KEY* key : {static_cast<const EC_KEY*>(nullptr),
                            static_cast<const EC_KEY*>(no_scalar.get())}) {
    ERR_clear_error();
    unsigned char* out = nullptr;
    EXPECT_EQ(i2d_SM2PrivateKey(key, &out), 0);
    EXPECT_EQ(out, nullptr);
    const gm::test::ErrorEntry error = LastError();
    EXPECT_EQ(error.lib, ERR_LIB_EC);
    EXPECT_EQ(error.reason, ERR_GET_REASON(ERR_R_PASSED_NULL_PARAMETER));
    EXPECT_EQ(error.data, "function code 192");
  }
}

}  // namespace
}  // namespace ext::test
