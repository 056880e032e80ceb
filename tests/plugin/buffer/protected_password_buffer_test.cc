/*
 * Runs a password buffer through typing, hashing, rating and encryption, and redoes the
 * cryptographic steps with OpenSSL so that those expected values do not come from the code under
 * test. The client random has no plain accessor here: ClientRandomOf lets the buffer encrypt it
 * under the built-in RSA key and opens the result with the matching fixture key. The session-key
 * and PIN tests then join that random with a server random of their own to rebuild key and IV. All
 * of this needs a build with the test keys, so the fixture skips its tests without them.
 */
#include "buffer/protected_password_buffer.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "keys/builtin_keys.h"
#include "peer.h"
#include "result_codes.h"

namespace vorn {
namespace {

using test::Bytes;

Bytes Of(const WipingBuffer& buffer) { return Bytes(buffer.data(), buffer.data() + buffer.length()); }

// ASSERT_EQ returns from this helper only, so a refused byte ends the typing while the calling
// test runs on with a shorter text.
void Type(CProtectedPasswordBuffer& buffer, const std::string& text) {
  for (char c : text) ASSERT_EQ(buffer.Append(&c, 1), result::kOk);
}

// An empty buffer yields kOk with no text allocated, which is mapped to "" here instead of
// building a string from it. EXPECT is used because gtest's fatal assertions need a function that
// returns void.
std::string PlainText(const CProtectedPasswordBuffer& buffer) {
  WipingBuffer text;
  EXPECT_EQ(buffer.GetPlainText(&text), result::kOk);
  return text ? std::string(text.chars(), static_cast<size_t>(text.length())) : std::string();
}

// The digest object is fetched by name and owned here, so it has to be freed again. SM3 gives 32
// bytes, the size md is given up front.
Bytes LibrarySm3(const Bytes& data) {
  Bytes md(32);
  unsigned int n = 0;
  EVP_MD* sm3 = EVP_MD_fetch(nullptr, "SM3", nullptr);
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), md.data(), &n, sm3, nullptr), 1);
  EVP_MD_free(sm3);
  return md;
}

// Takes the IV before the key, the reverse of the order in which CipherDecrypt is given them. Both
// pointers must have 16 readable bytes.
Bytes LibrarySm4CbcDecrypt(const Bytes& cipher, const unsigned char* iv, const unsigned char* key) {
  EVP_CIPHER* sm4 = EVP_CIPHER_fetch(nullptr, "SM4-CBC", nullptr);
  const Bytes plain = test::CipherDecrypt(sm4, Bytes(key, key + 16), Bytes(iv, iv + 16), cipher);
  EVP_CIPHER_free(sm4);
  return plain;
}

// The client random, read back through the library from its RSA encryption.
Bytes ClientRandomOf(const CProtectedPasswordBuffer& buffer) {
  const Bytes key = test::FromBase64(kRsaPublicKey);
  WipingBuffer text;
  // The 0 asks for the RSA form; the SM2 form is 1. What comes back is Base64 text, hence the
  // decoding before RsaDecrypt.
  EXPECT_EQ(buffer.GetEncryptedClientRandom(key.data(), static_cast<int>(key.size()), 0, &text), result::kOk);
  const test::UniquePkey priv = test::LoadFixturePrivateKey("rsa1024");
  return test::RsaDecrypt(priv.get(), test::FromBase64(text.chars()), RSA_PKCS1_PADDING);
}

// gtest builds a new fixture object for each test, so typed text and the client random never carry
// over from one test to the next.
class ProtectedPasswordBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, which would otherwise compare
    // against fixture keys that do not match the built-in ones.
    if (!test::BuiltWithTestKeys()) GTEST_SKIP() << "built with a deployment key set";
  }
  CProtectedPasswordBuffer buffer_;
};

