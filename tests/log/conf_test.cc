/*
 * Checks how a configuration is built from a file, an environment variable, built-in defaults or a
 * single rule, and when building is refused. The ConfFile fixture writes text into a temporary
 * directory, loads it and holds the result until the next Build or the end of the test. Lines
 * belong to sections that must come in a fixed order, and reaching [rules] is what creates the
 * default format and the rotater. A faulty line ends a strict build, while a lax one skips it
 * unless the fault concerns the structure itself. Failures return null, so their cause is read
 * from the captured diagnostics.
 */
#include "conf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "temp_dir.h"
#include "zlog/format.h"
#include "zlog/rule.h"

namespace {

using vorn::test::DiagTake;
using vorn::test::TempDir;

using vorn::test::Has;

class ConfFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Environment variables belong to the whole process, so values left by the caller or by
    // another test would change which file is read and how strictly.
    unsetenv("VORN_LOG_CONF_PATH");
    unsetenv("ZLOG_STRICT_INIT");
    DiagTake();
  }
  void TearDown() override {
    if (conf_) zlog_conf_del(conf_);
    // Done here because a failed assertion may leave a test before it reaches its own cleanup.
    unsetenv("ZLOG_STRICT_INIT");
  }
  // Builds a configuration from a file holding `text`.
  zlog_conf_t *Build(const std::string &text) {
    // Frees the previous configuration, so pointers obtained from an earlier Build are invalid
    // after this call. The file name is reused too, which replaces the earlier text.
    if (conf_) zlog_conf_del(conf_);
    conf_ = zlog_conf_new(dir_.Write("z.conf", text).c_str());
    return conf_;
  }
  static const char *Pattern(const zlog_conf_t *conf, int i) {
    return static_cast<zlog_format_t *>(conf->formats->array[i])->pattern;
  }

  TempDir dir_;
  zlog_conf_t *conf_ = nullptr;
};

TEST_F(ConfFile, WithoutAFileTheDefaultsLogEverythingToStandardOutput) {
  // The defaults create their lock file at a fixed path outside the temporary directory, where it
  // may not be usable on every machine.
  SKIP_UNLESS_DEFAULT_LOCK_FILE_USABLE();
  conf_ = zlog_conf_new(nullptr);
  ASSERT_NE(conf_, nullptr);
  EXPECT_STREQ(conf_->file, "");
  EXPECT_STREQ(conf_->mtime, "");
  EXPECT_STREQ(conf_->rotate_lock_file, "/tmp/zlog.lock");
  EXPECT_TRUE(vorn::test::FileExists("/tmp/zlog.lock"));
  EXPECT_EQ(conf_->strict_init, 1);
  EXPECT_EQ(conf_->buf_size_min, 1024u);
  EXPECT_EQ(conf_->buf_size_max, 2097152u);
  EXPECT_EQ(conf_->file_perms, 0600u);
  EXPECT_STREQ(conf_->default_format_line, "default = \"%D %V [%p:%F:%L] %m%n\"");
  ASSERT_NE(conf_->default_format, nullptr);
  EXPECT_STREQ(conf_->default_format->name, "default");
  ASSERT_NE(conf_->rotater, nullptr);
  ASSERT_EQ(conf_->rule_list->len, 1);
  auto *rule = static_cast<zlog_rule_t *>(conf_->rule_list->array[0]);
  EXPECT_STREQ(rule->category, "*");
  // The same pointer, not an equal format: a rule that names no format borrows the default one.
  EXPECT_EQ(rule->format, conf_->default_format);
}

// An empty path and a null one both fall back to the variable. If it is set but empty, the build
// fails, whereas an unset variable leads to the defaults.
TEST_F(ConfFile, AnEmptyPathTakesTheEnvironmentVariable) {
  std::string path = dir_.Write("env.conf", "[global]\nbuffer min = 2k\n");
  setenv("VORN_LOG_CONF_PATH", path.c_str(), 1);
  conf_ = zlog_conf_new("");
  ASSERT_NE(conf_, nullptr);
  EXPECT_EQ(conf_->file, path);
  // A plain "k" counts in thousands; "kb" would give 2048.
  EXPECT_EQ(conf_->buf_size_min, 2000u);
  EXPECT_STRNE(conf_->mtime, "");

  setenv("VORN_LOG_CONF_PATH", "", 1);
  EXPECT_EQ(zlog_conf_new(nullptr), nullptr);
  unsetenv("VORN_LOG_CONF_PATH");
}

