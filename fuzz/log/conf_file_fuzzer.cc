// Configuration files: the whole file read and built into a configuration.
// A configuration may start shell commands and create files, so inputs that
// could reach outside the scratch directory are left out: no pipes, no '/'
// in any path, no environment references that could bring one in.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "conf.h"

namespace {

bool Confined(const std::string &text) {
  return text.find_first_of("|/") == std::string::npos && text.find("E(") == std::string::npos;
}

// A fresh directory for one input, made current while the input is built
// and removed with what the configuration created in it; the driver's own
// relative paths stay as they were.
class ScratchDir {
 public:
  ScratchDir() : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (previous_ < 0 || !mkdtemp(path_) || chdir(path_)) std::abort();
  }
  ~ScratchDir() {
    if (DIR *dir = opendir(".")) {
      while (struct dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) unlink(entry->d_name);
      }
      closedir(dir);
    }
    if (fchdir(previous_) || rmdir(path_)) std::abort();
    close(previous_);
  }

 private:
  char path_[32] = "/tmp/vorn-fuzz-conf-XXXXXX";
  int previous_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  unsetenv("VORN_LOG_CONF_PATH");
  std::string text(reinterpret_cast<const char *>(data), size);
  if (!Confined(text)) return 0;
  ScratchDir scratch;
  {
    std::ofstream out("fuzz.conf", std::ios::trunc | std::ios::binary);
    out << text;
  }
  chmod("fuzz.conf", 0600);
  zlog_conf_t *conf = zlog_conf_new("fuzz.conf");
  if (conf) zlog_conf_del(conf);
  return 0;
}
