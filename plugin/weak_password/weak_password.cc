/*
 * Classifies a text as weak by its length, a fixed word list and keyboard walks, in that order,
 * stopping at the first test that applies. Words are compared by whole length and without regard
 * to case, so a longer text that merely contains a word does not match. Each layout is passed
 * together with the kind number whose rules IsLayoutWalk applies to it.
 */
#include "weak_password/weak_password.h"

#include <strings.h>

#include <iterator>

#include "weak_password/keyboard_walk.h"

namespace vorn {
namespace {

// Needs a string literal, because sizeof then counts the characters and the NUL: admin gives 6 - 1
// = 5. The literal must fit the 32 bytes of WeakWord::text.
#define VORN_WEAK_WORD(word) {word, sizeof(word) - 1}
constexpr WeakWord kWeakWords[] = {
    VORN_WEAK_WORD("dearbook"),   VORN_WEAK_WORD("1234567890"), VORN_WEAK_WORD("iloveyou"),
    VORN_WEAK_WORD("qq123456"),   VORN_WEAK_WORD("31415926"),   VORN_WEAK_WORD("110110110"),
    VORN_WEAK_WORD("aa123456"),   VORN_WEAK_WORD("a12345678"),  VORN_WEAK_WORD("a1234567"),
    VORN_WEAK_WORD("123456789a"), VORN_WEAK_WORD("123456aa"),   VORN_WEAK_WORD("520520520"),
    VORN_WEAK_WORD("963852741"),  VORN_WEAK_WORD("741852963"),  VORN_WEAK_WORD("code8925"),
    VORN_WEAK_WORD("ms0083jxj"),  VORN_WEAK_WORD("123456qq"),   VORN_WEAK_WORD("3.1415926"),
    VORN_WEAK_WORD("521521521"),  VORN_WEAK_WORD("WOAINI1314"), VORN_WEAK_WORD("woaiwojia"),
    VORN_WEAK_WORD("kingcom5"),   VORN_WEAK_WORD("lilylily"),   VORN_WEAK_WORD("admin"),
    VORN_WEAK_WORD("PASSWORD"),   VORN_WEAK_WORD("adminttd"),   VORN_WEAK_WORD("manager"),
    VORN_WEAK_WORD("master"),     VORN_WEAK_WORD("superuser"),  VORN_WEAK_WORD("friend"),
    VORN_WEAK_WORD("public"),     VORN_WEAK_WORD("root"),       VORN_WEAK_WORD("ROOT500"),
    VORN_WEAK_WORD("256256"),     VORN_WEAK_WORD("22332323"),   VORN_WEAK_WORD("access"),
    VORN_WEAK_WORD("private"),    VORN_WEAK_WORD("system"),     VORN_WEAK_WORD("operator"),
    VORN_WEAK_WORD("SYSTEM"),     VORN_WEAK_WORD("service"),    VORN_WEAK_WORD("default"),
};
#undef VORN_WEAK_WORD
static_assert(std::size(kWeakWords) == 42);

}  // namespace

int IsInWeakList(const char* text, size_t n, const WeakWord* list, size_t count) {
  if (text == nullptr) return 0;
  for (size_t i = 0; i < count; ++i) {
    // Bounded by n, so the text need not be NUL-terminated.
    if (list[i].len == n && strncasecmp(text, list[i].text, n) == 0) return 1;
  }
  return 0;
}

int IsWeakPasswordText(const char* text, size_t n) {
  if (text == nullptr) return 0;
  if (n <= 2) return 1;
  if (IsInWeakList(text, n, kWeakWords, std::size(kWeakWords))) return 1;
  // For example 147258369 is not in the list, but on the keypad it is three downward runs, each
  // starting one key further right.
  return IsLayoutWalk(text, n, NumericKeypadLayout(), 1) ||
         IsLayoutWalk(text, n, AlphabetLayout(), 2) ||
         IsLayoutWalk(text, n, UsKeyboardLayout(), 3);
}

}  // namespace vorn
