#ifndef VORN_BENCH_COMMON_RATIO_REPORTER_H
#define VORN_BENCH_COMMON_RATIO_REPORTER_H

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace vorn::bench {

// Prints the usual console table, then one line per benchmark pair named
// "<operation>/ours/<arg>" and "<operation>/library/<arg>" with their
// throughput (MB/s, or operations per second where no bytes are counted),
// the clock cycles per byte (or per operation) that it comes to, and the
// ratio: above 1 means ours is faster. "<operation>/ours-<variant>/<arg>"
// pairs with the same library run and is labelled with its variant.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Rate {
    double value = 0;  // per second, in `unit`
    const char *unit = "";
    double per_second = 0;  // bytes or operations
  };

  void ReportRuns(const std::vector<Run> &runs) override;
  void Finalize() override;

 private:
  std::map<std::string, Rate> rates_;
};

// CoreClockHz measures the clock by timing a chain of dependent additions,
// one cycle each.
double CoreClockHz();

}  // namespace vorn::bench

#endif  // VORN_BENCH_COMMON_RATIO_REPORTER_H
