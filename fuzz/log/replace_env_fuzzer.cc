// Environment replacement in storage of a configuration line's size, or of
// a small size chosen by the first byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_log_env.h"
#include "zlog/zc_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  vorn::fuzz::SetUpLogEnvironment();
  if (size == 0) return 0;
  size_t storage = data[0] & 1 ? 4097 : 8 + data[0] / 2;
  std::string text = vorn::fuzz::InputText(data + 1, size - 1);
  if (text.size() >= storage) text.resize(storage - 1);
  std::vector<char> buf(storage + 1, '\x5a');  // one guard byte past the storage
  std::memcpy(buf.data(), text.c_str(), text.size() + 1);
  zc_str_replace_env(buf.data(), storage);
  if (std::strlen(buf.data()) >= storage || buf[storage] != '\x5a') std::abort();
  return 0;
}
