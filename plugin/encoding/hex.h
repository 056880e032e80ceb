#ifndef VORN_PLUGIN_ENCODING_HEX_H
#define VORN_PLUGIN_ENCODING_HEX_H

#include <cstdint>

#include "memory/wiping_buffer.h"

namespace vorn {

// HexEncode sets `out` to the NUL-terminated text of two uppercase digits per
// byte of the `count` bytes at `data`, last byte first when `reversed`; its
// length is 2 * `count` (an empty text for `count` <= 0). It returns 0,
// result::kInvalidArgument or result::kOutOfMemory.
int32_t HexEncode(const unsigned char* data, int count, WipingBuffer* out, bool reversed);

// HexDecode sets `out` to the bytes of the NUL-terminated digit pairs at
// `text` (either case; an odd last digit is ignored), the last pair first
// when `reversed`. A character that is not a hexadecimal digit gives
// result::kInvalidArgument. It returns 0, result::kInvalidArgument or result::kOutOfMemory.
int32_t HexDecode(const char* text, WipingBuffer* out, bool reversed);

// HexDecodeWithFlag is HexDecode in normal order. `flag` selects nothing; it
// must be 0 or 1, and any other value gives result::kInvalidArgument.
int32_t HexDecodeWithFlag(const char* text, unsigned flag, WipingBuffer* out);

// HexDigitValue returns the value of the hexadecimal digit `c` ('0'-'9',
// 'A'-'F', 'a'-'f'), and 0 for any other character.
int HexDigitValue(char c);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENCODING_HEX_H
