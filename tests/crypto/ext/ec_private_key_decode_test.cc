// EC_KEY, deprecated in 3.0, is the key object of these encodings.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "ext/ec_private_key_decode.h"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/ecerr.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>

#include "ec_key_fixtures.h"
#include "sm2_test_util.h"

namespace ext::test {
namespace {


// The standard EC private-key structure, as the library writes it.
Bytes StockForm(const EC_KEY* key) {
  // Starts as null so that the library allocates the buffer, which TakeDer wipes and frees because
  // it holds the private scalar.
  unsigned char* der = nullptr;
  const int length = i2d_ECPrivateKey(const_cast<EC_KEY*>(key), &der);
  return TakeDer(der, length);
}

// ext::d2i_PrivateKey over `der`, which must be read to its end.
EvpPkeyPtr LoadAll(const Bytes& der) {
  const unsigned char* p = der.data();
  EvpPkeyPtr loaded(ext::d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p,
                                        static_cast<long>(der.size())));
  // The position is checked only after a successful load. A failure comes back as null for the
  // caller to assert on.
  if (loaded) {
    EXPECT_EQ(p, der.data() + der.size());
  }
  return loaded;
}

// Queues an error of the caller's own, to be found again after the call.
void QueueCallersError() {
  // Emptied first, so that the entry raised here is the oldest and, after a call that adds
  // nothing, the only one.
  ERR_clear_error();
  ERR_raise(ERR_LIB_USER, 7);
}

// Draining empties the queue, so this can be asked once per QueueCallersError. A load that tries
// one form, fails and succeeds with another must have removed the errors of the first attempt
// while keeping the caller's.
bool OnlyTheCallersErrorQueued() {
  const auto errors = gm::test::DrainErrors();
  return errors.size() == 1 && errors[0].lib == ERR_LIB_USER &&
         errors[0].reason == 7;
}

// One curve and one of the two encodings, with the key type expected after loading. The name
// becomes the suffix of the test name, so it may hold only letters, digits and underscores.
struct FormCase {
  const char* name;
  const char* curve;
  bool sm2_form;
  int type;  // as OpenSSL 3.0 types the loaded key
};

// Runs the same load for each combination of encoding and curve in the table below.
class EcPrivateKeyForms : public ::testing::TestWithParam<FormCase> {};

// Encodes a known key, loads it through the wrapper and compares type, group, scalar and point
// with the original. The caller's error is queued after the encoding step, so the final check
// covers the load alone.
TEST_P(EcPrivateKeyForms, LoadThroughD2iPrivateKey) {
  const FormCase& c = GetParam();
  const EcKeyPtr key = MakeKey(c.curve, kTestScalar);
  const Bytes der = c.sm2_form ? Sm2Form(key.get()) : StockForm(key.get());
  ASSERT_FALSE(der.empty());
  QueueCallersError();
  const EvpPkeyPtr loaded = LoadAll(der);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(EVP_PKEY_get_id(loaded.get()), c.type);
  // Borrowed from loaded, which must stay alive while it is compared.
  const EC_KEY* loaded_key = EVP_PKEY_get0_EC_KEY(loaded.get());
  ASSERT_NE(loaded_key, nullptr);
  EXPECT_TRUE(SameKey(loaded_key, key.get()));
  EXPECT_TRUE(OnlyTheCallersErrorQueued());
}

// The expected type follows the curve and not the encoding: both forms on ChinaSM2256 load as SM2,
// and both on prime256v1 as EC. The test curve loads as EC although its key is written in the SM2
// form.
INSTANTIATE_TEST_SUITE_P(
    Forms, EcPrivateKeyForms,
    ::testing::Values(
        FormCase{"stock_p256", "prime256v1", false, EVP_PKEY_EC},
        FormCase{"sm2_form_p256", "prime256v1", true, EVP_PKEY_EC},
        FormCase{"stock_sm2_curve", "ChinaSM2256", false, EVP_PKEY_SM2},
        FormCase{"sm2_form_sm2_curve", "ChinaSM2256", true, EVP_PKEY_SM2},
        FormCase{"sm2_form_test_curve", "ChinaSM2TEST256", true, EVP_PKEY_EC}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OldEcPrivDecode, AdvancesPastTheStructureOnly) {
  const EcKeyPtr key = MakeKey("ChinaSM2256", kTestScalar);
  const Bytes structure = Sm2Form(key.get());
  // The two extra bytes are a complete NULL element. The decoder must stop in front of it, leaving
  // p two bytes short of the end of the input.
  const Bytes input = Cat({structure, {0x05, 0x00}});
  const EvpPkeyPtr pkey(EVP_PKEY_new());
  const unsigned char* p = input.data();
  ASSERT_EQ(old_ec_priv_decode(pkey.get(), &p, static_cast<int>(input.size())),
            1);
  EXPECT_EQ(p, input.data() + structure.size());
  EXPECT_TRUE(SameKey(EVP_PKEY_get0_EC_KEY(pkey.get()), key.get()));
}

// Failure must leave the caller's pointer and key untouched and add its errors after the one
// already queued.
TEST(OldEcPrivDecode, ReportsBothFailedAttemptsBeneathTheDecodeError) {
  // The bytes 30 03 02 01 01: a well-formed SEQUENCE that holds a version and no key, so it fails
  // as either form.
  const Bytes der = Tlv(kSequenceTag, IntegerDer(1L));
  const EvpPkeyPtr pkey(EVP_PKEY_new());
  QueueCallersError();
  const unsigned char* p = der.data();
  EXPECT_EQ(old_ec_priv_decode(pkey.get(), &p, static_cast<int>(der.size())),
            0);
  EXPECT_EQ(p, der.data());
  // The key object was new, and a failed decode must not have given it a type.
  EXPECT_EQ(EVP_PKEY_get_base_id(pkey.get()), EVP_PKEY_NONE);

  const auto errors = gm::test::DrainErrors();
  // The queue runs from oldest to newest. The caller's entry comes first, the final decode error
  // last, and at least two more lie between them, one of which carries function code 146.
  ASSERT_GE(errors.size(), 4u);
  EXPECT_EQ(errors.front().lib, ERR_LIB_USER);
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const auto& e) {
    return e.data == "function code 146";
  }));
  EXPECT_EQ(errors.back().lib, ERR_LIB_EC);
  EXPECT_EQ(errors.back().reason, EC_R_DECODE_ERROR);
  EXPECT_EQ(errors.back().data, "function code 222");
}

