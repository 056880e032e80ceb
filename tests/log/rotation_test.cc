// Rotation driven through rules, as the rotating file writers run it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diag_capture.h"
#include "rule_env.h"
#include "zlog/rotater.h"

namespace {

namespace fs = std::filesystem;
using vorn::test::DiagTake;
using vorn::test::Has;
using vorn::test::ReadFile;
using vorn::test::Rule;
using vorn::test::RuleEnv;
using vorn::test::Thread;

class Rotation : public vorn::test::RuleTest {
 protected:
  int Log(zlog_rule_t *rule, const std::string &msg, const std::string &category = "c") {
    return RuleTest::Log(rule, 40, category, msg);
  }
  // Names in the scratch directory that start with `prefix`, sorted.
  std::vector<std::string> Names(const std::string &prefix) const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(env_.Path(""))) {
      std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Rotation, StartsWhenTheFileReachesTheSize) {
  struct Case {
    size_t before;  // bytes in the file before the record
    size_t record;
    bool rotated;
  };
  // The size read after the write already holds the record, which is
  // counted a second time; a record above the size alone never rotates.
  const Case cases[] = {{90, 20, true}, {50, 20, false}, {0, 150, false}, {30, 40, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + "+" + std::to_string(c.record));
    for (const std::string &name : Names("t.log")) fs::remove(env_.Path(name));
    std::ofstream(env_.Path("t.log")) << std::string(c.before, 'o');
    Rule rule = env_.Parse("*.* \"<d>/t.log\", 100; bare");
    ASSERT_NE(rule, nullptr);
    ASSERT_EQ(Log(rule.get(), std::string(c.record, 'n')), 0);
    std::string written = std::string(c.before, 'o') + std::string(c.record, 'n');
    if (c.rotated) {
      EXPECT_FALSE(fs::exists(env_.Path("t.log")));
      EXPECT_EQ(ReadFile(env_.Path("t.log.0")), written);
    } else {
      EXPECT_EQ(ReadFile(env_.Path("t.log")), written);
      EXPECT_FALSE(fs::exists(env_.Path("t.log.0")));
    }
  }
}

// Reads "<seq>\n" lines of `names`, oldest file first, checking that each
// file holds a run of consecutive numbers following the previous file's.
void ExpectConsecutiveRuns(const RuleEnv &env, const std::vector<std::string> &names) {
  long next = -1;
  for (const std::string &name : names) {
    std::istringstream lines(ReadFile(env.Path(name)));
    std::string line;
    while (std::getline(lines, line)) {
      long seq = std::stol(line.substr(0, line.find(' ')));
      if (next >= 0) {
        ASSERT_EQ(seq, next) << name;
      }
      next = seq + 1;
    }
  }
}

TEST_F(Rotation, OneMegabyteTimesThreeKeepsThreeRolledArchives) {
  Rule rule = env_.Parse("*.* \"<d>/app.log\", 1MB * 3 ~ \"<d>/app.#r.log\"");
  ASSERT_NE(rule, nullptr) << DiagTake();
  std::string pad(990, 'p');
  for (int seq = 0; seq < 6000; seq++) {
    ASSERT_EQ(Log(rule.get(), std::to_string(seq) + " " + pad), 0);
  }
  EXPECT_EQ(Names("app."),
            (std::vector<std::string>{"app.0.log", "app.1.log", "app.2.log", "app.log"}));
  for (const char *name : {"app.0.log", "app.1.log", "app.2.log"}) {
    size_t size = fs::file_size(env_.Path(name));
    EXPECT_GE(size, 1048576u - 1000) << name;
    EXPECT_LE(size, 1048576u + 1000) << name;
  }
  ExpectConsecutiveRuns(env_, {"app.2.log", "app.1.log", "app.0.log", "app.log"});
}

TEST_F(Rotation, SequenceNumbersOnlyGrowAndKeepTheNewestArchives) {
  Rule rule = env_.Parse("*.* \"<d>/app.log\", 1MB * 3 ~ \"<d>/app.#2s.log\"");
  ASSERT_NE(rule, nullptr) << DiagTake();
  std::string pad(990, 'p');
  for (int seq = 0; seq < 7000; seq++) {
    ASSERT_EQ(Log(rule.get(), std::to_string(seq) + " " + pad), 0);
  }
  // Six rotations: archives 00 to 05, of which 02 to 05 remain, the three
  // newest old ones and the new one.
  EXPECT_EQ(Names("app."), (std::vector<std::string>{"app.02.log", "app.03.log",
                                                          "app.04.log", "app.05.log", "app.log"}));
  ExpectConsecutiveRuns(env_, {"app.02.log", "app.03.log", "app.04.log", "app.05.log", "app.log"});
}

TEST_F(Rotation, ArchivePathsMayHoldConversions) {
  Rule rule = env_.Parse("*.* \"<d>/%c.log\", 100 ~ \"<d>/old-%c.#r.log\"; bare");
  ASSERT_NE(rule, nullptr) << DiagTake();
  ASSERT_EQ(Log(rule.get(), std::string(60, 'a'), "alpha"), 0);
  ASSERT_EQ(Log(rule.get(), std::string(60, 'b'), "beta"), 0);
  EXPECT_EQ(Names("old-"), (std::vector<std::string>{"old-alpha.0.log", "old-beta.0.log"}));
  EXPECT_FALSE(fs::exists(env_.Path("alpha.log")));
}

TEST_F(Rotation, AFailedRotationFailsTheRecordAfterWritingIt) {
  Rule rule = env_.Parse("*.* \"<d>/x.log\", 10 ~ \"<d>/x.#x.r.log\"; bare");
  ASSERT_NE(rule, nullptr) << DiagTake();
  EXPECT_EQ(Log(rule.get(), "0123456789"), -1);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "#r or #s not found")) << diag;
  EXPECT_TRUE(Has(diag, "zlog_rotater_rotate fail")) << diag;
  EXPECT_EQ(ReadFile(env_.Path("x.log")), "0123456789");
}

