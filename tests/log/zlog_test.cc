/*
 * Runs the logging library through whole life cycles: start, reload, finish and start again, with
 * real configuration files and log files in a temporary directory. The library keeps its state in
 * process-wide variables, so the tests read some of these directly and the fixture finishes
 * whatever a test leaves running. A typical test writes a configuration, starts the library, logs
 * through a category handle and compares the complete log file. Refusals and failures are checked
 * by return value and by the text on the diagnostic channel.
 */
#include "zlog/zlog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "diag_capture.h"
#include "temp_dir.h"
#include "zlog/rule.h"
#include "zlog_env.h"

namespace {

using vorn::test::DiagTake;
using vorn::test::ReadFile;
using vorn::test::TempDir;

using vorn::test::Has;

// Fixed source details: 5 and 2 are the lengths of "app.c" and "fn", and 7 is the line number that
// a failure report repeats.
#define LOG_AT(category, level, ...) \
  zlog(category, "app.c", 5, "fn", 2, 7, level, __VA_ARGS__)

constexpr int kDebug = 20;
constexpr int kInfo = 40;
constexpr int kError = 100;

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VORN_LOG_CONF_PATH");
    DiagTake();
  }
  void TearDown() override {
    // A failed ASSERT leaves the test early, and a library still running would make the next start
    // be refused. The condition avoids the complaint that finishing without a start produces.
    if (zlog_env_is_init) zlog_fini();
  }
  // A configuration whose rules write "<category> <LEVEL> <message>" lines.
  std::string Conf(const std::string &rules, const std::string &global = "") {
    // The name is the same on each call, so a second call replaces the file that
    // zlog_reload(nullptr) reads again. Lines given in global need their own newline, because the
    // next section follows directly.
    return dir_.Write("z.conf", "[global]\n" + global + "[formats]\nplain = \"%c %V %m%n\"\n[rules]\n" +
                                    rules);
  }
  std::string RuleTo(const std::string &selector, const std::string &file) {
    return selector + " \"" + dir_.File(file) + "\"; plain\n";
  }

  TempDir dir_;
};

TEST_F(Lifecycle, ASecondInitialisationIsRefusedAndChangesNothing) {
  ASSERT_EQ(zlog_init(Conf(RuleTo("*.*", "a.log")).c_str()), 0);
  int generation = zlog_env_init_version;
  // Names a different log file, so that b.log would give away a start that took effect after all.
  std::string other = dir_.Write("other.conf", "[rules]\n" + RuleTo("*.*", "b.log"));
  DiagTake();
  EXPECT_EQ(zlog_init(other.c_str()), -1);
  EXPECT_EQ(dzlog_init(other.c_str(), "x"), -1);
  EXPECT_TRUE(Has(DiagTake(), "already init, use zlog_reload pls"));
  EXPECT_EQ(zlog_env_init_version, generation);

  LOG_AT(zlog_get_category("app"), kInfo, "kept");
  EXPECT_EQ(ReadFile(dir_.File("a.log")), "app INFO kept\n");
  EXPECT_FALSE(vorn::test::FileExists(dir_.File("b.log")));
}

TEST_F(Lifecycle, AReloadRefitsTheHandlesAndABrokenOneKeepsTheOld) {
  std::string path = Conf(RuleTo("app.*", "a.log"));
  ASSERT_EQ(zlog_init(path.c_str()), 0);
  zlog_category_t *app = zlog_get_category("app");
  ASSERT_NE(app, nullptr);
  // Asking again for a known name returns the same handle, and the checks below expect this after
  // a reload too. Callers may therefore keep it.
  EXPECT_EQ(zlog_get_category("app"), app);
  LOG_AT(app, kInfo, "one");

  Conf(RuleTo("*.*", "b.log"));
  int generation = zlog_env_init_version;
  ASSERT_EQ(zlog_reload(nullptr), 0);
  // The version rises by one for a reload that succeeds and stays put for one that fails, as the
  // second check shows.
  EXPECT_EQ(zlog_env_init_version, generation + 1);
  EXPECT_EQ(zlog_get_category("app"), app);
  LOG_AT(app, kInfo, "two");
  // The first configuration had no rule for this category; the reloaded *.* covers it.
  LOG_AT(zlog_get_category("late"), kInfo, "three");

  dir_.Write("z.conf", "[rules]\nbroken line\n");
  DiagTake();
  EXPECT_EQ(zlog_reload(nullptr), -1);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "WARN  (")) << diag;
  EXPECT_TRUE(Has(diag, "zlog_reload fail, use old conf file, still working"));
  EXPECT_EQ(zlog_env_init_version, generation + 1);
  // Goes to b.log, the target of the last configuration that could be read.
  LOG_AT(app, kInfo, "four");

  EXPECT_EQ(ReadFile(dir_.File("a.log")), "app INFO one\n");
  EXPECT_EQ(ReadFile(dir_.File("b.log")), "app INFO two\nlate INFO three\napp INFO four\n");
}

