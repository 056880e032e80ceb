#include "regex/extended_regex.h"

#include <re2/re2.h>
#include <regex.h>

#include <cstring>
#include <string>

#include "keep_loaded.h"
#include "regex/ere_translation.h"
#include "result_codes.h"

namespace vorn {
namespace {

// What one compiled pattern may take, its program and its match cache
// together: ample for any pattern a page needs, and a bound on what a page
// can make the browser allocate.
constexpr int64_t kPatternMemory = 1 << 20;

RE2::Options PageOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_posix_syntax(true);
  options.set_longest_match(true);
  options.set_word_boundary(true);
  // Without REG_NEWLINE, "." matches a newline and "^" and "$" only the
  // ends of the text.
  options.set_dot_nl(true);
  options.set_one_line(true);
  options.set_never_capture(true);
  options.set_log_errors(false);
  options.set_max_mem(kPatternMemory);
  return options;
}

// RE2 refuses a translated pattern only for its size: a repetition count
// over its limit, or a program over the memory bound.
int RefusalCode(RE2::ErrorCode code) {
  return code == RE2::ErrorRepeatSize || code == RE2::ErrorPatternTooLarge ? REG_ESIZE : REG_BADPAT;
}

// RE2 allocates a few objects the first time it compiles and never frees
// them. Were its library unloaded with the plug-in, they would be lost at
// each load; it stays loaded instead, once the plug-in has used it (a copy
// linked into the plug-in itself is left alone).
void KeepEngineLoaded() {
  static const bool kept = [] {
    const char* engine = LoadedFileOf(reinterpret_cast<const void*>(&RE2::PartialMatchN));
    const char* self = LoadedFileOf(reinterpret_cast<const void*>(&KeepEngineLoaded));
    return engine != nullptr && self != nullptr && std::strcmp(engine, self) != 0 &&
           KeepLoaded(engine);
  }();
  static_cast<void>(kept);
}

}  // namespace

PagePattern::PagePattern() = default;
PagePattern::~PagePattern() = default;

int32_t PagePattern::Compile(const char* pattern) {
  regex_.reset();
  if (pattern == nullptr) return result::kInvalidArgument;
  std::string translated;
  if (const int code = TranslateEre(pattern, &translated); code != 0) {
    return result::FromErrorNumber(code);
  }
  KeepEngineLoaded();
  static const RE2::Options options = PageOptions();
  auto regex = std::make_unique<RE2>(translated, options);
  if (!regex->ok()) return result::FromErrorNumber(RefusalCode(regex->error_code()));
  regex_ = std::move(regex);
  return result::kOk;
}

// The text is read in place: RE2 keeps no copy of it.
bool PagePattern::Matches(const char* text) const {
  return regex_ && RE2::PartialMatch(re2::StringPiece(text, std::strlen(text)), *regex_);
}

int32_t ValidateRegExp(const char* pattern) {
  PagePattern regex;
  return regex.Compile(pattern);
}

int32_t RegexMatch(const char* pattern, const char* text, int32_t* matched) {
  if (pattern == nullptr || text == nullptr || matched == nullptr) {
    return result::kInvalidArgument;
  }
  PagePattern regex;
  if (const int32_t code = regex.Compile(pattern); code != result::kOk) {
    return code;
  }
  *matched = regex.Matches(text) ? 1 : 0;
  return result::kOk;
}

}  // namespace vorn
