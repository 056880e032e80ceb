// Files the library creates or writes, in a shared folder where another user
// may have planted a link: the link is never followed (its target stays as
// it was and the failure is reported), new files are the user's alone, and
// a root-owned configuration serves a user who cannot write it. Each case
// runs in a child with a private mount namespace and a tmpfs of its own over
// /tmp, so the fixed paths there are the test's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "isolated_child.h"
#include "zlog/zc_profile.h"
#include "zlog/zlog.h"

namespace vorn {
namespace {

using test::WriteFile;

constexpr char kVictim[] = "/tmp/victim";
constexpr char kVictimText[] = "another user's file\n";
constexpr char kDiag[] = "/tmp/diag";
constexpr char kConf[] = "/tmp/zlog.conf";
constexpr uid_t kOtherUser = 65534;

std::string Read(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return "(unreadable)";
  char chunk[512];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof(chunk))) > 0) text.append(chunk, static_cast<size_t>(n));
  close(fd);
  return text;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("no " + path);
  return st.st_mode & 07777;
}

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}

void Link(const std::string& at) {
  if (symlink(kVictim, at.c_str()) != 0) throw std::runtime_error("cannot plant " + at);
}

// In the child: a private /tmp holding another user's file, the diagnostic
// channel pointed at a file there, and a umask that hides nothing, so that
// the modes seen are the modes asked for.
void PrepareTmp() {
  test::MountTmpfs("/tmp");
  chmod("/tmp", 01777);
  WriteFile(kVictim, kVictimText);
  mkdir("/tmp/log", 0700);
  setenv("ZLOG_PROFILE_ERROR", kDiag, 1);
  umask(0);
}

void WriteConf(const std::string& text, mode_t mode = 0600) {
  WriteFile(kConf, text);
  chmod(kConf, mode);
}

void Log(int level, const char* text) { dzlog(__FILE__, sizeof(__FILE__) - 1, "f", 1, __LINE__, level, "%s", text); }

void ExpectIsolated(const std::function<std::string()>& body, const std::string& expected) {
  const test::ChildResult result = test::RunIsolated([&] {
    PrepareTmp();
    return body();
  });
  if (result.skipped) GTEST_SKIP() << result.output;
  ASSERT_FALSE(result.failed) << result.output;
  EXPECT_EQ(result.output, expected);
}

// Whether the channel said `failure`.
std::string Reported(const std::string& failure) {
  const std::string diag = Read(kDiag);
  return diag.find(failure) != std::string::npos ? "reported" : "not reported: " + diag;
}

// What became of the planted link's target and what the channel said.
std::string Outcome(const char* failure) {
  return std::string(Read(kVictim) == kVictimText ? "target untouched, " : "TARGET CHANGED, ") +
         Reported(failure);
}

constexpr char kLoop[] = "fail, errno[40]";  // ELOOP, the open's answer to a link

TEST(PlantedLink, StaticLogFileIsNotFollowed) {
  ExpectIsolated([] {
    Link("/tmp/log/a.log");
    WriteConf("[rules]\n*.* \"/tmp/log/a.log\"\n");
    Require(dzlog_init(kConf, "c") == -1, "the rule's file was opened");
    return Outcome("open file[/tmp/log/a.log] fail, errno[40]");
  }, "target untouched, reported");
}

TEST(PlantedLink, PerRecordFileIsNotFollowed) {
  ExpectIsolated([] {
    Link("/tmp/log/c.log");
    WriteConf("[rules]\n*.* \"/tmp/log/%c.log\", 1MB\n");
    Require(dzlog_init(kConf, "c") == 0, "init failed");
    Log(100, "a record that goes nowhere else");
    zlog_fini();
    return Outcome("open file[/tmp/log/c.log] fail, errno[40]");
  }, "target untouched, reported");
}

TEST(PlantedLink, MemoryLogFileIsNeitherTruncatedNorAppended) {
  ExpectIsolated([] {
    // Planted before the rule is built: the file is not emptied.
    Link("/tmp/log/m.log");
    WriteConf("[rules]\n*.* >memlog:/tmp/log/m.log\n");
    Require(dzlog_init(kConf, "c") == 0, "init failed");
    std::string outcome = Outcome(kLoop);
    // And the flush at an ERROR record does not write through it either.
    truncate(kDiag, 0);
    Log(100, "flushed at ERROR");
    zlog_fini();
    return outcome + "; " + Outcome("open file[/tmp/log/m.log] fail, errno[40]");
  }, "target untouched, reported; target untouched, reported");
}

TEST(PlantedLink, RotationLockFileIsNotFollowed) {
  ExpectIsolated([] {
    Link("/tmp/log/lock");
    WriteConf("[global]\nrotate lock file = /tmp/log/lock\n[rules]\n*.* \"/tmp/log/a.log\"\n");
    Require(dzlog_init(kConf, "c") == -1, "the lock file was opened");
    return Outcome("open file[/tmp/log/lock] fail, errno[40]");
  }, "target untouched, reported");
}

TEST(PlantedLink, DiagnosticFileIsNotFollowed) {
  ExpectIsolated([] {
    Link(kDiag);
    // The channel cannot report on itself: the report fails instead.
    Require(zc_profile_inner(2, "planted_link_test", __LINE__, "%s", "a report") == -1, "the report was written");
    return std::string(Read(kVictim) == kVictimText ? "target untouched" : "TARGET CHANGED");
  }, "target untouched");
}

