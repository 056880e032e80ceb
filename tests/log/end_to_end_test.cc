// The library as a program uses it: a configuration file, categories,
// rotation, many threads and processes, reloads while logging.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "diag_capture.h"
#include "temp_dir.h"
#include "zlog/zlog.h"

namespace {

using vorn::test::DiagTake;
using vorn::test::ReadFile;
using vorn::test::TempDir;

// Levels are passed as plain numbers; the expected lines below spell 20 as DEBUG and 40 as INFO.
constexpr int kDebug = 20;
constexpr int kInfo = 40;

// Has to be a macro so that __FILE__, __func__ and __LINE__ belong to the logging call. sizeof
// works on the first two because they are arrays, and the 1 taken off is the terminating NUL.
#define LOG_AT(category, level, ...) \
  zlog(category, __FILE__, sizeof(__FILE__) - 1, __func__, sizeof(__func__) - 1, __LINE__, level, __VA_ARGS__)

// A final newline adds no empty entry, so for complete log files the size of the result is the
// number of records; empty text gives an empty vector.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The files of `dir` whose names start with `prefix`.
std::vector<std::string> FilesOf(const std::string &dir, const std::string &prefix) {
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    // With position 0 as the limit, rfind can only match at the start of the name. The result has
    // whatever order the directory yields, so callers must not depend on it.
    if (name.rfind(prefix, 0) == 0) files.push_back(entry.path());
  }
  return files;
}

// Counts how often each "<writer> <seq>" record appears in the files, and
// returns false on the first line that is not such a record.
bool CountRecords(const std::vector<std::string> &files, std::map<std::string, int> *seen) {
  for (const std::string &file : files) {
    for (const std::string &line : Lines(ReadFile(file))) {
      char writer[32];
      int seq, consumed = 0;
      // The return value is 2 as soon as writer and number are read, even if the payload after
      // them differs. In that case %n is not reached and consumed stays 0, so the length
      // comparison is what catches a damaged tail or a second record glued on. Example: "INFO t3
      // 17 payload-0123456789abcdef" has 35 characters and must give consumed = 35. The width 31
      // leaves room for the NUL in writer.
      if (sscanf(line.c_str(), "INFO %31s %d payload-0123456789abcdef%n", writer, &seq,
                 &consumed) != 2 ||
          consumed != static_cast<int>(line.size())) {
        ADD_FAILURE() << "torn or malformed line in " << file << ": [" << line << "]";
        return false;
      }
      (*seen)[std::string(writer) + " " + std::to_string(seq)]++;
    }
  }
  return true;
}

void ExpectEachOnce(const std::map<std::string, int> &seen, int writers, int records,
                    const char *prefix) {
  // The size catches records nobody wrote; the loop catches lost and doubled ones and stops at the
  // first, which keeps a large loss from flooding the output.
  EXPECT_EQ(seen.size(), static_cast<size_t>(writers) * records);
  for (int w = 0; w < writers; w++) {
    for (int seq = 0; seq < records; seq++) {
      auto it = seen.find(prefix + std::to_string(w) + " " + std::to_string(seq));
      if (it == seen.end() || it->second != 1) {
        ADD_FAILURE() << prefix << w << " " << seq << " appears "
                      << (it == seen.end() ? 0 : it->second) << " times";
        return;
      }
    }
  }
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VORN_LOG_CONF_PATH");
    // The result is dropped on purpose: this only clears messages left by earlier tests.
    DiagTake();
  }
  // Runs even when a failed ASSERT has left the test body early, so the next test does not start
  // on a library still in use. After a test that reached its own zlog_fini this is a second call.
  void TearDown() override { zlog_fini(); }

  TempDir dir_;
};