TEST_F(Lifecycle, TheReloadPeriodCountsWrittenRecordsOnly) {
  std::string path = Conf(RuleTo("*.INFO", "a.log"), "reload conf period = 3\n");
  ASSERT_EQ(zlog_init(path.c_str()), 0);
  ASSERT_EQ(zlog_reload(nullptr), 0);  // starts the count afresh
  zlog_category_t *app = zlog_get_category("app");
  // Changes just the file on disk. The running configuration keeps writing to a.log until the
  // period has passed.
  Conf(RuleTo("*.INFO", "b.log"), "reload conf period = 3\n");

  DiagTake();
  // The pointer value -1 is a request that depends on the period, not a path. The count is still
  // too low, so it returns 0 and changes nothing.
  EXPECT_EQ(zlog_reload(reinterpret_cast<const char *>(-1)), 0);
  EXPECT_TRUE(Has(DiagTake(), "------zlog_reload do nothing------"));

  size_t counted = zlog_env_reload_conf_count;
  // No rule wants this level, so nothing is written and the count stays the same.
  LOG_AT(app, kDebug, "needless");
  EXPECT_EQ(zlog_env_reload_conf_count, counted);
  // The count has to exceed the period of 3, not just reach it: r1 to r4 still use the old file,
  // and r5 is the first record under the new one.
  for (int i = 1; i <= 5; i++) LOG_AT(app, kInfo, "r%d", i);
  EXPECT_EQ(ReadFile(dir_.File("a.log")), "app INFO r1\napp INFO r2\napp INFO r3\napp INFO r4\n");
  EXPECT_EQ(ReadFile(dir_.File("b.log")), "app INFO r5\n");
}

TEST_F(Lifecycle, AFailingLastRuleIsReportedAndNotCounted) {
  ASSERT_EQ(zlog_init(Conf("*.* $nobody\n", "reload conf period = 1\n").c_str()), 0);
  zlog_category_t *app = zlog_get_category("app");
  // With a period of 1 a counted failure would soon cause a reload. The count is compared around
  // the call, since the start may leave it at some other value.
  size_t counted = zlog_env_reload_conf_count;
  DiagTake();
  LOG_AT(app, kInfo, "lost");
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "user defined record funcion for [nobody] not set, no output"));
  EXPECT_TRUE(Has(diag, "zlog_output fail, srcfile[app.c], srcline[7]"));
  EXPECT_EQ(zlog_env_reload_conf_count, counted);
}

std::string g_received;
int Receive(zlog_msg_t *msg) {
  // Takes exactly len bytes and then looks at the byte behind them, so the buffer has to be
  // readable one past the message. A missing terminator is returned as a failure.
  g_received.assign(msg->buf, msg->len);
  return msg->buf[msg->len] == '\0' ? 0 : 1;
}

TEST_F(Lifecycle, ARegisteredOutputReachesItsRulesAtOnce) {
  DiagTake();
  EXPECT_EQ(zlog_set_record("myout", Receive), -1);
  EXPECT_TRUE(Has(DiagTake(), "before use, must zlog_init first!!!"));

  ASSERT_EQ(zlog_init(Conf("*.* $myout; plain\n").c_str()), 0);
  zlog_category_t *app = zlog_get_category("app");
  g_received.clear();
  // The rule is loaded but its output has no function yet, so the record is lost and not kept for
  // later.
  LOG_AT(app, kInfo, "before");
  EXPECT_EQ(g_received, "");
  ASSERT_EQ(zlog_set_record("myout", Receive), 0);
  // The rule finds the new function without a reload in between.
  LOG_AT(app, kInfo, "after");
  EXPECT_EQ(g_received, "app INFO after\n");

  // Registrations survive a reload.
  ASSERT_EQ(zlog_reload(nullptr), 0);
  LOG_AT(app, kError, "reloaded");
  EXPECT_EQ(g_received, "app ERROR reloaded\n");
}