TEST_F(ConfFile, GlobalOptionsTakeTheirValueForms) {
  // Units ending in "b" are powers of 1024, so 2MB is 2097152, while 2M is 2000000. Permissions
  // are read as octal, and "self" makes the configuration file serve as its own lock file. The
  // closing [rules] is needed for the default format to be built.
  ASSERT_NE(Build("[global]\n"
                  "strict init = FALSE\n"
                  "buffer min = 2kb\n"
                  "buffer max = 2MB\n"
                  "file perms = 644\n"
                  "rotate lock file = self\n"
                  "default format = \"%m%n\"\n"
                  "fsync period = 10\n"
                  "[rules]\n"),
            nullptr);
  EXPECT_EQ(conf_->strict_init, 0);
  EXPECT_EQ(conf_->buf_size_min, 2048u);
  EXPECT_EQ(conf_->buf_size_max, 2097152u);
  EXPECT_EQ(conf_->file_perms, 0644u);
  EXPECT_STREQ(conf_->rotate_lock_file, conf_->file);
  // The text after the first word is stored as an ordinary format line, so the leading space
  // remains and the format ends up being named "format".
  EXPECT_STREQ(conf_->default_format_line, " format = \"%m%n\"");
  ASSERT_NE(conf_->default_format, nullptr);
  EXPECT_STREQ(conf_->default_format->name, "format");
  // A reload period of 0 means it is off, so the fsync period is not compared with it and stays at
  // 10.
  EXPECT_EQ(conf_->fsync_period, 10u);
  EXPECT_EQ(conf_->reload_conf_period, 0u);

  ASSERT_NE(Build("[global]\nbuffer max = 2M\nrotate lock file = /tmp/other.lock\n"), nullptr);
  EXPECT_EQ(conf_->buf_size_max, 2000000u);
  EXPECT_STREQ(conf_->rotate_lock_file, "/tmp/other.lock");
}

// The reload period wins: 100 is not below 50, so syncing is set to 0 and the configuration still
// loads.
TEST_F(ConfFile, AnFsyncPeriodNotBelowTheReloadPeriodIsSwitchedOff) {
  ASSERT_NE(Build("[global]\nfsync period = 100\nreload conf period = 50\n[rules]\n"), nullptr);
  EXPECT_EQ(conf_->fsync_period, 0u);
  EXPECT_EQ(conf_->reload_conf_period, 50u);
  EXPECT_TRUE(Has(DiagTake(), "fsync_period[100] >= reload_conf_period[50],set fsync_period to zero"));
}

// These parts are made on entering [rules], so without that header they stay null. The rule list
// itself exists but is empty, so its length can be read.
TEST_F(ConfFile, AFileWithoutRulesHasNoRotaterFormatOrRule) {
  ASSERT_NE(Build("[global]\n"), nullptr);
  EXPECT_EQ(conf_->rotater, nullptr);
  EXPECT_EQ(conf_->default_format, nullptr);
  EXPECT_EQ(conf_->rule_list->len, 0);
}

TEST_F(ConfFile, ContinuationsCommentsAndQuotesShapeTheLines) {
  // In the "joined" line the blanks around the break disappear, and the empty and commented lines
  // between its halves are skipped, giving "%m[%c]%n". A "#" inside quotes is part of the pattern;
  // outside them it starts a comment.
  ASSERT_NE(Build("# a comment line\n"
                  "[formats]\n"
                  "joined = \"%m \\\n"
                  "\n"
                  "      # a skipped line inside the continuation\n"
                  "        [%c]%n\"\n"
                  "hashed = \"a#b %m\"   # the rest is a comment\n"
                  "[rules]\n"
                  "*.* >stdout; joined \\"),
            nullptr);
  ASSERT_EQ(conf_->formats->len, 2);
  EXPECT_STREQ(Pattern(conf_, 0), "%m[%c]%n");
  EXPECT_STREQ(Pattern(conf_, 1), "a#b %m");
  // A continuation still open at the end of the file is dropped.
  EXPECT_EQ(conf_->rule_list->len, 0);
}

TEST_F(ConfFile, ABackslashFarIntoALineIsText) {
  // The backslash comes after 4080 characters: 8 up to the opening quote, 4070 of pattern, then
  // the closing quote and a space. Had it joined the lines, [rules] would have become part of the
  // format line and no rotater would exist.
  std::string pattern(4070, 'x');
  ASSERT_NE(Build("[formats]\nlong = \"" + pattern + "\" \\\n[rules]\n"), nullptr);
  ASSERT_EQ(conf_->formats->len, 1);
  EXPECT_NE(conf_->rotater, nullptr) << "[rules] was taken into the format line";
}

TEST_F(ConfFile, MessagesCountPhysicalLines) {
  EXPECT_EQ(Build("[global]\n\n# comment\nbuffer min \\\n  = 1\nwhat = 1\n"), nullptr);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "name[what ] is not any one of global options"));
  EXPECT_TRUE(Has(diag, "]line_no[6] fail"));
  EXPECT_TRUE(Has(diag, "line[what = 1]"));
}

