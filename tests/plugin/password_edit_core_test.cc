/*
 * Tests how the edit core decides about a character, a pattern or a length, and how the regular
 * expression functions beneath it report matches and errors. Settings go in through the setters,
 * and AddChars or CheckCharAllowed then shows the verdict, so kNotReady from AddChars means that
 * the checks before the append let the character pass. The locale tests change process-wide state,
 * so they skip when the locale they start from is not installed.
 */
#include "edit_core/password_edit_core.h"

#include <gtest/gtest.h>
#include <regex.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "regex/extended_regex.h"
#include "result_codes.h"

// These cores are not initialised and so have no protected buffer: a
// character that the policy lets through ends at the append step, which
// answers kNotReady. The tests look at what the policy decides before that
// step; typing into a whole instance is tested from the page.

namespace vorn {
namespace {

// The C library's error code is kept in the low bits, and the set top bit makes the signed result
// negative.
constexpr int32_t kEparen = static_cast<int32_t>(0x80070000u | REG_EPAREN);
// The range runs from 0x21 to 0x7E, so the space (0x20) and DEL (0x7F) fall just outside it.
constexpr const char kDefaultRestrict[] = "([!-~]+)";

// The length is 0 throughout. In a signed comparison 0 would already be above a maximum of -1 and
// the character would be refused; as unsigned, -1 is 4294967295 and leaves room.
TEST(CPasswordEditCorePolicy, MaximumLengthIsTakenAsUnsigned) {
  const struct {
    int32_t maxLength;
    int32_t expected;
  } cases[] = {
      {0, result::kMaxLengthReached},  // refuses every character
      {-1, result::kNotReady},         // about four thousand million
      {8, result::kNotReady},
  };
  for (const auto& c : cases) {
    CPasswordEditCore core;
    core.SetMaxLength(c.maxLength);
    EXPECT_EQ(core.AddChars("a", 1), c.expected) << "maxLength " << c.maxLength;
  }
}

TEST(CPasswordEditCorePolicy, RestrictPatternDecidesPerCharacter) {
  const struct {
    const char* pattern;
    char character;
    int32_t expected;
  } cases[] = {
      {kDefaultRestrict, 'a', result::kOk},
      {kDefaultRestrict, '~', result::kOk},
      {kDefaultRestrict, '!', result::kOk},
      {kDefaultRestrict, ' ', result::kCharacterRefused},
      {kDefaultRestrict, '\x7F', result::kCharacterRefused},
      {kDefaultRestrict, '\x80', result::kCharacterRefused},
      {"", ' ', result::kOk},  // no pattern: everything passes
      {"", '\x80', result::kOk},
      {"", '\xFF', result::kOk},
      {"^[0-9]$", '7', result::kOk},
      {"^[0-9]$", 'x', result::kCharacterRefused},
      {"(", 'a', kEparen},
  };
  for (const auto& c : cases) {
    CPasswordEditCore core;
    ASSERT_EQ(core.SetRestrictRegExp(c.pattern), result::kOk);
    // The trailing 'z' must not be read, as the count is 1. If it were, " z" would match the
    // unanchored default pattern and "7z" would fail "^[0-9]$", so both rows would give the wrong
    // verdict.
    const char chars[] = {c.character, 'z', '\0'};
    EXPECT_EQ(core.CheckCharAllowed(chars, 1), c.expected)
        << "pattern '" << c.pattern << "', byte "
        << static_cast<int>(static_cast<unsigned char>(c.character));
  }
}

// Fixes the order of the checks as well as their results, because a caller sees only the first
// refusal.
TEST(CPasswordEditCorePolicy, RefusalsComeBeforeTheAppend) {
  CPasswordEditCore core;
  core.SetRestrictRegExp(kDefaultRestrict);
  EXPECT_EQ(core.AddChars(" ", 1), result::kCharacterRefused);
  EXPECT_EQ(core.AddChars("a", 2), result::kInvalidArgument);
  // The space breaks both rules now, and the answer shows that the maximum length is checked
  // before the pattern.
  core.SetMaxLength(0);
  EXPECT_EQ(core.AddChars(" ", 1), result::kMaxLengthReached);
}

TEST(CPasswordEditCorePolicy, CheckCharAllowedTakesExactlyOneCharacter) {
  CPasswordEditCore core;
  EXPECT_EQ(core.CheckCharAllowed(nullptr, 1), result::kInvalidArgument);
  EXPECT_EQ(core.CheckCharAllowed("ab", 2), result::kInvalidArgument);
  EXPECT_EQ(core.CheckCharAllowed("a", 0), result::kInvalidArgument);
}

TEST(CPasswordEditCorePolicy, NullPatternKeepsTheOldOne) {
  CPasswordEditCore core;
  ASSERT_EQ(core.SetRestrictRegExp("^a$"), result::kOk);
  EXPECT_EQ(core.SetRestrictRegExp(nullptr), result::kInvalidArgument);
  // The refusal of 'b' proves that "^a$" is still in force; without a pattern it would have
  // passed.
  EXPECT_EQ(core.CheckCharAllowed("b", 1), result::kCharacterRefused);
  EXPECT_EQ(core.SetIntensityRegExp(nullptr), result::kInvalidArgument);
}

// The setters store a pattern without compiling it, so a broken one first shows up in Init or when
// a character is checked. Init covers both patterns, and an empty one counts as valid.
TEST(CPasswordEditCoreInit, ReportsAPatternThatDoesNotCompile) {
  const struct {
    const char* restrict;
    const char* intensity;
    int32_t expected;
  } cases[] = {
      {kDefaultRestrict, "[0-9]", result::kOk},
      {"", "", result::kOk},
      {"(", "[0-9]", kEparen},
      {kDefaultRestrict, "(", kEparen},
  };
  for (const auto& c : cases) {
    CPasswordEditCore core;
    core.SetRestrictRegExp(c.restrict);
    core.SetIntensityRegExp(c.intensity);
    EXPECT_EQ(core.Init(EditCoreInitRecord{}), c.expected)
        << "restrict '" << c.restrict << "', intensity '" << c.intensity
        << "'";
  }
}

TEST(CPasswordEditCore, SetsTheCollationLocaleToC) {
  // Starting from another locale is what gives the test its meaning: a process that already
  // collates in "C" would pass without the constructor doing anything.
  if (std::setlocale(LC_COLLATE, "C.UTF-8") == nullptr) {
    GTEST_SKIP() << "no C.UTF-8 locale to start from";
  }
  CPasswordEditCore core;
  EXPECT_STREQ(std::setlocale(LC_COLLATE, nullptr), "C");
}

// The arguments act as the lower and upper bound of the length, here 0. Read as unsigned, a
// minimum of -1 would fail and a maximum of -1 would pass, the reverse of what is expected;
// SetMaxLength differs in this.
TEST(CPasswordEditCore, CountsLengthsInSignedComparison) {
  CPasswordEditCore core;  // an empty text counts 0
  EXPECT_EQ(core.GetPasswordLength(), 0);
  EXPECT_TRUE(core.CheckLength(0, 0));
  EXPECT_TRUE(core.CheckLength(-1, 8));
  EXPECT_FALSE(core.CheckLength(6, 8));
  EXPECT_FALSE(core.CheckLength(0, -1));
}

TEST(RegexMatch, MatchesUnanchoredAndMapsCompileErrors) {
  int32_t matched = -1;
  EXPECT_EQ(RegexMatch("[0-9]+", "ab12", &matched), result::kOk);
  EXPECT_EQ(matched, 1);
  EXPECT_EQ(RegexMatch("^[0-9]+$", "ab12", &matched), result::kOk);
  EXPECT_EQ(matched, 0);

  // Resetting to -1 makes it visible that a failed compile leaves the output alone, as a real
  // verdict is 0 or 1.
  matched = -1;
  EXPECT_EQ(RegexMatch("(", "a", &matched), kEparen);
  EXPECT_EQ(matched, -1);
  EXPECT_EQ(RegexMatch(nullptr, "a", &matched), result::kInvalidArgument);
  EXPECT_EQ(RegexMatch("a", nullptr, &matched), result::kInvalidArgument);
  EXPECT_EQ(ValidateRegExp(nullptr), result::kInvalidArgument);
  EXPECT_EQ(ValidateRegExp("a|b"), result::kOk);
}

// Matching reads bytes whatever the caller's locale, and leaves it as it was.
TEST(RegexMatch, LeavesTheThreadsLocaleAsItWas) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    GTEST_SKIP() << "no C.UTF-8 locale";
  }
  int32_t matched = -1;
  EXPECT_EQ(RegexMatch("^[!-~]$", "\xE5", &matched), result::kOk);
  EXPECT_EQ(matched, 0);
  // MB_CUR_MAX follows the current LC_CTYPE, so a value above 1 shows that the UTF-8 locale is
  // still in effect.
  EXPECT_GT(MB_CUR_MAX, 1u);
  // The path that leaves early on a compile error has to restore the locale too.
  EXPECT_EQ(RegexMatch("(", "a", &matched), kEparen);
  EXPECT_GT(MB_CUR_MAX, 1u);
  // The setting belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace vorn
