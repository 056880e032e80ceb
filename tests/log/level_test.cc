/*
 * Exercises the table of log levels: an array of 256 slots indexed by level number, filled with
 * built-in levels, changed by definition lines and searched by number or by name. The fixture
 * gives each test a fresh list, so a level replaced in one test cannot affect another. Rejected
 * input is checked by the return value and by the text that DiagTake hands back from the library's
 * diagnostics.
 */
#include <gtest/gtest.h>

#include <string>

#include "diag_capture.h"
#include "zlog/level_list.h"

namespace {

using vorn::test::DiagTake;

bool Has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class LevelList : public ::testing::Test {
 protected:
  void SetUp() override {
    levels_ = zlog_level_list_new();
    ASSERT_NE(levels_, nullptr);
    // Drops what building the list may have reported, since a later check expects an empty string.
    DiagTake();
  }
  void TearDown() override { zlog_level_list_del(levels_); }
  // The slot index is the level number and an empty slot gives null. n is not checked, so it must
  // lie in 0 to 255.
  zlog_level_t *At(int n) { return static_cast<zlog_level_t *>(levels_->array[n]); }
  zc_arraylist_t *levels_ = nullptr;
};

TEST_F(LevelList, StartsWithTheBuiltInLevels) {
  struct Row {
    int number;
    const char *upper;
    const char *lower;
    int syslog;
  };
  // The last column is the syslog priority, where lower is more severe: FATAL maps to 1
  // (LOG_ALERT), and UNKNOWN shares 3 (LOG_ERR) with ERROR.
  const Row rows[] = {{0, "*", "*", 6},          {20, "DEBUG", "debug", 7},
                      {40, "INFO", "info", 6},    {60, "NOTICE", "notice", 5},
                      {80, "WARN", "warn", 4},    {100, "ERROR", "error", 3},
                      {120, "FATAL", "fatal", 1}, {254, "UNKNOWN", "unknown", 3},
                      {255, "!", "!", 6}};
  EXPECT_EQ(levels_->len, 256);
  int present = 0;
  for (int i = 0; i < levels_->len; i++) present += levels_->array[i] != nullptr;
  // Nine matches the number of rows, so a built-in level outside the table would fail here.
  EXPECT_EQ(present, 9);
  for (const Row &row : rows) {
    zlog_level_t *level = At(row.number);
    ASSERT_NE(level, nullptr) << row.number;
    EXPECT_EQ(level->number, row.number);
    EXPECT_STREQ(level->name_upper, row.upper);
    EXPECT_STREQ(level->name_lower, row.lower);
    EXPECT_EQ(level->name_len, strlen(row.upper));
    EXPECT_EQ(level->syslog_level, row.syslog) << row.number;
  }
}

TEST_F(LevelList, DefinitionLinesAddAndReplaceLevels) {
  struct Case {
    const char *line;
    int number;
    const char *upper;
    const char *lower;
    int syslog;
  };
  // The cases run in order on one list: the first defines TRACE with the default priority 7, the
  // second replaces it at 10 with priority 6. Without a comma LOG_INFO is not taken, so Mixed gets
  // 7. Text after the priority is ignored, and the byte 0x80 passes through case conversion
  // unchanged.
  const Case cases[] = {
      {"TRACE = 10", 10, "TRACE", "trace", 7},
      {"  trace=10 ,  log_info", 10, "TRACE", "trace", 6},
      {"ERROR = 100, LOG_CRIT", 100, "ERROR", "error", 2},
      {"Mixed = 30 LOG_INFO", 30, "MIXED", "mixed", 7},
      {"LAST = 255, LOG_EMERG", 255, "LAST", "last", 0},
      {"n\x80x = 7, LOG_WARNING trailing", 7, "N\x80X", "n\x80x", 4},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(zlog_level_list_set(levels_, c.line), 0) << c.line;
    zlog_level_t *level = At(c.number);
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(level->name_upper, c.upper) << c.line;
    EXPECT_STREQ(level->name_lower, c.lower);
    EXPECT_EQ(level->syslog_level, c.syslog) << c.line;
  }
  EXPECT_EQ(zlog_level_list_atoi(levels_, "last"), 255);
  // LAST took slot 255 from the built-in level, so the old name is gone.
  EXPECT_EQ(zlog_level_list_atoi(levels_, "!"), -1);

  // Another name at 100 replaces ERROR, which then no longer resolves.
  ASSERT_EQ(zlog_level_list_set(levels_, "SEVERE = 100"), 0);
  EXPECT_EQ(zlog_level_list_atoi(levels_, "ERROR"), -1);
  EXPECT_EQ(zlog_level_list_atoi(levels_, "severe"), 100);
}

TEST_F(LevelList, FaultyDefinitionLinesStoreNothing) {
  std::string name1024(1024, 'N'), name1025(1025, 'N');
  struct Case {
    std::string line;
    const char *diag;
  };
  const Case cases[] = {
      {"X = 256", "l[256] not in [0,255], wrong"},
      {"X = -1", "l[-1] not in [0,255], wrong"},
      {"X = 99999999999999999999", "not in [0,255], wrong"},
      {"X = 5, LOG_BOGUS", "wrong syslog level[LOG_BOGUS]"},
      {"= 5", "level[= 5], syntax wrong"},
      {"X =", "syntax wrong"},
      {"X = , LOG_INFO", "syntax wrong"},
      {"X 5", "syntax wrong"},
      {"", "syntax wrong"},
      {name1025 + " = 5", "not enough space for str"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zlog_level_list_set(levels_, c.line.c_str()), -1) << c.line;
    std::string diag = DiagTake();
    EXPECT_TRUE(Has(diag, c.diag)) << c.line << ": " << diag;
    EXPECT_TRUE(Has(diag, "zlog_level_new fail"));
    // Slot 5 is empty in the built-in list and several of these lines name it, so a partial store
    // would show.
    EXPECT_EQ(At(5), nullptr);
  }
  ASSERT_EQ(zlog_level_list_set(levels_, (name1024 + " = 5").c_str()), 0);
  EXPECT_EQ(At(5)->name_len, 1024u);
  EXPECT_EQ(zlog_level_new(nullptr), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "line is null or 0"));
}

