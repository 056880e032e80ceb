#ifndef VORN_BENCH_COMMON_RATIO_REPORTER_H
#define VORN_BENCH_COMMON_RATIO_REPORTER_H

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace vorn::bench {

// Prints the usual console table, then one line per benchmark pair named
// "<operation>/<ours>/<arg>" and "<operation>/<peer>/<arg>" with their
// throughput (MB/s, or operations per second where no bytes are counted),
// the clock cycles per byte (or per operation) that it comes to, and the
// ratio: above 1 means `ours` is faster. "<operation>/<ours>-<variant>/<arg>"
// pairs with the same peer run and is labelled with its variant. With
// repetitions, each benchmark's fastest one counts: on a shared machine the
// slower ones measure the other load. The labels default to "ours" and
// "library".
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Rate {
    double value = 0;  // per second, in `unit`
    const char *unit = "";
    double per_second = 0;  // bytes or operations
  };

  explicit RatioReporter(std::string ours = "ours", std::string peer = "library");

  void ReportRuns(const std::vector<Run> &runs) override;
  void Finalize() override;

 private:
  std::string ours_, peer_;
  std::map<std::string, Rate> rates_;
};

// CoreClockHz measures the clock by timing a chain of dependent additions,
// one cycle each.
double CoreClockHz();

}  // namespace vorn::bench

#endif  // VORN_BENCH_COMMON_RATIO_REPORTER_H