// A FIFO planted at a path would hold an open for writing until someone
// reads it, which its planter need never do: the open fails instead, at
// initialisation as at a record.
TEST(PlantedFifo, FailsTheOpenInsteadOfWaitingForAReader) {
  ExpectIsolated([] {
    const std::string no_reader = "fail, errno[" + std::to_string(ENXIO) + "]";
    mkfifo("/tmp/log/a.log", 0666);
    WriteConf("[rules]\n*.* \"/tmp/log/a.log\"\n");
    Require(dzlog_init(kConf, "c") == -1, "the rule's file was opened");
    std::string outcome = Reported("open file[/tmp/log/a.log] " + no_reader);
    truncate(kDiag, 0);
    mkfifo("/tmp/log/m.log", 0666);
    WriteConf("[rules]\n*.* >memlog:/tmp/log/m.log\n");
    Require(dzlog_init(kConf, "c") == 0, "init failed");
    Log(100, "flushed at ERROR");
    zlog_fini();
    return outcome + "; " + Reported("open file[/tmp/log/m.log] " + no_reader);
  }, "reported; reported");
}

TEST(PlantedFifo, DiagnosticFileFailsTheReport) {
  ExpectIsolated([] {
    mkfifo(kDiag, 0666);
    Require(zc_profile_inner(2, "planted_link_test", __LINE__, "%s", "a report") == -1, "the report was written");
    return std::string("dropped");
  }, "dropped");
}

TEST(CreatedFiles, AreTheUsersAloneUnlessTheConfigurationSharesThem) {
  ExpectIsolated([] {
    WriteConf("[global]\nrotate lock file = /tmp/log/lock\n[rules]\n*.* \"/tmp/log/a.log\"\n"
              "*.* \"/tmp/log/%c.log\"\n*.* >memlog:/tmp/log/m.log\n");
    Require(dzlog_init(kConf, "c") == 0, "init failed");
    Log(100, "one record");
    zlog_fini();
    zc_profile_inner(2, "planted_link_test", __LINE__, "%s", "a report");
    std::string modes;
    for (const char* path : {"/tmp/log/lock", "/tmp/log/a.log", "/tmp/log/c.log", "/tmp/log/m.log", kDiag}) {
      modes += std::to_string(ModeOf(path) == 0600);
    }
    unlink("/tmp/log/lock");
    unlink("/tmp/log/a.log");
    WriteConf("[global]\nfile perms = 660\nrotate lock file = /tmp/log/lock\n[rules]\n*.* \"/tmp/log/a.log\"\n");
    Require(dzlog_init(kConf, "c") == 0, "init failed");
    zlog_fini();
    modes += std::to_string(ModeOf("/tmp/log/lock") == 0660) + std::to_string(ModeOf("/tmp/log/a.log") == 0660);
    return modes;
  }, "1111111");
}

TEST(MemoryLog, RuleBuildEmptiesARegularFileAndLeavesAFifoAlone) {
  ExpectIsolated([] {
    WriteFile("/tmp/log/m.log", "records of an earlier run\n");
    mkfifo("/tmp/log/fifo", 0600);
    WriteConf("[rules]\n*.* >memlog:/tmp/log/m.log\n*.* >memlog:/tmp/log/fifo\n");
    // A FIFO without a reader would block a plain open for writing.
    Require(dzlog_init(kConf, "c") == 0, "init failed");
    zlog_fini();
    struct stat st {};
    lstat("/tmp/log/fifo", &st);
    return std::to_string(Read("/tmp/log/m.log").size()) + (S_ISFIFO(st.st_mode) ? " fifo" : " not a fifo");
  }, "0 fifo");
}

// A root-owned configuration that others may only read, for a user who is
// not root: rotation locks a file of the user's own, which all the user's
// processes share, and one that another user planted first is refused.
void BecomeOtherUser() {
  mkdir("/tmp/out", 0700);
  Require(chown("/tmp/out", kOtherUser, kOtherUser) == 0, "chown");
  WriteConf("[rules]\n*.* \"/tmp/out/a.log\"\n", 0644);
  Require(setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0, "cannot become another user");
  setenv("ZLOG_PROFILE_ERROR", "/tmp/out/diag", 1);
}

TEST(RootOwnedConfiguration, ServesAUserWhoCannotWriteIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the configuration to root and become another user";
  ExpectIsolated([] {
    BecomeOtherUser();
    Require(dzlog_init(kConf, "c") == 0, "init failed: " + Read("/tmp/out/diag"));
    Log(40, "logged");
    zlog_fini();
    const std::string lock = "/tmp/zlog." + std::to_string(kOtherUser) + ".lock";
    struct stat st {};
    Require(lstat(lock.c_str(), &st) == 0, "no " + lock);
    return std::to_string(Read("/tmp/out/a.log").find("logged") != std::string::npos) +
           std::to_string(st.st_uid == kOtherUser) + std::to_string((st.st_mode & 07777) == 0600);
  }, "111");
}

TEST(RootOwnedConfiguration, RefusesAUserLockFileAnotherUserPlanted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the configuration to root and become another user";
  ExpectIsolated([] {
    const std::string lock = "/tmp/zlog." + std::to_string(kOtherUser) + ".lock";
    WriteFile(lock, "");
    chmod(lock.c_str(), 0666);  // root's, open to all: its lock could be held by anyone
    BecomeOtherUser();
    Require(dzlog_init(kConf, "c") == -1, "a planted lock file was taken");
    return std::string(Read("/tmp/out/diag").find("is not this user's") != std::string::npos ? "reported" : "silent");
  }, "reported");
}

}  // namespace
}  // namespace vorn
