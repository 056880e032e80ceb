#ifndef VORN_TOOLS_HOST_HOST_RUN_H
#define VORN_TOOLS_HOST_HOST_RUN_H

#include <ostream>
#include <string>

#include "host_command_line.h"

namespace vorn::host {

// RunHost loads the plug-in at `pluginPath`, initialises it, runs the
// actions of `options` on one element, destroys the element, shuts the
// plug-in down and unloads it, writing JSON lines to `out` and problems to
// `err`. It returns 0 when everything went through and the browser was
// left clean (no memory, objects, unexpected calls or misuse), 1 otherwise.
int RunHost(const HostOptions& options, const std::string& pluginPath,
            std::ostream& out, std::ostream& err);

}  // namespace vorn::host

#endif
