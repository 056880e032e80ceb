#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "machine_info/machine_info.h"

namespace vorn {
namespace {

constexpr char kDeviceInfoPath[] = "/opt/vorn/dev";
constexpr char kFallbackBiosSerial[] = "8ZN8GJLN41D";

}  // namespace

bool ReadDeviceInfoLine(int line_number, std::string* out) {
  const std::unique_ptr<FILE, decltype(&fclose)> file(std::fopen(kDeviceInfoPath, "r"), fclose);
  if (!file) return false;
  // A line longer than the buffer counts as more than one line.
  char line[96] = {};
  for (int i = 0; i < line_number; ++i) {
    if (std::fgets(line, sizeof(line), file.get()) == nullptr) return false;
  }
  const char* colon = std::strchr(line, ':');
  if (colon == nullptr) return false;
  const char* value = colon + 1;
  while (*value == ' ') ++value;
  if (strncasecmp(value, "none", 4) == 0) return false;
  // The line's newline, if any, stays part of the value.
  *out = value;
  return true;
}

void GetBiosSerial(std::string* out) {
  if (!ReadDeviceInfoLine(2, out)) *out = kFallbackBiosSerial;
}

}  // namespace vorn
