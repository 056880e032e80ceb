#ifndef VORN_BENCH_COMMON_RATIO_REPORTER_H
#define VORN_BENCH_COMMON_RATIO_REPORTER_H

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace vorn::bench {

// Prints the usual console table, then one line per benchmark pair named
// "<operation>/<ours>/<arg>" and "<operation>/<peer>/<arg>" with the ratio of
// their throughput (MB/s, or operations per second where no bytes are
// counted): above 1 means `ours` is faster. The labels default to "ours"
// and "library".
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Rate {
    double value = 0;
    const char *unit = "";
  };

  explicit RatioReporter(std::string ours = "ours", std::string peer = "library");

  void ReportRuns(const std::vector<Run> &runs) override;
  void Finalize() override;

 private:
  std::string ours_, peer_;
  std::map<std::string, Rate> rates_;
};

}  // namespace vorn::bench

#endif  // VORN_BENCH_COMMON_RATIO_REPORTER_H
