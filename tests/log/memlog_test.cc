/*
 * Checks rules that hold records in memory and write them to a file when a record at exactly level
 * 100 arrives. Two buffers of 32768 bytes, shared by all rules of the process, hold the latest
 * records; when the current one is full, it displaces the previous one. Tests build rules with
 * Memlog, log below and at that level, and read the file back. Because the buffers outlive a rule,
 * they must be drained before a test logs its first record.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "diag_capture.h"
#include "rule_env.h"

namespace {

namespace fs = std::filesystem;
using vorn::test::DiagTake;
using vorn::test::Has;
using vorn::test::ReadFile;
using vorn::test::Rule;
using vorn::test::RuleEnv;
using vorn::test::Thread;

constexpr int kInfo = 40;
constexpr int kError = 100;
constexpr int kFatal = 120;

class MemoryLog : public vorn::test::RuleTest {
 protected:
  void SetUp() override {
    RuleTest::SetUp();
    // The buffers are process-wide: an ERROR record through a rule to
    // /dev/null empties them for each case.
    Rule drain = Memlog("/dev/null");
    ASSERT_EQ(Log(drain.get(), kError, ""), 0);
    DiagTake();
  }
  int Log(zlog_rule_t *rule, int level, const std::string &msg) {
    return RuleTest::Log(rule, level, "vorn_category", msg);
  }
  Rule Memlog(const std::string &path) {
    return env_.Parse("vorn_category.* >memlog:" + path + "; bare");
  }
};

TEST_F(MemoryLog, AnErrorRecordAppendsTheLastBlockAndTheCurrentOne) {
  struct Case {
    int records;     // of 4000 bytes at INFO before the ERROR record
    int first_kept;  // the oldest of them that reaches the file
  };
  // Ten records: the ninth does not fit the 768 bytes left after eight, so
  // the full buffer becomes the previous one. Twenty: the first full buffer
  // is dropped when the second fills.
  const Case cases[] = {{10, 0}, {20, 8}, {8, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.records);
    // The cases share one path. Building the rule empties the file, so the records of the case
    // before do not count here.
    Rule rule = Memlog(env_.Path("mem.log"));
    ASSERT_NE(rule, nullptr);
    std::string expected;
    for (int i = 0; i < c.records; i++) {
      std::string msg(4000, static_cast<char>('a' + i));
      ASSERT_EQ(Log(rule.get(), kInfo, msg), 0);
      // With 20 records, 0 to 7 fill the first buffer and 8 to 15 the second; record 16 then needs
      // room, which drops 0 to 7. Hence first_kept is 8.
      if (i >= c.first_kept) expected += msg;
    }
    EXPECT_EQ(ReadFile(env_.Path("mem.log")), "");
    std::string error(100, 'E');
    ASSERT_EQ(Log(rule.get(), kError, error), 0);
    expected += error;
    EXPECT_EQ(ReadFile(env_.Path("mem.log")), expected);

    // Flushed records are gone from memory: the next ERROR adds only itself.
    ASSERT_EQ(Log(rule.get(), kError, "again"), 0);
    EXPECT_EQ(ReadFile(env_.Path("mem.log")), expected + "again");
  }
}

TEST_F(MemoryLog, OnlyErrorFlushesNotFatal) {
  Rule rule = Memlog(env_.Path("mem.log"));
  ASSERT_NE(rule, nullptr);
  // 99 and 101 bracket the trigger, and 120 and 255 lie above it: the flush depends on equality,
  // not on a threshold.
  for (int level : {20, kInfo, 99, 101, kFatal, 255}) {
    ASSERT_EQ(Log(rule.get(), level, std::to_string(level) + ";"), 0);
  }
  EXPECT_EQ(ReadFile(env_.Path("mem.log")), "");
  ASSERT_EQ(Log(rule.get(), kError, "100;"), 0);
  EXPECT_EQ(ReadFile(env_.Path("mem.log")), "20;40;99;101;120;255;100;");
}

TEST_F(MemoryLog, AFailedFlushKeepsTheBuffersForTheNextOne) {
  // A regular file used as a directory makes the open fail with 20 (ENOTDIR); the empty path fails
  // with 2 (ENOENT).
  std::ofstream(env_.Path("plain")) << "";
  Rule blocked = Memlog(env_.Path("plain/mem.log"));
  Rule empty = Memlog("");
  Rule good = Memlog(env_.Path("good.log"));
  ASSERT_NE(blocked, nullptr);
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(good, nullptr);

  ASSERT_EQ(Log(blocked.get(), kInfo, "a1 "), 0);
  EXPECT_EQ(Log(blocked.get(), kError, "a2 "), -1);
  EXPECT_TRUE(Has(DiagTake(), "open file[" + env_.Path("plain/mem.log") + "] fail, errno[20]"));
  ASSERT_EQ(Log(empty.get(), kInfo, "e1 "), 0);
  EXPECT_EQ(Log(empty.get(), kError, "e2 "), -1);
  EXPECT_TRUE(Has(DiagTake(), "open file[] fail, errno[2]"));

  ASSERT_EQ(Log(good.get(), kInfo, "g1 "), 0);
  ASSERT_EQ(Log(good.get(), kError, "g2"), 0);
  // The ERROR records whose flush failed are kept too, and the shared buffers carry the records of
  // the other two rules into this file in logging order.
  EXPECT_EQ(ReadFile(env_.Path("good.log")), "a1 a2 e1 e2 g1 g2");
}

TEST_F(MemoryLog, ARecordLargerThanABufferIsCut) {
  Rule rule = Memlog(env_.Path("mem.log"));
  ASSERT_NE(rule, nullptr);
  ASSERT_EQ(Log(rule.get(), kInfo, std::string(40000, 'x')), 0);
  ASSERT_EQ(Log(rule.get(), kError, std::string(70000, 'E')), 0);
  // The 40000 bytes are cut to 32768 and fill one buffer. The ERROR record then needs the other,
  // is cut likewise, and both are written.
  EXPECT_EQ(ReadFile(env_.Path("mem.log")), std::string(32768, 'x') + std::string(32768, 'E'));
}

TEST_F(MemoryLog, ConcurrentWritersNeitherLoseNorTearRecords) {
  Rule rule = Memlog(env_.Path("mem.log"));
  ASSERT_NE(rule, nullptr);
  constexpr int kThreads = 8;
  constexpr int kRecords = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is captured by value because the loop changes it; the references stay valid because the
    // threads are joined in this scope.
    threads.emplace_back([&, t] {
      Thread own = env_.NewThread();
      for (int n = 0; n < kRecords; n++) {
        // Every tenth record flushes, long before 64 KiB are held.
        int level = n % 10 == 9 || n == kRecords - 1 ? kError : kInfo;
        RuleEnv::Output(rule.get(), own.get(), level, "vorn_category", "<%d %d>", t, n);
      }
    });
  }
  for (std::thread &t : threads) t.join();

  std::string text = ReadFile(env_.Path("mem.log"));
  std::map<std::pair<int, int>, int> seen;
  size_t at = 0;
  while (at < text.size()) {
    int t = -1, n = -1, used = 0;
    // %n stores the length consumed and does not count in the return value, so 2 means that both
    // numbers were read; used then leads to the next record.
    ASSERT_EQ(sscanf(text.c_str() + at, "<%d %d>%n", &t, &n, &used), 2) << text.substr(at, 40);
    seen[{t, n}]++;
    at += static_cast<size_t>(used);
  }
  // 8 * 5000 gives 40000 distinct pairs, so a lost record lowers the size. The counts below catch
  // one written twice.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kRecords));
  for (const auto &[record, count] : seen) ASSERT_EQ(count, 1);
}

}  // namespace
