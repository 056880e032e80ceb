// Patterns a hostile page may set crash nothing, stall nothing and take
// little memory. Each runs through the test host and the real library in a
// child process, whose resource use the kernel measures (wait4): CPU time,
// not wall time, so the machine's other load does not count, and the peak
// resident size. A child with the default patterns is the baseline, which
// takes out loading and start-up; what remains is the patterns' own cost.
// The bounds (50 ms per call, 64 MiB) lie far above what a linear-time
// engine needs (microseconds, a few MiB) and far below what the C library's
// matcher took (seconds per keystroke, gigabytes), so the verdict does not
// hang on noise. A CPU limit and, outside AddressSanitizer, an address-space
// limit keep a regression from stalling or exhausting the machine.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "browser_host.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_UNDER_ASAN 1
#endif
#endif

// AddressSanitizer holds freed blocks back (256 MiB by default) to catch
// their later use; that memory is its own, not the patterns', so this
// program keeps little of it and the peak size measures the patterns.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=1";
}

namespace vorn {
namespace {

using host::ScriptArg;

constexpr int kKeystrokes = 20;
constexpr int kCalls = 2 * kKeystrokes;  // each keystroke and a complexity check
constexpr double kSecondsPerCall = 0.050 * VORN_TEST_TIMEOUT_SCALE;
constexpr long kMemoryKiB = 64 * 1024;

struct ChildRun {
  std::string output;  // what the child reported, or why it failed
  bool exited = false;
  double cpuSeconds = 0;
  long maxRssKiB = 0;
};

// In the child: one element with `pattern` as both patterns, typed into and
// checked; it reports the length taken and the complexity verdict.
std::string PlayPage(const std::string& pattern) {
  std::string error;
  std::unique_ptr<host::BrowserHost> host = host::BrowserHost::Load(VORN_PLUGIN_PATH, &error);
  if (!host || host->Initialize() != NPERR_NO_ERROR) return "no host: " + error;
  host::ElementParams params = {{"MaxLength", "-1"}};
  if (!pattern.empty()) {
    params.emplace_back("RestrictRegExp", pattern);
    params.emplace_back("IntensityRegExp", pattern);
  }
  NPError created = NPERR_GENERIC_ERROR;
  std::unique_ptr<host::Page> page = host->NewPage(params, &created);
  if (created != NPERR_NO_ERROR) return "no element";
  bool complex = false;
  for (int i = 0; i < kKeystrokes; ++i) {
    page->Invoke("SetInputChar", {ScriptArg::String("a")});
    complex = page->Invoke("GetComplexIntensity").value().value.boolValue;
  }
  const int length = page->Invoke("GetPasswordLength").value().value.intValue;
  return "length " + std::to_string(length) + (complex ? " complex" : " plain");
}

ChildRun RunInChild(const std::string& pattern) {
  int fds[2];
  if (pipe(fds) != 0) return {"no pipe"};
  const pid_t pid = fork();
  if (pid < 0) return {"no fork"};
  if (pid == 0) {
    close(fds[0]);
    const rlim_t cpu = static_cast<rlim_t>(30 * VORN_TEST_TIMEOUT_SCALE);
    const rlimit cpu_limit = {cpu, cpu};
    setrlimit(RLIMIT_CPU, &cpu_limit);
#ifndef VORN_UNDER_ASAN
    const rlimit space_limit = {rlim_t{4} << 30, rlim_t{4} << 30};
    setrlimit(RLIMIT_AS, &space_limit);
#endif
    const std::string report = PlayPage(pattern);
    if (write(fds[1], report.data(), report.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  ChildRun run;
  char chunk[256];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof(chunk))) > 0) run.output.append(chunk, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.exited) run.output += " (child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.maxRssKiB = usage.ru_maxrss;
  return run;
}

TEST(HostilePatterns, AnswerQuicklyInLittleMemory) {
  std::string spelt_out = "a";  // just under the bound of what compiles
  for (int i = 0; i < 59; ++i) spelt_out += "|x{1000}";
  const struct {
    std::string pattern;
    const char* expected;
  } cases[] = {
      // Refused as patterns that do not compile: every character is refused.
      {"(|)(\\1\\1)*", "length 0 plain"},                  // unbounded recursion
      {"(.{0,32767}){0,32767}", "length 0 plain"},         // 24 GB
      {"((a{1,100}){1,100}){1,100}", "length 0 plain"},    // seconds per keystroke
      {"a" + std::string(300000, '*'), "length 0 plain"},  // repetitions stacked on one atom
      // Compiled, and matched in linear time.
      {"((a{1,10}){1,10}){1,10}", "length 20 complex"},
      {spelt_out, "length 20 complex"},
      {"(a*)*(b|a+)*$", "length 20 complex"},
  };
  const ChildRun baseline = RunInChild("");
  ASSERT_TRUE(baseline.exited) << baseline.output;
  ASSERT_EQ(baseline.output, "length 20 plain");  // letters alone are not complex
  for (const auto& c : cases) {
    const std::string label = c.pattern.substr(0, 32);
    const ChildRun run = RunInChild(c.pattern);
    ASSERT_TRUE(run.exited) << label << ": " << run.output;
    EXPECT_EQ(run.output, c.expected) << label;
    const double per_call = (run.cpuSeconds - baseline.cpuSeconds) / kCalls;
    EXPECT_LT(per_call, kSecondsPerCall) << label;
    EXPECT_LT(run.maxRssKiB - baseline.maxRssKiB, kMemoryKiB) << label;
    std::printf("%-32s %8.3f ms per call, %+6ld KiB peak\n", label.c_str(), per_call * 1e3,
                run.maxRssKiB - baseline.maxRssKiB);
  }
}

}  // namespace
}  // namespace vorn
