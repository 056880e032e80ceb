/*
 * Copies out the text between an opening tag and the closing tag after it by plain byte search, so
 * the tags must match exactly and nesting is not tracked.
 */
#include <string_view>

#include "bounded_text.h"
#include "ext/crl_text.h"

namespace ext {

int xml_get_element_text(const char* text, const char* open,
                         const char* close, char** out) {
  if (text == nullptr || open == nullptr || close == nullptr || out == nullptr)
    return -1;
  const std::string_view whole(text), open_tag(open);
  const size_t opened = whole.find(open_tag);
  if (opened == std::string_view::npos) return -1;
  const size_t start = opened + open_tag.size();
  // Searching from the end of the opening tag skips any closing tag that comes before it.
  const size_t closed = whole.find(close, start);
  if (closed == std::string_view::npos) return -1;
  return crl::copy_out(whole.substr(start, closed - start), out, nullptr) ? 0
                                                                          : -1;
}

}  // namespace ext
