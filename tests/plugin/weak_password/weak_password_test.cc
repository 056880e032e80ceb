/*
 * Checks the weak-password decision at two levels. The WeakPassword tests pass whole texts to the
 * combined check, which must answer 1 for very short texts, list words and keyboard walks, and 0
 * otherwise. The KeyboardWalk tests go beneath it: first the lookup of one character in a layout,
 * then the matching of a single run, then the rule by which runs of equal length must follow one
 * another to cover the text. Each call gets its own text and length, so the tests share no state
 * and need no order.
 */
#include "weak_password/weak_password.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "weak_password/keyboard_walk.h"

namespace vorn {
namespace {

int Weak(const std::string& text) { return IsWeakPasswordText(text.data(), text.size()); }

TEST(WeakPassword, ShortTextsAndListWords) {
  EXPECT_EQ(IsWeakPasswordText(nullptr, 5), 0);
  // One or two characters are weak whatever they are, while three, as in "x9Q", need another
  // reason. List words must match as a whole: "default" is weak, "defaults" is not.
  const struct {
    const char* text;
    int weak;
  } cases[] = {
      {"x", 1},          {"x9", 1},          {"x9Q", 0},
      {"ADMIN", 1},      {"Admin", 1},       {"password", 1},
      {"woaini1314", 1}, {"3.1415926", 1},   {"3.14159265", 0},
      {"default", 1},    {"defaults", 0},    {"superuser", 1},
      {"Tr0ub4dor", 0},  {"mQ7#vL2!", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Weak(c.text), c.weak) << c.text;
}

TEST(WeakPassword, ListComparisonIsBoundedByLength) {
  // Not NUL-terminated at its length: only the first four characters count.
  const char text[] = "rootXYZ";
  EXPECT_EQ(IsWeakPasswordText(text, 4), 1);
  // The fifth character makes the text "rootX", so a list word that is only a prefix must not
  // match.
  EXPECT_EQ(IsWeakPasswordText(text, 5), 0);
}

TEST(WeakPassword, KeyboardWalks) {
  // The first run sets the segment length. "1qaz2wsx" splits into two runs of 4, but "qwe1234" has
  // 7 characters, which a first run of 3 does not divide.
  const struct {
    const char* text;
    int weak;
    const char* why;
  } cases[] = {
      {"qwerty", 1, "one run along a row"},
      {"ytrewq", 1, "the same run backwards"},
      {"1qaz2wsx", 1, "two columns downwards, shifted right"},
      {"1qaz2wsx3edc", 1, "a third column keeps it"},
      {"!QAZ2wsx", 1, "the first column shifted, the second not"},
      {"qweasdzxc", 1, "three rows, each under the last"},
      {"qweasdzxcqwe", 0, "a fourth row would lie off the grid"},
      {"qwedsa", 1, "zigzag: right, then left under the last key"},
      {"qwedsazxc", 1, "zigzag over three rows"},
      {"abcABC", 1, "alphabet rows, same start column"},
      {"abcABCabc", 0, "alphabet rows only pair up once"},
      {"abcabc", 1, "the same run twice"},
      {"aA1", 1, "a vertical run that is the whole text"},
      {"aA1aA1", 0, "vertical runs do not repeat in the alphabet layout"},
      {"147258369", 1, "keypad columns"},
      {"159", 0, "a diagonal is no walk"},
      {"qwe1234", 0, "length not a multiple of the first run"},
      {"qweasd", 1, "right, then right again one row down"},
      {"qwe3ed", 0, "right, then down: neither zigzag"},
      {"aaaa", 1, "the same key repeated"},
      {"aasss", 0, "runs of unequal length"},
      {"zaq12wsx", 1, "zigzag: up one column, down the next"},
  };
  for (const auto& c : cases) EXPECT_EQ(Weak(c.text), c.weak) << c.text << ": " << c.why;
}

TEST(KeyboardWalk, LayoutLookupFindsFirstOccurrence) {
  // Start values of 9 differ from every expected position, so a lookup that reports success
  // without writing its outputs fails here.
  size_t g = 9, r = 9, c = 9;
  ASSERT_EQ(FindCharInLayout(' ', UsKeyboardLayout(), &g, &r, &c), 1);
  EXPECT_EQ((std::tuple{g, r, c}), (std::tuple{size_t{0}, size_t{0}, size_t{13}}));
  ASSERT_EQ(FindCharInLayout('|', UsKeyboardLayout(), &g, &r, &c), 1);
  EXPECT_EQ((std::tuple{g, r, c}), (std::tuple{size_t{1}, size_t{1}, size_t{13}}));
  EXPECT_EQ(FindCharInLayout('\0', UsKeyboardLayout(), &g, &r, &c), 0);
  EXPECT_EQ(FindCharInLayout('a', NumericKeypadLayout(), &g, &r, &c), 0);
}

TEST(KeyboardWalk, RunRecordsStartEndAndGroup) {
  WalkRun run{};
  // The run stops where the case changes, since "r" is in the other group. The end column is
  // inclusive: columns 1 to 3 give length 3.
  ASSERT_EQ(MatchWalkStep("QWErty", 6, UsKeyboardLayout(), &run), 1);
  EXPECT_EQ(run.length, 3u);
  EXPECT_EQ(run.direction, WalkRight);
  EXPECT_EQ((std::tuple{run.startGroup, run.startRow, run.startCol}),
            (std::tuple{size_t{1}, size_t{1}, size_t{1}}));
  EXPECT_EQ((std::tuple{run.endGroup, run.endRow, run.endCol}),
            (std::tuple{size_t{1}, size_t{1}, size_t{3}}));
  EXPECT_EQ(run.endsInSecondGroup, 1);
  // `run` still holds the previous result, so this also shows that length and direction are
  // overwritten; a single key has no direction.
  ASSERT_EQ(MatchWalkStep("q", 1, UsKeyboardLayout(), &run), 1);
  EXPECT_EQ(run.length, 1u);
  EXPECT_EQ(run.direction, 0u);
  EXPECT_EQ(MatchWalkStep("qp", 2, UsKeyboardLayout(), &run), 0);
  EXPECT_EQ(MatchWalkStep("\xE4q", 2, UsKeyboardLayout(), &run), 0);
}

TEST(KeyboardWalk, LayoutSpecificRules) {
  // A vertical run in the alphabet layout repeats nowhere, but does on the keypad.
  EXPECT_EQ(IsLayoutWalk("aA1bB2", 6, AlphabetLayout(), 2), 0);
  EXPECT_EQ(IsLayoutWalk("147258", 6, NumericKeypadLayout(), 1), 1);
  // Blocks of segments alternating between the groups after a switch.
  EXPECT_EQ(IsLayoutWalk("qweQWEqwe", 9, UsKeyboardLayout(), 3), 1);
  // The switch after one segment sets blocks of one, so the third segment would have to return to
  // lower case.
  EXPECT_EQ(IsLayoutWalk("qweQWEQWE", 9, UsKeyboardLayout(), 3), 0);
  // Two segments in one group, then a switch: blocks of two alternate.
  EXPECT_EQ(IsLayoutWalk("qweqweQWEQWE", 12, UsKeyboardLayout(), 3), 1);
  // Here the blocks are two segments long, and the fourth segment leaves the upper-case block too
  // early.
  EXPECT_EQ(IsLayoutWalk("qweqweQWEqwe", 12, UsKeyboardLayout(), 3), 0);
  EXPECT_EQ(IsLayoutWalk("qwe", 3, NumericKeypadLayout(), 1), 0);
}

}  // namespace
}  // namespace vorn
