// npvorn-host: a small browser that loads the plug-in and drives one
// element of a page from the command line.

#include <unistd.h>

#include <climits>
#include <iostream>
#include <string>
#include <vector>

#include "host/host_command_line.h"
#include "host/host_run.h"

namespace {

// The plug-in as the build lays it out relative to this program.
std::string DefaultPluginPath() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return VORN_HOST_DEFAULT_PLUGIN;
  std::string directory(self, static_cast<size_t>(length));
  directory.erase(directory.find_last_of('/') + 1);
  return directory + VORN_HOST_DEFAULT_PLUGIN;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  vorn::host::HostOptions options;
  std::string error;
  if (!vorn::host::ParseHostCommandLine(args, &options, &error)) {
    std::cerr << "npvorn-host: " << error << '\n' << vorn::host::kHostUsage;
    return 2;
  }
  if (options.help) {
    std::cout << vorn::host::kHostUsage;
    return 0;
  }
  const std::string plugin =
      options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath;
  return vorn::host::RunHost(options, plugin, std::cout, std::cerr);
}
