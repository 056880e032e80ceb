#ifndef VORN_PLUGIN_ENCODING_BASE64_H
#define VORN_PLUGIN_ENCODING_BASE64_H

#include <cstdint>

#include "memory/wiping_buffer.h"

namespace vorn {

// Base64 with the standard alphabet. Flags: kBase64NoPadding drops the "="
// padding; kBase64NoLineBreaks writes one line instead of lines of 76
// characters, each complete one followed by CR LF.
constexpr unsigned long kBase64NoPadding = 1;
constexpr unsigned long kBase64NoLineBreaks = 2;

// Base64EncodedLength returns an upper bound of the text that `n` input bytes
// give with `flags` (exactly 4 * ceil(n / 3) with kBase64NoLineBreaks).
int Base64EncodedLength(int n, unsigned long flags);

// Base64Encode writes the text of the `n` bytes at `data` to `out`, which has
// room for `*capacity` characters, and stores the number written in
// `*capacity`. No terminator is written. It returns false for a missing
// pointer, a negative `n` or a capacity below Base64EncodedLength.
bool Base64Encode(const unsigned char* data, int n, char* out, int* capacity,
                  unsigned long flags);

// Base64CharValue returns the 6-bit value of `c`, or -1 for a character
// outside the alphabet.
int Base64CharValue(char c);

// Base64Decode decodes the `n` characters at `text`, skipping every
// character outside the alphabet, into `out` of `*capacity` bytes and stores
// the decoded length in `*capacity`. It returns true when every byte was
// written; false for a size query (`out` null), a missing pointer or an `out`
// that is too small (then only the groups that fitted are written).
bool Base64Decode(const char* text, int n, unsigned char* out, int* capacity);

// Base64EncodeAlloc sets `out` to the NUL-terminated text of the `n` bytes at
// `data`, its length being the number of characters. Flags above
// kBase64NoLineBreaks are refused. It returns 0, result::kInvalidArgument,
// result::kBase64EncodingFailed (also for no input) or result::kOutOfMemory.
int32_t Base64EncodeAlloc(const unsigned char* data, int n, WipingBuffer* out,
                          unsigned long flags);

// Base64DecodeAlloc sets `out` to the bytes of the `n` characters at `text`;
// the result may hold 0 bytes. It returns 0, result::kBase64DecodingFailed (also for
// `n` <= 0) or result::kOutOfMemory.
int32_t Base64DecodeAlloc(const char* text, int n, WipingBuffer* out);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENCODING_BASE64_H
