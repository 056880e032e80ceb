/*
 * Decides whether a text runs along neighbouring keys of a grid. The layouts are built once from
 * row strings; a run starts at the key found for its first character and grows in one direction
 * while the next key holds the next character. IsLayoutWalk takes the first two runs, derives from
 * them the shift between segment starts, and then predicts each further segment key by key.
 * Positions are unsigned numbers that may wrap, so every predicted key is read through KeyAt,
 * which checks its bounds.
 */
#include "weak_password/keyboard_walk.h"

#include <cstring>
#include <initializer_list>

namespace vorn {
namespace {

struct Key {
  size_t group, row, col;
};

// The checks go from group to row to column because each one makes the next array access valid. On
// a refusal `ch` is not written.
bool KeyAt(const KeyLayout& layout, const Key& key, char* ch) {
  if (key.group >= layout.groupCount) return false;
  const KeyLayoutGroup& group = layout.groups[key.group];
  if (key.row >= group.rowCount) return false;
  const KeyLayoutRow& row = group.rows[key.row];
  if (key.col >= row.len) return false;
  *ch = row.text[key.col];
  return true;
}

bool KeyHolds(const KeyLayout& layout, const Key& key, char ch) {
  char held;
  return KeyAt(layout, key, &held) && held == ch;
}

// Positions are not clamped: a step off the grid wraps to a huge index that
// KeyAt refuses.
Key Step(Key key, size_t direction) {
  switch (direction) {
    case WalkLeft: --key.col; break;
    case WalkRight: ++key.col; break;
    case WalkUp: --key.row; break;
    case WalkDown: ++key.row; break;
    default: break;
  }
  return key;
}

bool IsVertical(size_t direction) { return direction == WalkUp || direction == WalkDown; }

// The group is left out, so q and Q count as one position and a walk may change between unshifted
// and shifted keys.
bool SameKeyPosition(const Key& a, const Key& b) { return a.row == b.row && a.col == b.col; }

// The shift from one segment's start to the next for a pattern `h`; 0 when the
// two runs stand in no relation that continues, kWalkEndsAfterTwo when the
// text is a walk only if it has exactly two segments.
constexpr size_t kWalkEndsAfterTwo = ~size_t{0};
size_t SegmentShift(size_t h, const Key& s1, const Key& s2, const Key& e1) {
  switch (h) {
    case WalkSame:
      if (SameKeyPosition(s2, Step(s1, WalkUp))) return WalkUp;
      if (SameKeyPosition(s2, Step(s1, WalkDown))) return WalkDown;
      if (SameKeyPosition(s2, Step(s1, WalkLeft))) return WalkLeft;
      if (SameKeyPosition(s2, Step(s1, WalkRight))) return WalkRight;
      return 0;
    case WalkLeft:
    case WalkRight:
      if (SameKeyPosition(s2, Step(s1, WalkUp))) return WalkUp;
      if (SameKeyPosition(s2, Step(s1, WalkDown))) return WalkDown;
      if (SameKeyPosition(s2, s1)) return WalkSame;
      return 0;
    case WalkUp:
    case WalkDown:
      if (SameKeyPosition(s2, Step(s1, WalkLeft))) return WalkLeft;
      if (SameKeyPosition(s2, Step(s1, WalkRight))) return WalkRight;
      if (SameKeyPosition(s2, s1)) return WalkSame;
      return 0;
    case WalkLeft | WalkRight:
      // A zigzag has to turn in the column where the first run ended. On the keypad 123654 has 3
      // and 6 both in column 2 and 6 one row lower, hence WalkDown; 123321 turns within its row,
      // which fits two segments only.
      if (s2.col != e1.col) return 0;
      if (s2.row == s1.row - 1) return WalkUp;
      if (s2.row == s1.row + 1) return WalkDown;
      if (s2.row == s1.row) return kWalkEndsAfterTwo;
      return 0;
    case WalkUp | WalkDown:
      if (s2.row != e1.row) return 0;
      if (s2.col == s1.col - 1) return WalkLeft;
      if (s2.col == s1.col + 1) return WalkRight;
      if (s2.col == s1.col) return kWalkEndsAfterTwo;
      return 0;
    default:
      return 0;
  }
}

KeyLayout MakeLayout(std::initializer_list<std::initializer_list<const char*>> groups) {
  // Value-initialisation zeroes the rows, so each text stays NUL-terminated behind the copied
  // bytes, which the strchr in FindCharInLayout needs. Rows must therefore be shorter than the 32
  // bytes of KeyLayoutRow::text.
  KeyLayout layout{};
  for (const auto& rows : groups) {
    KeyLayoutGroup& group = layout.groups[layout.groupCount++];
    for (const char* text : rows) {
      KeyLayoutRow& row = group.rows[group.rowCount++];
      row.len = std::strlen(text);
      std::memcpy(row.text, text, row.len);
    }
  }
  return layout;
}

}  // namespace

const KeyLayout& NumericKeypadLayout() {
  static const KeyLayout layout = MakeLayout({{"123", "456", "789"}});
  return layout;
}

const KeyLayout& AlphabetLayout() {
  // The second group stays empty.
  static const KeyLayout layout = MakeLayout(
      {{"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1234567890"}, {}});
  return layout;
}

const KeyLayout& UsKeyboardLayout() {
  // Blanks offset the rows so that the keys of one column lie under each other.
  static const KeyLayout layout = MakeLayout({
      {"`1234567890-= ", " qwertyuiop[]\\", " asdfghjkl;'  ", " zxcvbnm,./   "},
      {"~!@#$%^&*()_+ ", " QWERTYUIOP{}|", " ASDFGHJKL:\"  ", " ZXCVBNM<>?   "},
  });
  return layout;
}

int FindCharInLayout(char ch, const KeyLayout& layout, size_t* group, size_t* row,
                     size_t* col) {
  for (size_t g = 0; g < layout.groupCount; ++g) {
    for (size_t r = 0; r < layout.groups[g].rowCount; ++r) {
      const KeyLayoutRow& keys = layout.groups[g].rows[r];
      const char* found = std::strchr(keys.text, ch);
      if (found == nullptr) continue;
      *group = g;
      *row = r;
      *col = static_cast<size_t>(found - keys.text);
      // strchr also matches the terminating NUL. For a `ch` of 0 the column equals len, which is
      // no key, so the answer is 0 although the positions have been written.
      return *col < keys.len ? 1 : 0;
    }
  }
  return 0;
}

int MatchWalkStep(const char* text, size_t count, const KeyLayout& layout, WalkRun* run) {
  Key start;
  if (!FindCharInLayout(text[0], layout, &start.group, &start.row, &start.col)) return 0;
  size_t direction = 0;
  size_t length = 1;
  if (count > 1) {
    // The order matters only where several neighbours hold the same character: the first match
    // fixes the direction of the whole run.
    static constexpr size_t kFirstStepOrder[] = {WalkSame, WalkRight, WalkLeft, WalkDown, WalkUp};
    for (size_t candidate : kFirstStepOrder) {
      if (KeyHolds(layout, Step(start, candidate), text[1])) {
        direction = candidate;
        break;
      }
    }
    if (direction == 0) return 0;
    Key at = Step(start, direction);
    // Two characters are matched already. For 1236 on the keypad, 3 extends the run to length 3; 6
    // is not to the right of 3, so the run ends there.
    for (length = 2; length < count; ++length) {
      const Key next = Step(at, direction);
      if (!KeyHolds(layout, next, text[length])) break;
      at = next;
    }
  }
  run->direction = direction;
  run->length = length;
  run->startGroup = start.group;
  run->startRow = start.row;
  run->startCol = start.col;
  // The end key is searched afresh, so a run over duplicated keys ends at
  // the first occurrence of its last character.
  Key end{};
  if (!FindCharInLayout(text[length - 1], layout, &end.group, &end.row, &end.col)) end = Key{};
  run->endGroup = end.group;
  run->endRow = end.row;
  run->endCol = end.col;
  run->endsInSecondGroup = end.group == 1 ? 1 : 0;
  return 1;
}

int IsLayoutWalk(const char* text, size_t n, const KeyLayout& layout, size_t kind) {
  WalkRun first;
  if (n == 0 || !MatchWalkStep(text, n, layout, &first)) return 0;
  const size_t d = first.length;
  if (d == n) return 1;
  // From here on d is at least 2 and both runs have a direction, since MatchWalkStep gives length
  // 1 only for a text of one character.
  if (n % d != 0) return 0;
  if (kind == 2 && IsVertical(first.direction)) return 0;
  WalkRun second;
  // The second run must stop by itself after d characters: 121234 on the keypad gives 12 and then
  // 123, and is refused.
  if (!MatchWalkStep(text + d, n - d, layout, &second) || second.length != d) return 0;
  if (kind == 2 && IsVertical(second.direction)) return 0;

  // Kind 3 has two groups; runs that end in different groups alternate from
  // the start.
  const size_t groupA = static_cast<size_t>(first.endsInSecondGroup);
  bool alternating = kind == 3 && second.endsInSecondGroup != first.endsInSecondGroup;
  size_t blockLength = 1;

  const Key s1{first.startGroup, first.startRow, first.startCol};
  const Key s2{second.startGroup, second.startRow, second.startCol};
  const Key e1{first.endGroup, first.endRow, first.endCol};
  size_t h;
  if (first.direction == second.direction) {
    // With kind 2 a change of row is accepted only for the same column and exactly two runs:
    // abcABC passes, abcABC123 does not.
    if (kind == 2 && s2.row != s1.row) return s2.col == s1.col && n == 2 * d;
    h = first.direction;
  } else {
    h = first.direction | second.direction;
    if (h != (WalkLeft | WalkRight) && h != (WalkUp | WalkDown)) return 0;
  }
  const size_t shift = SegmentShift(h, s1, s2, e1);
  if (shift == 0) return 0;
  if (shift == kWalkEndsAfterTwo) return n == 2 * d;
  if (n == 2 * d) return 1;

  const bool zigzag = h == (WalkLeft | WalkRight) || h == (WalkUp | WalkDown);
  Key previousStart = s2;
  Key previousLast{second.endGroup, second.endRow, second.endCol};
  for (size_t s = 2; s < n / d; ++s) {
    // A zigzag goes on from the key where the last segment ended, other patterns from where it
    // started. In 123654789 the second segment ends on 4, and one step down is 7, the start of the
    // third.
    Key at = Step(zigzag ? previousLast : previousStart, shift);
    // Groups change every blockLength segments. For qweqweQWEQWE the block length becomes 2 at
    // segment 2; segment 3 then has 3 / 2 = 1, an odd block, and stays in the shifted group.
    if (alternating) at.group = (s / blockLength) % 2 == 0 ? groupA : 1 - groupA;
    Key start = at;
    const char* segment = text + s * d;
    const size_t direction = !zigzag ? h : (s % 2 == 0 ? first.direction : second.direction);
    for (size_t i = 0; i < d; ++i) {
      if (!KeyHolds(layout, at, segment[i])) {
        Key other = at;
        other.group = 1 - at.group;
        // The change of group is discovered once, and only on the first key of a segment; a run
        // that changes group midway is refused.
        if (kind != 3 || alternating || i != 0 || !KeyHolds(layout, other, segment[i])) return 0;
        // The walk moves to the other group here; blocks of s segments
        // alternate from now on.
        at = start = other;
        alternating = true;
        blockLength = s;
      }
      // No step is taken after the last key, because previousLast must name that key itself for
      // the next zigzag segment.
      if (i + 1 < d) at = Step(at, direction);
    }
    previousStart = start;
    previousLast = at;
  }
  return 1;
}

}  // namespace vorn
