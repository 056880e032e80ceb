/*
 * Checks the text side of the test host: JSON escaping, cutting text into characters, parsing the
 * command line and the lines a run prints. The run tests parse arguments as a user would give them
 * and hand the options to RunHost, mostly with the built plug-in. Output and error text go to
 * separate string streams, so each can be checked alone. Expected lines are compared as exact
 * text, which makes field order and spacing part of the contract.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host_command_line.h"
#include "host_run.h"
#include "json_lines.h"
#include "utf8.h"

namespace vorn {
namespace {

TEST(JsonString, EscapesWhatJsonCannotCarryAsIs) {
  const struct {
    // A std::string carries its length, so the case with a NUL byte is not cut off at that byte.
    std::string text;
    const char* expected;
  } cases[] = {
      {"pwd1", R"("pwd1")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"line\nbreak\ttab\r", R"("line\nbreak\ttab\r")"},
      {std::string("\x01\x08\x1F\x7F", 4), R"("\u0001\u0008\u001f\u007f")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"密码", "\"密码\""},
      {"\xF0\x9F\x94\x91", "\"\xF0\x9F\x94\x91\""},  // four-byte sequence
      {"\xFF", R"("\ufffd")"},
      {"\xC3", R"("\ufffd")"},             // cut short
      {"\xC0\xAF", R"("\ufffd\ufffd")"},   // overlong
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::JsonString(c.text), c.expected);
  }
}

TEST(SplitCharacters, CutsTextIntoUtf8Characters) {
  EXPECT_EQ(host::SplitCharacters("Ab!"),
            (std::vector<std::string>{"A", "b", "!"}));
  EXPECT_EQ(host::SplitCharacters("é1"),
            (std::vector<std::string>{"é", "1"}));
  // Bytes that form no valid character stay as they are, one per piece, where JsonString would
  // replace them.
  EXPECT_EQ(host::SplitCharacters("\xFF\xC3"),
            (std::vector<std::string>{"\xFF", "\xC3"}));
  EXPECT_TRUE(host::SplitCharacters("").empty());
}

TEST(ParseHostCommandLine, RefusesMalformedCommandLines) {
  // A parameter needs a name and a '=', and must precede the first action; an argument needs a
  // call before it. Int32 values must fit and be digits to the end: 2147483648 is one above the
  // maximum, and "12z" has a trailing letter.
  const std::vector<std::vector<std::string>> cases = {
      {"--param", "MaxLength"},
      {"--param", "=8"},
      {"--type", "a", "--param", "MaxLength=8"},
      {"--arg", "s:a"},
      {"--call", "GetVersion", "--arg", "x:1"},
      {"--call", "GetVersion", "--arg", "i:2147483648"},
      {"--call", "GetVersion", "--arg", "i:12z"},
      {"--call"},
      {"--frobnicate"},
  };
  for (const auto& args : cases) {
    host::HostOptions options;
    std::string error;
    EXPECT_FALSE(host::ParseHostCommandLine(args, &options, &error))
        << args.front();
    EXPECT_FALSE(error.empty());
  }
}

// getline drops the newline, so a last line reads the same with or without one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RunHost, PrintsOneJsonLinePerStepAndCall) {
  const std::vector<std::string> args = {
      "--param", "ObjectID=pwd1", "--param", "MaxLength=8", "--type", "A",
      "--backspace", "--call", "GetVersion", "--call", "SetInputChar",
      "--arg", "i:7", "--call", "GetValue"};
  host::HostOptions options;
  std::string error;
  ASSERT_TRUE(host::ParseHostCommandLine(args, &options, &error)) << error;
  std::ostringstream out;
  std::ostringstream err;
  // The run still counts as a success although GetValue reports "ok":false: a method that fails is
  // a result to print, not a failure of the host.
  EXPECT_EQ(host::RunHost(options, VORN_PLUGIN_PATH, out, err), 0)
      << err.str();

  const std::string zero = R"({"type":"Int32","value":0,"hex":"0x00000000"})";
  // A String argument is printed by type and length alone, so the typed "A" and the backspace give
  // identical call lines.
  const std::string typed = R"([{"type":"String","length":1}])";
  // The event of each change comes while its call runs, so before its line.
  const std::string event =
      R"json({"kind":"pageEvent","url":"javascript:KeyPressSuccess('pwd1')","target":"_self"})json";
  // Comparing the whole list also fixes the order and rules out extra lines. SetInputChar with the
  // Int32 7 is answered with 0x80000008 and is followed by no event, as nothing was typed.
  EXPECT_EQ(Lines(out.str()),
            (std::vector<std::string>{
                R"({"kind":"step","step":"NP_Initialize","result":0})",
                R"({"kind":"step","step":"NPP_New","result":0})",
                event,
                R"({"kind":"call","method":"SetInputChar","args":)" + typed +
                    R"(,"ok":true,"result":)" + zero + "}",
                event,
                R"({"kind":"call","method":"SetInputChar","args":)" + typed +
                    R"(,"ok":true,"result":)" + zero + "}",
                R"({"kind":"call","method":"GetVersion","args":[],"ok":true,)"
                R"("result":{"type":"Int32","value":50397193,"hex":"0x03010009"}})",
                R"({"kind":"call","method":"SetInputChar","args":)"
                R"([{"type":"Int32","value":7,"hex":"0x00000007"}],"ok":true,)"
                R"("result":{"type":"Int32","value":-2147483640,"hex":"0x80000008"}})",
                R"({"kind":"call","method":"GetValue","args":[],"ok":false,)"
                R"("result":{"type":"String","value":""}})",
                R"({"kind":"step","step":"NPP_Destroy","result":0})",
                R"({"kind":"step","step":"NP_Shutdown","result":0})",
                R"({"kind":"summary","liveAllocations":0,"liveObjects":0,)"
                R"("unexpectedCalls":[],"misuse":[]})",
            }));
}

// What the host knows of a failure goes into the JSON; the exit status
// still tells only whether the run went through cleanly.
TEST(RunHost, SaysWhyWhereItKnows) {
  // The first run calls a name the plug-in does not know, which leaves a Void result. The second
  // gives parameters but no action, so no element is ever created.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--param", "ObjectID=pwd1", "--call", "Frob"},
       R"({"kind":"call","method":"Frob","args":[],"ok":false,)"
       R"("result":{"type":"Void"},"reason":"unknown method"})"},
      {{"--param", "ObjectID=pwd1"},
       R"({"kind":"element","created":false,"reason":"no action followed the )"
       R"(parameters: the first --type, --backspace or --call creates the element"})"},
  };
  for (const auto& c : cases) {
    host::HostOptions options;
    std::string error;
    ASSERT_TRUE(host::ParseHostCommandLine(c.args, &options, &error)) << error;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(host::RunHost(options, VORN_PLUGIN_PATH, out, err), 0) << err.str();
    const std::vector<std::string> lines = Lines(out.str());
    // Looks for the one line of interest; the step and summary lines around it are left to the
    // test above.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << out.str();
  }
}

TEST(RunHost, ReportsAPluginThatCannotBeLoaded) {
  std::ostringstream out;
  std::ostringstream err;
  // A failed load gives status 1 and a message in the error stream, and leaves the JSON output
  // empty.
  EXPECT_EQ(host::RunHost({}, "/nonexistent/libnone.so", out, err), 1);
  EXPECT_TRUE(out.str().empty());
  EXPECT_NE(err.str().find("cannot load /nonexistent/libnone.so"),
            std::string::npos);
}

}  // namespace
}  // namespace vorn
