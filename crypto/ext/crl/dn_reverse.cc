/*
 * Reverses the order of a DN's comma-separated components in place, so that C=AA,O=Org,CN=x
 * becomes CN=x,O=Org,C=AA.
 */
#include <cstring>
#include <string_view>

#include "ext/crl_text.h"

namespace ext {
namespace {

constexpr int kMaxComponents = 10;
constexpr size_t kMaxComponentLength = 511;

}  // namespace

int dn_reverse_rdn_order(char* dn) {
  if (dn == nullptr) return -1;
  std::string_view components[kMaxComponents];
  int count = 0;
  for (const char* p = dn; *p != '\0';) {
    if (*p == ',') {
      ++p;
      continue;
    }
    const size_t n = std::strcspn(p, ",");
    // An eleventh component, or one over 511 bytes, fails here while dn is still untouched.
    if (n > kMaxComponentLength || count == kMaxComponents) return -1;
    components[count++] = {p, n};
    p += n;
  }
  if (count == 0) return -1;
  // Never longer than the input: only empty components are dropped.
  char reversed[kMaxComponents * (kMaxComponentLength + 1)];
  size_t length = 0;
  for (int i = count - 1; i >= 0; --i) {
    if (i != count - 1) reversed[length++] = ',';
    std::memcpy(reversed + length, components[i].data(), components[i].size());
    length += components[i].size();
  }
  // The components are views into dn, so the result is built aside and copied back only once
  // complete.
  std::memcpy(dn, reversed, length);
  dn[length] = '\0';
  return 0;
}

}  // namespace ext
