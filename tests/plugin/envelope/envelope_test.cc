/*
 * Checks the envelope that carries a value to the server: the value is masked with the server's
 * random bytes, encrypted under a built-in RSA or SM2 public key and written as hexadecimal. Seal
 * runs that path, and Block builds the plaintext expected inside, which the tests compare with
 * what the fixture private keys decrypt. SM2 results go to the openssl command line as DER as
 * well. The later tests take the SM2 and SM4 steps apart and check their sizes and refusals.
 */
#include "envelope/envelope.h"

#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "envelope/builtin_key.h"
#include "envelope/sm2_encrypt.h"
#include "envelope/sm4_cbc.h"
#include "keys/builtin_keys.h"
#include "peer.h"
#include "result_codes.h"

namespace vorn {
namespace {

using test::Bytes;

Bytes Of(const WipingBuffer& buffer) { return Bytes(buffer.data(), buffer.data() + buffer.length()); }

// The plaintext is two ASCII digits for the length, unmasked, then the value XORed with the mask,
// which repeats as needed. "Abc123!" under 01 02 03 starts '0' '7', then 0x41 ^ 0x01 = 0x40, and
// the fourth byte uses 01 again. The mask must not be empty, and the value must be shorter than
// 100 bytes for the digits to hold.
Bytes Block(const std::string& value, const Bytes& mask) {
  Bytes block = {static_cast<unsigned char>('0' + value.size() / 10), static_cast<unsigned char>('0' + value.size() % 10)};
  for (size_t i = 0; i < value.size(); ++i) block.push_back(static_cast<unsigned char>(value[i]) ^ mask[i % mask.size()]);
  return block;
}

struct Envelope {
  int32_t code;
  std::string hex;
};

Envelope Seal(const std::string& value, int cipher_type, const std::string& server_random,
              const char* key_name = "test") {
  WipingBuffer key;
  EXPECT_EQ(DecodeBuiltinPublicKey(cipher_type, key_name, &key), result::kOk);
  // The context holds bare pointers into the server random and the decoded key, so both must live
  // until the callback returns. The server random is passed as its Base64 text and not as decoded
  // bytes.
  EnvelopeContext context{cipher_type, server_random.c_str(), static_cast<int32_t>(server_random.size()),
                          key.data(), key.length()};
  WipingBuffer out;
  const int32_t code = EnvelopeValueCallback(reinterpret_cast<const unsigned char*>(value.data()),
                                             static_cast<int>(value.size()), &out, &context);
  return {code, out ? std::string(out.chars(), static_cast<size_t>(out.length())) : std::string()};
}

// Hands a DER file to the openssl command line.
std::string OpensslOnDer(const Bytes& der, const std::string& arguments) {
  // An array, not a literal, because mkstemp writes the chosen name over the X characters.
  char path[] = "/tmp/vorn-envelope-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes it,
  // so openssl finds the whole file when it starts on the next line.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()));
  // Error text is discarded, so a failed command typically shows up as empty or wrong output in
  // the caller's comparison.
  const std::string output = test::RunCommand("openssl " + arguments + " -in " + path + " 2>/dev/null");
  std::remove(path);
  close(fd);
  return output;
}

class EnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, which covers every test of this fixture.
    if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  }
};

TEST_F(EnvelopeTest, BuiltinKeyChoice) {
  // Cipher type 1 selects an SM2 key by exact, case-sensitive name. Types 0 and 7 both give the
  // RSA key, and there the name may even be null.
  const struct {
    int32_t cipher_type;
    const char* name;
    int32_t code;
    const char* text;
  } cases[] = {
      {1, "test", result::kOk, kSm2TestPublicKey},
      {1, "product", result::kOk, kSm2ProductPublicKey},
      {0, nullptr, result::kOk, kRsaPublicKey},
      {7, "test", result::kOk, kRsaPublicKey},
      {1, "Test", result::kInvalidArgument, nullptr},
      {1, "", result::kInvalidArgument, nullptr},
      {1, nullptr, result::kInvalidArgument, nullptr},
  };
  for (const auto& c : cases) {
    WipingBuffer key;
    ASSERT_EQ(DecodeBuiltinPublicKey(c.cipher_type, c.name, &key), c.code) << (c.name ? c.name : "(none)");
    if (c.text != nullptr) {
      EXPECT_EQ(Of(key), test::FromBase64(c.text));
    }
  }
}

