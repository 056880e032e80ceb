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

const std::string &ScratchDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/vorn-fuzz-conf-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    unsetenv("VORN_LOG_CONF_PATH");
    std::atexit([] { rmdir(ScratchDir().c_str()); });
    return std::string(pattern);
  }();
  return dir;
}

// The files a configuration names land in the scratch directory; the
// driver's own relative paths stay as they were.
class InScratchDir {
 public:
  InScratchDir() : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (previous_ < 0 || chdir(ScratchDir().c_str())) std::abort();
  }
  ~InScratchDir() {
    if (fchdir(previous_)) std::abort();
    close(previous_);
  }

 private:
  int previous_;
};

bool Confined(const std::string &text) {
  return text.find_first_of("|/") == std::string::npos && text.find("E(") == std::string::npos;
}

void EmptyScratchDir() {
  DIR *dir = opendir(".");
  if (!dir) return;
  while (struct dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) unlink(entry->d_name);
  }
  closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  if (!Confined(text)) return 0;
  InScratchDir scratch;
  {
    std::ofstream out("fuzz.conf", std::ios::trunc | std::ios::binary);
    out << text;
  }
  chmod("fuzz.conf", 0600);
  zlog_conf_t *conf = zlog_conf_new("fuzz.conf");
  if (conf) zlog_conf_del(conf);
  EmptyScratchDir();
  return 0;
}