TEST_F(EndToEnd, TwoCategoriesThroughARotatingAndADynamicRule) {
  std::string by_category = dir_.File("by-category");
  ASSERT_EQ(mkdir(by_category.c_str(), 0700), 0);
  // The app records at INFO match both rules; the db records at DEBUG match only the second, whose
  // path takes the category name through %c.
  std::string conf = dir_.Write(
      "app.conf",
      "[global]\n"
      "strict init = true\n"
      "file perms = 600\n"
      "[formats]\n"
      "simple = \"%V [%c] %m%n\"\n"
      "[rules]\n"
      "app.INFO \"" + dir_.File("app.log") + "\", 1MB * 3 ~ \"" + dir_.File("app.#r.log") +
          "\"; simple\n"
          "*.DEBUG \"" + by_category + "/%c.log\"; simple\n");
  ASSERT_EQ(zlog_init(conf.c_str()), 0);
  zlog_category_t *app = zlog_get_category("app");
  zlog_category_t *db = zlog_get_category("db");
  ASSERT_NE(app, nullptr);
  ASSERT_NE(db, nullptr);

  const std::string padding(120, '.');
  int app_count = 0, db_count = 0;
  // Three of every five rounds go to app, giving 30000 app and 20000 db records. An app line is
  // 143 bytes with its newline, so the rotating rule receives 4,290,000 bytes, just more than the
  // 4,194,304 that a live file and three archives of 1 MiB hold. Fewer rounds or shorter padding
  // would leave nothing to drop.
  for (int i = 0; i < 50000; i++) {
    if (i % 5 < 3) {
      LOG_AT(app, kInfo, "app %06d %s", app_count++, padding.c_str());
    } else {
      LOG_AT(db, kDebug, "db %06d %s", db_count++, padding.c_str());
    }
  }
  zlog_fini();

  // The dynamic rule keeps every record of each category, in order.
  for (const auto &[name, count, level] :
       {std::tuple<std::string, int, std::string>{"app", app_count, "INFO"},
        {"db", db_count, "DEBUG"}}) {
    std::vector<std::string> lines = Lines(ReadFile(by_category + "/" + name + ".log"));
    // Has to be an ASSERT, since the loop below indexes lines up to count.
    ASSERT_EQ(lines.size(), static_cast<size_t>(count)) << name;
    for (int i = 0; i < count; i++) {
      char expected[256];
      snprintf(expected, sizeof(expected), "%s [%s] %s %06d %s", level.c_str(), name.c_str(),
               name.c_str(), i, padding.c_str());
      ASSERT_EQ(lines[i], expected);
    }
  }

  // The rotating rule keeps the newest records: the file and at most three
  // archives, newest first, each under the size, with no gap between them.
  std::vector<std::string> archives = FilesOf(dir_.path(), "app.");
  // A set, because directory order is unspecified. The configuration file shares the prefix and so
  // belongs to the expected names; a fourth archive would break the equality.
  std::set<std::string> names;
  for (const std::string &a : archives) names.insert(std::filesystem::path(a).filename());
  EXPECT_EQ(names, (std::set<std::string>{"app.0.log", "app.1.log", "app.2.log", "app.conf",
                                          "app.log"}));
  std::vector<std::string> kept;
  // Archive 0 is the newest, so reading 2, 1, 0 and then the live file puts the records back into
  // the order of writing.
  for (const char *file : {"app.2.log", "app.1.log", "app.0.log", "app.log"}) {
    std::string text = ReadFile(dir_.File(file));
    // The slack of 200 bytes leaves room for one 143-byte record beyond the limit.
    EXPECT_LE(text.size(), 1048576u + 200) << file;
    for (std::string &line : Lines(text)) kept.push_back(line);
  }
  ASSERT_FALSE(kept.empty());
  // What is kept must be the tail of the sequence, so its length gives the number of its first
  // record: with 22667 lines kept, the first is 30000 - 22667 = 7333. A gap between two files
  // would shift the numbers and fail the comparison below.
  int first = app_count - static_cast<int>(kept.size());
  EXPECT_GT(first, 0) << "rotation never dropped an archive";
  for (size_t i = 0; i < kept.size(); i++) {
    char expected[256];
    snprintf(expected, sizeof(expected), "INFO [app] app %06d %s", first + static_cast<int>(i),
             padding.c_str());
    ASSERT_EQ(kept[i], expected) << "at " << i;
  }
}

// Sets a size but no archive count, so the tests can expect to find every record again. The
// configuration shares the stem with the logs, which is why callers take it out of what FilesOf
// returns.
std::string RotatingConf(const TempDir &dir, const std::string &stem) {
  return dir.Write(stem + ".conf", "[formats]\nseq = \"%V %m%n\"\n[rules]\n*.INFO \"" +
                                       dir.File(stem + ".log") + "\", 1MB ~ \"" +
                                       dir.File(stem + ".#s.log") + "\"; seq\n");
}

TEST_F(EndToEnd, EightThreadsRotatingLoseAndTearNothing) {
  // 800000 records of about 39 bytes make some 31 MB, or roughly 30 files of 1 MiB, well above the
  // 10 demanded below.
  constexpr int kThreads = 8, kRecords = 100000;
  ASSERT_EQ(zlog_init(RotatingConf(dir_, "mt").c_str()), 0);
  zlog_category_t *app = zlog_get_category("app");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is captured by value because the loop changes it while the thread runs.
    threads.emplace_back([app, t] {
      for (int seq = 0; seq < kRecords; seq++) {
        LOG_AT(app, kInfo, "t%d %d payload-0123456789abcdef", t, seq);
      }
    });
  }
  // Every writer has to be done before zlog_fini takes the library down.
  for (std::thread &thread : threads) thread.join();
  zlog_fini();

  std::vector<std::string> files = FilesOf(dir_.path(), "mt.");
  // CountRecords would report the configuration's lines as malformed records.
  files.erase(std::remove(files.begin(), files.end(), dir_.File("mt.conf")), files.end());
  EXPECT_GT(files.size(), 10u) << "the file never rotated";
  std::map<std::string, int> seen;
  ASSERT_TRUE(CountRecords(files, &seen));
  ExpectEachOnce(seen, kThreads, kRecords, "t");
}