// One faulty text, the message it must produce, and whether the build fails even when strictness
// is switched off.
struct BadLine {
  const char *text;         // the configuration after the optional lax header
  const char *message;      // the line's own report
  bool fatal_when_lax;
};

// ConfFile is already a test fixture, so just the parameter interface is added; TestWithParam
// would bring in a second Test base.
class BadLines : public ConfFile, public ::testing::WithParamInterface<BadLine> {};

// The same text is built three times: strict by default, lax by the file's own option, and strict
// again because the environment variable overrides that option. The report of the bad line has to
// appear in lax mode too, where it may be the sole sign of the skipped line.
TEST_P(BadLines, FailStrictAndSkipLaxUnlessAlwaysFatal) {
  const BadLine &bad = GetParam();
  EXPECT_EQ(Build(std::string("[global]\n") + bad.text), nullptr);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, bad.message)) << diag;
  EXPECT_TRUE(Has(diag, "parse configure file[")) << diag;

  zlog_conf_t *lax = Build(std::string("[global]\nstrict init = false\n") + bad.text);
  diag = DiagTake();
  EXPECT_TRUE(Has(diag, bad.message)) << diag;
  EXPECT_EQ(lax == nullptr, bad.fatal_when_lax) << diag;

  setenv("ZLOG_STRICT_INIT", "1", 1);
  EXPECT_EQ(Build(std::string("[global]\nstrict init = false\n") + bad.text), nullptr);
}

// Rows marked true break the structure: an unknown or misplaced section, or a line without both a
// name and a value. The others spoil a single entry that can be left out. The test puts [global]
// in front of each text, so the row holding just [global] opens that section twice. Option names
// must match in full, so "buffer size" is rejected despite its known first word.
INSTANTIATE_TEST_SUITE_P(
    Table, BadLines,
    ::testing::Values(
        BadLine{"[bogus]\n", "wrong section name[bogus]", true},
        BadLine{"[]\n", "wrong section name[]", true},
        BadLine{"[rules]\n[formats]\n",
                "wrong sequence of section, must follow global->levels->formats->rules", true},
        BadLine{"[global]\n",
                "wrong sequence of section, must follow global->levels->formats->rules", true},
        BadLine{"buffer min =\n", "sscanf [buffer min =] fail, name or value is null", true},
        BadLine{"no equals sign\n", "sscanf [no equals sign] fail, name or value is null", true},
        BadLine{"colour = red\n", "name[colour ] is not any one of global options", false},
        BadLine{"buffer size = 1\n", "name[buffer size ] is not any one of global options",
                false},
        BadLine{"[levels]\nTRACE = 300\n", "zlog_level_list_set fail", false},
        BadLine{"[levels]\n= 5\n", "zlog_level_list_set fail", false},
        BadLine{"[formats]\nplain = no quotes\n", "zlog_format_new fail [plain = no quotes]",
                false},
        BadLine{"[formats]\nbad = \"%x\"\n", "zlog_format_new fail [bad = \"%x\"]", false},
        BadLine{"[rules]\nnodot >stdout\n", "zlog_rule_new fail [nodot >stdout]", false},
        BadLine{"[rules]\n*.* >stdout; nosuch\n", "zlog_rule_new fail [*.* >stdout; nosuch]",
                false},
        BadLine{"[rules]\n*.NOLEVEL >stdout\n", "zlog_rule_new fail [*.NOLEVEL >stdout]", false},
        BadLine{"[rules]\na-b.* >stdout\n", "zlog_rule_new fail [a-b.* >stdout]", false}));

TEST_F(ConfFile, LaxModeKeepsTheLinesAroundAFaultyOne) {
  ASSERT_NE(Build("[global]\nstrict init = false\n[formats]\nbad = \"%x\"\ngood = \"%m\"\n"
                  "[rules]\n*.* >stdout\nnodot >stdout\n*.* >stderr; good\n"),
            nullptr);
  // Dropped lines leave no gap: "good" moves to index 0, and of the three rules the one without a
  // dot is missing. The last rule also proves that formats after a faulty one can still be named.
  ASSERT_EQ(conf_->formats->len, 1);
  EXPECT_STREQ(Pattern(conf_, 0), "%m");
  EXPECT_EQ(conf_->rule_list->len, 2);
}

// The option that would relax the build is itself the misplaced line, so it cannot take effect.
TEST(ConfFileLines, BeforeAnySectionIsAlwaysFatal) {
  TempDir dir;
  DiagTake();
  EXPECT_EQ(zlog_conf_new(dir.Write("z.conf", "strict init = false\n").c_str()), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "not in any section"));
}

// The file decides what the library starts and creates, so only a file that
// no one but its owner can have written is read.
class TrustedFile : public ConfFile {};

