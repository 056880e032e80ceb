/*
 * Checks the Base64 encoder and decoder against OpenSSL, hand-worked texts and each other. Pattern
 * supplies repeatable input and Encode wraps the caller-buffer form, while other tests use the
 * forms that fill a WipingBuffer. The decoder is tested for leniency: it drops foreign characters
 * instead of refusing them, so its results depend on how the remaining characters group.
 */
#include "encoding/base64.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "result_codes.h"

namespace vorn {
namespace {

// The step 37 is odd, so the bytes run through all 256 values before repeating: 11, 48, 85 and so
// on.
std::vector<unsigned char> Pattern(size_t n) {
  std::vector<unsigned char> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  return bytes;
}

std::string Encode(const std::vector<unsigned char>& bytes, unsigned long flags) {
  // Base64EncodedLength gives an upper bound, not always the exact size. The capacity goes in as
  // the room available and comes back as the characters written, so the string is cut to it
  // afterwards.
  std::string out(static_cast<size_t>(Base64EncodedLength(static_cast<int>(bytes.size()), flags)), '\0');
  int capacity = static_cast<int>(out.size());
  EXPECT_TRUE(Base64Encode(bytes.data(), static_cast<int>(bytes.size()), out.data(), &capacity, flags));
  out.resize(static_cast<size_t>(capacity));
  return out;
}

// The library's encoder is the independent peer for the one-line form that
// every caller uses, over lengths that cover each remainder and several lines.
TEST(Base64, OneLineMatchesLibraryEncoderAndRoundTrips) {
  for (size_t n = 1; n <= 200; ++n) {
    const std::vector<unsigned char> bytes = Pattern(n);
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte. For n = 4 the buffer has 4
    // * 2 + 1 = 9 bytes, the call returns 8, and the resize drops the NUL.
    std::string expected(4 * ((n + 2) / 3) + 1, '\0');
    expected.resize(static_cast<size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(expected.data()), bytes.data(), static_cast<int>(n))));
    const std::string text = Encode(bytes, kBase64NoLineBreaks);
    ASSERT_EQ(text, expected) << n;
    EXPECT_EQ(Base64EncodedLength(static_cast<int>(n), kBase64NoLineBreaks), static_cast<int>(text.size()));
    WipingBuffer decoded;
    ASSERT_EQ(Base64DecodeAlloc(text.data(), static_cast<int>(text.size()), &decoded), result::kOk);
    EXPECT_EQ(std::vector<unsigned char>(decoded.data(), decoded.data() + decoded.length()), bytes);
  }
}

TEST(Base64, LineBreaksFollowEveryCompleteLine) {
  struct Case {
    size_t n;
    std::vector<size_t> crlf_at;  // offsets of CR LF pairs
    size_t length;
  };
  // A break follows each full 57 input bytes, not each 76 characters. 56 bytes also give 76
  // characters, but the last group is padded and no break comes. 58 bytes give 76 + 2 + 4 = 82,
  // and 114 give two lines with a break after each, 156.
  const Case cases[] = {
      {56, {}, 76},
      {57, {76}, 78},
      {58, {76}, 82},
      {114, {76, 154}, 156},
      {2, {}, 4},
  };
  for (const Case& c : cases) {
    const std::string text = Encode(Pattern(c.n), 0);
    EXPECT_EQ(text.size(), c.length) << c.n;
    std::vector<size_t> found;
    for (size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos + 2))
      found.push_back(pos);
    EXPECT_EQ(found, c.crlf_at) << c.n;
    EXPECT_LE(static_cast<int>(text.size()), Base64EncodedLength(static_cast<int>(c.n), 0));
  }
}

TEST(Base64, PaddingFlag) {
  // 0xFF splits into 111111 and 11 filled up with zeros, that is 63 and 48, or "/w".
  EXPECT_EQ(Encode({0xFF}, kBase64NoLineBreaks), "/w==");
  EXPECT_EQ(Encode({0xFF}, kBase64NoLineBreaks | kBase64NoPadding), "/w");
  EXPECT_EQ(Encode({0xFF, 0xEE}, kBase64NoLineBreaks | kBase64NoPadding), "/+4");
}