TEST_F(ProtectedPasswordBufferTest, NewBufferIsEmpty) {
  EXPECT_EQ(buffer_.characterCount(), 0);
  WipingBuffer text;
  ASSERT_EQ(buffer_.GetPlainText(&text), result::kOk);
  EXPECT_FALSE(text);
  // The 7 is a marker: if it is still there after the three refused calls that take &value, none
  // of them wrote to its output.
  int32_t value = 7;
  WipingBuffer out;
  EXPECT_EQ(buffer_.GetHash(&out, 64), result::kNoPassword);
  EXPECT_EQ(buffer_.GetStrength(&value), result::kNoPassword);
  EXPECT_EQ(buffer_.IsWeak(&value), result::kNoPassword);
  EXPECT_EQ(buffer_.MatchRegExp(".", &value), result::kNoPassword);
  EXPECT_EQ(buffer_.GetValue("QUJD", 4, 0, 1, 0, nullptr, 0, &out, nullptr, nullptr, nullptr, nullptr, 0),
            result::kNoPassword);
  EXPECT_EQ(value, 7);
  // Removing from or clearing an empty buffer counts as success and must not take the count below
  // zero.
  EXPECT_EQ(buffer_.RemoveLast(), result::kOk);
  EXPECT_EQ(buffer_.Clear(), result::kOk);
  EXPECT_EQ(buffer_.characterCount(), 0);
}

TEST_F(ProtectedPasswordBufferTest, TextGrowsAndShrinksInWholeBlocks) {
  Type(buffer_, "0123456789abcdef");
  EXPECT_EQ(buffer_.characterCount(), 16);
  // Padding always adds at least one byte, so a text that fills a block gets a whole block more:
  // 16 characters give 32 bytes, while 15 characters and one padding byte give 16.
  EXPECT_EQ(buffer_.encryptedTextLength(), 32);
  EXPECT_EQ(PlainText(buffer_), "0123456789abcdef");
  ASSERT_EQ(buffer_.RemoveLast(), result::kOk);
  EXPECT_EQ(buffer_.encryptedTextLength(), 16);
  EXPECT_EQ(PlainText(buffer_), "0123456789abcde");
  // One call may add several characters: 15 and 3 make 18, which also carries the text across a
  // block border.
  ASSERT_EQ(buffer_.Append("XYZ", 3), result::kOk);
  EXPECT_EQ(buffer_.characterCount(), 18);
  EXPECT_EQ(PlainText(buffer_), "0123456789abcdeXYZ");
  EXPECT_EQ(buffer_.Append(nullptr, 1), result::kInvalidArgument);
  EXPECT_EQ(buffer_.Append("a", 0), result::kInvalidArgument);
  ASSERT_EQ(buffer_.Clear(), result::kOk);
  EXPECT_EQ(buffer_.encryptedTextLength(), 0);
  Type(buffer_, "q");
  ASSERT_EQ(buffer_.RemoveLast(), result::kOk);
  EXPECT_EQ(buffer_.characterCount(), 0);
  // Removing the only character must leave no cipher text at all, not the 16-byte block that
  // padding an empty text would give.
  EXPECT_EQ(buffer_.encryptedTextLength(), 0);
}

