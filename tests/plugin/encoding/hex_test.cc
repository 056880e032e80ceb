/*
 * Checks conversion between bytes and hexadecimal text in normal and reversed byte order. Unlike
 * the Base64 decoder, HexDecode refuses a text with a foreign character as a whole and leaves the
 * output unset.
 */
#include "encoding/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "result_codes.h"

namespace vorn {
namespace {

std::string Hex(const std::vector<unsigned char>& bytes, bool reversed) {
  WipingBuffer text;
  EXPECT_EQ(HexEncode(bytes.data(), static_cast<int>(bytes.size()), &text, reversed), result::kOk);
  // The text is NUL-terminated, and its length does not count the NUL.
  EXPECT_EQ(text.chars()[text.length()], '\0');
  return std::string(text.chars(), static_cast<size_t>(text.length()));
}

TEST(Hex, EncodeUppercaseInEitherOrder) {
  EXPECT_EQ(Hex({0x00, 0xFF}, false), "00FF");
  // Reversal swaps whole bytes, never the two digits within a byte.
  EXPECT_EQ(Hex({0x00, 0xFF}, true), "FF00");
  EXPECT_EQ(Hex({0x0A, 0xBC, 0x7E}, false), "0ABC7E");
  EXPECT_EQ(Hex({}, false), "");
}

TEST(Hex, Decode) {
  struct Case {
    const char* text;
    bool reversed;
    int32_t code;
    std::vector<unsigned char> bytes;
  };
  // Reversed, "0aBc" is read as 0A BC and stored as BC 0A. Blanks and an "0x" prefix are refused,
  // while an empty text is a valid text of no bytes.
  const Case cases[] = {
      {"00ff", false, result::kOk, {0x00, 0xFF}},
      {"00FF", false, result::kOk, {0x00, 0xFF}},
      {"0aBc", true, result::kOk, {0xBC, 0x0A}},
      {"ABC", false, result::kOk, {0xAB}},  // the odd digit is ignored
      {"", false, result::kOk, {}},
      {"AB C", false, result::kInvalidArgument, {}},
      {"0x12", false, result::kInvalidArgument, {}},
      {"12G4", false, result::kInvalidArgument, {}},
  };
  for (const Case& c : cases) {
    WipingBuffer out;
    ASSERT_EQ(HexDecode(c.text, &out, c.reversed), c.code) << c.text;
    if (c.code != result::kOk) {
      EXPECT_FALSE(out);
      continue;
    }
    EXPECT_EQ(std::vector<unsigned char>(out.data(), out.data() + out.length()), c.bytes) << c.text;
  }
  WipingBuffer out;
  EXPECT_EQ(HexDecode(nullptr, &out, false), result::kInvalidArgument);
  EXPECT_EQ(HexDecode("00", nullptr, false), result::kInvalidArgument);
}

TEST(Hex, DecodeWithFlagIgnoresTheFlag) {
  // Both accepted flag values give the same bytes; 2 is out of range and refused below.
  for (unsigned flag : {0u, 1u}) {
    WipingBuffer out;
    ASSERT_EQ(HexDecodeWithFlag("0aBc", flag, &out), result::kOk) << flag;
    EXPECT_EQ(std::vector<unsigned char>(out.data(), out.data() + out.length()),
              (std::vector<unsigned char>{0x0A, 0xBC}))
        << "normal order whatever the flag";
  }
  WipingBuffer out;
  EXPECT_EQ(HexDecodeWithFlag("0a", 2, &out), result::kInvalidArgument);
  EXPECT_FALSE(out);
  EXPECT_EQ(HexDecodeWithFlag("0G", 0, &out), result::kInvalidArgument);
  EXPECT_EQ(HexDecodeWithFlag(nullptr, 0, &out), result::kInvalidArgument);
  EXPECT_EQ(HexDecodeWithFlag("0a", 0, nullptr), result::kInvalidArgument);
}

TEST(Hex, DigitValueIsZeroOutsideTheDigits) {
  // The odd characters are direct neighbours of the digit ranges, such as '/' and ':' around '0'
  // to '9'. Since '0' and a non-digit both give 0, the result cannot tell a caller whether the
  // character was valid.
  const std::pair<char, int> cases[] = {
      {'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},
      {'G', 0}, {'g', 0}, {'/', 0}, {':', 0}, {'@', 0}, {'`', 0}, {'\xFF', 0}, {'\0', 0},
  };
  for (const auto& [digit, value] : cases) {
    EXPECT_EQ(HexDigitValue(digit), value) << static_cast<int>(static_cast<unsigned char>(digit));
  }
}

}  // namespace
}  // namespace vorn
