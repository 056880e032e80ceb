/*
 * Runs parsed rules end to end and checks what reaches each kind of output: files, the standard
 * streams, the system log, a command's pipe and user functions. Definitions of openlog, syslog and
 * fsync in this binary take the place of the C library's and note their calls in globals. Those
 * globals outlive a single test, so a case clears them or compares counts before and after. A test
 * parses a rule, logs through it, and then reads the file, the globals or the diagnostics.
 */
#include "rule_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "diag_capture.h"
#include "rule_env.h"
#include "zlog/record.h"
#include "zlog/record_table.h"

// This binary stands in for the system log and for fsync, so that what the
// writers hand them can be observed.
namespace {
struct SyslogCall {
  int priority;
  std::string message;
};
std::vector<SyslogCall> syslog_calls;
std::vector<int> openlog_options;
int fsync_calls = 0;

// Formats the message as the real syslog would, so that tests compare the final text; anything
// beyond 4095 bytes is cut off.
void RecordSyslog(int priority, const char *format, va_list args) {
  char text[4096];
  vsnprintf(text, sizeof(text), format, args);
  syslog_calls.push_back({priority, text});
}
}  // namespace

extern "C" {
void openlog(const char *, int option, int) { openlog_options.push_back(option); }
void syslog(int priority, const char *format, ...) {
  va_list args;
  va_start(args, format);
  RecordSyslog(priority, format, args);
  va_end(args);
}
// With glibc's fortified headers a syslog call is compiled into a call to this function, so both
// names must record. The extra flag argument is ignored.
void __syslog_chk(int priority, int, const char *format, ...) {
  va_list args;
  va_start(args, format);
  RecordSyslog(priority, format, args);
  va_end(args);
}
// Reports success without syncing anything; only the number of calls matters here.
int fsync(int) {
  fsync_calls++;
  return 0;
}
}

