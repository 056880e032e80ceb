/*
 * Checks how a rule line becomes a rule's fields, which lines are refused and with what
 * diagnostic, and which categories and levels a finished rule accepts. Tables drive the larger
 * tests: a row's line goes through Parse, which puts the scratch directory in place of "<d>", and
 * the result is compared with the rest of the row. Parsing also creates files and directories and
 * opens descriptors, so other tests inspect the file system and descriptor flags afterwards.
 * Diagnostics gather until DiagTake collects them, so a test drops older ones where they could
 * blur a check.
 */
#include "zlog/rule.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "level_bitmap.h"
#include "rule_env.h"
#include "rule_output.h"
#include "zlog/record.h"
#include "zlog/record_table.h"
#include "zlog/rotater.h"
#include "zlog/zc_profile.h"

namespace {

namespace fs = std::filesystem;
using vorn::test::DiagTake;
using vorn::test::Has;
using vorn::test::Rule;
using vorn::test::RuleEnv;

using RuleParse = vorn::test::RuleTest;

TEST_F(RuleParse, LinesBecomeTheirFields) {
  // One line and the fields it must produce. Paths may hold "<d>", which is expanded before
  // comparing; an empty path or a zero size or count means that the line gave none.
  struct Case {
    const char *line;
    const char *category;
    char compare;
    int level;
    zlog_rule_output_fn output;
    const char *file_path;
    long archive_max_size;
    int archive_max_count;
    const char *archive_path;
    const char *format;
  };
  // Size suffixes with a B count in powers of 1024 and those without in powers of 1000: 10MB is
  // 10485760 but 10M is 10000000, and case does not matter, so 1kb is 1024. A size selects the
  // rotating writer and a conversion in the path the dynamic one. An archive path without a size
  // is kept, yet the writer stays the single-file one. A negative count is stored as it is.
  const Case cases[] = {
      {"*.*        >stdout", "*", '*', 0, zlog_rule_output_stdout, "", 0, 0, "", "default"},
      {"aa_.=WARN >stderr; simple", "aa_", '=', 80, zlog_rule_output_stderr, "", 0, 0, "",
       "simple"},
      {"my_cat.!error \"<d>/x.log\";bare", "my_cat", '!', 100,
       zlog_rule_output_static_file_single, "<d>/x.log", 0, 0, "", "bare"},
      {"a.INFO \"<d>/x.log\", 10MB * 3 ~ \"<d>/x.#r.log\"", "a", '.', 40,
       zlog_rule_output_static_file_rotate, "<d>/x.log", 10485760, 3, "<d>/x.#r.log",
       "default"},
      {"a.INFO \"<d>/x.log\", 10M", "a", '.', 40, zlog_rule_output_static_file_rotate,
       "<d>/x.log", 10000000, 0, "", "default"},
      // A gigabyte suffix ends the size text: the digits alone, in bytes.
      {"a.INFO \"<d>/x.log\",1GB*2", "a", '.', 40, zlog_rule_output_static_file_rotate,
       "<d>/x.log", 1, 0, "", "default"},
      {"a.* \"<d>/x.log\", \"<d>/x.#3s.log\"", "a", '*', 0, zlog_rule_output_static_file_single,
       "<d>/x.log", 0, 0, "<d>/x.#3s.log", "default"},
      {"a.DEBUG \"<d>/%c.log\"", "a", '.', 20, zlog_rule_output_dynamic_file_single,
       "<d>/%c.log", 0, 0, "", "default"},
      {"a.DEBUG \"<d>/%c.log\", 1kb*-2", "a", '.', 20, zlog_rule_output_dynamic_file_rotate,
       "<d>/%c.log", 1024, -2, "", "default"},
      {"a.INFO >syslog, LOG_LOCAL3", "a", '.', 40, zlog_rule_output_syslog, "", 0, 0, "",
       "default"},
      {"vorn_category.ERROR  >memlog:<d>/m.log", "vorn_category", '.', 100,
       zlog_rule_output_memlog, "<d>/m.log", 0, 0, "", "default"},
      {"a.INFO $myout", "a", '.', 40, zlog_rule_output_static_record, "", 0, 0, "", "default"},
      {"a.INFO $myout, \"p-%c\"", "a", '.', 40, zlog_rule_output_dynamic_record, "", 0, 0, "",
       "default"},
      {"a.INFO | cat > /dev/null", "a", '.', 40, zlog_rule_output_pipe, "", 0, 0, "", "default"},
      {"a.INFO -\"<d>/s.log\"", "a", '.', 40, zlog_rule_output_static_file_single, "<d>/s.log",
       0, 0, "", "default"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Rule rule = env_.Parse(c.line);
    ASSERT_NE(rule, nullptr) << DiagTake();
    EXPECT_STREQ(rule->category, c.category);
    EXPECT_EQ(rule->compare, c.compare);
    EXPECT_EQ(rule->level, c.level);
    EXPECT_EQ(rule->output, c.output);
    // For a dynamic path this field holds the pattern itself, with %c still in it; the expansion
    // belongs to the single record.
    EXPECT_EQ(rule->file_path, env_.Expand(c.file_path));
    EXPECT_EQ(rule->archive_max_size, c.archive_max_size);
    EXPECT_EQ(rule->archive_max_count, c.archive_max_count);
    EXPECT_EQ(rule->archive_path, env_.Expand(c.archive_path));
    ASSERT_NE(rule->format, nullptr);
    EXPECT_STREQ(rule->format->name, c.format);
  }
}

TEST_F(RuleParse, RefusesBadLinesWithTheirCause) {
  // A regular file in a directory's place, for the row whose path runs through "plain" and must
  // fail with errno 20, ENOTDIR on Linux.
  std::ofstream(env_.Path("plain")) << "not a directory";
  // One character above the limit of 1024 that names and paths share.
  const std::string long_name(1025, 'n');
  struct Case {
    std::string line;
    std::string diag;
  };
  // Each diagnostic is a part of the expected message and may hold "<d>" too. The rows for lengths
  // aim at exactly 1025 characters: the file path is padded by 1025 minus the length of the
  // scratch prefix, and the others are a slash followed by 1024 letters.
  const Case cases[] = {
      {"", "sscanf [] fail, selector"},
      {"aa >stdout", "sscanf [aa] fail, category or level is null"},
      {"aa. >stdout", "sscanf [aa.] fail, category or level is null"},
      {".INFO >stdout", "sscanf [.INFO] fail, category or level is null"},
      {"a-b.INFO >stdout", "category name[a-b] character is not in [a-Z][0-9][_!*]"},
      {"a.NOPE >stdout", "str[NOPE] can't found in level list"},
      {"a.=nope >stdout", "level[nope] is not defined, rule refused"},
      {"a.! >stdout", "str is [], can't find level"},
      {"a.INFO", "sscanf [] fail"},
      {"a.INFO ;simple", "sscanf [;simple] fail"},
      {"a.INFO >stdout; nosuch", "in conf file can't find format[nosuch], pls check"},
      {"a.INFO >stdout; Simple", "in conf file can't find format[Simple], pls check"},
      // The output word ends at the first comma: the path loses its quote.
      {"a.INFO \"<d>/a,b.log\"", "matching \" not found in conf line[\"<d>/a]"},
      {"a.INFO -<d>/x.log", " - must set before a file output"},
      {"a.INFO x.log", "the 1st char[x] of file_path[x.log] is wrong"},
      {"a.INFO >stdxx", "[>stdxx]the string after is not syslog, stdout or stderr"},
      {"a.INFO >syslog", "facility is null or 0"},
      {"a.INFO >syslog, ", "facility is null or 0"},
      {"a.INFO >syslog, LOG_LOCAL8", "wrong syslog facility[LOG_LOCAL8], must in"},
      {"a.INFO >syslog, LOG_USER ;simple", "wrong syslog facility[LOG_USER ], must in"},
      {"a.INFO \"<d>/x.log\", 1M ~ \"<d>/x.log.bak\"", "archive_path must contain #r or #s"},
      {"a.INFO \"<d>/x.log\", 1M ~ \"<d>/x.#.log\"", "archive_path must contain #r or #s"},
      {"a.INFO \"<d>/x.log\", 1M ~ \"<d>/x.#r.log", "matching \" not found in conf line"},
      {"a.INFO \"<d>/%x.log\"", "zlog_spec_new fail"},
      {"a.INFO \"" + env_.Path(std::string(1025 - env_.Path("").size(), 'p')) + "\"",
       "file_path too long 1025 > 1024"},
      {"a.INFO \"<d>/plain/x.log\"", "/plain/x.log] fail, errno[20]"},
      {"a.INFO >memlog:<d>/m,1.log", "must not contain ','"},
      {"a.INFO >memlog:/" + std::string(1024, 'm'), "memlog path too long 1025 > 1024"},
      {"a.INFO $" + long_name, "record name too long 1025 > 1024"},
      {"a.INFO $out, path", "record_path not start with \", [path]"},
      {"a.INFO $out, \"path", "matching \" not found in conf line[\"path]"},
      {"a.INFO $out, \"/" + std::string(1024, 'r') + "\"", "record_path too long 1025 > 1024"},
  };
  for (const Case &c : cases) {
    // Some lines run to over a thousand characters, so the trace shows only their beginning.
    SCOPED_TRACE(c.line.substr(0, 80));
    EXPECT_EQ(env_.Parse(c.line), nullptr);
    // Taken once for each row, so that a message from one row cannot satisfy the check of the
    // next.
    std::string diag = DiagTake();
    EXPECT_TRUE(Has(diag, env_.Expand(c.diag))) << diag;
  }
}

TEST_F(RuleParse, AcceptsAFilePathOfTheFullLength) {
  // Directories of 200 characters keep every name within NAME_MAX.
  std::string path = env_.Path("");
  while (1024 - path.size() > 201) path += std::string(200, 'd') + "/";
  // Each directory adds 201 characters with its slash, and the loop stops once 201 or fewer
  // remain, which leaves between 1 and 201 for the file name. From a prefix of 30 characters, 994
  // remain; four directories bring that down to 190, and the name takes those.
  path += std::string(1024 - path.size(), 'f');
  Rule rule = env_.Parse("a.INFO \"" + path + "\"");
  ASSERT_NE(rule, nullptr) << DiagTake();
  EXPECT_EQ(rule->file_path, path);
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(RuleParse, SynchronousFilesOpenWithOSyncAndNeverFsync) {
  // Both rules are given a period of 5. The leading minus opens the file for synchronous writes,
  // which makes a later fsync needless, so this rule's period must end up as 0.
  Rule sync = env_.Parse("a.INFO -\"<d>/s.log\"", 0600, 5);
  Rule plain = env_.Parse("a.INFO \"<d>/p.log\"", 0600, 5);
  ASSERT_NE(sync, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(sync->open_flags, O_SYNC);
  EXPECT_EQ(sync->fsync_period, 0u);
  // On Linux O_SYNC consists of more than one bit and includes O_DSYNC, so the masked flags are
  // compared with the whole value; a test for nonzero would also accept O_DSYNC alone.
  EXPECT_EQ(fcntl(sync->kept_fd, F_GETFL) & O_SYNC, O_SYNC);
  EXPECT_EQ(plain->open_flags, 0);
  EXPECT_EQ(plain->fsync_period, 5u);
  EXPECT_EQ(fcntl(plain->kept_fd, F_GETFL) & O_SYNC, 0);
}

TEST_F(RuleParse, StaticFilesAreCreatedWithTheirDirectoriesAndPermissions) {
  // A fixed mask makes the outcome independent of the caller's. 022 removes write permission for
  // group and others, which 0640 does not grant, so the file keeps exactly 0640. The old mask is
  // restored before the first assertion, so that a failure cannot leave the changed one to later
  // tests.
  mode_t saved = umask(022);
  Rule rule = env_.Parse("a.INFO \"<d>/x/y/z.log\"", 0640);
  umask(saved);
  ASSERT_NE(rule, nullptr);
  struct stat info;
  ASSERT_EQ(stat(env_.Path("x/y/z.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // A dynamic path's directories come with its first record, not from the
  // pattern text.
  Rule dynamic = env_.Parse("a.INFO \"<d>/%c/x.log\"");
  ASSERT_NE(dynamic, nullptr);
  // A directory literally named "%c" would show that the parser had treated the pattern as a
  // finished path.
  EXPECT_FALSE(fs::exists(env_.Path("%c")));
}

// Programs that the host starts later must not inherit what a rule keeps
// open: a pipe's write end left in one keeps the command from ever reading
// its end, so that closing the rule at a reload or shutdown would wait for
// that program.
TEST_F(RuleParse, KeptDescriptorsAreClosedInProgramsTheHostStarts) {
  Rule file = env_.Parse("a.INFO \"<d>/kept.log\"");
  Rule pipe = env_.Parse("a.INFO | cat > /dev/null");
  ASSERT_NE(file, nullptr);
  ASSERT_NE(pipe, nullptr);
  const struct {
    const char *what;
    int fd;
  } kept[] = {{"static file", file->kept_fd},
              {"pipe", pipe->pipe_fd},
              {"rotation lock file", env_.conf()->rotater->lock_fd}};
  for (const auto &k : kept) {
    // F_GETFD reads the flags of the descriptor itself, where close-on-exec lives; F_GETFL would
    // return the status flags of the open file instead.
    int flags = fcntl(k.fd, F_GETFD);
    // This has to be checked first: -1 has all bits set, so a closed or invalid descriptor would
    // pass the flag test below.
    ASSERT_NE(flags, -1) << k.what;
    EXPECT_TRUE(flags & FD_CLOEXEC) << k.what;
  }
}

TEST_F(RuleParse, PathsTakeEnvironmentValuesAndConversions) {
  setenv("VORN_RULE_TEST_DIR", env_.Path("env").c_str(), 1);
  Rule rule = env_.Parse("*_.* \"%E(VORN_RULE_TEST_DIR)/e.log\", 1k ~ \"<d>/%d(%Y).#2r.log\"");
  // The variable may go as soon as the line is parsed, because %E was replaced by its value during
  // parsing. That is why the file path below is complete, has no list of conversions and already
  // exists on disk.
  unsetenv("VORN_RULE_TEST_DIR");
  ASSERT_NE(rule, nullptr) << DiagTake();
  EXPECT_EQ(rule->file_path, env_.Path("env/e.log"));
  EXPECT_EQ(rule->path_specs, nullptr);
  EXPECT_TRUE(fs::exists(env_.Path("env/e.log")));
  ASSERT_NE(rule->archive_specs, nullptr);
  EXPECT_EQ(rule->archive_specs->len, 3);  // "<d>/", "%d(%Y)", ".#2r.log"

  Rule dynamic = env_.Parse("a.INFO \"<d>/%c-%d.log\"");
  ASSERT_NE(dynamic, nullptr);
  ASSERT_NE(dynamic->path_specs, nullptr);
  // The five parts are "<d>/", "%c", "-", "%d" and ".log"; literal text between conversions counts
  // as a part of its own.
  EXPECT_EQ(dynamic->path_specs->len, 5);
}

TEST_F(RuleParse, SyslogFacilities) {
  struct Case {
    const char *name;
    int facility;
  };
  // Expected values are the syslog codes, the facility number times 8: local0 is 16, giving 128,
  // local3 is 19, giving 152, and user is 1, giving 8. The "LOG_" prefix may be left out, and case
  // does not matter.
  const Case cases[] = {
      {"LOG_LOCAL0", 128}, {"log_local3", 152}, {"local3", 152}, {"LOG_LOCAL7", 184},
      {"log_user", 8},     {"User", 8}};
  for (const Case &c : cases) {
    Rule rule = env_.Parse(std::string("a.INFO >syslog, ") + c.name);
    ASSERT_NE(rule, nullptr) << c.name;
    EXPECT_EQ(rule->syslog_facility, c.facility) << c.name;
  }
}

TEST_F(RuleParse, UserDefinedOutputsTakeANameAndAPath) {
  struct Case {
    const char *line;
    const char *name;
    const char *path;
    bool dynamic;
  };
  // Blanks around the name are dropped, and a comma followed only by blanks counts as no path.
  // Only a path with a conversion gets a list of parts, which makes the output dynamic.
  const Case cases[] = {
      {"a.* $myout", "myout", "", false},
      {"a.* $myout,   ", "myout", "", false},
      {"a.* $ myout , \"fixed\"", "myout", "fixed", false},
      {"a.* $myout, \"p-%c\" ; simple", "myout", "p-%c", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Rule rule = env_.Parse(c.line);
    ASSERT_NE(rule, nullptr) << DiagTake();
    EXPECT_STREQ(rule->record_name, c.name);
    EXPECT_STREQ(rule->record_path, c.path);
    EXPECT_EQ(rule->path_specs != nullptr, c.dynamic);
    // Parsing stores only the name; the function is attached later by zlog_rule_set_record.
    EXPECT_EQ(rule->record, nullptr);
  }
}

TEST_F(RuleParse, MemoryLogFileIsEmptiedWhenTheRuleIsBuilt) {
  std::ofstream(env_.Path("m.log")) << "from before";
  Rule rule = env_.Parse("vorn_category.INFO  >memlog:<d>/m.log");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(fs::file_size(env_.Path("m.log")), 0u);

  // For a file that is not there yet, parsing makes the directory but not the file itself.
  Rule missing = env_.Parse("vorn_category.INFO  >memlog:<d>/sub/none.log");
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(fs::is_directory(env_.Path("sub")));
  EXPECT_FALSE(fs::exists(env_.Path("sub/none.log")));

  // Nothing after the colon is accepted and leaves the path empty.
  Rule empty = env_.Parse("vorn_category.INFO >memlog:");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty->file_path, "");
  // White space before the ';' stays part of the path.
  Rule blank = env_.Parse("vorn_category.INFO >memlog:<d>/b.log ;simple");
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->file_path, env_.Path("b.log "));
}

TEST_F(RuleParse, ProfileAndDeletionReport) {
  Rule rule = env_.Parse("a.INFO \"<d>/x.log\", 2k * 4 ~ \"<d>/x.#r.log\"");
  ASSERT_NE(rule, nullptr);
  DiagTake();
  zlog_rule_profile(rule.get(), ZC_WARN);
  std::string diag = DiagTake();
  // The expected text shows the fields in their raw form: 384 is the permission 0600 in decimal, 0
  // the fsync period, and 2k has become 2000. "(nil)" is how glibc prints a null pointer, here the
  // missing list of conversions of a fixed path.
  EXPECT_TRUE(Has(diag, "][a.40]-[384,0][" + env_.Path("x.log") + ",(nil)," +
                            std::to_string(rule->kept_fd) + ":2000*4~" + env_.Path("x.#r.log") +
                            "]"))
      << diag;
  // The address is saved before the reset because the deletion message names it. Afterwards it is
  // only printed, never followed.
  void *address = rule.get();
  rule.reset();
  char expected[64];
  snprintf(expected, sizeof(expected), "zlog_rule_del[%p]", address);
  EXPECT_TRUE(Has(DiagTake(), expected));

  // Null rules are tolerated: the two functions without a result just return, and the two queries
  // answer -1.
  zlog_rule_del(nullptr);
  zlog_rule_profile(nullptr, ZC_DEBUG);
  EXPECT_EQ(zlog_rule_match_category(nullptr, "a"), -1);
  EXPECT_EQ(zlog_rule_is_wastebin(nullptr), -1);
  EXPECT_TRUE(Has(DiagTake(), "a_rule is null or 0"));
}

TEST_F(RuleParse, CategoryMatching) {
  struct Case {
    const char *rule;
    const char *category;
    int match;
  };
  // A trailing underscore makes a category stand for itself and what lies below it: "aa_" takes
  // "aa", "aa_" and "aa_b", but not "aab", where the character after "aa" is neither the end nor
  // an underscore. A star counts as a wildcard only when it stands alone; in "a*b" it is an
  // ordinary character.
  const Case cases[] = {
      {"*", "anything", 1}, {"*", "", 1},         {"aa", "aa", 1},       {"aa", "aab", 0},
      {"aa", "a", 0},       {"aa_", "aa", 1},     {"aa_", "aa_", 1},     {"aa_", "aa_b", 1},
      {"aa_", "aa_x_y", 1}, {"aa_", "aab", 0},    {"aa_", "aa1_x", 0},   {"aa_", "a", 0},
      {"!", "x", 0},        {"a*b", "a*b", 1},    {"a*b", "axb", 0},     {"_", "", 1},
  };
  for (const Case &c : cases) {
    Rule rule = env_.Parse(std::string(c.rule) + ".* >stdout");
    ASSERT_NE(rule, nullptr) << c.rule;
    EXPECT_EQ(zlog_rule_match_category(rule.get(), c.category), c.match)
        << c.rule << " / " << c.category;
  }
  // The temporary rule lives until the end of the whole statement, so the pointer stays valid
  // during the call. Only a lone "!" is the wastebin; "!x" is an ordinary name.
  EXPECT_EQ(zlog_rule_is_wastebin(env_.Parse("!.* >stdout").get()), 1);
  EXPECT_EQ(zlog_rule_is_wastebin(env_.Parse("*.* >stdout").get()), 0);
  EXPECT_EQ(zlog_rule_is_wastebin(env_.Parse("!x.* >stdout").get()), 0);
}

int record_calls = 0;
int CountRecord(zlog_msg_t *) {
  record_calls++;
  return 0;
}

TEST_F(RuleParse, LevelOperatorsSelectLevels) {
  zc_hashtable_t *records = zlog_record_table_new();
  zlog_record_t *counter = zlog_record_new("count", CountRecord);
  ASSERT_EQ(zc_hashtable_put(records, counter->name, counter), 0);
  // Pairs the level part of a selector with a predicate for the levels it must let through,
  // written separately from the bitmap it is compared with.
  struct Case {
    const char *part;
    bool (*accepts)(int);
  };
  // A bare level name sets a lower bound, "=" asks for that level alone and "!" for all but that
  // level. In the last two rows the sign is itself the level name: "!" stands for 255 and "*" for
  // 0.
  const Case cases[] = {
      {"*", [](int) { return true; }},
      {"INFO", [](int l) { return l >= 40; }},
      {"debug", [](int l) { return l >= 20; }},
      {"=WARN", [](int l) { return l == 80; }},
      {"!ERROR", [](int l) { return l != 100; }},
      {"=!", [](int l) { return l == 255; }},
      {"=*", [](int l) { return l == 0; }},
  };
  // Levels outside 0..255 are outside the interface: judged by the
  // comparison, never by indexing.
  const int levels[] = {-1, 0, 19, 20, 39, 40, 79, 80, 81, 100, 120, 254, 255, 256, 100000};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.part);
    Rule rule = env_.Parse(std::string("a.") + c.part + " $count");
    ASSERT_NE(rule, nullptr);
    ASSERT_EQ(zlog_rule_set_record(rule.get(), records), 0);
    // First the stored bitmap is compared for all 256 indexes; the loop below then sends real
    // records, which also covers levels that the bitmap has no place for.
    for (int l = 0; l < 256; l++) {
      EXPECT_EQ(zlog_level_bitmap_test(rule->level_bitmap, l), c.accepts(l) ? 1 : 0) << l;
    }
    for (int l : levels) {
      record_calls = 0;
      // A record that the rule does not select is a success too, so the result is 0 either way,
      // and only the call count tells the two apart. Level -1 passes "!ERROR" because it differs
      // from 100 but fails "INFO", while 100000 passes both.
      EXPECT_EQ(Log(rule.get(), l, "a", "m"), 0);
      EXPECT_EQ(record_calls, c.accepts(l) ? 1 : 0) << l;
    }
  }
  zlog_record_table_del(records);
}

}  // namespace