TEST_F(Lifecycle, FinishingEndsTheStateAndAllowsAnotherStart) {
  DiagTake();
  // Reloading before any start returns 0 although nothing is done; the message is the sole sign of
  // it.
  EXPECT_EQ(zlog_reload(nullptr), 0);
  EXPECT_TRUE(Has(DiagTake(), "never call zlog_init() or dzlog_init() before"));
  EXPECT_EQ(zlog_get_category("x"), nullptr);

  ASSERT_EQ(zlog_init(Conf(RuleTo("*.*", "a.log")).c_str()), 0);
  LOG_AT(zlog_get_category("app"), kInfo, "first");
  int generation = zlog_env_init_version;
  zlog_fini();
  EXPECT_EQ(zlog_env_conf, nullptr);
  EXPECT_EQ(zlog_env_categories, nullptr);
  DiagTake();
  zlog_fini();
  EXPECT_TRUE(Has(DiagTake(), "before finish, must zlog_init() or dzlog_init() fisrt"));

  ASSERT_EQ(zlog_init(Conf(RuleTo("*.*", "a.log")).c_str()), 0);
  // The version is not reset by finishing, so state from the first run cannot pass for current in
  // the second.
  EXPECT_GT(zlog_env_init_version, generation);
  LOG_AT(zlog_get_category("app"), kInfo, "second");
  // The second start appends to the log file and does not empty it.
  EXPECT_EQ(ReadFile(dir_.File("a.log")), "app INFO first\napp INFO second\n");
}

TEST_F(Lifecycle, TheDefaultCategoryServesTheDFamily) {
  ASSERT_EQ(zlog_init(Conf(RuleTo("*.*", "a.log")).c_str()), 0);
  DiagTake();
  // Without a default category the record is dropped, and a.log below begins with "d 1".
  dzlog("app.c", 5, "fn", 2, 7, kInfo, "nowhere");
  EXPECT_TRUE(Has(DiagTake(), "zlog_default_category is null,dzlog_init() or "
                              "dzlog_set_cateogry() is not called above"));
  ASSERT_EQ(dzlog_set_category("dflt"), 0);
  dzlog("app.c", 5, "fn", 2, 7, kInfo, "d %d", 1);
  // The hex form starts its message with a line break, hence the record "dflt INFO " with nothing
  // behind it. The bytes follow on later lines, 41 42 for "AB".
  hdzlog("app.c", 5, "fn", 2, 7, kInfo, "AB", 2);
  zlog_fini();

  ASSERT_EQ(dzlog_init(Conf(RuleTo("*.*", "b.log")).c_str(), "started"), 0);
  dzlog("app.c", 5, "fn", 2, 7, kInfo, "d %d", 2);
  EXPECT_EQ(ReadFile(dir_.File("b.log")), "started INFO d 2\n");
  std::string a = ReadFile(dir_.File("a.log"));
  // Searching backwards from position 0 can match only at the start, which makes this a test for a
  // prefix. The layout of the dump after it is left open.
  EXPECT_EQ(a.rfind("dflt INFO d 1\ndflt INFO \n", 0), 0u) << a;
  EXPECT_TRUE(Has(a, "41 42 ")) << a;
}

TEST_F(Lifecycle, LevelsOutsideTheBitmapAreNeverWanted) {
  ASSERT_EQ(zlog_init(Conf(RuleTo("*.*", "a.log")).c_str()), 0);
  zlog_category_t *app = zlog_get_category("app");
  // Levels 0 to 255 can be looked up. Values on both sides of that range must be dropped before
  // they are used as an index.
  for (int level : {-1, 256, 100000, -100000}) LOG_AT(app, level, "%d", level);
  LOG_AT(app, 255, "top");
  EXPECT_EQ(ReadFile(dir_.File("a.log")), "app ! top\n");
}

TEST_F(Lifecycle, MemoryLogModeKeepsItsRuleAcrossReloads) {
  SKIP_UNLESS_DEFAULT_LOCK_FILE_USABLE();
  std::string mem = dir_.File("mem.log");
  ASSERT_EQ(zlog_init_memory_log("ERROR", mem.c_str()), 0);
  EXPECT_EQ(std::string(zlog_memlog_rule), "vorn_category.ERROR  >memlog:" + mem);
  std::string other = Conf(RuleTo("*.*", "a.log"));
  ASSERT_EQ(zlog_reload(other.c_str()), 0);
  // The file has a rule for *.*, yet the single rule in force is the stored one.
  ASSERT_EQ(zlog_env_conf->rule_list->len, 1);
  EXPECT_STREQ(static_cast<zlog_rule_t *>(zlog_env_conf->rule_list->array[0])->category,
               "vorn_category");
  zlog_fini();
  EXPECT_EQ(zlog_memlog_rule[0], '\0');
}

