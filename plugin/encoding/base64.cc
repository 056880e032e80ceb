/*
 * Converts between bytes and Base64 text, either in caller-supplied arrays or in newly allocated
 * wiping buffers. The allocating forms size their buffer first, run the plain encoder or decoder
 * on it, and then set the length really written. They replace `*out` only on success. In the plain
 * forms `*capacity` carries the room in and the length out.
 */
#include "encoding/base64.h"

#include <cstdint>

#include "result_codes.h"

namespace vorn {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 19;  // 76 characters

}  // namespace

int Base64EncodedLength(int n, unsigned long flags) {
  if (n < 0) return 0;
  // This is an upper bound, not the exact length. For 4 bytes, 16 / 3 gives 5, the remainder makes
  // it 6, and rounding up gives 8; line breaks add 2 more, although the encoder writes a break
  // only after 19 full groups.
  int64_t bound = 4 * static_cast<int64_t>(n) / 3;
  if ((flags & kBase64NoPadding) == 0) bound += n % 3;
  int64_t length = (bound + 3) / 4 * 4;
  if ((flags & kBase64NoLineBreaks) == 0) length += 2 * (bound / 76 + 1);
  return static_cast<int>(length);
}

bool Base64Encode(const unsigned char* data, int n, char* out, int* capacity,
                  unsigned long flags) {
  if (data == nullptr || out == nullptr || capacity == nullptr || n < 0) return false;
  if (*capacity < Base64EncodedLength(n, flags)) return false;
  const bool line_breaks = (flags & kBase64NoLineBreaks) == 0;
  int written = 0;
  int groups = 0;
  int i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t bits = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out[written++] = kAlphabet[(bits >> 18) & 63];
    out[written++] = kAlphabet[(bits >> 12) & 63];
    out[written++] = kAlphabet[(bits >> 6) & 63];
    out[written++] = kAlphabet[bits & 63];
    if (line_breaks && ++groups % kGroupsPerLine == 0) {
      out[written++] = '\r';
      out[written++] = '\n';
    }
  }
  const int rest = n - i;
  if (rest > 0) {
    // Missing bytes count as zero bits. A single byte 0x41 becomes 0x410000, whose top two sextets
    // are both 16, giving "QQ" and then "==" when padding is on.
    uint32_t bits = uint32_t{data[i]} << 16;
    if (rest == 2) bits |= uint32_t{data[i + 1]} << 8;
    out[written++] = kAlphabet[(bits >> 18) & 63];
    out[written++] = kAlphabet[(bits >> 12) & 63];
    if (rest == 2) out[written++] = kAlphabet[(bits >> 6) & 63];
    if ((flags & kBase64NoPadding) == 0) {
      out[written++] = '=';
      if (rest == 1) out[written++] = '=';
    }
  }
  *capacity = written;
  return true;
}

int Base64CharValue(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return u - 'A';
  if (u >= 'a' && u <= 'z') return u - 'a' + 26;
  if (u >= '0' && u <= '9') return u - '0' + 52;
  if (u == '+') return 62;
  if (u == '/') return 63;
  return -1;
}

bool Base64Decode(const char* text, int n, unsigned char* out, int* capacity) {
  if (text == nullptr || capacity == nullptr) return false;
  const int room = *capacity;
  int total = 0;
  bool all_written = true;
  int pos = 0;
  while (pos < n && text[pos] != '\0') {
    uint32_t bits = 0;
    int count = 0;
    for (; pos < n && count < 4; ++pos) {
      const int value = Base64CharValue(text[pos]);
      // Characters outside the alphabet, such as line breaks and '=', are skipped without counting
      // towards the group of four.
      if (value < 0) continue;
      bits = (bits << 6) | static_cast<uint32_t>(value);
      ++count;
    }
    // A short last group yields only whole bytes: 2 characters give 1, 3 give 2, and a lone one
    // gives none. For "QQ==" the 12 bits are shifted up by 12 to 0x410000, so the byte taken from
    // the top is 0x41.
    const int bytes = 6 * count / 8;
    bits <<= 6 * (4 - count);
    if (all_written && out != nullptr && total + bytes <= room) {
      for (int b = 0; b < bytes; ++b) out[total + b] = static_cast<unsigned char>(bits >> (16 - 8 * b));
    } else {
      // Once a group does not fit, no later one is written, which avoids gaps; counting goes on,
      // so `*capacity` ends as the size needed, also for a null `out`.
      all_written = false;
    }
    total += bytes;
  }
  *capacity = total;
  return out != nullptr && all_written;
}

int32_t Base64EncodeAlloc(const unsigned char* data, int n, WipingBuffer* out,
                          unsigned long flags) {
  if (out == nullptr || flags > kBase64NoLineBreaks) return result::kInvalidArgument;
  int capacity = Base64EncodedLength(n, flags);
  // Empty input without line breaks has length 0 and is therefore reported as a failure.
  if (capacity <= 0) return result::kBase64EncodingFailed;
  WipingBuffer text = WipingBuffer::Allocate(static_cast<size_t>(capacity) + 1);
  if (!text) return result::kOutOfMemory;
  if (!Base64Encode(data, n, text.chars(), &capacity, flags)) return result::kBase64EncodingFailed;
  text.set_length(capacity);
  *out = std::move(text);
  return result::kOk;
}

int32_t Base64DecodeAlloc(const char* text, int n, WipingBuffer* out) {
  if (n <= 0 || text == nullptr || out == nullptr) return result::kBase64DecodingFailed;
  // Decoding never yields more bytes than characters.
  WipingBuffer bytes = WipingBuffer::Allocate(static_cast<size_t>(n));
  if (!bytes) return result::kOutOfMemory;
  int length = n;
  // Text with no alphabet characters still succeeds, with a length of 0.
  if (!Base64Decode(text, n, bytes.data(), &length)) return result::kBase64DecodingFailed;
  bytes.set_length(length);
  *out = std::move(bytes);
  return result::kOk;
}

}  // namespace vorn
