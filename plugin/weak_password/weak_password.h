#ifndef VORN_PLUGIN_WEAK_PASSWORD_WEAK_PASSWORD_H
#define VORN_PLUGIN_WEAK_PASSWORD_WEAK_PASSWORD_H

#include <cstddef>

namespace vorn {

struct WeakWord {
  char text[32];
  size_t len;
};

// IsInWeakList returns 1 when the `n` characters at `text` equal, ignoring
// letter case, one of the `count` words of `list`.
int IsInWeakList(const char* text, size_t n, const WeakWord* list, size_t count);

// IsWeakPasswordText returns 1 when the `n` characters at `text` are weak:
// two characters or fewer, a common password, or a keyboard walk. A missing
// text is not weak.
int IsWeakPasswordText(const char* text, size_t n);

}  // namespace vorn

#endif  // VORN_PLUGIN_WEAK_PASSWORD_WEAK_PASSWORD_H
