/*
 * Keeps the throughput of every successful measured run while the console table prints, then pairs
 * the runs by name and prints both rates, their cycle costs and the ratio. ReportRuns fills
 * rates_, keyed by the full benchmark name, and Finalize walks that map, so pairing has to wait
 * until the runs are in. The core clock is measured once, in Finalize after the benchmarks, and
 * turns a rate into cycles as hz / per_second.
 */
#include "ratio_reporter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace vorn::bench {
namespace {

// Bytes per second in MB/s, or items per second where no bytes are counted.
RatioReporter::Rate RateOf(const benchmark::BenchmarkReporter::Run &run) {
  // Bytes win when a run carries both counters. The first field is scaled for display and the last
  // stays unscaled for the cycle count: 2.5e9 bytes per second gives 2500 MB/s and 2.5e9. With
  // neither counter the rate stays zero, which Finalize skips.
  const auto bytes = run.counters.find("bytes_per_second");
  if (bytes != run.counters.end()) return {bytes->second.value / 1e6, "MB/s", bytes->second.value};
  const auto items = run.counters.find("items_per_second");
  if (items != run.counters.end()) return {items->second.value, "op/s", items->second.value};
  return {};
}

}  // namespace

double CoreClockHz() {
  constexpr int64_t kAdds = 200000000;
  constexpr int kAddsPerPass = 8;
  double best = 0;
  // An interruption can only stretch an attempt, so the highest rate of the three is the closest
  // to the clock.
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint64_t x = 0;
    const auto start = std::chrono::steady_clock::now();
    // Eight additions per pass: with one, the loop's own instructions set
    // the pace whenever another hardware thread shares the core, and the
    // clock reads as low as a third of its rate.
    for (int64_t i = 0; i < kAdds / kAddsPerPass; ++i) {
#pragma GCC unroll 8
      for (int k = 0; k < kAddsPerPass; ++k) {
        x += 1;
        // Tells the compiler that x is read and changed here, so it cannot fold the additions into
        // one and each has to wait for the one before.
        __asm__ volatile("" : "+r"(x));
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // x has reached kAdds: 25,000,000 passes of 8 make 200,000,000 additions, which in 0.05 s
    // would mean 4 GHz.
    best = std::max(best, static_cast<double>(x) / took.count());
  }
  return best;
}

RatioReporter::RatioReporter(std::string ours, std::string peer)
    : ours_(std::move(ours)), peer_(std::move(peer)) {}

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run &run : runs) {
    // Aggregates such as a mean have suffixed names of their own and would otherwise add lines to
    // the pair table.
    if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
    const Rate rate = RateOf(run);
    Rate &fastest = rates_[run.benchmark_name()];
    if (rate.per_second > fastest.per_second) fastest = rate;
  }
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  const double hz = CoreClockHz();
  const std::string ours_part = "/" + ours_, peer_part = "/" + peer_ + "/";
  std::printf("\nCycles at a measured clock of %.2f GHz (c/B per byte, c/op per operation)\n",
              hz / 1e9);
  std::printf("%-44s %14s %12s %14s %12s %8s\n", (ours_ + " / " + peer_).c_str(), ours_.c_str(),
              "", peer_.c_str(), "", "ratio");
  for (const auto &[name, ours] : rates_) {
    const size_t at = name.find(ours_part);
    if (at == std::string::npos) continue;
    const size_t end = at + ours_part.size();
    std::string variant;
    size_t rest = end;
    // The character after the label decides: "/" is the plain run, "-" starts a variant, and
    // anything else, or the end of the name, is no match. "Digest/sm3/ours-x/1024" has end 15 and
    // rest 17, so it looks up "Digest/sm3/library/1024" and is labelled "Digest/sm3/1024 (x)".
    if (name.compare(end, 1, "-") == 0) {
      rest = name.find('/', end);
      if (rest == std::string::npos) continue;
      variant = " (" + name.substr(end + 1, rest - end - 1) + ")";
    } else if (name.compare(end, 1, "/") != 0) {
      continue;
    }
    const std::string tail = name.substr(rest + 1);
    const auto it = rates_.find(name.substr(0, at) + peer_part + tail);
    // These checks also keep the three divisions below from dividing by zero.
    if (it == rates_.end() || it->second.value <= 0 || ours.per_second <= 0) continue;
    const Rate &peer = it->second;
    const char *per = ours.unit[0] == 'M' ? "c/B" : "c/op";
    const std::string label = name.substr(0, at) + "/" + tail + variant;
    std::printf("%-44s %9.1f %s %8.1f %s %9.1f %s %8.1f %s %7.2fx\n", label.c_str(), ours.value,
                ours.unit, hz / ours.per_second, per, peer.value, peer.unit,
                hz / peer.per_second, per, ours.value / peer.value);
  }
  std::fflush(stdout);
}

}  // namespace vorn::bench
