#ifndef VORN_PLUGIN_WEAK_PASSWORD_KEYBOARD_WALK_H
#define VORN_PLUGIN_WEAK_PASSWORD_KEYBOARD_WALK_H

#include <cstddef>
#include <cstdint>

namespace vorn {

// A key grid: up to two groups (unshifted and shifted keys) of up to four
// rows; a column is a byte index into a row. Unused groups and rows are zero.
struct KeyLayoutRow {
  char text[32];
  size_t len;
};
struct KeyLayoutGroup {
  size_t rowCount;
  KeyLayoutRow rows[4];
};
struct KeyLayout {
  size_t groupCount;
  KeyLayoutGroup groups[2];
};

// Walk directions; a zigzag combines two opposite ones.
constexpr size_t WalkSame = 1;
constexpr size_t WalkLeft = 2;
constexpr size_t WalkRight = 4;
constexpr size_t WalkUp = 8;
constexpr size_t WalkDown = 16;

struct WalkRun {
  int32_t endsInSecondGroup;
  size_t direction;  // 0 for a run of one character
  size_t length;
  size_t startGroup, startRow, startCol;
  size_t endGroup, endRow, endCol;
};

// The three layouts, tried in this order with the kinds 1, 2 and 3: the
// numeric keypad, the alphabet rows, and a US keyboard.
const KeyLayout& NumericKeypadLayout();
const KeyLayout& AlphabetLayout();
const KeyLayout& UsKeyboardLayout();

// FindCharInLayout stores the first key of `layout` that holds `ch` in
// `group`, `row` and `col` and returns 1; 0 when no key holds it.
int FindCharInLayout(char ch, const KeyLayout& layout, size_t* group, size_t* row,
                     size_t* col);

// MatchWalkStep follows the straight run of adjacent keys with which the
// `count` (at least 1) characters at `text` begin and fills `run`. It returns
// 0 when the first character is no key or the second is not next to it.
int MatchWalkStep(const char* text, size_t count, const KeyLayout& layout, WalkRun* run);

// IsLayoutWalk returns 1 when the `n` characters at `text` are one run or a
// sequence of equal-length runs that repeat, shift or zigzag over `layout`
// of the given `kind` (1, 2 or 3).
int IsLayoutWalk(const char* text, size_t n, const KeyLayout& layout, size_t kind);

}  // namespace vorn

#endif  // VORN_PLUGIN_WEAK_PASSWORD_KEYBOARD_WALK_H
