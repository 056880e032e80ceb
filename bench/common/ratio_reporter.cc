#include "ratio_reporter.h"

#include <cstdio>
#include <utility>

namespace vorn::bench {
namespace {

// Bytes per second in MB/s, or items per second where no bytes are counted.
RatioReporter::Rate RateOf(const benchmark::BenchmarkReporter::Run &run) {
  const auto bytes = run.counters.find("bytes_per_second");
  if (bytes != run.counters.end()) return {bytes->second.value / 1e6, "MB/s"};
  const auto items = run.counters.find("items_per_second");
  if (items != run.counters.end()) return {items->second.value, "op/s"};
  return {};
}

}  // namespace

RatioReporter::RatioReporter(std::string ours, std::string peer)
    : ours_(std::move(ours)), peer_(std::move(peer)) {}

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run &run : runs)
    if (run.run_type == Run::RT_Iteration && !run.error_occurred)
      rates_[run.benchmark_name()] = RateOf(run);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  const std::string ours_part = "/" + ours_ + "/", peer_part = "/" + peer_ + "/";
  std::printf("\n%-40s %16s %16s %8s\n", (ours_ + " / " + peer_).c_str(), ours_.c_str(),
              peer_.c_str(), "ratio");
  for (const auto &[name, ours] : rates_) {
    const size_t at = name.find(ours_part);
    if (at == std::string::npos) continue;
    const std::string arg = name.substr(at + ours_part.size());
    const auto it = rates_.find(name.substr(0, at) + peer_part + arg);
    if (it == rates_.end() || it->second.value <= 0) continue;
    const std::string label = name.substr(0, at) + "/" + arg;
    std::printf("%-40s %11.1f %s %11.1f %s %7.2fx\n", label.c_str(), ours.value, ours.unit,
                it->second.value, it->second.unit, ours.value / it->second.value);
  }
  std::fflush(stdout);
}

}  // namespace vorn::bench
