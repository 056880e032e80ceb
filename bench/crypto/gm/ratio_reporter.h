#ifndef VORN_BENCH_CRYPTO_GM_RATIO_REPORTER_H
#define VORN_BENCH_CRYPTO_GM_RATIO_REPORTER_H

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace vorn::bench {

// Prints the usual console table, then one line per benchmark pair named
// "<operation>/ours/<arg>" and "<operation>/library/<arg>" with the ratio of
// their throughput (MB/s, or operations per second where no bytes are
// counted): above 1 means ours is faster.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Rate {
    double value = 0;
    const char *unit = "";
  };

  void ReportRuns(const std::vector<Run> &runs) override;
  void Finalize() override;

 private:
  std::map<std::string, Rate> rates_;
};

}  // namespace vorn::bench

#endif  // VORN_BENCH_CRYPTO_GM_RATIO_REPORTER_H
