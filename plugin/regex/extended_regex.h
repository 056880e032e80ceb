#ifndef VORN_PLUGIN_REGEX_EXTENDED_REGEX_H
#define VORN_PLUGIN_REGEX_EXTENDED_REGEX_H

// POSIX extended regular expressions as the plug-in's patterns use them:
// compiled afresh for each use and matched byte by byte in the "C" locale,
// errors mapped to result codes.

#include <cstdint>

namespace vorn {

// ValidateRegExp compiles `pattern` as an extended regular expression and
// releases it again. It returns 0, kInvalidArgument for a null pattern, or
// the compile error mapped with result::FromErrorNumber.
int32_t ValidateRegExp(const char* pattern);

// RegexMatch compiles `pattern` and runs it over `text` without match
// positions or flags, setting `*matched` to 1 on a match and 0 otherwise.
// It returns 0, kInvalidArgument for a null pattern, text or `matched`, or
// the mapped compile error, in which case `*matched` is untouched.
int32_t RegexMatch(const char* pattern, const char* text, int32_t* matched);

}  // namespace vorn

#endif
