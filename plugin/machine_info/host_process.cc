#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "machine_info/machine_info.h"
#include "result_codes.h"

namespace vorn {
namespace {

// A process of this name hosts the plug-in for another program, its
// parent, whose name is reported instead.
constexpr char kHelperProcessName[] = "VelquorineHost.";

// Sets `name` to the second word of the first line of the process's status
// file ("Name:" and the name), empty when the line has none; false when
// the file cannot be opened.
bool ReadProcessName(pid_t pid, std::string* name) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/status", static_cast<int>(pid));
  const std::unique_ptr<FILE, decltype(&fclose)> file(std::fopen(path, "r"), fclose);
  if (!file) return false;
  char line[259] = {};
  char word[sizeof(line)] = {};
  if (std::fgets(line, sizeof(line), file.get()) != nullptr) std::sscanf(line, "%*s %258s", word);
  *name = word;
  return true;
}

}  // namespace

int32_t GetHostProcessName(std::string* out) {
  if (out == nullptr) return result::kInvalidArgument;
  std::string name;
  if (!ReadProcessName(getpid(), &name)) return result::kOk;
  if (name == kHelperProcessName && !ReadProcessName(getppid(), &name)) return result::kOk;
  // ASCII only: the browser's locale must not change the bytes of a name.
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (name.empty()) name = "#";
  char text[256];
  std::snprintf(text, sizeof(text), "%s||#||#", name.c_str());
  *out = text;
  return result::kOk;
}

}  // namespace vorn