namespace {

namespace fs = std::filesystem;
using vorn::test::DiagTake;
using vorn::test::Has;
using vorn::test::ReadFile;
using vorn::test::Rule;
using vorn::test::RuleEnv;

// What `body` writes to descriptor `fd`.
std::string CaptureFd(int fd, const std::function<void()> &body) {
  // Text already waiting in stdio buffers goes to the real descriptor first; otherwise it could be
  // flushed during the capture and mix with what the body writes.
  fflush(nullptr);
  FILE *sink = tmpfile();
  int saved = dup(fd);
  dup2(fileno(sink), fd);
  body();
  dup2(saved, fd);
  close(saved);
  std::string text;
  // After dup2 the descriptor shared its file offset with the sink, which now stands behind the
  // written bytes, so reading has to start again from the front.
  rewind(sink);
  for (int c; (c = fgetc(sink)) != EOF;) text += static_cast<char>(c);
  fclose(sink);
  return text;
}

using RuleOutput = vorn::test::RuleTest;

TEST_F(RuleOutput, FileFormsAppendEveryRecord) {
  const char *lines[] = {
      "a.* \"<d>/static.log\"",
      "a.* -\"<d>/sync.log\"",
      "a.* \"<d>/rotating.log\", 1MB",
      "a.* \"<d>/%c-dynamic.log\"",
      "a.* \"<d>/%c-dynamic-rotating.log\", 1MB",
  };
  const char *files[] = {"static.log", "sync.log", "rotating.log", "a-dynamic.log",
                         "a-dynamic-rotating.log"};
  for (size_t i = 0; i < std::size(lines); i++) {
    SCOPED_TRACE(lines[i]);
    Rule rule = env_.Parse(lines[i]);
    ASSERT_NE(rule, nullptr) << DiagTake();
    EXPECT_EQ(Log(rule.get(), 40, "a", "one"), 0);
    // The percent sign has to arrive unchanged, and the second record has to follow the first
    // rather than replace it.
    EXPECT_EQ(Log(rule.get(), 40, "a", "two 100%"), 0);
    EXPECT_EQ(ReadFile(env_.Path(files[i])), "one\ntwo 100%\n");
  }
  EXPECT_EQ(DiagTake().find("ERROR"), std::string::npos);
}

TEST_F(RuleOutput, StaticFileKeepsItsDescriptorOthersFollowTheName) {
  Rule kept = env_.Parse("a.* \"<d>/kept.log\"");
  Rule reopened = env_.Parse("a.* \"<d>/reopened.log\", 1MB");
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(reopened, nullptr);
  for (const char *name : {"kept.log", "reopened.log"}) {
    // A rename moves the name but not the open file. The rule that keeps its descriptor goes on
    // writing to the moved file, while the rotating one opens the old name again and so creates a
    // new file. Both files must exist already after Parse, or the rename would throw.
    fs::rename(env_.Path(name), env_.Path(std::string("moved-") + name));
  }
  EXPECT_EQ(Log(kept.get(), 40, "a", "x"), 0);
  EXPECT_EQ(Log(reopened.get(), 40, "a", "y"), 0);
  EXPECT_EQ(ReadFile(env_.Path("moved-kept.log")), "x\n");
  EXPECT_FALSE(fs::exists(env_.Path("kept.log")));
  EXPECT_EQ(ReadFile(env_.Path("reopened.log")), "y\n");
  EXPECT_EQ(ReadFile(env_.Path("moved-reopened.log")), "");
}

TEST_F(RuleOutput, DynamicPathsFollowTheRecordAndMakeTheirDirectories) {
  Rule rule = env_.Parse("*.* \"<d>/%c/%V.log\"; bare");
  ASSERT_NE(rule, nullptr);
  // The "bare" format adds no newline, so the trailing space in each message is what separates the
  // records. Level 40 expands %V to INFO and level 100 to ERROR, which gives one file for each
  // pair of category and level.
  EXPECT_EQ(Log(rule.get(), 40, "alpha", "a1 "), 0);
  EXPECT_EQ(Log(rule.get(), 100, "beta", "b1 "), 0);
  EXPECT_EQ(Log(rule.get(), 40, "alpha", "a2 "), 0);
  EXPECT_EQ(ReadFile(env_.Path("alpha/INFO.log")), "a1 a2 ");
  EXPECT_EQ(ReadFile(env_.Path("beta/ERROR.log")), "b1 ");

  // A regular file stands where the path needs a directory, so opening fails with errno 20,
  // ENOTDIR on Linux. The parse still succeeds because a path with conversions is opened only when
  // a record arrives.
  std::ofstream(env_.Path("plain")) << "";
  Rule blocked = env_.Parse("*.* \"<d>/plain/%c.log\"");
  ASSERT_NE(blocked, nullptr);
  DiagTake();
  EXPECT_EQ(Log(blocked.get(), 40, "x", "lost"), -1);
  EXPECT_TRUE(Has(DiagTake(), "open file[" + env_.Path("plain/x.log") + "] fail, errno[20]"));
}

TEST_F(RuleOutput, StandardOutputAndError) {
  Rule out = env_.Parse("*.* >stdout; simple");
  Rule err = env_.Parse("*.* >stderr; simple");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(CaptureFd(STDOUT_FILENO, [&] { EXPECT_EQ(Log(out.get(), 40, "c", "to out"), 0); }),
            "INFO c to out\n");
  EXPECT_EQ(CaptureFd(STDERR_FILENO, [&] { EXPECT_EQ(Log(err.get(), 80, "c", "to err"), 0); }),
            "WARN c to err\n");
}

TEST_F(RuleOutput, SyslogTakesTheLevelPriorityAndTheFacility) {
  openlog_options.clear();
  Rule local0 = env_.Parse("*.* >syslog, LOG_LOCAL0; bare");
  Rule user = env_.Parse("*.* >syslog, LOG_USER; bare");
  ASSERT_NE(local0, nullptr);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(openlog_options, (std::vector<int>{LOG_PID | LOG_NDELAY | LOG_NOWAIT,
                                               LOG_PID | LOG_NDELAY | LOG_NOWAIT}));
  syslog_calls.clear();
  EXPECT_EQ(Log(local0.get(), 100, "c", "err 100%"), 0);
  EXPECT_EQ(Log(user.get(), 100, "c", "err"), 0);
  EXPECT_EQ(Log(user.get(), 120, "c", "fatal"), 0);
  DiagTake();
  // Level 37 is not in the level list. The record is still sent, under the entry for unknown
  // levels, and the diagnostics mention the number.
  EXPECT_EQ(Log(user.get(), 37, "c", "undefined"), 0);
  EXPECT_TRUE(Has(DiagTake(), "l[37] not in (0,254)"));
  ASSERT_EQ(syslog_calls.size(), 4u);
  // A priority is the facility combined with the severity: LOG_LOCAL0 is 128 and LOG_ERR is 3,
  // which gives 131. With LOG_USER, which is 8, the same level gives 11.
  EXPECT_EQ(syslog_calls[0].priority, 131);
  EXPECT_EQ(syslog_calls[0].message, "err 100%");
  EXPECT_EQ(syslog_calls[1].priority, 11);
  EXPECT_EQ(syslog_calls[2].priority, LOG_ALERT | LOG_USER);
  EXPECT_EQ(syslog_calls[3].priority, LOG_ERR | LOG_USER);  // UNKNOWN
}

TEST_F(RuleOutput, PipeFeedsItsCommand) {
  Rule rule = env_.Parse("*.* | cat > <d>/pipe.out; simple");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(Log(rule.get(), 40, "p", "first"), 0);
  EXPECT_EQ(Log(rule.get(), 80, "p", "second"), 0);
  rule.reset();  // waits for the command
  EXPECT_EQ(ReadFile(env_.Path("pipe.out")), "INFO p first\nWARN p second\n");
}

// Covers signals pending for the calling thread as well as for the whole process.
bool SigpipePending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE);
}