// The stored form is SM4-CBC under the KDF of the masked key, checked with
// the library's SM3 and SM4.
TEST_F(ProtectedPasswordBufferTest, EncryptionIsSm4CbcUnderDerivedKey) {
  WipingBuffer masked;
  ASSERT_EQ(buffer_.GetMaskedKey(&masked), result::kOk);
  ASSERT_EQ(masked.length(), 32);
  Bytes kdf_input = Of(masked);
  // The KDF hashes the 32 masked bytes followed by a four-byte big-endian counter of 1. One SM3
  // round gives 32 bytes, enough for IV and key together, so no second counter value is needed.
  kdf_input.insert(kdf_input.end(), {0, 0, 0, 1});
  const Bytes derived = LibrarySm3(kdf_input);
  const std::string secret = "Zq7#Kp2!";
  WipingBuffer cipher;
  ASSERT_EQ(buffer_.Encrypt(reinterpret_cast<const unsigned char*>(secret.data()), 8, &cipher), result::kOk);
  EXPECT_EQ(cipher.length(), 16);
  // The first 16 derived bytes are the IV and the last 16 the key. Swapping the halves would make
  // stored text unreadable.
  const Bytes plain = LibrarySm4CbcDecrypt(Of(cipher), derived.data(), derived.data() + 16);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), secret);

  // In CBC a byte flipped in one block flips the same byte of the next
  // block's plain text. Here that is the padding length 0x10 of a 16-byte
  // text, which becomes 0x4A: never valid padding, whatever the key.
  const std::string full_block = "Zq7#Kp2!Zq7#Kp2!";
  WipingBuffer two_blocks;
  ASSERT_EQ(buffer_.Encrypt(reinterpret_cast<const unsigned char*>(full_block.data()), 16, &two_blocks),
            result::kOk);
  ASSERT_EQ(two_blocks.length(), 32);
  Bytes corrupted = Of(two_blocks);
  corrupted[15] ^= 0x5A;
  WipingBuffer out;
  EXPECT_EQ(buffer_.Decrypt(corrupted.data(), 32, &out), result::kDecryptionFailed);
  // The two directions refuse a null input with different codes, and both codes are pinned here.
  EXPECT_EQ(buffer_.Decrypt(nullptr, 16, &out), result::kNoKeyMaterial);
  EXPECT_EQ(buffer_.Encrypt(nullptr, 16, &out), result::kInvalidArgument);
}

TEST_F(ProtectedPasswordBufferTest, HashCoversHostLoginAndText) {
  Type(buffer_, "pa55word");
  WipingBuffer digest;
  ASSERT_EQ(buffer_.GetHash(&digest, 64), result::kOk);
  // The arrays are zeroed and one byte is held back because gethostname need not terminate a name
  // it cuts short.
  char host[260] = {}, login[260] = {};
  gethostname(host, sizeof(host) - 1);
  // getlogin_r fails where the process has no login terminal, as in many build environments. The
  // buffer has to treat the login as empty in that case too, or the digests differ.
  if (getlogin_r(login, sizeof(login) - 1) != 0) login[0] = '\0';
  const std::string input = std::string(host) + "\\\\" + login + "\\\\" + "pa55word";
  Bytes expected(20);
  unsigned int n = 0;
  EVP_Digest(input.data(), input.size(), expected.data(), &n, EVP_sha1(), nullptr);
  EXPECT_EQ(Of(digest), expected);
  EXPECT_EQ(buffer_.GetHash(&digest, 675), result::kUnknownDigest);
}

TEST_F(ProtectedPasswordBufferTest, StrengthCountsCharacterClasses) {
  // Character classification follows the locale. In "C" the byte 0x80 belongs to no class, which
  // the case expecting 0 relies on.
  std::setlocale(LC_CTYPE, "C");
  const struct {
    std::string text;
    int32_t strength;
  } cases[] = {
      {"abcdef", 1}, {"aB3", 3}, {"aB3!", 3}, {"   ", 1}, {"ab  ", 2}, {"\x01\x02\x80", 0}, {"7!", 2},
  };
  for (const auto& c : cases) {
    // A new buffer for each case, because Type appends and the texts would otherwise run together.
    CProtectedPasswordBuffer buffer;
    Type(buffer, c.text);
    int32_t strength = -1;
    ASSERT_EQ(buffer.GetStrength(&strength), result::kOk);
    EXPECT_EQ(strength, c.strength) << c.text;
  }
}

