#include "ratio_reporter.h"

#include <cstdio>

namespace vorn::bench {
namespace {

constexpr char kOurs[] = "/ours/";
constexpr char kLibrary[] = "/library/";

double Rate(const benchmark::BenchmarkReporter::Run &run) {
  for (const char *name : {"bytes_per_second", "items_per_second"}) {
    const auto it = run.counters.find(name);
    if (it != run.counters.end()) return it->second.value;
  }
  return 0;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run &run : runs)
    if (run.run_type == Run::RT_Iteration && !run.error_occurred)
      rates_[run.benchmark_name()] = Rate(run);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n%-40s %14s %14s %8s\n", "ours / library", "ours MB/s", "library MB/s",
              "ratio");
  for (const auto &[name, ours] : rates_) {
    const size_t at = name.find(kOurs);
    if (at == std::string::npos) continue;
    const std::string peer = name.substr(0, at) + kLibrary + name.substr(at + sizeof(kOurs) - 1);
    const auto it = rates_.find(peer);
    if (it == rates_.end() || it->second <= 0) continue;
    const std::string label = name.substr(0, at) + "/" + name.substr(at + sizeof(kOurs) - 1);
    std::printf("%-40s %14.1f %14.1f %7.2fx\n", label.c_str(), ours / 1e6, it->second / 1e6,
                ours / it->second);
  }
  std::fflush(stdout);
}

}  // namespace vorn::bench
