/*
 * Drives the logging wrapper from outside: choosing a configuration file, initialising, writing
 * records through TRACE and TRACE_BINARY, and shutting down. A test writes a configuration into
 * its temporary directory, initialises from it, logs, and compares the resulting file with exact
 * text. The wrapper keeps its state in process-wide globals, with a non-null g_ptr_vorn_category
 * meaning initialised, so the fixture shuts it down before the next case. Return codes and
 * captured diagnostics show which path an initialisation took.
 */
#include "zlog/vorn_zlog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "diag_capture.h"
#include "temp_dir.h"
#include "zlog_env.h"

namespace {

using vorn::test::DiagTake;
using vorn::test::ReadFile;
using vorn::test::TempDir;

using vorn::test::Has;

class Wrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value inherited from the caller's environment could stand in for the file a test names and
    // change its result.
    unsetenv("VORN_LOG_CONF_PATH");
    DiagTake();
  }
  void TearDown() override {
    unsetenv("VORN_LOG_CONF_PATH");
    // Some cases shut down themselves or never initialise; the category is null then and there is
    // nothing to finish.
    if (g_ptr_vorn_category) vorn_log_fini();
  }
  // A configuration sending every record to `log` as "<file> <func> <line>
  // <LEVEL> <message>".
  std::string Conf(const std::string &name, const std::string &log, mode_t mode = 0600) {
    return dir_.Write(name,
                      "[formats]\nsite = \"%F %U %L %V %m%n\"\n[rules]\n*.* \"" + dir_.File(log) +
                          "\"; site\n",
                      mode);
  }

  TempDir dir_;
};

TEST_F(Wrapper, WithoutAUsableFileLoggingStaysOff) {
  EXPECT_EQ(vorn_log_init_ex(dir_.File("missing.conf").c_str()), VORN_LOG_E_NO_CONF);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "------environment variable doesn't exist------"));
  EXPECT_TRUE(Has(diag, "ERROR (") && Has(diag, "------config file doesn't exist------"));

  setenv("VORN_LOG_CONF_PATH", "", 1);
  EXPECT_EQ(vorn_log_init_ex(nullptr), VORN_LOG_E_NO_CONF);
  // A directory exists but is no configuration file, so it is refused both as argument and as
  // environment value.
  setenv("VORN_LOG_CONF_PATH", dir_.path().c_str(), 1);
  EXPECT_EQ(vorn_log_init_ex(dir_.path().c_str()), VORN_LOG_E_NO_CONF);
  EXPECT_TRUE(Has(DiagTake(), "------environment config file doesn't exist------"));

  EXPECT_EQ(g_ptr_vorn_category, nullptr);
  // With logging off the two calls differ: TRACE reports the missing initialisation, TRACE_BINARY
  // returns OK.
  EXPECT_EQ(TRACE(VORN_LOG_TYPE_ERROR, "x"), VORN_LOG_E_NOT_INIT);
  EXPECT_EQ(TRACE_BINARY(VORN_LOG_TYPE_ERROR, "x", 1), VORN_LOG_OK);
}

TEST_F(Wrapper, TheEnvironmentFileStandsInForAnUnusablePath) {
  setenv("VORN_LOG_CONF_PATH", Conf("env.conf", "env.log").c_str(), 1);
  // A directory, and a file that others could have written, are not taken.
  for (std::string path : {dir_.path(), Conf("open.conf", "open.log", 0666)}) {
    ASSERT_EQ(vorn_log_init_ex(path.c_str()), VORN_LOG_OK) << path;
    EXPECT_TRUE(Has(DiagTake(), "------environment variable[" + dir_.File("env.conf") + "]------"));
    EXPECT_EQ(TRACE(VORN_LOG_TYPE_INFO, "from %s", "env"), VORN_LOG_OK);
    vorn_log_fini();
  }
  // The two lines come from the two passes, so the second initialisation appended. The number is
  // the source line of the logging call in vorn_zlog.c, which differs by level; moving those calls
  // means updating the expected texts here.
  EXPECT_EQ(ReadFile(dir_.File("env.log")),
            "vorn_zlog.c TRACE 344 INFO from env\nvorn_zlog.c TRACE 344 INFO from env\n");
  // The log named by the refused file must not even be created.
  EXPECT_FALSE(vorn::test::FileExists(dir_.File("open.log")));
}

