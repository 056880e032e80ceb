// Level definition lines: a level that is stored can be found again by its
// number, and lookups never leave the list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_log_env.h"
#include "zlog/level_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string line = vorn::fuzz::InputText(data, size);
  zc_arraylist_t *levels = zlog_level_list_new();
  if (!levels) return 0;
  zlog_level_t *level = zlog_level_new(line.c_str());
  if (level) {
    if (level->number < 0 || level->number > 255) std::abort();
    if (level->syslog_level < 0 || level->syslog_level > 7) std::abort();
    // Number and name are copied out because the level is freed before the list parses the same
    // line for itself.
    int number = level->number;
    std::string name = level->name_upper;
    zlog_level_del(level);
    if (zlog_level_list_set(levels, line.c_str()) != 0) std::abort();
    if (zlog_level_list_get(levels, number)->number != number) std::abort();
    int found = zlog_level_list_atoi(levels, name.c_str());
    // The number is only an upper bound: if the name stored at 200 already stands at 20, the
    // lookup may return 20, but 201 aborts. An empty name must not be found.
    if (name.empty() ? found != -1 : (found < 0 || found > number)) std::abort();
  } else if (zlog_level_list_set(levels, line.c_str()) != -1) {
    std::abort();
  }
  // One slot for each number from 0 to 255, so storing a level must not lengthen the list.
  if (levels->len != 256) std::abort();
  zlog_level_list_del(levels);
  return 0;
}
