#ifndef VORN_CRYPTO_EXT_CRL_BOUNDED_TEXT_H
#define VORN_CRYPTO_EXT_CRL_BOUNDED_TEXT_H

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace ext::crl {

// copy_out hands a calloc'd, NUL-terminated copy of `text` to `*out` and
// its length to `*length` (when not null). It returns false, storing
// nothing, without memory.
inline bool copy_out(std::string_view text, char** out, int* length) {
  char* copy = static_cast<char*>(std::calloc(text.size() + 1, 1));
  if (copy == nullptr) return false;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  *out = copy;
  if (length) *length = static_cast<int>(text.size());
  return true;
}

// A text of at most `Max` characters on the stack, always NUL-terminated.
// An append that would pass the bound is refused whole, so the text never
// holds a cut piece.
template <size_t Max>
class BoundedText {
 public:
  BoundedText() { text_[0] = '\0'; }
  BoundedText(const BoundedText&) = delete;
  BoundedText& operator=(const BoundedText&) = delete;

  bool append(std::string_view piece) {
    if (piece.empty()) return true;  // its data may be null
    if (piece.size() > Max - size_) return false;
    std::memcpy(text_ + size_, piece.data(), piece.size());
    size_ += piece.size();
    text_[size_] = '\0';
    return true;
  }

  const char* c_str() const { return text_; }
  size_t size() const { return size_; }
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[Max + 1];
  size_t size_ = 0;
};

// FreeText releases a text made with calloc, malloc or realloc.
struct FreeText {
  void operator()(char* text) const { std::free(text); }
};
using TextPtr = std::unique_ptr<char, FreeText>;

}  // namespace ext::crl

#endif