bool SigpipeBlocked() {
  sigset_t mask;
  // With a null new set the first argument is ignored, and the call only reads the current mask.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE);
}

// Writes until the pipe's reader has gone; the write fails, not the process.
int LogUntilBroken(const std::function<int()> &log) {
  // The command needs a moment to exit, and until then writes land in the pipe's buffer and
  // succeed. Up to 2000 attempts with a pause of 1 ms allow it at least two seconds; a result of 0
  // means that no write failed.
  for (int attempt = 0; attempt < 2000; attempt++) {
    if (log() != 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

TEST_F(RuleOutput, PipeWhoseCommandEndedFailsWithoutSigpipe) {
  // With the default action a SIGPIPE that got through would end the whole test process, so
  // reaching the next lines already shows that it was held back.
  ASSERT_NE(signal(SIGPIPE, SIG_DFL), SIG_ERR);
  Rule rule = env_.Parse("*.* | exit 0");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(LogUntilBroken([&] { return Log(rule.get(), 40, "p", "x"); }), -1);
  // Errno 32 is EPIPE on Linux: the pipe no longer has a reader.
  EXPECT_TRUE(Has(DiagTake(), "write fail, errno[32]"));
  EXPECT_FALSE(SigpipePending());
  EXPECT_FALSE(SigpipeBlocked());

  // A SIGPIPE the host had blocked and pending before is left as it was.
  sigset_t sigpipe;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  // Blocking has to come before raising: the signal then stays pending instead of ending the
  // process.
  pthread_sigmask(SIG_BLOCK, &sigpipe, nullptr);
  pthread_kill(pthread_self(), SIGPIPE);
  EXPECT_EQ(Log(rule.get(), 40, "p", "x"), -1);
  EXPECT_TRUE(SigpipePending());
  EXPECT_TRUE(SigpipeBlocked());
  const timespec no_wait = {0, 0};
  // Takes the pending signal off without waiting. This must happen before the unblocking below,
  // which would otherwise deliver it with its default action.
  EXPECT_EQ(sigtimedwait(&sigpipe, nullptr, &no_wait), SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &sigpipe, nullptr);
}

std::vector<std::pair<std::string, std::string>> received;
// Copies the text and the path into strings, so the comparison does not depend on the message
// after the call. The terminator is checked apart from the length, since a user function may rely
// on either.
int Receive(zlog_msg_t *msg) {
  EXPECT_EQ(msg->buf[msg->len], '\0');
  received.emplace_back(std::string(msg->buf, msg->len), msg->path);
  return 0;
}
// A nonzero result, whatever its value, has to come out of the rule as -1.
int Refuse(zlog_msg_t *) { return 7; }

TEST_F(RuleOutput, UserDefinedOutputsByName) {
  zc_hashtable_t *records = zlog_record_table_new();
  for (auto [name, fn] : {std::pair{"take", Receive}, std::pair{"refuse", Refuse}}) {
    zlog_record_t *record = zlog_record_new(name, fn);
    ASSERT_EQ(zc_hashtable_put(records, record->name, record), 0);
  }
  Rule plain = env_.Parse("*.* $take; simple");
  Rule with_path = env_.Parse("*.* $take, \"fixed\"; bare");
  Rule dynamic = env_.Parse("*.* $take, \"to-%c\"; bare");
  Rule refusing = env_.Parse("*.* $refuse");
  Rule unknown = env_.Parse("*.* $nobody");
  for (Rule *rule : {&plain, &with_path, &dynamic, &refusing, &unknown}) {
    ASSERT_NE(*rule, nullptr);
    // A name that is not in the table is no error at this point: the call returns 0 and leaves the
    // record empty. The "nobody" rule fails only when something is logged through it.
    EXPECT_EQ(zlog_rule_set_record(rule->get(), records), 0);
  }
  EXPECT_EQ(unknown->record, nullptr);

  received.clear();
  EXPECT_EQ(Log(plain.get(), 40, "c", "m1"), 0);
  EXPECT_EQ(Log(with_path.get(), 40, "c", "m2"), 0);
  EXPECT_EQ(Log(dynamic.get(), 40, "cat", "m3"), 0);
  // Without a path the function sees an empty string, a fixed path arrives as written, and "to-%c"
  // is expanded for the record, giving "to-cat" for category "cat".
  EXPECT_EQ(received, (std::vector<std::pair<std::string, std::string>>{
                          {"INFO c m1\n", ""}, {"m2", "fixed"}, {"m3", "to-cat"}}));

  DiagTake();
  EXPECT_EQ(Log(refusing.get(), 40, "c", "m"), -1);
  EXPECT_TRUE(Has(DiagTake(), "a_rule->record fail"));
  EXPECT_EQ(Log(unknown.get(), 40, "c", "m"), -1);
  EXPECT_TRUE(Has(DiagTake(), "user defined record funcion for [nobody] not set, no output"));
  zlog_record_table_del(records);
}

TEST_F(RuleOutput, FsyncEveryPeriodRecords) {
  const char *lines[] = {"a.* \"<d>/s.log\"", "a.* \"<d>/r.log\", 1MB", "a.* \"<d>/%c.log\""};
  for (const char *line : lines) {
    SCOPED_TRACE(line);
    Rule rule = env_.Parse(line, 0600, 3);
    ASSERT_NE(rule, nullptr);
    std::vector<int> synced_after;
    for (int record = 1; record <= 10; record++) {
      // The counter runs on across rules and tests, so only its change during one record counts.
      // With a period of 3, ten records sync after the third, sixth and ninth; the tenth begins a
      // period that is not completed.
      int before = fsync_calls;
      ASSERT_EQ(Log(rule.get(), 40, "a", "r"), 0);
      if (fsync_calls != before) synced_after.push_back(record);
    }
    EXPECT_EQ(synced_after, (std::vector<int>{3, 6, 9}));
  }
  // A period of 0 turns syncing off altogether.
  Rule never = env_.Parse("a.* \"<d>/n.log\"", 0600, 0);
  int before = fsync_calls;
  for (int record = 0; record < 5; record++) Log(never.get(), 40, "a", "r");
  EXPECT_EQ(fsync_calls, before);
}

}  // namespace
