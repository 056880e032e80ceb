#ifndef VORN_PLUGIN_REGEX_ERE_TRANSLATION_H
#define VORN_PLUGIN_REGEX_ERE_TRANSLATION_H

// Page patterns are POSIX extended regular expressions as the C library's
// regcomp reads them in the "C" locale; they are matched by RE2, whose own
// syntax differs in the corners (a backslash inside brackets, "a{,3}", an
// unmatched ")", collating symbols ...). The translation spells every
// literal and every bracket expression out as bytes, so RE2 sees nothing
// that it could read another way.

#include <string>

namespace vorn {

// TranslateEre writes the RE2 form of the extended regular expression
// `pattern` to `*re2` and returns 0, or returns the code regcomp gives the
// pattern (REG_EBRACK, REG_EPAREN, REG_BADRPT, ...). Back-references, which
// no linear-time engine can match, and the word-edge escapes "\<" and "\>",
// which RE2 lacks, are refused with REG_ESUBREG and REG_EESCAPE.
int TranslateEre(const char* pattern, std::string* re2);

}  // namespace vorn

#endif