TEST_F(Wrapper, ASecondInitialisationChangesNothing) {
  ASSERT_EQ(vorn_log_init_ex(Conf("a.conf", "a.log").c_str()), VORN_LOG_OK);
  zlog_category_t *category = g_ptr_vorn_category;
  ASSERT_NE(category, nullptr);
  DiagTake();
  // Later initialisations report success but are ignored: the category stays the same and the next
  // record still lands in a.log.
  EXPECT_EQ(vorn_log_init_ex(Conf("b.conf", "b.log").c_str()), VORN_LOG_OK);
  EXPECT_EQ(vorn_log_init_memory_log(VORN_LOG_TYPE_ERROR, dir_.File("m.log").c_str()),
            VORN_LOG_OK);
  EXPECT_TRUE(Has(DiagTake(), "------have initialized------"));
  EXPECT_EQ(g_ptr_vorn_category, category);
  TRACE(VORN_LOG_TYPE_WARN, "w");
  EXPECT_EQ(ReadFile(dir_.File("a.log")), "vorn_zlog.c TRACE 341 WARN w\n");
}

TEST_F(Wrapper, ThePlainInitialisationReadsVornlogConfHere) {
  Conf("vornlog.conf", "here.log");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  // The result is kept and checked only after the directory is restored. A failing ASSERT returns
  // at once and would leave later cases in a directory that is about to be removed.
  int rc = vorn_log_init();
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_EQ(rc, VORN_LOG_OK);
  TRACE(VORN_LOG_TYPE_DEBUG, "here");
  EXPECT_EQ(ReadFile(dir_.File("here.log")), "vorn_zlog.c TRACE 347 DEBUG here\n");
}

TEST_F(Wrapper, ARejectedFileLeavesTheWrapperUninitialised) {
  std::string bad = dir_.Write("bad.conf", "[rules]\nnot a rule\n");
  // The file itself is usable, so the failure comes from its content and gives E_INIT, not
  // E_NO_CONF.
  EXPECT_EQ(vorn_log_init_ex(bad.c_str()), VORN_LOG_E_INIT);
  EXPECT_TRUE(Has(DiagTake(), "------init failed------"));
  EXPECT_EQ(g_ptr_vorn_category, nullptr);
  EXPECT_FALSE(zlog_env_is_init);

  // Shutting down without a successful initialisation only leaves a diagnostic.
  vorn_log_fini();
  EXPECT_TRUE(Has(DiagTake(), "before finish, must zlog_init() or dzlog_init() fisrt"));
  EXPECT_EQ(g_ptr_vorn_category, nullptr);
}

TEST_F(Wrapper, TraceRecordsTheWholeTextAtEachSelector) {
  ASSERT_EQ(vorn_log_init_ex(Conf("a.conf", "a.log").c_str()), VORN_LOG_OK);
  // Long enough to show that a large message is recorded uncut.
  std::string big(10000, 'b');
  EXPECT_EQ(TRACE(VORN_LOG_TYPE_FATAL, "%s|%d", big.c_str(), 42), VORN_LOG_OK);
  EXPECT_EQ(TRACE(VORN_LOG_TYPE_ERROR, "100%% done"), VORN_LOG_OK);
  // Text that was already formatted must not be formatted again, or the percent sign in the
  // argument would start a conversion.
  EXPECT_EQ(TRACE(VORN_LOG_TYPE_DEBUG, "%s", "100% done"), VORN_LOG_OK);
  EXPECT_EQ(TRACE(5, "refused"), VORN_LOG_E_TYPE);
  EXPECT_EQ(TRACE(-1, "refused"), VORN_LOG_E_TYPE);
  EXPECT_EQ(TRACE_BINARY(7, "AB", 2), VORN_LOG_E_TYPE);
  EXPECT_EQ(TRACE_BINARY(VORN_LOG_TYPE_INFO, "AB", 2), VORN_LOG_OK);
  // A negative length is accepted and returns OK.
  EXPECT_EQ(TRACE_BINARY(VORN_LOG_TYPE_INFO, "AB", -5), VORN_LOG_OK);

  std::string log = ReadFile(dir_.File("a.log"));
  std::string expected_start = "vorn_zlog.c TRACE 335 FATAL " + big +
                               "|42\n"
                               "vorn_zlog.c TRACE 338 ERROR 100% done\n"
                               "vorn_zlog.c TRACE 347 DEBUG 100% done\n"
                               "vorn_zlog.c TRACE_BINARY 404 INFO \n";
  // Only the start is compared because the binary dump follows; its first row is matched below,
  // where "AB" appears as 41 42.
  EXPECT_EQ(log.compare(0, expected_start.size(), expected_start), 0) << log.substr(10000);
  EXPECT_FALSE(Has(log, "refused"));
  EXPECT_TRUE(Has(log, "\n0000000001   41 42 "));
}

