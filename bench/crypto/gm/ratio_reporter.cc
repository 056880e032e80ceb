/*
 * Records one rate per benchmark name as runs are reported, then prints a ratio line for each name
 * containing "/ours/" whose "/library/" twin was recorded with a positive rate. ReportRuns writes
 * rates_ and Finalize reads it once the runs are over.
 */
#include "ratio_reporter.h"

#include <cstdio>

namespace vorn::bench {
namespace {

// The slash on both sides keeps a name such as "ours-x" from matching. sizeof also counts the
// terminating NUL, hence the - 1 where the length is used.
constexpr char kOurs[] = "/ours/";
constexpr char kLibrary[] = "/library/";

// Bytes per second in MB/s, or items per second where no bytes are counted.
RatioReporter::Rate RateOf(const benchmark::BenchmarkReporter::Run &run) {
  const auto bytes = run.counters.find("bytes_per_second");
  if (bytes != run.counters.end()) return {bytes->second.value / 1e6, "MB/s"};
  const auto items = run.counters.find("items_per_second");
  if (items != run.counters.end()) return {items->second.value, "op/s"};
  return {};
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
  ConsoleReporter::ReportRuns(runs);
  // A repeated benchmark overwrites its entry, so the last repetition is the one compared.
  for (const Run &run : runs)
    if (run.run_type == Run::RT_Iteration && !run.error_occurred)
      rates_[run.benchmark_name()] = RateOf(run);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n%-40s %16s %16s %8s\n", "ours / library", "ours", "library", "ratio");
  for (const auto &[name, ours] : rates_) {
    const size_t at = name.find(kOurs);
    if (at == std::string::npos) continue;
    // For "sm2_sign/ours/32", at is 8 and the tail starts at 8 + 6, giving "sm2_sign/library/32"
    // as the peer and "sm2_sign/32" as the label.
    const std::string peer = name.substr(0, at) + kLibrary + name.substr(at + sizeof(kOurs) - 1);
    const auto it = rates_.find(peer);
    if (it == rates_.end() || it->second.value <= 0) continue;
    const std::string label = name.substr(0, at) + "/" + name.substr(at + sizeof(kOurs) - 1);
    std::printf("%-40s %11.1f %s %11.1f %s %7.2fx\n", label.c_str(), ours.value, ours.unit,
                it->second.value, it->second.unit, ours.value / it->second.value);
  }
  std::fflush(stdout);
}

}  // namespace vorn::bench