TEST_F(ProtectedPasswordBufferTest, WeakVerdictAndRegExp) {
  Type(buffer_, "qwerty");
  int32_t flag = -1;
  ASSERT_EQ(buffer_.IsWeak(&flag), result::kOk);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(buffer_.MatchRegExp("^[a-z]+$", &flag), result::kOk);
  EXPECT_EQ(flag, 1);
  // A pattern that does not match is no error: the call returns kOk and the answer is in the flag.
  ASSERT_EQ(buffer_.MatchRegExp("[0-9]", &flag), result::kOk);
  EXPECT_EQ(flag, 0);
  flag = 9;
  const int32_t code = buffer_.MatchRegExp("([", &flag);
  // A pattern that does not compile is reported as 0x80070000 with the regex library's error in
  // the low 16 bits. Only a nonzero low half is required, not a certain number, and the flag keeps
  // its 9.
  EXPECT_EQ(static_cast<uint32_t>(code) & 0xFFFF0000u, 0x80070000u);
  EXPECT_NE(code & 0xFFFF, 0);
  EXPECT_EQ(flag, 9);
  CProtectedPasswordBuffer strong;
  Type(strong, "Tr0ub4dor&3");
  ASSERT_EQ(strong.IsWeak(&flag), result::kOk);
  EXPECT_EQ(flag, 0);
}

TEST_F(ProtectedPasswordBufferTest, ClientRandomIsFixedPerBufferInBothForms) {
  const Bytes rsa_key = test::FromBase64(kRsaPublicKey);
  const Bytes sm2_key = test::FromBase64(kSm2TestPublicKey);
  WipingBuffer first, second, sm2;
  ASSERT_EQ(buffer_.GetEncryptedClientRandom(rsa_key.data(), 140, 0, &first), result::kOk);
  ASSERT_EQ(buffer_.GetEncryptedClientRandom(rsa_key.data(), 140, 0, &second), result::kOk);
  // A 1024-bit RSA result has 128 bytes, and Base64 turns each started group of three into four
  // characters: 43 groups give 172.
  EXPECT_EQ(first.length(), 172);
  // PKCS #1 v1.5 encryption pads with random bytes, so the same client random must give different
  // texts. The decryptions below show that the random itself stayed the same.
  EXPECT_NE(std::string(first.chars()), std::string(second.chars()));
  ASSERT_EQ(buffer_.GetEncryptedClientRandom(sm2_key.data(), 64, 1, &sm2), result::kOk);
  // The raw SM2 form is a 64-byte point, a 32-byte hash and the 16 encrypted bytes: 112 bytes, or
  // 38 Base64 groups and 152 characters. The library wants DER, hence the conversion further down.
  EXPECT_EQ(sm2.length(), 152);

  const test::UniquePkey rsa = test::LoadFixturePrivateKey("rsa1024");
  const test::UniquePkey sm2_priv = test::LoadFixturePrivateKey("sm2_test");
  const Bytes random = test::RsaDecrypt(rsa.get(), test::FromBase64(first.chars()), RSA_PKCS1_PADDING);
  ASSERT_EQ(random.size(), 16u);
  // No byte of the client random may be zero.
  EXPECT_EQ(std::count(random.begin(), random.end(), 0), 0);
  EXPECT_EQ(test::RsaDecrypt(rsa.get(), test::FromBase64(second.chars()), RSA_PKCS1_PADDING), random);
  EXPECT_EQ(test::Sm2DecryptDer(sm2_priv.get(), test::RawSm2ToDer(test::FromBase64(sm2.chars()))), random);
  EXPECT_NE(ClientRandomOf(CProtectedPasswordBuffer()), random);

  WipingBuffer out;
  EXPECT_EQ(buffer_.GetEncryptedClientRandom(sm2_key.data(), 63, 1, &out), result::kInvalidArgument);
  Bytes off_curve = sm2_key;
  // Byte 63 is the lowest byte of the point's y coordinate. Changing one bit of it keeps the
  // length valid, so the refusal has to come from the curve check.
  off_curve[63] ^= 1;
  EXPECT_EQ(buffer_.GetEncryptedClientRandom(off_curve.data(), 64, 1, &out), result::kSm2PointNotOnCurve);
  EXPECT_EQ(buffer_.GetEncryptedClientRandom(nullptr, 64, 1, &out), result::kInvalidArgument);
  EXPECT_FALSE(out);
}

struct Captured {
  std::string value;
};

