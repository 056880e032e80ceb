// Byte sizes: the count stays within LONG_MAX and the text loses only its
// white space.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_log_env.h"
#include "zlog/zc_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text = vorn::fuzz::InputText(data, size);
  std::string compact;
  for (char c : text) {
    if (!std::strchr(" \t\n\v\f\r", c)) compact += c;
  }
  size_t bytes = zc_parse_byte_size(text.data());
  if (bytes > static_cast<size_t>(LONG_MAX)) std::abort();
  if (compact != text.c_str()) std::abort();
  return 0;
}
