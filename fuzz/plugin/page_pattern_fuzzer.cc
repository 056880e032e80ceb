// Page patterns against the C library's regcomp and regexec in the "C"
// locale: the same code for every pattern it refuses, the same verdict for
// every text where both compile. Input: the pattern, a NUL, the text.
//
// The C library is only the peer here. Its regcomp spells every repetition
// out, taking memory and time exponential in stacked ones, so patterns stay
// short, with one interval at most, single-digit counts and short runs of
// operators; back-references, which it matches by unbounded recursion, are
// refused by ours and never matched.
#include <regex.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "regex/extended_regex.h"
#include "result_codes.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr size_t kMaxPeerPattern = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (nul == nullptr || static_cast<size_t>(nul - data) > kMaxPeerPattern) return 0;
  const std::string pattern(reinterpret_cast<const char*>(data), static_cast<size_t>(nul - data));
  if (std::count(pattern.begin(), pattern.end(), '{') > 1) return 0;
  // Repetition operators stacked on one atom multiply what the C library
  // spells out ("W????++++++" held it for minutes); runs of six stay fast.
  size_t run = 0;
  for (const char c : pattern) {
    run = std::strchr("*+?", c) != nullptr ? run + 1 : 0;
    if (run > 6) return 0;
  }
  // An escaped digit counts in a repetition bound too ("{,9\0\0}" asks the
  // C library for 900 copies), so backslashes are passed over here.
  unsigned char previous = 0;
  for (const char c : pattern) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') continue;
    if (std::isdigit(previous) && std::isdigit(byte)) return 0;
    previous = byte;
  }
  std::string text(reinterpret_cast<const char*>(nul + 1), static_cast<size_t>(data + size - nul - 1));
  text.resize(std::strlen(text.c_str()));  // a text ends at its first NUL, as the page's does

  const int32_t ours = vorn::ValidateRegExp(pattern.c_str());
  regex_t peer;
  const int peer_code = regcomp(&peer, pattern.c_str(), REG_EXTENDED);
  if (peer_code != 0) {
    Check(ours == vorn::result::FromErrorNumber(peer_code));
    return 0;
  }
  if (ours != vorn::result::kOk) {
    // Refused only for what a linear-time engine cannot do.
    Check(ours == vorn::result::FromErrorNumber(REG_ESUBREG) || ours == vorn::result::FromErrorNumber(REG_EESCAPE) ||
          ours == vorn::result::FromErrorNumber(REG_ESIZE));
  } else if (text.find('\n') == std::string::npos || pattern.find_first_of("^$") == std::string::npos) {
    // (The C library lets an anchor inside a pattern match beside a newline
    // the pattern itself takes, which POSIX does not.)
    int32_t matched = -1;
    Check(vorn::RegexMatch(pattern.c_str(), text.c_str(), &matched) == vorn::result::kOk);
    Check((matched == 1) == (regexec(&peer, text.c_str(), 0, nullptr, 0) == 0));
  }
  regfree(&peer);
  return 0;
}
