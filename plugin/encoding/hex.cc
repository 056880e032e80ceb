/*
 * Converts between bytes and hexadecimal text. Both directions fill a local buffer and move it
 * into the caller's as the last step, so a failure leaves the earlier content of out in place.
 * Decoding scans the whole text for foreign characters before it allocates or converts anything.
 */
#include "encoding/hex.h"

#include <cstring>

#include "result_codes.h"

namespace vorn {
namespace {

// The value of a hexadecimal digit, or -1 for any other character.
int DigitOrMinusOne(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

}  // namespace

// Folds the -1 of DigitOrMinusOne into 0, so a caller cannot tell a bad character from the digit
// 0; HexDecode therefore validates with DigitOrMinusOne first.
int HexDigitValue(char c) {
  const int value = DigitOrMinusOne(c);
  return value < 0 ? 0 : value;
}

int32_t HexEncode(const unsigned char* data, int count, WipingBuffer* out, bool reversed) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (out == nullptr || (data == nullptr && count > 0)) return result::kInvalidArgument;
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  WipingBuffer text = WipingBuffer::Allocate(2 * n + 1);
  if (!text) return result::kOutOfMemory;
  for (size_t i = 0; i < n; ++i) {
    // Reversing swaps the order of the bytes, not of the two digits within one: the bytes 12 AB
    // give "AB12".
    const unsigned char byte = data[reversed ? n - 1 - i : i];
    text.chars()[2 * i] = kDigits[byte >> 4];
    text.chars()[2 * i + 1] = kDigits[byte & 15];
  }
  text.set_length(static_cast<int>(2 * n));
  *out = std::move(text);
  return result::kOk;
}

int32_t HexDecode(const char* text, WipingBuffer* out, bool reversed) {
  if (text == nullptr || out == nullptr) return result::kInvalidArgument;
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length; ++i) {
    if (DigitOrMinusOne(text[i]) < 0) return result::kInvalidArgument;
  }
  // For "ABC" n is 1 and the result is the byte AB, though the C still had to pass the check
  // above.
  const size_t n = length / 2;
  WipingBuffer bytes = WipingBuffer::Allocate(n + 4);
  if (!bytes) return result::kOutOfMemory;
  for (size_t i = 0; i < n; ++i) {
    const size_t pair = reversed ? n - 1 - i : i;
    bytes.data()[i] = static_cast<unsigned char>(HexDigitValue(text[2 * pair]) << 4 |
                                                 HexDigitValue(text[2 * pair + 1]));
  }
  bytes.set_length(static_cast<int>(n));
  *out = std::move(bytes);
  return result::kOk;
}

int32_t HexDecodeWithFlag(const char* text, unsigned flag, WipingBuffer* out) {
  if (text == nullptr || out == nullptr || flag > 1) return result::kInvalidArgument;
  return HexDecode(text, out, false);
}

}  // namespace vorn
