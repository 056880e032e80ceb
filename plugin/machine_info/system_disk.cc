/*
 * Picks the first fixed, non-virtual disk under /sys/block and finds a name for it in
 * /dev/disk/by-id. The first scan produces the link text that the second one looks for, comparing
 * targets as plain strings without resolving them. Both take entries in readdir order, which is
 * not sorted, so with several disks or links that order decides. `out` is touched only once both
 * directories are open.
 */
#include <dirent.h>
#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "machine_info/machine_info.h"

namespace vorn {
namespace {

constexpr size_t kPathSize = 4096;
// Entries in /sys/block are relative links; a loop device, for example, points below this prefix.
constexpr char kVirtualDevicePrefix[] = "../devices/virtual";

struct DirClose {
  void operator()(DIR* dir) const { closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirClose>;

UniqueDir OpenDir(const char* path) { return UniqueDir(opendir(path)); }

// ReadLinkAt reads the target of `directory`/`name`; false when the path is
// too long or the link cannot be read.
bool ReadLinkAt(const char* directory, const char* name, std::string* target) {
  char path[kPathSize];
  const int length = std::snprintf(path, sizeof(path), "%s/%s", directory, name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof(path)) return false;
  char buffer[kPathSize];
  const ssize_t read = readlink(path, buffer, sizeof(buffer) - 1);
  if (read < 0) return false;
  // readlink adds no terminator, so the string is built from the returned count.
  target->assign(buffer, static_cast<size_t>(read));
  return true;
}

bool IsFixedDisk(const char* name) {
  char path[kPathSize];
  const int length = std::snprintf(path, sizeof(path), "/sys/block/%s/removable", name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof(path)) return false;
  const std::unique_ptr<FILE, decltype(&fclose)> file(std::fopen(path, "r"), fclose);
  if (!file) return false;
  char line[96] = {};
  // A missing or empty file counts as not fixed, which passes the disk over.
  return std::fgets(line, sizeof(line), file.get()) != nullptr && line[0] == '0';
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool GetSystemDiskId(std::string* out) {
  const UniqueDir block = OpenDir("/sys/block");
  if (!block) return false;
  std::string wanted;
  while (const dirent* entry = readdir(block.get())) {
    if (entry->d_name[0] == '.') continue;
    std::string target;
    if (!ReadLinkAt("/sys/block", entry->d_name, &target)) continue;
    if (StartsWith(target.c_str(), kVirtualDevicePrefix)) continue;
    if (IsFixedDisk(entry->d_name)) {
      // The by-id links are relative too: for "sda" the target to match is "../../sda".
      wanted = std::string("../../") + entry->d_name;
      break;
    }
  }

  const UniqueDir by_id = OpenDir("/dev/disk/by-id");
  if (!by_id) return false;
  out->clear();
  // Finding no disk is still a success, told apart from a directory error by the empty text.
  if (wanted.empty()) return true;
  while (const dirent* entry = readdir(by_id.get())) {
    if (entry->d_name[0] == '.') continue;
    std::string target;
    // Links to partitions never equal the whole disk's target.
    if (!ReadLinkAt("/dev/disk/by-id", entry->d_name, &target) || target != wanted) continue;
    // One disk can have several links; these names are passed over in favour of another. If it has
    // no other, the scan ends with the empty text.
    if (StartsWith(entry->d_name, "wwn") || StartsWith(entry->d_name, "nvme-nvme")) continue;
    // The name is kept to what a 256-byte text holds.
    out->assign(entry->d_name, std::min<size_t>(std::strlen(entry->d_name), 255));
    return true;
  }
  return true;
}

}  // namespace vorn
