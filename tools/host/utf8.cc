/*
 * Checks UTF-8 one sequence at a time and cuts text into characters on top of that check.
 */
#include "utf8.h"

#include <algorithm>

namespace vorn::host {
namespace {

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
  return low <= byte && byte <= high;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(text[pos + i]);
  };
  const size_t left = text.size() - pos;
  // Read without a bounds check, so `pos` must be less than text.size().
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The range of the second byte depends on the lead byte: it excludes
  // overlong forms, surrogates and code points above U+10FFFF.
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    // For example, E0 80 80 gives 0: its second byte 0x80 is below 0xA0.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first, so a sequence cut off by the end of the text is never read past
  // it.
  if (left < length || !InRange(byte(1), low, high)) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!InRange(byte(i), 0x80, 0xBF)) return 0;
  }
  return length;
}

std::vector<std::string> SplitCharacters(std::string_view text) {
  std::vector<std::string> characters;
  for (size_t pos = 0; pos < text.size();) {
    // Raising 0 to 1 keeps the loop moving: C3 A9 FF yields C3 A9, then FF alone.
    const size_t length = std::max<size_t>(Utf8SequenceLength(text, pos), 1);
    characters.emplace_back(text.substr(pos, length));
    pos += length;
  }
  return characters;
}

}  // namespace vorn::host
