#include "regex/extended_regex.h"

#include <locale.h>
#include <regex.h>

#include "result_codes.h"

namespace vorn {
namespace {

// Puts the calling thread in the "C" locale for its lifetime. The texts
// matched are passwords: under a multibyte locale the C library would
// convert each one into a wide-character copy that it frees unwiped. The
// plug-in's texts are single bytes, and the collation is "C" already.
class ScopedCLocale {
 public:
  ScopedCLocale() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (c_ != static_cast<locale_t>(0)) previous_ = uselocale(c_);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;
  ~ScopedCLocale() {
    if (c_ == static_cast<locale_t>(0)) return;
    uselocale(previous_);
    freelocale(c_);
  }

 private:
  locale_t c_;
  locale_t previous_ = static_cast<locale_t>(0);
};

// A compiled pattern that is released with its holder.
class CompiledRegex {
 public:
  CompiledRegex() = default;
  CompiledRegex(const CompiledRegex&) = delete;
  CompiledRegex& operator=(const CompiledRegex&) = delete;
  ~CompiledRegex() {
    if (compiled_) regfree(&regex_);
  }

  int32_t Compile(const char* pattern) {
    const int code = regcomp(&regex_, pattern, REG_EXTENDED);
    compiled_ = code == 0;
    return result::FromErrorNumber(code);
  }

  bool Matches(const char* text) const {
    return regexec(&regex_, text, 0, nullptr, 0) == 0;
  }

 private:
  // Declared first: compiling, matching and releasing all run in "C".
  ScopedCLocale locale_;
  regex_t regex_{};
  bool compiled_ = false;
};

}  // namespace

int32_t ValidateRegExp(const char* pattern) {
  if (pattern == nullptr) return result::kInvalidArgument;
  CompiledRegex regex;
  return regex.Compile(pattern);
}

int32_t RegexMatch(const char* pattern, const char* text, int32_t* matched) {
  if (pattern == nullptr || text == nullptr || matched == nullptr) {
    return result::kInvalidArgument;
  }
  CompiledRegex regex;
  if (const int32_t code = regex.Compile(pattern); code != result::kOk) {
    return code;
  }
  *matched = regex.Matches(text) ? 1 : 0;
  return result::kOk;
}

}  // namespace vorn