// Every "<writer> <seq>" line of the log file and its archives, counted.
std::map<std::pair<int, int>, int> CountRecords(const RuleEnv &env, const std::string &prefix) {
  std::map<std::pair<int, int>, int> seen;
  for (const auto &entry : fs::directory_iterator(env.Path(""))) {
    if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
    std::istringstream lines(ReadFile(entry.path().string()));
    std::string line;
    while (std::getline(lines, line)) {
      int writer = -1, seq = -1, used = 0;
      if (sscanf(line.c_str(), "%d %d%n", &writer, &seq, &used) != 2 ||
          static_cast<size_t>(used) != line.size()) {
        ADD_FAILURE() << "torn line [" << line << "] in " << entry.path();
        continue;
      }
      seen[{writer, seq}]++;
    }
  }
  return seen;
}

void ExpectEachOnce(const std::map<std::pair<int, int>, int> &seen, int writers, int records) {
  EXPECT_EQ(seen.size(), static_cast<size_t>(writers) * records);
  int repeated = 0;
  for (const auto &[record, count] : seen) repeated += count != 1;
  EXPECT_EQ(repeated, 0);
}

TEST_F(Rotation, ConcurrentThreadsLoseAndTearNothing) {
  Rule rule = env_.Parse("*.* \"<d>/c.log\", 1MB ~ \"<d>/c.#r.log\"");
  ASSERT_NE(rule, nullptr) << DiagTake();
  constexpr int kThreads = 8;
  constexpr int kRecords = 100000;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      Thread own = env_.NewThread();
      for (int n = 0; n < kRecords; n++) {
        if (RuleEnv::Output(rule.get(), own.get(), 40, "c", "%d %d", t, n) != 0) ++failed;
      }
    });
  }
  for (std::thread &t : threads) t.join();
  // A writer whose file another thread rotated away between its write and
  // its own turn at the lock finds no file to test and reports that, though
  // its record was written; that is the only failure there may be.
  const std::string diag = DiagTake();
  if (failed > 0) {
    EXPECT_TRUE(Has(diag, "stat [" + env_.Path("c.log") + "] fail, errno[2]")) << failed;
    EXPECT_FALSE(Has(diag, "zlog_rotater_lsmv [")) << diag.substr(0, 4096);
  }
  EXPECT_GT(Names("c.").size(), 5u);
  ExpectEachOnce(CountRecords(env_, "c."), kThreads, kRecords);
}

TEST_F(Rotation, ProcessesSharingTheLockFileLoseAndTearNothing) {
  Rule rule = env_.Parse("*.* \"<d>/p.log\", 256KB ~ \"<d>/p.#s.log\"");
  ASSERT_NE(rule, nullptr) << DiagTake();
  std::string lock_file = env_.conf()->rotater->lock_file;
  constexpr int kProcesses = 4;
  constexpr int kRecords = 50000;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; p++) {
    pid_t pid = fork();
    if (pid == 0) {
      // Each process opens the lock file for itself, as it would with its
      // own configuration.
      zlog_rotater_del(env_.conf()->rotater);
      env_.conf()->rotater = zlog_rotater_new(lock_file.data());
      Thread own = env_.NewThread();
      int failures = 0;
      for (int n = 0; n < kRecords; n++) {
        failures += RuleEnv::Output(rule.get(), own.get(), 40, "c", "%d %d", p, n) != 0;
      }
      _exit(failures == 0 && env_.conf()->rotater ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_GT(Names("p.").size(), 5u);
  ExpectEachOnce(CountRecords(env_, "p."), kProcesses, kRecords);
}

}  // namespace