TEST_F(EndToEnd, FourProcessesShareTheRotationLock) {
  constexpr int kProcesses = 4, kRecords = 50000;
  std::string conf = RotatingConf(dir_, "mp");
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; p++) {
    // The parent does not call zlog_init in this test, so each child builds its own library state
    // and the children meet only in the files.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (zlog_init(conf.c_str())) _exit(2);
      zlog_category_t *app = zlog_get_category("app");
      for (int seq = 0; seq < kRecords; seq++) {
        LOG_AT(app, kInfo, "p%d %d payload-0123456789abcdef", p, seq);
      }
      zlog_fini();
      // _exit skips static destructors, among them the one that deletes the diagnostics file whose
      // path the child inherited from its parent.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Waiting for each child also ensures that the files are complete before they are counted.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::vector<std::string> files = FilesOf(dir_.path(), "mp.");
  files.erase(std::remove(files.begin(), files.end(), conf), files.end());
  EXPECT_GT(files.size(), 3u) << "the file never rotated";
  std::map<std::string, int> seen;
  ASSERT_TRUE(CountRecords(files, &seen));
  ExpectEachOnce(seen, kProcesses, kRecords, "p");
}

TEST_F(EndToEnd, ConcurrentReloadsWhileEightThreadsLog) {
  constexpr int kThreads = 8, kReloads = 100;
  auto conf_for = [&](const std::string &log) {
    return "[global]\nreload conf period = 0\n[formats]\nseq = \"%V %m%n\"\n[rules]\n*.INFO \"" +
           dir_.File(log) + "\"; seq\n";
  };
  std::string conf = dir_.Write("r.conf", conf_for("r-a.log"));
  ASSERT_EQ(zlog_init(conf.c_str()), 0);
  zlog_category_t *app = zlog_get_category("app");

  std::atomic<bool> done{false};
  // Each thread stores only to its own element and the main thread reads after the joins, so no
  // lock is needed.
  std::vector<int> written(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      int seq = 0;
      // The second condition gives every thread at least 200 records, even if the reloads finish
      // before it gets going. Relaxed order is enough for a flag that only ends the loop.
      while (!done.load(std::memory_order_relaxed) || seq < 200) {
        LOG_AT(app, kInfo, "t%d %d payload-0123456789abcdef", t, seq++);
      }
      written[t] = seq;
    });
  }

  int good = 0, broken = 0;
  for (int i = 0; i < kReloads; i++) {
    // Odd rounds install a broken file. Even rounds have i % 4 equal to 0 or 2 and so switch
    // between r-a.log and r-b.log, which makes 50 broken and 50 good reloads.
    if (i % 2) {
      dir_.Write("r.conf", "[rules]\nbroken line\n");
      // Emptied first, so that the message looked for below can only stem from this reload.
      DiagTake();
      EXPECT_EQ(zlog_reload(nullptr), -1);
      std::string diag = DiagTake();
      if (diag.find("zlog_reload fail, use old conf file, still working") != std::string::npos) {
        broken++;
      }
    } else {
      dir_.Write("r.conf", conf_for(i % 4 ? "r-b.log" : "r-a.log"));
      if (zlog_reload(nullptr) == 0) good++;
    }
  }
  done = true;
  for (std::thread &thread : threads) thread.join();
  zlog_fini();

  EXPECT_EQ(good, kReloads / 2);
  EXPECT_EQ(broken, kReloads / 2);
  std::map<std::string, int> seen;
  // A record lands in whichever file was configured at that moment, so both are merged into one
  // map. Threads write differing numbers of records, hence no ExpectEachOnce: a distinct count
  // below total means a loss, a count above 1 a duplicate.
  ASSERT_TRUE(CountRecords({dir_.File("r-a.log"), dir_.File("r-b.log")}, &seen));
  size_t total = 0;
  for (int t = 0; t < kThreads; t++) total += written[t];
  EXPECT_EQ(seen.size(), total);
  for (const auto &[record, times] : seen) ASSERT_EQ(times, 1) << record;
}

}  // namespace
