#include <cstring>
#include <string_view>

#include "bounded_text.h"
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
    if (n > kMaxComponentLength || count == kMaxComponents) return -1;
    components[count++] = {p, n};
    p += n;
  }
  if (count == 0) return -1;
  crl::BoundedText<kMaxComponents * (kMaxComponentLength + 1)> reversed;
  for (int i = count - 1; i >= 0; --i) {
    if (i != count - 1) reversed.append(",");
    reversed.append(components[i]);
  }
  // Dropped empty components only ever shorten the text.
  std::memcpy(dn, reversed.c_str(), reversed.size() + 1);
  return 0;
}

}  // namespace ext
