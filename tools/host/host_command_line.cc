/*
 * Turns the host's arguments into a HostOptions in one pass from left to right. Each option
 * appends an action or sets a field, and --arg extends the --call just before it, so the order of
 * the arguments is the order of the run. Parsing stops at the first error with a message; what was
 * read up to then stays in the options.
 */
#include "host_command_line.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

namespace vorn::host {
namespace {

bool ParseScriptArg(const std::string& text, ScriptArg* arg) {
  const std::pair<const char*, ScriptArg> keywords[] = {
      {"null", ScriptArg::Null()},
      {"void", ScriptArg::Void()},
      {"b:true", ScriptArg::Bool(true)},
      {"b:false", ScriptArg::Bool(false)},
  };
  for (const auto& [keyword, value] : keywords) {
    if (text == keyword) {
      *arg = value;
      return true;
    }
  }
  // Searching backwards from position 0 tests the prefix only. A bare "s:" gives the empty string.
  if (text.rfind("s:", 0) == 0) {
    *arg = ScriptArg::String(text.substr(2));
    return true;
  }
  char* end = nullptr;
  // strtoll and strtod set errno on a range error but do not clear it, so an old value would look
  // like a failure.
  errno = 0;
  if (text.rfind("i:", 0) == 0) {
    const char* number = text.c_str() + 2;
    const long long value = std::strtoll(number, &end, 10);
    // Refuses a number out of range, no digits at all and trailing text: "i:", "i:12x" and
    // "i:2147483648" all fail, the last by being one above the int32_t maximum.
    if (errno != 0 || end == number || *end != '\0' ||
        value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
      return false;
    }
    *arg = ScriptArg::Int32(static_cast<int32_t>(value));
    return true;
  }
  if (text.rfind("d:", 0) == 0) {
    const char* number = text.c_str() + 2;
    const double value = std::strtod(number, &end);
    // An overflow such as "d:1e999" is caught through errno.
    if (errno != 0 || end == number || *end != '\0') return false;
    *arg = ScriptArg::Double(value);
    return true;
  }
  return false;
}

}  // namespace

bool ParseHostCommandLine(const std::vector<std::string>& args,
                          HostOptions* options, std::string* error) {
  bool elementCreated = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    const bool takesValue = option == "--plugin" || option == "--param" ||
                            option == "--type" || option == "--call" ||
                            option == "--arg";
    // Checked once for all options with a value, so each args[++i] below stays in range. The next
    // argument is taken as it is: "--type --help" types the text "--help".
    if (takesValue && i + 1 == args.size()) {
      *error = option + " needs a value";
      return false;
    }
    if (option == "--help" || option == "-h") {
      // Parsing goes on, so a malformed option after --help still fails.
      options->help = true;
    } else if (option == "--plugin") {
      options->pluginPath = args[++i];
    } else if (option == "--param") {
      const std::string& pair = args[++i];
      // Only the first '=' separates: "a=b=c" is name "a" with value "b=c", and "a=" has an empty
      // value. "=x" is refused for its empty name.
      const size_t equals = pair.find('=');
      if (equals == std::string::npos || equals == 0) {
        *error = "--param needs NAME=VALUE, got '" + pair + "'";
        return false;
      }
      if (elementCreated) {
        *error = "--param after the first action: the element exists already";
        return false;
      }
      options->actions.push_back(
          ParamAction{pair.substr(0, equals), pair.substr(equals + 1)});
    } else if (option == "--type") {
      elementCreated = true;
      options->actions.push_back(TypeAction{args[++i]});
    } else if (option == "--backspace") {
      elementCreated = true;
      options->actions.push_back(BackspaceAction{});
    } else if (option == "--call") {
      elementCreated = true;
      options->actions.push_back(CallAction{args[++i], {}});
    } else if (option == "--arg") {
      const std::string& text = args[++i];
      // Only the last action is looked at, so an --arg after "--call M --type T" is refused
      // although a call came earlier. The pointer goes into the vector and is used before anything
      // else is appended.
      auto* call = options->actions.empty()
                       ? nullptr
                       : std::get_if<CallAction>(&options->actions.back());
      ScriptArg arg = ScriptArg::Void();
      if (call == nullptr) {
        *error = "--arg must follow a --call";
        return false;
      }
      if (!ParseScriptArg(text, &arg)) {
        *error = "--arg '" + text + "' is not s:TEXT, i:INT32, d:NUMBER, "
                 "b:true, b:false, null or void";
        return false;
      }
      call->args.push_back(std::move(arg));
    } else {
      *error = "unknown option '" + option + "'";
      return false;
    }
  }
  return true;
}

}  // namespace vorn::host
