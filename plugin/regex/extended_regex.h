#ifndef VORN_PLUGIN_REGEX_EXTENDED_REGEX_H
#define VORN_PLUGIN_REGEX_EXTENDED_REGEX_H

// Page patterns: POSIX extended regular expressions with the C library's
// meaning in the "C" locale (ranges in byte order), matched in linear time
// and bounded memory, so that no pattern a page chooses can crash or stall
// the browser. Errors are regcomp's codes, mapped to result codes.

#include <cstdint>
#include <memory>

namespace re2 {
class RE2;
}

namespace vorn {

// A compiled page pattern.
class PagePattern {
 public:
  PagePattern();
  PagePattern(const PagePattern&) = delete;
  PagePattern& operator=(const PagePattern&) = delete;
  ~PagePattern();

  // Compile compiles `pattern`, replacing what was compiled before. It
  // returns 0, kInvalidArgument for a null pattern, or the regcomp code of
  // a pattern that does not compile (back-references and patterns over the
  // memory bound included) mapped with result::FromErrorNumber; the
  // pattern then matches nothing.
  int32_t Compile(const char* pattern);
  // Matches tells whether the pattern matches anywhere in the
  // NUL-terminated `text`.
  bool Matches(const char* text) const;

 private:
  std::unique_ptr<re2::RE2> regex_;
};

// ValidateRegExp compiles `pattern` and releases it again. It returns what
// PagePattern::Compile returns.
int32_t ValidateRegExp(const char* pattern);

// RegexMatch compiles `pattern` and runs it over `text`, setting `*matched`
// to 1 on a match and 0 otherwise. It returns 0, kInvalidArgument for a
// null pattern, text or `matched`, or the mapped compile error, in which
// case `*matched` is untouched.
int32_t RegexMatch(const char* pattern, const char* text, int32_t* matched);

}  // namespace vorn

#endif
