// One page-pattern check as the edit core makes it, compile and match: ours
// (linear time, bounded memory) beside the C library's regcomp and regexec
// in the "C" locale; the table at the end gives our rate over the library's.
// The hostile patterns have no peer row: the library crashes, stalls or
// takes gigabytes on them.
#include <benchmark/benchmark.h>
#include <regex.h>

#include <string>

#include "regex/extended_regex.h"
#include "result_codes.h"
#include "scriptable/element_parameters.h"

namespace {

struct Case {
  const char* pattern;
  const char* text;
};

// The built-in per-character pattern on one character, the built-in
// complexity pattern on an eight-character password.
constexpr Case kCases[] = {
    {vorn::kDefaultRestrictRegExp, "a"},
    {vorn::kDefaultIntensityRegExp, "passw0rd"},
};

void BM_Ours(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  for (auto _ : state) {
    int32_t matched = 0;
    if (vorn::RegexMatch(c.pattern, c.text, &matched) != vorn::result::kOk || matched != 1) {
      state.SkipWithError("no match");
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Library(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  for (auto _ : state) {
    regex_t regex;
    if (regcomp(&regex, c.pattern, REG_EXTENDED) != 0 || regexec(&regex, c.text, 0, nullptr, 0) != 0) {
      state.SkipWithError("no match");
    }
    regfree(&regex);
  }
  state.SetItemsProcessed(state.iterations());
}

// A pattern refused for what a linear-time engine cannot match, and one
// just under the size bound, compiled and matched afresh each time.
void BM_Hostile(benchmark::State& state, const char* pattern) {
  for (auto _ : state) {
    int32_t matched = 0;
    benchmark::DoNotOptimize(vorn::RegexMatch(pattern, "a", &matched));
  }
}

std::string SpeltOut() {
  std::string pattern = "a";
  for (int i = 0; i < 59; ++i) pattern += "|x{1000}";
  return pattern;
}
const std::string kSpeltOut = SpeltOut();

}  // namespace

BENCHMARK(BM_Ours)->Name("page_pattern/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library)->Name("page_pattern/library")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Hostile, back_reference, "(|)(\\1\\1)*")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Hostile, nested_repetition, "((a{1,100}){1,100}){1,100}")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Hostile, thousand_copies, "((a{1,10}){1,10}){1,10}")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Hostile, near_size_bound, kSpeltOut.c_str())->Unit(benchmark::kMicrosecond);