TEST_F(TrustedFile, AnOwnersFileIsRead) {
  EXPECT_NE(Build("[global]\n"), nullptr);
  // Others may read the file but not write it, which is enough for it to be accepted. Build offers
  // no choice of mode, so the file is loaded directly and freed by the test itself.
  std::string path = dir_.Write("shared.conf", "[global]\n", 0644);
  zlog_conf_t *conf = zlog_conf_new(path.c_str());
  ASSERT_NE(conf, nullptr);
  zlog_conf_del(conf);
}

TEST_F(TrustedFile, OtherFilesAreRefused) {
  // The link points to a file that would be accepted on its own, so its refusal comes from the
  // link alone. Modes 0620 and 0602 each set one write bit, for the group and for others, to test
  // them separately.
  std::string good = dir_.Write("good.conf", "[global]\n");
  std::string link = dir_.File("link.conf");
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  std::string group_writable = dir_.Write("g.conf", "[global]\n", 0620);
  std::string other_writable = dir_.Write("o.conf", "[global]\n", 0602);
  std::string fifo = dir_.File("fifo.conf");
  // Nothing writes to this fifo, so an ordinary blocking open for reading would hang the test
  // instead of returning an error.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    const char *message;
  };
  std::vector<Case> cases = {
      {link, "is a symbolic link, not trusted"},
      {group_writable, "is writable by group or others, not trusted"},
      {other_writable, "is writable by group or others, not trusted"},
      {fifo, "is not a regular file, not trusted"},
      {dir_.path(), "is not a regular file, not trusted"},
      {dir_.File("missing.conf"), "open configure file["},
  };
  // Only root can hand a file to another owner.
  if (geteuid() == 0) {
    std::string foreign = dir_.Write("foreign.conf", "[global]\n");
    // The uid chosen here is repeated in the expected message, so the two must change together.
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    cases.push_back(
        {foreign, "is owned by uid[65534], neither this user nor root, not trusted"});
  }
  // Each refusal leaves two reports: the specific reason and the general one from the caller that
  // gave up.
  for (const auto &c : cases) {
    EXPECT_EQ(zlog_conf_new(c.path.c_str()), nullptr) << c.path;
    std::string diag = DiagTake();
    EXPECT_TRUE(Has(diag, c.message)) << c.path << "\n" << diag;
    EXPECT_TRUE(Has(diag, "zlog_conf_build_with_file fail")) << c.path;
  }
}

TEST(ConfWithRule, BuildsTheDefaultsAndTheOneRule) {
  SKIP_UNLESS_DEFAULT_LOCK_FILE_USABLE();
  TempDir dir;
  // The category ends at the dot, which is why just "vorn_category" is expected below. The output
  // file lies in the temporary directory, but the lock file is still the default one.
  std::string rule = "vorn_category.ERROR  >memlog:" + dir.File("mem.log");
  zlog_conf_t *conf = zlog_conf_new_with_rule(rule.c_str());
  ASSERT_NE(conf, nullptr);
  EXPECT_STREQ(conf->file, "");
  EXPECT_STREQ(conf->rotate_lock_file, "/tmp/zlog.lock");
  // The given rule takes the place of the default catch-all rule; it is not added to it.
  ASSERT_EQ(conf->rule_list->len, 1);
  EXPECT_STREQ(static_cast<zlog_rule_t *>(conf->rule_list->array[0])->category, "vorn_category");
  zlog_conf_del(conf);

  // An unusable rule leaves no half-built configuration behind for the caller: the result is null
  // and there is nothing to delete.
  DiagTake();
  EXPECT_EQ(zlog_conf_new_with_rule("nodot >stdout"), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "zlog_conf_build_with_rule fail"));
}

TEST(ConfProfile, DumpsEveryPart) {
  SKIP_UNLESS_DEFAULT_LOCK_FILE_USABLE();
  zlog_conf_t *conf = zlog_conf_new(nullptr);
  ASSERT_NE(conf, nullptr);
  // Building writes diagnostics of its own; dropping them ensures that the parts found below come
  // from the dump.
  DiagTake();
  zlog_conf_profile(conf, 1);
  std::string diag = DiagTake();
  // Without a file, its name and time appear as empty brackets, and the permissions are printed in
  // octal with a leading zero. Each part is looked up separately, so their order is not checked.
  for (const char *part : {"WARN  (", "--global--", "---file[],mtime[]---", "---strict init[1]---",
                           "---buffer min[1024]---", "---buffer max[2097152]---",
                           "---default_format---", "---file perms[0600]---",
                           "---reload conf period[0]---", "---fsync period[0]---",
                           "---rotate lock file[/tmp/zlog.lock]---", "--level_list[",
                           "--format list[", "--rule_list["}) {
    EXPECT_TRUE(Has(diag, part)) << part;
  }
  zlog_conf_del(conf);
  EXPECT_TRUE(Has(DiagTake(), "zlog_conf_del["));
}

}  // namespace
