// One record through a rule's output writer, beside what a hand-written
// logger does with the C library for the same line: format it with
// strftime and snprintf, then write it the same way. Reported per pair:
// records per second and their ratio (above 1: ours is faster), and heap
// allocations per record in steady state (counted by alloc_count.cc; the
// target is none).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "alloc_count.h"
#include "conf.h"
#include "ratio_reporter.h"
#include "thread.h"
#include "zlog/format.h"
#include "zlog/level_list.h"
#include "zlog/rotater.h"
#include "zlog/rule.h"
#include "zlog_env.h"

namespace {

constexpr char kFormat[] = "bench = \"%d(%F %T) %V [%p] %c %m%n\"";
constexpr char kMessage[] = "user %s logged in from %d.%d.%d.%d";
// Files are emptied now and then (timing paused) so that they stay small.
constexpr long kTruncateEvery = 1 << 16;

// A configuration with the built-in levels, one format, a rotater, a scratch
// directory and the calling thread's object.
class Bench {
 public:
  Bench() {
    snprintf(dir_, sizeof(dir_), "/tmp/vorn-rule-bench-%d", static_cast<int>(getpid()));
    mkdir(dir_, 0700);
    lock_file_ = Path("zlog.lock");
    conf_.buf_size_min = 1024;
    conf_.buf_size_max = 2097152;
    conf_.levels = zlog_level_list_new();
    conf_.rotater = zlog_rotater_new(lock_file_.data());
    zlog_env_conf = &conf_;
    zlog_env_init_version = 1;
    format_ = zlog_format_new(kFormat, &conf_.time_cache_count);
    formats_ = zc_arraylist_new(nullptr);
  }
  ~Bench() {
    zlog_thread_del(thread_);
    zc_arraylist_del(formats_);
    zlog_format_del(format_);
    zlog_rotater_del(conf_.rotater);
    zlog_level_list_del(conf_.levels);
    zlog_env_conf = nullptr;
    std::string command = std::string("rm -rf ") + dir_;
    if (system(command.c_str()) != 0) perror(command.c_str());
  }

  std::string Path(const char *name) const { return std::string(dir_) + "/" + name; }

  // Parses `action` (with "<d>" for the scratch directory) as the rule
  // "*.* <action>" and makes the thread object for it.
  zlog_rule_t *Rule(std::string action) {
    for (size_t at; (at = action.find("<d>")) != std::string::npos;) action.replace(at, 3, dir_);
    zlog_rule_t *rule = zlog_rule_new(("*.* " + action).c_str(), conf_.levels, format_, formats_,
                                      0600, 0, &conf_.time_cache_count);
    if (!thread_) {
      thread_ = zlog_thread_new(1, conf_.buf_size_min, conf_.buf_size_max,
                                conf_.time_cache_count);
    }
    return rule;
  }

  int Output(zlog_rule_t *rule, ...) {
    va_list args;
    va_start(args, rule);
    zlog_event_set_fmt(thread_->event, "bench_category", 14, "src/app/session.c", 17, "login", 5,
                       214, 40, kMessage, args);
    int rc = zlog_rule_output(rule, thread_);
    va_end(args);
    return rc;
  }

