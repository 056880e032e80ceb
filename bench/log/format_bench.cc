// Rendering one record through a prepared format: what every rule does per
// record once the level test has passed. Reported: time per record and heap
// allocations per record in steady state (counted by alloc_count.cc; the
// target is none).
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstddef>
#include <cstdlib>

#include "alloc_count.h"
#include "conf.h"
#include "thread.h"
#include "zlog/format.h"
#include "zlog/level_list.h"
#include "zlog_env.h"

namespace {

constexpr char kDefaultPattern[] = "default = \"%D %V [%p:%F:%L] %m%n\"";
constexpr char kRichPattern[] =
    "rich = \"%d(%F %T).%ms %-5V [%p:%t] [%c] %f:%L %m%n\"";

// A configuration with the built-in levels and the default buffer sizes,
// one format and the calling thread's object.
class Renderer {
 public:
  explicit Renderer(const char *format_line) {
    conf_.buf_size_min = 1024;
    conf_.buf_size_max = 2097152;
    conf_.levels = zlog_level_list_new();
    zlog_env_conf = &conf_;
    zlog_env_init_version = 1;
    format_ = zlog_format_new(format_line, &conf_.time_cache_count);
    thread_ = zlog_thread_new(1, conf_.buf_size_min, conf_.buf_size_max, conf_.time_cache_count);
  }
  ~Renderer() {
    zlog_thread_del(thread_);
    zlog_format_del(format_);
    zlog_level_list_del(conf_.levels);
    zlog_env_conf = nullptr;
  }
  bool ok() const { return format_ && thread_; }

  // One record as a logging call fills it, rendered once.
  size_t Record(const char *message, ...) {
    va_list args;
    va_start(args, message);
    zlog_event_set_fmt(thread_->event, "bench_category", 14, "src/app/session.c", 17,
                       "login", 5, 214, 40, message, args);
    zlog_format_gen_msg(format_, thread_);
    va_end(args);
    return static_cast<size_t>(thread_->msg_buf->tail - thread_->msg_buf->start);
  }

 private:
  zlog_conf_t conf_{};
  zlog_format_t *format_ = nullptr;
  zlog_thread_t *thread_ = nullptr;
};

void RenderRecords(benchmark::State &state, const char *format_line) {
  Renderer renderer(format_line);
  if (!renderer.ok()) {
    state.SkipWithError("format or thread object not made");
    return;
  }
  renderer.Record("warm-up %s", "record");
  size_t bytes = 0;
  long before = vorn::bench::Allocations();
  for (auto _ : state) {
    bytes += renderer.Record("user %s logged in from %d.%d.%d.%d", "alice", 10, 0, 0, 7);
  }
  long allocated = vorn::bench::Allocations() - before;
  state.counters["allocs_per_record"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_FormatDefaultPattern(benchmark::State &state) { RenderRecords(state, kDefaultPattern); }
void BM_FormatRichPattern(benchmark::State &state) { RenderRecords(state, kRichPattern); }

BENCHMARK(BM_FormatDefaultPattern);
BENCHMARK(BM_FormatRichPattern);

}  // namespace

BENCHMARK_MAIN();
