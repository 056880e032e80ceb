// Page patterns keep the C library's meaning: the C library's regcomp and
// regexec in the "C" locale are the peer. A pattern both compile gives the
// same verdict for every byte and a set of strings; a pattern the C library
// refuses is refused with its code; what a linear-time engine cannot match
// is refused with the code of the nearest cause.
#include "regex/extended_regex.h"

#include <gtest/gtest.h>
#include <regex.h>

#include <string>
#include <vector>

#include "result_codes.h"

namespace vorn {
namespace {

// The C library's answer, in the "C" locale the test runs in.
class CLibraryPattern {
 public:
  explicit CLibraryPattern(const std::string& pattern)
      : code_(regcomp(&regex_, pattern.c_str(), REG_EXTENDED)) {}
  CLibraryPattern(const CLibraryPattern&) = delete;
  CLibraryPattern& operator=(const CLibraryPattern&) = delete;
  ~CLibraryPattern() {
    if (code_ == 0) regfree(&regex_);
  }
  int code() const { return code_; }
  bool Matches(const std::string& text) const { return regexec(&regex_, text.c_str(), 0, nullptr, 0) == 0; }

 private:
  regex_t regex_{};
  int code_;
};

std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (int byte = 0; byte < 256; ++byte) texts.push_back(std::string(1, static_cast<char>(byte)).c_str());
  for (const char* text : {"ab", "aa", "aaa", "abc", "aab", "ba", "Abc123!", "12345678", "123456", "password", "passw0rd",
                           "aaaaaaaaaaaaaaaaaaaa", "x1", "1x", "  a  ", "[]", "a-b", "a\\b", "a.b", "a\nb",
                           "abcd", "ac", "bcd", "xx", "xxxx", "Ab1~", "\xE5\xE6", "a b"}) {
    texts.push_back(text);
  }
  return texts;
}

TEST(PagePattern, MatchesAsTheCLibraryDoes) {
  const char* patterns[] = {
      // The built-in "RestrictRegExp" and "IntensityRegExp".
      "([!-~]+)",
      "(^[!-~]*[A-Za-z]+[!-~]*[0-9]+[!-~]*$)|(^[!-~]*[0-9]+[!-~]*[A-Za-z]+[!-~]*$)",
      // Bracket expressions, ranges and classes.
      "[a-z]", "[^ ]", "[]a]", "[^]a]", "[a-]", "[]-a]", "[--z]", "[!--]", "[a-z-]", "[\\]]", "[\\n]",
      "[a\\-z]", "[[:alpha:]][[:digit:]]", "[[:punct:]]", "[[:space:][:cntrl:]]", "[[:upper:][:lower:]]",
      "[[:xdigit:]]+", "[[:blank:]]", "[[:graph:]]", "[[:print:]]", "[[:alnum:]_]", "[[.-.]a]", "[[=a=]b]",
      "[\x80-\xFF]", "[^\x01-\x7F]", "\xE5" "b|\xE5", "[\xE5]b|[\xE5]", "\xFF)\xF7????|\xFF",
      // Anchors, alternation and grouping.
      "^[a-z]+$", "^$", "^", "$", "a|b", "(a|b)*c", "(ab|a)(c|bcd)", "a||b", "(|a)", "()", "a^b", "a$b",
      "a)", ")",
      // Repetition, bounded and stacked.
      "^.{8,16}$", "x{2,3}", "[0-9]{6}", "a{0}", "a{,2}b", "a{2,}", "a{1}{2}", "a**", "a+?", "^a{2}*$", "^a?{2}$", "(a*)*b",
      "x{1000}", "((a{1,10}){1,10}){1,10}",
      // Escapes: special characters, the C library's word and space
      // classes and word boundaries, and ordinary characters.
      "\\.", "a\\.b", "\\(", "\\{", "\\w+", "\\W", "\\s", "\\S", "\\ba", "a\\B", "\\d", "\\x41",
  };
  const std::vector<std::string> texts = Texts();
  for (const char* pattern : patterns) {
    CLibraryPattern peer(pattern);
    ASSERT_EQ(peer.code(), 0) << pattern;
    for (const std::string& text : texts) {
      int32_t matched = -1;
      ASSERT_EQ(RegexMatch(pattern, text.c_str(), &matched), result::kOk) << pattern;
      EXPECT_EQ(matched == 1, peer.Matches(text)) << "pattern " << pattern << ", text of " << text.size()
                                                  << " bytes starting " << (text.empty() ? 0 : int(text[0]));
    }
  }
}

constexpr int32_t Mapped(int code) { return result::FromErrorNumber(code); }

TEST(PagePattern, RefusesWithTheCLibrarysCode) {
  const struct {
    const char* pattern;
    int code;
  } cases[] = {
      {"(", REG_EPAREN},       {"(a", REG_EPAREN},       {"(()", REG_EPAREN},     {"[", REG_BADPAT},
      {"([", REG_BADPAT},      {"[^", REG_BADPAT},       {"[a", REG_EBRACK},      {"[]", REG_EBRACK},
      {"[[:alpha:]", REG_EBRACK}, {"[a-", REG_EBRACK},   {"[[:foo:]]", REG_ECTYPE}, {"[[:word:]]", REG_ECTYPE},
      {"[[.ab.]]", REG_ECOLLATE}, {"[z-a]", REG_ERANGE}, {"[a-z-9]", REG_ERANGE},  {"[[:alpha:]-z]", REG_ERANGE},
      {"[[:alpha:]-", REG_ERANGE}, {"a\\", REG_EESCAPE}, {"*a", REG_BADRPT},       {"a|*b", REG_BADRPT},
      {"(*a)", REG_BADRPT},    {"^*", REG_BADRPT},       {"{1}", REG_BADRPT},     {"a{", REG_EBRACE},
      {"a{1,2", REG_EBRACE},   {"a{x}", REG_BADBR},      {"a{}", REG_BADBR},      {"a{2,1}", REG_BADBR},
      {"a{1,2,3}", REG_BADBR}, {"a{32768}", REG_ESIZE},  {"\\1", REG_ESUBREG},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CLibraryPattern(c.pattern).code(), c.code) << c.pattern;
    int32_t matched = -1;
    EXPECT_EQ(RegexMatch(c.pattern, "a", &matched), Mapped(c.code)) << c.pattern;
    EXPECT_EQ(matched, -1) << c.pattern;
    EXPECT_EQ(ValidateRegExp(c.pattern), Mapped(c.code)) << c.pattern;
  }
}