// PKCS#8 wraps the EC key in a structure of its own. The wrapper must load it as well, read it to
// the end and leave no errors behind.
TEST(EcPrivateKeyWrapper, KeepsTheStockAnswerForPkcs8) {
  const EcKeyPtr key = MakeKey("prime256v1", kTestScalar);
  const EvpPkeyPtr original(EVP_PKEY_new());
  ASSERT_TRUE(EVP_PKEY_set1_EC_KEY(original.get(), key.get()));
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(original.get());
  ASSERT_NE(info, nullptr);
  unsigned char* raw = nullptr;
  const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &raw);
  // The encoding is a separate buffer, so the structure can go before raw is copied.
  PKCS8_PRIV_KEY_INFO_free(info);
  const Bytes der = TakeDer(raw, length);

  QueueCallersError();
  const EvpPkeyPtr loaded = LoadAll(der);
  ASSERT_TRUE(loaded);
  // Compared with 1 because EVP_PKEY_eq has negative results too, which would pass as true.
  EXPECT_EQ(EVP_PKEY_eq(loaded.get(), original.get()), 1);
  EXPECT_TRUE(OnlyTheCallersErrorQueued());
}

TEST(EcPrivateKeyWrapper, ReplacesTheCallersKeyOnlyOnSuccess) {
  const EcKeyPtr first = MakeKey("prime256v1", kOtherTestScalar);
  // A raw pointer, because the decoder takes the address of the slot and may change what it holds.
  // The test frees whatever is there at the end.
  EVP_PKEY* slot = EVP_PKEY_new();
  ASSERT_TRUE(EVP_PKEY_set1_EC_KEY(slot, first.get()));

  const Bytes garbage = Tlv(kSequenceTag, IntegerDer(1L));
  const unsigned char* p = garbage.data();
  // Kept to show that the failed call neither replaced the object nor cleared the slot. The key
  // inside is compared as well, since the object could have been altered in place.
  EVP_PKEY* const before = slot;
  EXPECT_EQ(ext::d2i_PrivateKey(EVP_PKEY_EC, &slot, &p,
                           static_cast<long>(garbage.size())),
            nullptr);
  EXPECT_EQ(slot, before);
  EXPECT_EQ(p, garbage.data());
  EXPECT_TRUE(SameKey(EVP_PKEY_get0_EC_KEY(slot), first.get()));
  // Drops the errors of the expected failure before the second load.
  ERR_clear_error();

  const EcKeyPtr second = MakeKey("ChinaSM2256", kTestScalar);
  const Bytes der = Sm2Form(second.get());
  p = der.data();
  EVP_PKEY* const result =
      ext::d2i_PrivateKey(EVP_PKEY_EC, &slot, &p, static_cast<long>(der.size()));
  // The returned pointer and the slot are the same key, so it is freed once, through slot.
  EXPECT_EQ(result, slot);
  EXPECT_TRUE(SameKey(EVP_PKEY_get0_EC_KEY(slot), second.get()));
  EVP_PKEY_free(slot);
}

}  // namespace
}  // namespace ext::test
