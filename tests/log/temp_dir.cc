/*
 * Gives tests a private directory that lasts as long as its TempDir object, and helpers to write,
 * read back, probe and search text.
 */
#include "temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorn::test {

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/vorn-log-XXXXXX";
  // mkdtemp fills in the X's in place, so `pattern` holds the real name afterwards.
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string &name, const std::string &text, mode_t mode) const {
  std::string file = File(name);
  std::ofstream(file, std::ios::trunc | std::ios::binary) << text;
  // A separate chmod, because the umask would narrow a mode given at creation.
  chmod(file.c_str(), mode);
  return file;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

bool DefaultLockFileUsable() {
  // ENOENT passes: a missing file can still be created.
  return access("/tmp/zlog.lock", W_OK) == 0 || errno == ENOENT;
}

bool Has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

}  // namespace vorn::test
