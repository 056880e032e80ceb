#ifndef VORN_TESTS_LOG_TEMP_DIR_H
#define VORN_TESTS_LOG_TEMP_DIR_H

#include <sys/types.h>

#include <string>

namespace vorn::test {

// A fresh directory under $TMPDIR (or /tmp), removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }
  // Writes `text` to File(name) with exactly `mode`; returns the path.
  std::string Write(const std::string &name, const std::string &text, mode_t mode = 0600) const;

 private:
  std::string path_;
};

// The whole content of `path`, empty when it cannot be read.
std::string ReadFile(const std::string &path);
bool FileExists(const std::string &path);
// Configurations without a file lock "/tmp/zlog.lock", a fixed path that
// another user of the machine may already own; tests that need it skip then.
bool DefaultLockFileUsable();
#define SKIP_UNLESS_DEFAULT_LOCK_FILE_USABLE()                        \
  if (!vorn::test::DefaultLockFileUsable())                           \
  GTEST_SKIP() << "/tmp/zlog.lock exists and is not ours to write"

// True when `text` contains `part`.
bool Has(const std::string &text, const std::string &part);

}  // namespace vorn::test

#endif
