// The channel reads its environment once per process, so every case runs
// its reports in a fresh child process. This binary's own process never
// reports.
#include "zlog/zc_profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ProfileChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that happen side by side out of each other's
    // files. Leftovers of an earlier process with the same id are removed before the directory is
    // made.
    dir_ = fs::temp_directory_path() /
           ("vorn-profile-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `body` in a child with a clean channel environment; returns the
  // child's exit status.
  static int InChild(const std::function<int()> &body) {
    pid_t pid = fork();
    if (pid == 0) {
      // Variables set in the shell that started the tests would otherwise decide where the child's
      // reports go.
      unsetenv("ZLOG_PROFILE_DEBUG");
      unsetenv("ZLOG_PROFILE_ERROR");
      // Leaves without the exit handlers and stream flushing inherited from the parent, so output
      // still buffered there is not written twice. Just the low 8 bits of the result arrive, and a
      // gtest check failing in the child would go unnoticed by the parent; bodies therefore return
      // a small number and leave the checks to the caller.
      _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status. It is given 255, which none of the tests
    // expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }

  // Gives the empty text for a file that cannot be opened, so a lost file fails in the comparison
  // of the caller.
  std::string Read(const std::string &name) const {
    std::ifstream in(dir_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Path(const std::string &name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(ProfileChannel, UnsetVariablesWriteNothingAndSucceed) {
  int rc = InChild([&] {
    // A report written to some relative path would land in the test directory and be found by the
    // emptiness check below.
    chdir(dir_.c_str());
    int sum = 0;
    for (int level = ZC_DEBUG; level <= ZC_ERROR; level++) {
      // Counts the levels whose report did not return 0.
      sum += zc_profile_inner(level, "a.c", 1, "m") != 0;
    }
    return sum;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(ProfileChannel, LineFormatAndOrderInOneSharedFile) {
  std::string file = Path("all.log");
  int rc = InChild([&] {
    setenv("ZLOG_PROFILE_DEBUG", file.c_str(), 1);
    setenv("ZLOG_PROFILE_ERROR", file.c_str(), 1);
    int bad = zc_profile_inner(ZC_DEBUG, "zc_x.c", 12, "first %d", 1);
    bad |= zc_profile_inner(ZC_WARN, "zc_x.c", 13, "second %s", "w");
    bad |= zc_profile_inner(ZC_ERROR, "zc_x.c", 14, "third");
    return bad ? 1 : 0;
  });
  ASSERT_EQ(rc, 0);
  // The child's pid is not known here: accept any, but the same on every
  // line.
  std::istringstream lines(Read("all.log"));
  std::string text;
  std::vector<std::string> levels, messages;
  std::vector<long> numbers;
  int first_pid = -1;
  while (std::getline(lines, text)) {
    // consumed stays 0 unless the scan gets as far as %n. The count of 9 is already complete after
    // the line number, so the check for a value above 0 is what proves the closing bracket.
    int month, day, hour, minute, second, pid, consumed = 0;
    // %5c stores exactly five characters, blanks included, and adds no terminator; the zeroed
    // sixth byte supplies it. This keeps the padding of "WARN " visible in the comparison below.
    char word[6] = {};
    char file[64] = {};
    long line = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%2d-%2d %2d:%2d:%2d %5c (%d:%63[^:]:%ld) %n", &month,
                          &day, &hour, &minute, &second, word, &pid, file, &line, &consumed),
              9)
        << text;
    ASSERT_GT(consumed, 0) << text;
    // %2d skips leading blanks and a blank in the scan format matches any amount of white space,
    // so the separators are checked again by position: the time stamp fills columns 0 to 13, the
    // level 15 to 19.
    EXPECT_EQ(text.substr(2, 1) + text.substr(5, 1) + text.substr(8, 1) + text.substr(11, 1),
              "- ::");
    EXPECT_EQ(text.substr(14, 1) + text.substr(20, 2), "  (") << text;
    EXPECT_STREQ(file, "zc_x.c");
    if (first_pid < 0) first_pid = pid;
    EXPECT_EQ(pid, first_pid);
    levels.push_back(word);
    numbers.push_back(line);
    messages.push_back(text.substr(consumed));
  }
  EXPECT_EQ(levels, (std::vector<std::string>{"DEBUG", "WARN ", "ERROR"}));
  EXPECT_EQ(numbers, (std::vector<long>{12, 13, 14}));
  EXPECT_EQ(messages, (std::vector<std::string>{"first 1", "second w", "third"}));
}

TEST_F(ProfileChannel, OnlyDebugFileSetDropsWarningsAndErrors) {
  std::string file = Path("debug.log");
  int rc = InChild([&] {
    setenv("ZLOG_PROFILE_DEBUG", file.c_str(), 1);
    int rcs = zc_profile_inner(ZC_DEBUG, "a.c", 1, "kept");
    // Warnings share the destination of errors, which is unset here. A report without a
    // destination still counts as a success, hence the expected 0.
    rcs |= zc_profile_inner(ZC_WARN, "a.c", 2, "dropped");
    rcs |= zc_profile_inner(ZC_ERROR, "a.c", 3, "dropped");
    return rcs ? 1 : 0;
  });
  EXPECT_EQ(rc, 0);
  std::string text = Read("debug.log");
  EXPECT_NE(text.find("kept"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
}

TEST_F(ProfileChannel, EnvironmentIsReadOnceAndCopied) {
  std::string first = Path("first.log");
  std::string later = Path("later.log");
  int rc = InChild([&] {
    // Set after the first report: ignored.
    zc_profile_inner(ZC_ERROR, "a.c", 1, "before");
    setenv("ZLOG_PROFILE_ERROR", later.c_str(), 1);
    return zc_profile_inner(ZC_ERROR, "a.c", 2, "after") == 0 ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(fs::exists(later));

  // A value changed in place after the first report does not move the file.
  rc = InChild([&] {
    // putenv puts this very array into the environment instead of a copy, so it has to stay alive,
    // and writing to it later changes what getenv returns.
    static char entry[4200];
    std::snprintf(entry, sizeof(entry), "ZLOG_PROFILE_ERROR=%s", first.c_str());
    putenv(entry);
    zc_profile_inner(ZC_ERROR, "a.c", 1, "one");
    // If the channel had kept the pointer from getenv, the second report would now go to
    // later.log.
    std::snprintf(entry, sizeof(entry), "ZLOG_PROFILE_ERROR=%s", later.c_str());
    zc_profile_inner(ZC_ERROR, "a.c", 2, "two");
    return 0;
  });
  EXPECT_EQ(rc, 0);
  std::string text = Read("first.log");
  EXPECT_NE(text.find(" one"), std::string::npos);
  EXPECT_NE(text.find(" two"), std::string::npos);
  EXPECT_FALSE(fs::exists(later));
}

TEST_F(ProfileChannel, UnopenableFileFailsEveryReport) {
  std::string file = Path("missing/dir/e.log");
  int rc = InChild([&] {
    setenv("ZLOG_PROFILE_ERROR", file.c_str(), 1);
    int failures = 0;
    // Each of the three reports has to return -1, so the failure is not limited to the report that
    // first tries the file.
    for (int i = 0; i < 3; i++) failures += zc_profile_inner(ZC_ERROR, "a.c", 1, "x") == -1;
    return failures;
  });
  EXPECT_EQ(rc, 3);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
