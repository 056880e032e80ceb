#include "regex/extended_regex.h"

#include <regex.h>

#include "result_codes.h"

namespace vorn {
namespace {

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
