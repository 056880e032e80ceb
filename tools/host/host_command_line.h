#ifndef VORN_TOOLS_HOST_HOST_COMMAND_LINE_H
#define VORN_TOOLS_HOST_HOST_COMMAND_LINE_H

#include <string>
#include <variant>
#include <vector>

#include "page.h"

namespace vorn::host {

struct ParamAction {
  std::string name;
  std::string value;
};
// Types each UTF-8 character through "SetInputChar".
struct TypeAction {
  std::string text;
};
struct BackspaceAction {};
struct CallAction {
  std::string method;
  std::vector<ScriptArg> args;
};
using HostAction =
    std::variant<ParamAction, TypeAction, BackspaceAction, CallAction>;

struct HostOptions {
  std::string pluginPath;  // empty: the library built beside the host
  std::vector<HostAction> actions;
  bool help = false;
};

inline constexpr const char kHostUsage[] =
    "usage: npvorn-host [--plugin PATH] [--param NAME=VALUE]...\n"
    "                   [--type TEXT | --backspace | --call METHOD [--arg A]...]...\n"
    "Plays the browser for the plug-in: loads it, creates one element with\n"
    "the given parameters, runs the actions in order and prints one JSON\n"
    "line per call, page event and step. --arg gives the preceding --call an\n"
    "argument: s:TEXT, i:INT32, d:NUMBER, b:true, b:false, null or void.\n";

// ParseHostCommandLine reads the arguments after the program name. It
// returns false with `*error` set for a malformed command line; --param
// must come before the first action, because the element is created there.
bool ParseHostCommandLine(const std::vector<std::string>& args,
                          HostOptions* options, std::string* error);

}  // namespace vorn::host

#endif