TEST_F(Wrapper, AFormatterErrorEndsTraceWithoutARecord) {
  ASSERT_EQ(vorn_log_init_ex(Conf("a.conf", "a.log").c_str()), VORN_LOG_OK);
  // No multibyte form exists for this character in the C locale.
  const wchar_t unencodable[] = {static_cast<wchar_t>(0x20AC), 0};
  EXPECT_EQ(TRACE(VORN_LOG_TYPE_ERROR, "%ls", unencodable), VORN_LOG_E_NOMEM);
  // ReadFile returns an empty string for an absent file too, so this holds whether or not the log
  // was created.
  EXPECT_EQ(ReadFile(dir_.File("a.log")), "");
}

TEST_F(Wrapper, MemoryLogFlushesAtErrorOnly) {
  SKIP_UNLESS_DEFAULT_LOCK_FILE_USABLE();
  std::string mem = dir_.Write("mem.log", "left from an earlier run\n");
  EXPECT_EQ(vorn_log_init_memory_log(VORN_LOG_TYPE_INFO, ""), VORN_LOG_E_INIT);
  EXPECT_TRUE(Has(DiagTake(), "------psz_log_path is empty------"));

  // An unknown level falls back to INFO here, whereas TRACE_BINARY refuses the same number.
  ASSERT_EQ(vorn_log_init_memory_log(7, mem.c_str()), VORN_LOG_OK);
  EXPECT_TRUE(Has(DiagTake(), "------log_level[INFO]------"));
  EXPECT_EQ(ReadFile(mem), "");  // emptied when the rule is built

  TRACE(VORN_LOG_TYPE_DEBUG, "below the level");
  TRACE(VORN_LOG_TYPE_INFO, "kept");
  // Even a fatal record stays in the buffer; only ERROR triggers the flush.
  TRACE(VORN_LOG_TYPE_FATAL, "fatal");
  EXPECT_EQ(ReadFile(mem), "");
  TRACE(VORN_LOG_TYPE_ERROR, "error");
  std::string flushed = ReadFile(mem);
  std::string site = "[" + std::to_string(getpid()) + ":vorn_zlog.c:";
  EXPECT_FALSE(Has(flushed, "below the level"));
  size_t kept = flushed.find("INFO " + site + "344] kept\n");
  size_t fatal = flushed.find("FATAL " + site + "335] fatal\n");
  size_t error = flushed.find("ERROR " + site + "338] error\n");
  ASSERT_NE(kept, std::string::npos) << flushed;
  ASSERT_NE(fatal, std::string::npos) << flushed;
  ASSERT_NE(error, std::string::npos) << flushed;
  // One flush writes the waiting records in the order they were logged.
  EXPECT_LT(kept, fatal);
  EXPECT_LT(fatal, error);

  // Each reload empties the file; the buffers carry what is not flushed yet.
  TRACE(VORN_LOG_TYPE_INFO, "before reload");
  ASSERT_EQ(zlog_reload(nullptr), 0);
  EXPECT_EQ(ReadFile(mem), "");
  TRACE(VORN_LOG_TYPE_ERROR, "after reload");
  flushed = ReadFile(mem);
  EXPECT_TRUE(Has(flushed, "] before reload\n")) << flushed;
  EXPECT_TRUE(Has(flushed, "] after reload\n")) << flushed;
  // "kept" had already been flushed, so emptying the file at reload removed it, while "before
  // reload" was still buffered and survived.
  EXPECT_FALSE(Has(flushed, "] kept\n")) << flushed;

  vorn_log_fini();
  EXPECT_EQ(g_ptr_vorn_category, nullptr);
  // Shutdown also clears the stored memory log rule.
  EXPECT_EQ(zlog_memlog_rule[0], '\0');
}

}  // namespace
