#ifndef VORN_TOOLS_HOST_UTF8_H
#define VORN_TOOLS_HOST_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host {

// Utf8SequenceLength returns the length (1 to 4) of the well-formed UTF-8
// sequence that starts at `text[pos]`, or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view text, size_t pos);

// SplitCharacters cuts `text` into its UTF-8 characters; a byte that
// starts no well-formed sequence is a character of its own.
std::vector<std::string> SplitCharacters(std::string_view text);

}  // namespace vorn::host

#endif