TEST_F(LevelList, LookupByNumberFallsBackToUnknown) {
  EXPECT_EQ(zlog_level_list_get(levels_, 254), At(254));
  EXPECT_EQ(zlog_level_list_get(levels_, 40), At(40));
  EXPECT_EQ(DiagTake(), "");
  // 37 is an empty slot, while -1 and 256 lie just outside the array.
  for (int missing : {37, -1, 256, 100000}) {
    EXPECT_EQ(zlog_level_list_get(levels_, missing), At(254)) << missing;
    EXPECT_TRUE(Has(DiagTake(), "l[" + std::to_string(missing) + "] not in (0,254)"));
  }
}

TEST_F(LevelList, LookupByNameIgnoresCaseAndPrefersTheLowerNumber) {
  for (const char *name : {"debug", "Debug", "DEBUG"}) {
    EXPECT_EQ(zlog_level_list_atoi(levels_, name), 20) << name;
  }
  EXPECT_EQ(zlog_level_list_atoi(levels_, "*"), 0);
  EXPECT_EQ(zlog_level_list_atoi(levels_, "!"), 255);
  EXPECT_EQ(zlog_level_list_atoi(levels_, ""), -1);
  EXPECT_TRUE(Has(DiagTake(), "str is [], can't find level"));
  EXPECT_EQ(zlog_level_list_atoi(levels_, "DEBUGX"), -1);
  EXPECT_TRUE(Has(DiagTake(), "str[DEBUGX] can't found in level list"));
  // DEBUG now exists at both 5 and 20, and the search returns the lower slot.
  ASSERT_EQ(zlog_level_list_set(levels_, "debug = 5"), 0);
  EXPECT_EQ(zlog_level_list_atoi(levels_, "DEBUG"), 5);
}

TEST_F(LevelList, ProfileWritesEveryPresentLevel) {
  zlog_level_list_profile(levels_, 1);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "WARN  ("));
  EXPECT_TRUE(Has(diag, "--level_list["));
  // The fields are number, both names, name length and syslog priority: DEBUG is 20, five
  // characters long, priority 7.
  EXPECT_TRUE(Has(diag, "][20,DEBUG,debug,5,7]---"));
  EXPECT_TRUE(Has(diag, "][255,!,!,1,6]---"));
}

}  // namespace