 private:
  char dir_[64];
  std::string lock_file_;
  zlog_conf_t conf_{};
  zlog_format_t *format_ = nullptr;
  zc_arraylist_t *formats_ = nullptr;
  zlog_thread_t *thread_ = nullptr;
};

void Truncate(benchmark::State &state, const std::string &path) {
  state.PauseTiming();
  if (truncate(path.c_str(), 0) != 0 && errno != ENOENT) perror(path.c_str());
  state.ResumeTiming();
}

void CountPerRecord(benchmark::State &state, long allocations_before) {
  long allocated = vorn::bench::Allocations() - allocations_before;
  state.counters["allocs_per_record"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
}

void RunOurs(benchmark::State &state, const char *action, const char *file) {
  Bench bench;
  zlog_rule_t *rule = bench.Rule(action);
  if (!rule) {
    state.SkipWithError("rule not parsed");
    return;
  }
  std::string path = bench.Path(file);
  bench.Output(rule, "warm-up", 0, 0, 0, 0);
  long before = vorn::bench::Allocations();
  long n = 0;
  for (auto _ : state) {
    if (bench.Output(rule, "alice", 10, 0, 0, 7) != 0) state.SkipWithError("output failed");
    if (++n % kTruncateEvery == 0) Truncate(state, path);
  }
  CountPerRecord(state, before);
  zlog_rule_del(rule);
}

// The hand-written line: the same fields, formatted afresh for each record.
size_t HandFormat(char *line, size_t size) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  char stamp[32];
  strftime(stamp, sizeof(stamp), "%F %T", &local);
  int len = snprintf(line, size, "%s INFO [%d] bench_category user %s logged in from %d.%d.%d.%d\n",
                     stamp, static_cast<int>(getpid()), "alice", 10, 0, 0, 7);
  return len < 0 ? 0 : static_cast<size_t>(len);
}

// `write_line` delivers one line; the library peer of a writer.
template <typename WriteLine>
void RunLibrary(benchmark::State &state, const char *file, WriteLine write_line) {
  Bench bench;
  std::string path = bench.Path(file);
  char line[1024];
  long before = vorn::bench::Allocations();
  long n = 0;
  for (auto _ : state) {
    if (!write_line(path, line, HandFormat(line, sizeof(line)))) state.SkipWithError("write");
    if (++n % kTruncateEvery == 0) Truncate(state, path);
  }
  CountPerRecord(state, before);
}

// Opens, writes and closes; a rotating writer also reads the size after.
bool AppendOnce(const char *path, const char *line, size_t len, bool measure) {
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) return false;
  bool ok = write(fd, line, len) == static_cast<ssize_t>(len);
  struct stat info;
  return close(fd) == 0 && ok && (!measure || stat(path, &info) == 0);
}

void BM_StaticFileOurs(benchmark::State &state) {
  RunOurs(state, "\"<d>/static.log\"", "static.log");
}
void BM_StaticFileLibrary(benchmark::State &state) {
  int fd = -1;
  RunLibrary(state, "static.log", [&fd](const std::string &path, const char *line, size_t len) {
    if (fd < 0) fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT);
    return write(fd, line, len) == static_cast<ssize_t>(len);
  });
  close(fd);
}

// Opened, written, closed and measured for every record; never reaching
// the size, so that the per-record path alone is timed.
void BM_RotatingFileOurs(benchmark::State &state) {
  RunOurs(state, "\"<d>/rotating.log\", 1000MB * 3", "rotating.log");
}
void BM_RotatingFileLibrary(benchmark::State &state) {
  RunLibrary(state, "rotating.log", [](const std::string &path, const char *line, size_t len) {
    return AppendOnce(path.c_str(), line, len, true);
  });
}

void BM_DynamicFileOurs(benchmark::State &state) {
  RunOurs(state, "\"<d>/%c.log\"", "bench_category.log");
}
void BM_DynamicFileLibrary(benchmark::State &state) {
  RunLibrary(state, "bench_category.log",
             [](const std::string &path, const char *line, size_t len) {
               char rendered[256];
               snprintf(rendered, sizeof(rendered), "%.*s/%s.log",
                        static_cast<int>(path.rfind('/')), path.c_str(), "bench_category");
               return AppendOnce(rendered, line, len, false);
             });
}

// Records kept in memory, below ERROR: no file is touched.
void BM_MemoryLogOurs(benchmark::State &state) { RunOurs(state, ">memlog:<d>/mem.log", "mem.log"); }
void BM_MemoryLogLibrary(benchmark::State &state) {
  static char buffer[32768];
  static size_t used = 0;
  static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  RunLibrary(state, "mem.log", [](const std::string &, const char *line, size_t len) {
    pthread_mutex_lock(&lock);
    if (len > sizeof(buffer) - used) used = 0;
    memcpy(buffer + used, line, len);
    used += len;
    pthread_mutex_unlock(&lock);
    return true;
  });
}

BENCHMARK(BM_StaticFileOurs)->Name("static_file/ours/1");
BENCHMARK(BM_StaticFileLibrary)->Name("static_file/library/1");
BENCHMARK(BM_RotatingFileOurs)->Name("rotating_file/ours/1");
BENCHMARK(BM_RotatingFileLibrary)->Name("rotating_file/library/1");
BENCHMARK(BM_DynamicFileOurs)->Name("dynamic_file/ours/1");
BENCHMARK(BM_DynamicFileLibrary)->Name("dynamic_file/library/1");
BENCHMARK(BM_MemoryLogOurs)->Name("memory_log/ours/1");
BENCHMARK(BM_MemoryLogLibrary)->Name("memory_log/library/1");

}  // namespace
