// Records per second to a file, ours against spdlog's synchronous
// basic_logger_mt (the "library" side), with equivalent patterns and one
// write per record, at 1, 2, 4 and 8 threads. Both run in this one process;
// the table at the end gives our rate over spdlog's.

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ratio_reporter.h"
#include "zlog/zlog.h"

namespace {

constexpr int kInfo = 40;
zlog_category_t *g_category;
std::shared_ptr<spdlog::logger> g_peer;

void BM_Ours(benchmark::State &state) {
  int64_t n = 0;
  for (auto _ : state) {
    zlog(g_category, __FILE__, sizeof(__FILE__) - 1, __func__, sizeof(__func__) - 1, __LINE__,
         kInfo, "record %ld from the benchmark with a short payload", static_cast<long>(n++));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Spdlog(benchmark::State &state) {
  int64_t n = 0;
  for (auto _ : state) {
    g_peer->info("record {} from the benchmark with a short payload", n++);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Ours)->Name("file_records/ours")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_Spdlog)->Name("file_records/library")->ThreadRange(1, 8)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  char dir_template[] = "/tmp/vorn-bench-log-XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  std::string dir = dir_template;

  std::string conf = dir + "/bench.conf";
  std::ofstream(conf) << "[formats]\n"
                         "same = \"%d(%F %T).%ms %v [%T] %m%n\"\n"
                         "[rules]\n"
                         "bench.INFO \""
                      << dir << "/ours.log\"; same\n";
  // The library reads only a configuration that no one else could have
  // written, whatever the umask made of the new file.
  chmod(conf.c_str(), 0600);
  if (zlog_init(conf.c_str()) || !(g_category = zlog_get_category("bench"))) {
    std::fprintf(stderr, "cannot initialise logging from %s\n", conf.c_str());
    return 1;
  }
  g_peer = spdlog::basic_logger_mt("peer", dir + "/peer.log", true);
  g_peer->set_pattern("%Y-%m-%d %H:%M:%S.%e %l [%t] %v");
  g_peer->flush_on(spdlog::level::info);  // one write per record, as ours

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vorn::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  zlog_fini();
  spdlog::shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
