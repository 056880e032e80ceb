/*
 * Signs messages with the fixtures' private keys and hands message, signature and public keys to
 * the static verifiers as Base64 or hex text. The last argument picks the scheme, 1 for SM2 and 0
 * for RSA with SHA-1. The fixture skips builds without the test keys, whose public keys would not
 * match.
 */
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <string>

#include "buffer/protected_password_buffer.h"
#include "keys/builtin_keys.h"
#include "peer.h"
#include "result_codes.h"
#include "vector_file.h"

namespace vorn {
namespace {

using test::Bytes;

class SignatureChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  }
};

TEST_F(SignatureChecksTest, Sm2UnderEitherKey) {
  const test::UniquePkey priv = test::LoadFixturePrivateKey("sm2_test");
  // The SM2 check wants a message of 64 bytes; 63 are refused further down as an invalid argument,
  // before any verdict on the signature.
  const Bytes message(64, 0x4D);
  const Bytes signature = test::Sm2Sign(priv.get(), message);
  ASSERT_EQ(signature.size(), 64u);
  const std::string right = kSm2TestPublicKey;
  const std::string wrong = kSm2ProductPublicKey;
  const std::string m64 = test::ToBase64(message), s64 = test::ToBase64(signature);
  using Buffer = CProtectedPasswordBuffer;
  EXPECT_EQ(Buffer::VerifySignatureBase64(m64.c_str(), s64.c_str(), right.c_str(), wrong.c_str(), 1), result::kOk);
  // Two public keys are passed and a match with either is enough, whichever comes first.
  EXPECT_EQ(Buffer::VerifySignatureBase64(m64.c_str(), s64.c_str(), wrong.c_str(), right.c_str(), 1), result::kOk);
  EXPECT_NE(Buffer::VerifySignatureBase64(m64.c_str(), s64.c_str(), wrong.c_str(), wrong.c_str(), 1), result::kOk);
  const std::string right_hex = test::BytesToHex(test::FromBase64(right));
  const std::string message_hex = test::BytesToHex(message), signature_hex = test::BytesToHex(signature);
  EXPECT_EQ(Buffer::VerifySignatureHex(message_hex.c_str(), signature_hex.c_str(), right_hex.c_str(),
                                       right_hex.c_str(), 1),
            result::kOk);
  Bytes tampered = signature;
  // One flipped bit leaves the length and the hex form valid, so only the signature check itself
  // can refuse it. Which code it returns is left open.
  tampered[40] ^= 1;
  EXPECT_NE(Buffer::VerifySignatureHex(message_hex.c_str(), test::BytesToHex(tampered).c_str(), right_hex.c_str(),
                                       right_hex.c_str(), 1),
            result::kOk);
  const Bytes short_message(63, 1);
  EXPECT_EQ(Buffer::VerifySignatureHex(test::BytesToHex(short_message).c_str(), signature_hex.c_str(),
                                       right_hex.c_str(), right_hex.c_str(), 1),
            result::kInvalidArgument);
  // G is no hex digit, so the text must be refused when it is decoded.
  EXPECT_EQ(Buffer::VerifySignatureHex("0G", signature_hex.c_str(), right_hex.c_str(), right_hex.c_str(), 1),
            result::kInvalidArgument);
  EXPECT_EQ(Buffer::VerifySignatureHex(nullptr, "", "", "", 1), result::kInvalidArgument);
}

TEST_F(SignatureChecksTest, RsaWithSha1) {
  const test::UniquePkey priv = test::LoadFixturePrivateKey("rsa1024");
  const std::string text = "order 7 confirmed";
  const Bytes message(text.begin(), text.end());
  const Bytes signature = test::RsaSign(priv.get(), message, EVP_sha1());
  const std::string key = kRsaPublicKey;
  const std::string m64 = test::ToBase64(message), s64 = test::ToBase64(signature);
  using Buffer = CProtectedPasswordBuffer;
  EXPECT_EQ(Buffer::VerifySignatureBase64(m64.c_str(), s64.c_str(), key.c_str(), key.c_str(), 0), result::kOk);
  // Drops the last letter, so a genuine signature meets a text it was not made for.
  const std::string other = test::ToBase64(Bytes(message.begin(), message.end() - 1));
  EXPECT_EQ(Buffer::VerifySignatureBase64(other.c_str(), s64.c_str(), key.c_str(), key.c_str(), 0),
            result::kBadSignature);
}

}  // namespace
}  // namespace vorn