TEST(Base64, EncodeAllocSizesAndRefusals) {
  // Length is four characters for each started group of three bytes: 20 bytes make 7 groups, 28
  // characters, and the remainder of 2 leaves one '='. A remainder of 1 leaves two.
  for (auto [n, length, padding] : {std::tuple{20, 28, 1}, {16, 24, 2}, {112, 152, 2}, {128, 172, 1}}) {
    WipingBuffer text;
    ASSERT_EQ(Base64EncodeAlloc(Pattern(n).data(), n, &text, kBase64NoLineBreaks), result::kOk);
    ASSERT_EQ(text.length(), length);
    EXPECT_EQ(text.chars()[length], '\0');
    const std::string s(text.chars());
    // With one '=' at the end of 28 characters the last other character is at 26, and 28 - 26 is
    // the padding plus one.
    EXPECT_EQ(s.size() - s.find_last_not_of('='), static_cast<size_t>(padding) + 1) << n;
  }
  const unsigned char byte = 1;
  WipingBuffer out;
  // Empty or null input counts as a failed encoding, whereas flags of 3 or a null output are
  // invalid arguments. None of these calls may fill the buffer.
  EXPECT_EQ(Base64EncodeAlloc(&byte, 0, &out, kBase64NoLineBreaks), result::kBase64EncodingFailed);
  EXPECT_EQ(Base64EncodeAlloc(&byte, 1, &out, 3), result::kInvalidArgument);
  EXPECT_EQ(Base64EncodeAlloc(nullptr, 1, &out, kBase64NoLineBreaks), result::kBase64EncodingFailed);
  EXPECT_EQ(Base64EncodeAlloc(&byte, 1, nullptr, kBase64NoLineBreaks), result::kInvalidArgument);
  EXPECT_FALSE(out);
}

TEST(Base64, EncodeRefusesTooSmallCapacity) {
  const std::vector<unsigned char> bytes = Pattern(10);
  char out[16];
  int capacity = Base64EncodedLength(10, kBase64NoLineBreaks) - 1;
  EXPECT_FALSE(Base64Encode(bytes.data(), 10, out, &capacity, kBase64NoLineBreaks));
}

TEST(Base64, DecoderSkipsEverythingOutsideTheAlphabet) {
  struct Case {
    std::string text;
    std::vector<unsigned char> bytes;
  };
  // Only whole bytes come out: a lone "Q" carries six bits and yields nothing. In "QQ==QUJD" the
  // six letters left give 36 bits, so four bytes and four dropped bits. Texts with a NUL need an
  // explicit length, or the string would end there.
  const Case cases[] = {
      {"====", {}},
      {"Q", {}},
      {"QUJD", {'A', 'B', 'C'}},
      {"QU\r\nJD", {'A', 'B', 'C'}},
      {" Q*U J-D ", {'A', 'B', 'C'}},
      {"QQ==", {'A'}},
      {"QUI=", {'A', 'B'}},
      // Padding does not end a group: "QQ" and "QU" join.
      {"QQ==QUJD", {0x41, 0x04, 0x14, 0x24}},
      // A NUL inside a group is skipped; one at a group start ends the text.
      {std::string("QU\0JD", 5), {'A', 'B', 'C'}},
      {std::string("QUJD\0QUJD", 9), {'A', 'B', 'C'}},
  };
  for (const Case& c : cases) {
    WipingBuffer out;
    ASSERT_EQ(Base64DecodeAlloc(c.text.data(), static_cast<int>(c.text.size()), &out), result::kOk) << c.text;
    EXPECT_EQ(std::vector<unsigned char>(out.data(), out.data() + out.length()), c.bytes) << c.text;
  }
  WipingBuffer out;
  // A length of zero is refused, though a text of padding alone succeeds with no bytes.
  EXPECT_EQ(Base64DecodeAlloc("QUJD", 0, &out), result::kBase64DecodingFailed);
}

TEST(Base64, DecodeSizeQueryAndShortOutput) {
  int capacity = 0;
  // A null output makes this a size query: it returns false but sets the capacity to the bytes
  // needed, 3 for "QUJD" and 1 for "RA==".
  EXPECT_FALSE(Base64Decode("QUJDRA==", 8, nullptr, &capacity));
  EXPECT_EQ(capacity, 4);
  unsigned char out[4] = {};
  // Three bytes hold the first group, which is written although the call fails, so a caller must
  // not take a false result to mean untouched output.
  capacity = 3;
  EXPECT_FALSE(Base64Decode("QUJDRA==", 8, out, &capacity));
  EXPECT_EQ(capacity, 4);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[3], 0) << "a group that does not fit is not written";
}

TEST(Base64, CharValueCoversAlphabetOnly) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  int valid = 0;
  for (int c = 0; c < 256; ++c) {
    const int value = Base64CharValue(static_cast<char>(c));
    const size_t pos = alphabet.find(static_cast<char>(c));
    // The expected value is the character's position: 'A' is 0, 'a' 26, '0' 52 and '/' 63.
    EXPECT_EQ(value, pos == std::string::npos || c == 0 ? -1 : static_cast<int>(pos)) << c;
    valid += value >= 0;
  }
  EXPECT_EQ(valid, 64);
}

}  // namespace
}  // namespace vorn
