#include "capture/key_map.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

namespace vorn {
namespace {

// A run of keys with consecutive Linux key codes on a US keyboard, as the
// rows of the keyboard lay them out.
struct KeyRun {
  uint8_t firstCode;
  const char* plain;
  const char* shifted;
};

constexpr KeyRun kMainRuns[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

constexpr KeyRun kKeypadRuns[] = {
    {71, "789", nullptr},
    {75, "456", nullptr},
    {79, "1230.", nullptr},
};

// Keys that give one value whatever the modifiers.
const std::map<uint8_t, char> kFixedKeys = {
    {15, kTabKeyChar}, {28, kEnterKeyChar}, {96, kEnterKeyChar},
    {57, ' '},         {98, '/'},           {55, '*'},
    {74, '-'},         {78, '+'},
};

struct Expected {
  char plain = 0;
  char shifted = 0;
  bool letter = false;
  bool keypad = false;
};

std::map<uint8_t, Expected> UsKeyboard() {
  std::map<uint8_t, Expected> keys;
  for (const KeyRun& run : kMainRuns) {
    for (size_t i = 0; run.plain[i] != '\0'; ++i) {
      const char plain = run.plain[i];
      keys[static_cast<uint8_t>(run.firstCode + i)] =
          Expected{plain, run.shifted[i],
                   std::islower(static_cast<unsigned char>(plain)) != 0, false};
    }
  }
  for (const KeyRun& run : kKeypadRuns) {
    for (size_t i = 0; run.plain[i] != '\0'; ++i) {
      keys[static_cast<uint8_t>(run.firstCode + i)] =
          Expected{run.plain[i], 0, false, true};
    }
  }
  for (const auto& [code, value] : kFixedKeys) {
    keys[code] = Expected{value, value, false, false};
  }
  return keys;
}

char ExpectedChar(const Expected& key, uint32_t modifiers) {
  const bool shift = (modifiers & kKeyShift) != 0;
  const bool capsLock = (modifiers & kKeyCapsLock) != 0;
  if (key.keypad) return (modifiers & kKeyNumLock) != 0 && !shift ? key.plain : 0;
  if (key.letter) return shift != capsLock ? key.shifted : key.plain;
  return shift ? key.shifted : key.plain;
}

// Every key code against every combination of the four low modifier bits
// (bit 2 means nothing and must change nothing).
TEST(MapKeycodeToChar, FollowsTheUsKeyboardUnderEveryModifierCombination) {
  const std::map<uint8_t, Expected> keys = UsKeyboard();
  ASSERT_EQ(keys.size(), 55u + 11u);
  for (int code = 0; code <= 0xFF; ++code) {
    const auto found = keys.find(static_cast<uint8_t>(code));
    for (uint32_t modifiers = 0; modifiers < 16; ++modifiers) {
      const char expected =
          found == keys.end() ? 0 : ExpectedChar(found->second, modifiers);
      EXPECT_EQ(MapKeycodeToChar(static_cast<uint8_t>(code), modifiers),
                expected)
          << "key code " << code << ", modifiers " << modifiers;
    }
  }

  // The cases that are easiest to get wrong, spelled out.
  const uint32_t shiftCaps = kKeyShift | kKeyCapsLock;
  const struct {
    uint8_t code;
    uint32_t modifiers;
    char expected;
  } cases[] = {
      {30, shiftCaps, 'a'},                      // Shift with Caps Lock
      {30, kKeyCapsLock, 'A'},
      {2, kKeyCapsLock, '1'},                    // Caps Lock on a digit key
      {2, shiftCaps, '!'},
      {76, 0, 0},                                // keypad 5 without Num Lock
      {76, kKeyNumLock, '5'},
      {76, kKeyNumLock | kKeyShift, 0},
      {78, 0, '+'},                              // keypad operators need nothing
      {96, kKeyShift | kKeyNumLock, kEnterKeyChar},
      {59, 0, 0},                                // F1: in neither table
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapKeycodeToChar(c.code, c.modifiers), c.expected)
        << "key code " << int{c.code} << ", modifiers " << c.modifiers;
  }
}

}  // namespace
}  // namespace vorn