// A transform that records its input in the Captured behind context and answers "ok". Three bytes
// are allocated and copied so that the text ends in a zero byte, but the length is set to 2
// because that byte is not part of the value.
int32_t CaptureValue(const unsigned char* input, int length, WipingBuffer* out, void* context) {
  static_cast<Captured*>(context)->value.assign(reinterpret_cast<const char*>(input), static_cast<size_t>(length));
  *out = WipingBuffer::Allocate(3);
  std::memcpy(out->data(), "ok", 3);
  out->set_length(2);
  return result::kOk;
}

// Returns the code that context points to and leaves the output alone, so one function can stand
// for different failures.
int32_t FailWith(const unsigned char*, int, WipingBuffer*, void* context) {
  return *static_cast<int32_t*>(context);
}

TEST_F(ProtectedPasswordBufferTest, ValueFormsAndTransforms) {
  Type(buffer_, "secret7");
  Captured captured;
  WipingBuffer out;
  ASSERT_EQ(buffer_.GetValue("", 0, 0, 1, 0, nullptr, 0, &out, CaptureValue, &captured, nullptr, nullptr, 0),
            result::kOk);
  EXPECT_EQ(captured.value, "secret7");
  EXPECT_STREQ(out.chars(), "ok");
  // Value form 1 hands the transform the typed text, form 2 the Base64 of its SHA-1, where 20
  // bytes become 28 characters. Form 3 is refused.
  ASSERT_EQ(buffer_.GetValue("", 0, 0, 2, 0, nullptr, 0, &out, CaptureValue, &captured, nullptr, nullptr, 0),
            result::kOk);
  Bytes sha1(20);
  EVP_Digest("secret7", 7, sha1.data(), nullptr, EVP_sha1(), nullptr);
  EXPECT_EQ(captured.value, test::ToBase64(sha1));
  EXPECT_EQ(captured.value.size(), 28u);
  EXPECT_EQ(buffer_.GetValue("", 0, 0, 3, 0, nullptr, 0, &out, CaptureValue, &captured, nullptr, nullptr, 0),
            result::kUnknownOutputValueType);

  // A transform's negative code is passed on unchanged, while a positive 5 comes back as
  // 0x80070000 with 5 in the low half. The second case uses the other callback slot, so both slots
  // are covered.
  int32_t negative = result::kEncryptionFailed, positive = 5;
  EXPECT_EQ(buffer_.GetValue("", 0, 0, 1, 0, nullptr, 0, &out, FailWith, &negative, nullptr, nullptr, 0),
            result::kEncryptionFailed);
  EXPECT_EQ(buffer_.GetValue("", 0, 0, 1, 0, nullptr, 0, &out, nullptr, nullptr, FailWith, &positive, 0),
            static_cast<int32_t>(0x80070005));
  EXPECT_EQ(buffer_.GetValue("", 0, 0, 1, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            result::kInvalidArgument);
}

// Without transforms the value goes through the session-key step: undone
// here with the library from the server random and the client random.
TEST_F(ProtectedPasswordBufferTest, SessionKeyStepInBothCiphers) {
  Type(buffer_, "4711");
  const Bytes client = ClientRandomOf(buffer_);
  ASSERT_EQ(client.size(), 16u);
  const Bytes server = test::FromHex("00112233445566778899AABBCCDDEEFF");
  const std::string server_text = test::ToBase64(server);

  WipingBuffer sm4;
  ASSERT_EQ(buffer_.GetValue(server_text.c_str(), static_cast<int>(server_text.size()), 0, 1, 1, nullptr, 0, &sm4,
                             nullptr, nullptr, nullptr, nullptr, 0),
            result::kOk);
  // Each random is split in the middle: the key is the first 8 server bytes and the first 8 client
  // bytes, the IV the rest in the same order. Here 00 to 77 open the key and 88 to FF the IV.
  Bytes key(server.begin(), server.begin() + 8), iv(server.begin() + 8, server.end());
  key.insert(key.end(), client.begin(), client.begin() + 8);
  iv.insert(iv.end(), client.begin() + 8, client.end());
  const Bytes plain = LibrarySm4CbcDecrypt(Of(sm4), iv.data(), key.data());
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "4711");

  WipingBuffer des;
  // Unlike GetValue, this call takes the server random as raw bytes, not Base64. The 0 after the 1
  // selects triple DES, where 1 would select SM4.
  ASSERT_EQ(buffer_.EncryptWithSessionKey(reinterpret_cast<const char*>(server.data()), 16, 1, 0, nullptr, 0,
                                          reinterpret_cast<const unsigned char*>("4711"), 4, &des),
            result::kOk);
  // Triple DES needs 24 key bytes and 8 IV bytes, so the split is at 12: server bytes 00 to BB
  // open the key, CC to FF the IV.
  Bytes des_key(server.begin(), server.begin() + 12), des_iv(server.begin() + 12, server.end());
  des_key.insert(des_key.end(), client.begin(), client.begin() + 12);
  des_iv.insert(des_iv.end(), client.begin() + 12, client.end());
  const Bytes out = test::CipherDecrypt(EVP_des_ede3_cbc(), des_key, des_iv, Of(des));
  EXPECT_EQ(std::string(out.begin(), out.end()), "4711");

  // Fifteen bytes are one short of what the split uses, and the length that counts is the decoded
  // one, not the 20 Base64 characters.
  const std::string short_server = test::ToBase64(Bytes(15, 1));
  WipingBuffer refused;
  EXPECT_EQ(buffer_.GetValue(short_server.c_str(), static_cast<int>(short_server.size()), 0, 1, 1, nullptr, 0,
                             &refused, nullptr, nullptr, nullptr, nullptr, 0),
            result::kInvalidArgument);
}