TEST(PagePattern, RefusesWhatALinearTimeEngineCannotMatch) {
  std::string spelt_out;  // a thousand times "a{1000}", in 7000 bytes
  for (int i = 0; i < 1000; ++i) spelt_out += "a{1000}";
  const struct {
    std::string pattern;
    int code;
  } cases[] = {
      {"(a)\\1", REG_ESUBREG},  // back-references
      {"(|)(\\1\\1)*", REG_ESUBREG},
      {"\\<a", REG_EESCAPE},  // word edges
      {"a\\>", REG_EESCAPE},
      {"x{1001}", REG_ESIZE},  // repetition beyond the engine's bound
      {"(.{0,32767}){0,32767}", REG_ESIZE},
      {"((a{1,100}){1,100}){1,100}", REG_ESIZE},
      {spelt_out, REG_ESIZE},  // a program beyond the memory bound
  };
  for (const auto& c : cases) {
    int32_t matched = -1;
    EXPECT_EQ(RegexMatch(c.pattern.c_str(), "a", &matched), Mapped(c.code)) << c.pattern.substr(0, 40);
    EXPECT_EQ(matched, -1);
  }
}

TEST(PagePattern, CompileReplacesWhatWasCompiledBefore) {
  PagePattern pattern;
  EXPECT_FALSE(pattern.Matches("a")) << "nothing compiled matches nothing";
  ASSERT_EQ(pattern.Compile("^a$"), result::kOk);
  EXPECT_TRUE(pattern.Matches("a"));
  EXPECT_EQ(pattern.Compile("("), Mapped(REG_EPAREN));
  EXPECT_FALSE(pattern.Matches("a"));
  EXPECT_EQ(pattern.Compile(nullptr), result::kInvalidArgument);
}

}  // namespace
}  // namespace vorn
