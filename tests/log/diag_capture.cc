/*
 * Collects the library's self-diagnostics in a temporary file that a static object names in the
 * environment before main; DiagTake reads the file and then truncates it.
 */
#include "diag_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vorn::test {
namespace {

struct DiagFile {
  std::string path;
  DiagFile() {
    const char *dir = std::getenv("TMPDIR");
    path = std::string(dir ? dir : "/tmp") + "/vorn-log-diag-" + std::to_string(getpid());
    // A leftover file from an earlier process with the same pid could otherwise turn up in the
    // first DiagTake.
    std::remove(path.c_str());
    setenv("ZLOG_PROFILE_DEBUG", path.c_str(), 1);
    setenv("ZLOG_PROFILE_ERROR", path.c_str(), 1);
  }
  ~DiagFile() { std::remove(path.c_str()); }
};

DiagFile diag_file;

}  // namespace

std::string DiagTake() {
  std::ifstream in(diag_file.path);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::ofstream(diag_file.path, std::ios::trunc).close();
  return text.str();
}

}  // namespace vorn::test