TEST_F(EnvelopeTest, RsaEnvelopeCarriesLengthAndMaskedValue) {
  const test::UniquePkey rsa = test::LoadFixturePrivateKey("rsa1024");
  // The masks are shorter and longer than the values: 3 bytes repeat over 7, and only 28 of the 40
  // are used. 99 is the longest length two digits can state. The last value equals the start of
  // its mask, so it is masked to two zero bytes, which must survive encryption.
  const struct {
    std::string value;
    Bytes server_random;
  } cases[] = {
      {"Abc123!", {0x01, 0x02, 0x03}},
      {std::string(28, 'x'), Bytes(40, 0x7F)},
      {std::string(99, 'y'), Bytes(16, 0xA5)},
      {"\x01\x02", {0x01, 0x02, 0x03, 0x04}},
  };
  for (const auto& c : cases) {
    const Envelope envelope = Seal(c.value, 0, test::ToBase64(c.server_random));
    ASSERT_EQ(envelope.code, result::kOk);
    // The 1024-bit RSA result is 128 bytes, hence 256 digits whatever the value's length.
    ASSERT_EQ(envelope.hex.size(), 256u);
    EXPECT_EQ(envelope.hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(test::RsaDecrypt(rsa.get(), test::FromHex(envelope.hex), RSA_PKCS1_PADDING),
              Block(c.value, c.server_random)) << c.value;
  }
}

TEST_F(EnvelopeTest, ServerRandomIsDecodedLeniently) {
  const test::UniquePkey rsa = test::LoadFixturePrivateKey("rsa1024");
  // Characters outside the alphabet are skipped; what remains is the mask.
  const Envelope envelope = Seal("value", 0, "QU*J\r\nD");
  ASSERT_EQ(envelope.code, result::kOk);
  EXPECT_EQ(test::RsaDecrypt(rsa.get(), test::FromHex(envelope.hex), RSA_PKCS1_PADDING), Block("value", {'A', 'B', 'C'}));
}

TEST_F(EnvelopeTest, Refusals) {
  // An empty server random and one that decodes to no bytes are both refused, since there would be
  // nothing to mask the value with.
  EXPECT_EQ(Seal("value", 0, "").code, result::kInvalidArgument);
  EXPECT_EQ(Seal("value", 0, "====").code, result::kInvalidArgument) << "no byte to mask with";
  EXPECT_EQ(Seal(std::string(100, 'z'), 0, "QUJD").code, result::kInvalidArgument) << "no two-digit length";
  EXPECT_EQ(Seal(std::string(100, 'z'), 1, "QUJD").code, result::kInvalidArgument);
  EXPECT_EQ(Seal("", 0, "QUJD").code, result::kInvalidArgument);
  EXPECT_EQ(EnvelopeValueCallback(reinterpret_cast<const unsigned char*>("v"), 1, nullptr, nullptr),
            result::kInvalidArgument);

  const Bytes point = test::FromBase64(kSm2TestPublicKey);
  WipingBuffer out;
  // Only the stated length changes. The key must be the bare 64 bytes of X and Y: 65 would fit a
  // point with a prefix byte, and 140 is the size of the RSA key. The refusal has to come before
  // any key byte past the 64 is read.
  for (int32_t length : {63, 65, 140}) {
    EnvelopeContext short_key{1, "QUJD", 4, point.data(), length};
    EXPECT_EQ(EnvelopeValueCallback(reinterpret_cast<const unsigned char*>("v"), 1, &out, &short_key),
              result::kInvalidArgument) << length;
  }
  Bytes off_curve = point;
  // Flips one bit of X. The length is still right, so this gets past the size check and reaches
  // the curve check, which has its own code.
  off_curve[10] ^= 0x40;
  EnvelopeContext bad_point{1, "QUJD", 4, off_curve.data(), 64};
  EXPECT_EQ(EnvelopeValueCallback(reinterpret_cast<const unsigned char*>("v"), 1, &out, &bad_point),
            result::kSm2PointNotOnCurve);
  EXPECT_FALSE(out);
}

// The SM2 envelope is the DER SM2 cipher text that the openssl command line
// parses and decrypts with the fixture's private key.
TEST_F(EnvelopeTest, Sm2EnvelopeDecryptsWithOpensslCommandLine) {
  // Five mask bytes under a value of seven, so the mask also wraps in the SM2 case.
  const Bytes mask = {0x10, 0x20, 0x30, 0x40, 0x50};
  for (const char* key_name : {"test", "product"}) {
    const Envelope envelope = Seal("Abc123!", 1, test::ToBase64(mask), key_name);
    ASSERT_EQ(envelope.code, result::kOk);
    const Bytes der = test::FromHex(envelope.hex);
    const std::string structure = OpensslOnDer(der, "asn1parse -inform DER");
    ASSERT_FALSE(structure.empty());
    EXPECT_NE(structure.find("cons: SEQUENCE"), std::string::npos);
    size_t integers = 0, pos = 0;
    while ((pos = structure.find("prim: INTEGER", pos + 1)) != std::string::npos) ++integers;
    // These are the X and Y coordinates of the ephemeral point.
    EXPECT_EQ(integers, 2u);
    // The 32 bytes are the SM3 hash; the 9 bytes after it are the cipher text, as long as the
    // plaintext: two length digits and seven characters.
    EXPECT_NE(structure.find("l=  32 prim: OCTET STRING"), std::string::npos) << structure;
    EXPECT_NE(structure.find("l=   9 prim: OCTET STRING"), std::string::npos) << structure;
    const std::string plain = OpensslOnDer(
        der, "pkeyutl -decrypt -inkey " + test::FixtureKeyPath(std::string("sm2_") + key_name + "_private.pem"));
    EXPECT_EQ(Bytes(plain.begin(), plain.end()), Block("Abc123!", mask)) << key_name;
  }
}

TEST_F(EnvelopeTest, RawSm2FormAndItsDerStep) {
  const Bytes point = test::FromBase64(kSm2TestPublicKey);
  const Bytes message(16, 0x61);
  WipingBuffer raw;
  // X and Y are passed as separate halves of 32 bytes. The raw result joins the 64-byte point, the
  // 32-byte hash and the cipher text, here 64 + 32 + 16 = 112.
  ASSERT_EQ(Sm2PublicEncrypt(message.data(), 16, point.data(), 32, point.data() + 32, 32, &raw), result::kOk);
  ASSERT_EQ(raw.length(), 112);
  const test::UniquePkey priv = test::LoadFixturePrivateKey("sm2_test");
  EXPECT_EQ(test::Sm2DecryptDer(priv.get(), test::RawSm2ToDer(Of(raw))), message);

  WipingBuffer der;
  // 96 bytes hold just the point and the hash, with no cipher text, so 97 is the shortest input
  // that converts. The conversion only repacks bytes and does not decrypt, which is why a
  // truncated text will do.
  EXPECT_EQ(Sm2RawCipherToDer(raw.data(), 96, &der, false), result::kSm2CipherTooShort);
  EXPECT_EQ(Sm2RawCipherToDer(nullptr, 112, &der, false), result::kSm2CipherTooShort);
  ASSERT_EQ(Sm2RawCipherToDer(raw.data(), 97, &der, false), result::kOk);
  EXPECT_EQ(Of(der), test::RawSm2ToDer(Bytes(raw.data(), raw.data() + 97)));
  // The DER ends with the last octet string: tag 04, length 01 and the one byte.
  EXPECT_EQ(der.data()[der.length() - 3], 0x04);
  EXPECT_EQ(der.data()[der.length() - 2], 0x01) << "C2 of one byte";
  // Some raw forms start the point with the uncompressed marker 04. The last argument says that it
  // is present, and the DER must come out the same as without it.
  Bytes prefixed = {0x04};
  prefixed.insert(prefixed.end(), raw.data(), raw.data() + raw.length());
  WipingBuffer from_prefixed;
  ASSERT_EQ(Sm2RawCipherToDer(prefixed.data(), static_cast<int>(prefixed.size()), &from_prefixed, true), result::kOk);
  EXPECT_EQ(Of(from_prefixed), test::RawSm2ToDer(Of(raw)));
}

TEST_F(EnvelopeTest, Sm4KdfRoundTripAndCorruptedBlock) {
  const Bytes secret(32, 0x3C), data(21, 0x11);
  WipingBuffer cipher;
  ASSERT_EQ(Sm4KdfEncrypt(data.data(), 21, secret.data(), 32, &cipher), result::kOk);
  // 21 bytes are padded by 11 to two blocks of 16.
  ASSERT_EQ(cipher.length(), 32);
  WipingBuffer plain;
  ASSERT_EQ(Sm4KdfDecrypt(cipher.data(), 32, secret.data(), 32, &plain), result::kOk);
  EXPECT_EQ(Of(plain), data);
  // The buffer keeps room for the 32 cipher bytes and one block more, while its length is the 21
  // bytes left after the padding is removed.
  EXPECT_EQ(plain.capacity(), 48u);
  EXPECT_EQ(plain.data()[21], 0) << "zero after the plaintext";
  Bytes corrupted = Of(cipher);
  // Changing the last cipher block garbles the whole last plaintext block, where the padding sits,
  // so decryption fails at the padding. This is no general integrity check.
  corrupted[31] ^= 0x01;
  WipingBuffer out;
  EXPECT_EQ(Sm4KdfDecrypt(corrupted.data(), 32, secret.data(), 32, &out), result::kDecryptionFailed);
  const Bytes key(16, 1);
  // Key and IV must both be 16 bytes; 8 and 15 are refused before any work is done on the data.
  EXPECT_EQ(Sm4CbcEncrypt(data.data(), 21, key.data(), 8, key.data(), 16, &out), result::kInvalidArgument);
  EXPECT_EQ(Sm4CbcDecrypt(cipher.data(), 32, key.data(), 16, key.data(), 15, &out), result::kInvalidArgument);
}

}  // namespace
}  // namespace vorn