TEST_F(ProtectedPasswordBufferTest, PinBlockPacksUpToTwelveDigits) {
  const test::UniquePkey rsa = test::LoadFixturePrivateKey("rsa1024");
  const Bytes pin_key = test::FromBase64(kRsaPublicKey);
  const Bytes server(16, 0x42);
  const Bytes client = ClientRandomOf(buffer_);
  Bytes des_key(server.begin(), server.begin() + 12), des_iv(server.begin() + 12, server.end());
  des_key.insert(des_key.end(), client.begin(), client.begin() + 12);
  des_iv.insert(des_iv.end(), client.begin() + 12, client.end());
  const struct {
    std::string digits;
    const char* block;
  } cases[] = {
      {"4711", "044711FFFFFFFFFF"},
      {"1234567890123", "0D123456789012FF"},
  };
  for (const auto& c : cases) {
    WipingBuffer cipher;
    ASSERT_EQ(buffer_.EncryptWithSessionKey(reinterpret_cast<const char*>(server.data()), 16, 1, 0, pin_key.data(),
                                            140, reinterpret_cast<const unsigned char*>(c.digits.data()),
                                            static_cast<int>(c.digits.size()), &cipher),
              result::kOk);
    // Undoes the layers from the outside in: triple DES, then hex, then RSA. The 128 RSA bytes are
    // written as 256 hex characters before the session cipher, and the size check guards the range
    // taken below.
    const Bytes hex = test::CipherDecrypt(EVP_des_ede3_cbc(), des_key, des_iv, Of(cipher));
    ASSERT_EQ(hex.size(), 256u);
    const Bytes block = test::RsaDecrypt(rsa.get(), test::FromHex(std::string(hex.begin(), hex.begin() + 256)),
                                         RSA_PKCS1_PADDING);
    EXPECT_EQ(block, test::FromHex(c.block)) << c.digits;
  }
  WipingBuffer out;
  // With a PIN key the SM4 cipher type is refused, so a PIN block goes out under triple DES only.
  EXPECT_EQ(buffer_.EncryptWithSessionKey(reinterpret_cast<const char*>(server.data()), 16, 1, 1, pin_key.data(), 140,
                                          reinterpret_cast<const unsigned char*>("1"), 1, &out),
            result::kPinBlockCipherType);
}

}  // namespace
}  // namespace vorn