TEST_F(Lifecycle, AStoredMemoryLogRuleOutlivesAFailedStart) {
  SKIP_UNLESS_DEFAULT_LOCK_FILE_USABLE();
  DiagTake();
  // The blank inside the level breaks the rule. The start fails, but the rule text has been stored
  // by then.
  EXPECT_EQ(zlog_init_memory_log("ER ROR", dir_.File("a.log").c_str()), -1);
  EXPECT_TRUE(Has(DiagTake(), "zlog_init_inner_with_rule["));
  // Valid arguments fail here as well: the message names the rule of the first attempt, which is
  // still the one in use.
  EXPECT_EQ(zlog_init_memory_log("DEBUG", dir_.File("b.log").c_str()), -1);
  EXPECT_TRUE(Has(DiagTake(), "------rule[vorn_category.ER ROR  >memlog:" + dir_.File("a.log")));
  EXPECT_EQ(zlog_env_categories, nullptr);

  // Only a successful start followed by a finish clears it.
  ASSERT_EQ(zlog_init(Conf(RuleTo("*.*", "x.log")).c_str()), 0);
  zlog_fini();
  ASSERT_EQ(zlog_init_memory_log("DEBUG", dir_.File("b.log").c_str()), 0);
  EXPECT_EQ(std::string(zlog_memlog_rule), "vorn_category.DEBUG  >memlog:" + dir_.File("b.log"));
}

TEST_F(Lifecycle, MemoryLogPathsThatARuleWouldCutAreRefused) {
  // Comma and semicolon have a meaning inside a rule, and the last path has 501 characters. Unlike
  // the broken level above, these are turned down before anything is stored, so the rule stays
  // empty.
  for (std::string path : {dir_.File("a,b.log"), dir_.File("a;b.log"), "/" + std::string(500, 'p')}) {
    DiagTake();
    EXPECT_EQ(zlog_init_memory_log("ERROR", path.c_str()), -1) << path;
    EXPECT_EQ(zlog_memlog_rule[0], '\0') << path;
    EXPECT_FALSE(zlog_env_is_init);
  }
}

TEST_F(Lifecycle, TheProfileGoesToTheWarningChannel) {
  // Started with dzlog_init so that there is a default category for the profile to list.
  ASSERT_EQ(dzlog_init(Conf(RuleTo("*.*", "a.log")).c_str(), "dflt"), 0);
  DiagTake();
  zlog_profile();
  std::string diag = DiagTake();
  for (const char *part : {"------zlog_profile start------ ", "is init:[1]", "init version:[",
                           "-conf[", "-record_table[", "-category_table[", "-default_category-",
                           "--category[", "------zlog_profile end------ "}) {
    EXPECT_TRUE(Has(diag, part)) << part;
  }
  EXPECT_FALSE(Has(diag, "DEBUG (")) << diag;
}

TEST_F(Lifecycle, MdcValuesBelongToTheirThread) {
  dir_.Write("z.conf", "[formats]\nmdc = \"[%M(user)] %m%n\"\n[rules]\n*.* \"" +
                           dir_.File("a.log") + "\"; mdc\n");
  ASSERT_EQ(zlog_init(dir_.File("z.conf").c_str()), 0);
  zlog_category_t *app = zlog_get_category("app");

  // A thread that has put no value gets a different message from one that merely lacks the key.
  // Joining at once keeps its diagnostics apart from those of the main thread.
  std::thread([] {
    DiagTake();
    EXPECT_EQ(zlog_get_mdc("user"), nullptr);
    EXPECT_TRUE(Has(DiagTake(), "thread not found, maybe not use zlog_put_mdc before"));
  }).join();

  EXPECT_EQ(zlog_put_mdc("user", "ann"), 0);
  EXPECT_EQ(zlog_put_mdc("user", "bob"), 0);
  EXPECT_STREQ(zlog_get_mdc("user"), "bob");
  DiagTake();
  EXPECT_EQ(zlog_get_mdc("absent"), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "key[absent] not found in mdc"));
  LOG_AT(app, kInfo, "with");
  zlog_remove_mdc("user");
  // A removed key leaves an empty place in the format; the record is still written.
  LOG_AT(app, kInfo, "without");
  EXPECT_EQ(zlog_put_mdc("user", "cy"), 0);
  zlog_clean_mdc();
  EXPECT_EQ(zlog_get_mdc("user"), nullptr);
  EXPECT_EQ(ReadFile(dir_.File("a.log")), "[bob] with\n[] without\n");
  EXPECT_EQ(zlog_put_mdc(nullptr, "v"), -1);
}

}  // namespace
