/*
 * Checks log rotation: a file that would outgrow its size limit is renamed to an archive, and
 * older archives are renumbered or deleted to suit. The fixture gives its tests a directory of
 * their own with a rotater on a lock file there; Write lays out files, Rotate calls the library
 * and Read returns the result as a map of names to contents. A mutex guards rotation between
 * threads and a file lock between processes; when either is taken, the call skips its work and
 * still returns 0.
 */
#include "zlog/rotater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "diag_capture.h"
#include "temp_dir.h"
#include "zlog/zc_profile.h"

namespace {

namespace fs = std::filesystem;
using vorn::test::DiagTake;
using Files = std::map<std::string, std::string>;

using vorn::test::Has;

class Rotater : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart; the removal below clears what an
    // earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() /
           ("vorn-rotater-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    lock_file_ = (dir_ / "zlog.lock").string();
    rotater_ = zlog_rotater_new(lock_file_.data());
    ASSERT_NE(rotater_, nullptr);
    DiagTake();
  }
  void TearDown() override {
    zlog_rotater_del(rotater_);
    fs::remove_all(dir_);
  }

  std::string Path(const std::string &name) const { return (dir_ / name).string(); }

  void Write(const Files &files) const {
    for (const auto &[name, content] : files) std::ofstream(Path(name)) << content;
  }

  // Every file of the directory but the lock file, with its content.
  Files Read() const {
    Files files;
    for (const auto &entry : fs::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      // The rotater's lock file is in the same directory; skipping it also keeps the cleanup
      // between cases from deleting it.
      if (name == "zlog.lock") continue;
      std::stringstream text;
      text << std::ifstream(entry.path()).rdbuf();
      files[name] = text.str();
    }
    return files;
  }

  // Rotates `base` with a threshold that its content always exceeds.
  int Rotate(const std::string &base, std::string archive, int max_count) {
    std::string base_path = Path(base);
    // An empty pattern stays empty, which selects the default archive names: the base name, a dot
    // and a number.
    if (!archive.empty()) archive = Path(archive);
    // The 0 is the number of bytes about to be written and the 1 is the size limit: "new" gives 3
    // + 0, which exceeds 1.
    return zlog_rotater_rotate(rotater_, base_path.data(), 0, archive.data(), 1, max_count);
  }

  fs::path dir_;
  std::string lock_file_;
  zlog_rotater_t *rotater_ = nullptr;
};

TEST_F(Rotater, MovesTheFileAndRenumbersTheArchives) {
  struct Case {
    const char *what;
    std::string base;
    const char *archive;
    // Zero sets no limit.
    int max_count;
    Files before;
    Files after;
    const char *diag;
  };
  // The order of renaming matters. In a plain roll a.log.1 must move to .2 before .0 moves to .1.
  // With a.log.2 and a.log.3x it is the reverse: 2 must move to .1 before 3x takes .2. In a roll
  // the limit counts the new archive, so a limit of 2 keeps "new" and "zero" and deletes "one".
  // Sequence archives keep their numbers: after 0 and 3 comes 4, and a limit of 1 deletes a.0.log
  // but leaves a.3.log beside the new one.
  const Case cases[] = {
      {"roll without a pattern", "a.log", "", 0,
       {{"a.log", "new"}, {"a.log.0", "zero"}, {"a.log.1", "one"}},
       {{"a.log.0", "new"}, {"a.log.1", "zero"}, {"a.log.2", "one"}}, nullptr},
      {"roll with a limit of 2", "a.log", "", 2,
       {{"a.log", "new"}, {"a.log.0", "zero"}, {"a.log.1", "one"}},
       {{"a.log.0", "new"}, {"a.log.1", "zero"}}, nullptr},
      {"roll with a limit of 1 keeps only the newest", "a.log", "", 1,
       {{"a.log", "new"}, {"a.log.0", "zero"}}, {{"a.log.0", "new"}}, nullptr},
      {"first roll", "a.log", "", 3, {{"a.log", "new"}}, {{"a.log.0", "new"}}, nullptr},
      {"gaps in the numbering close up", "a.log", "", 0,
       {{"a.log", "new"}, {"a.log.4", "four"}, {"a.log.9", "nine"}},
       {{"a.log.0", "new"}, {"a.log.1", "four"}, {"a.log.2", "nine"}}, nullptr},
      {"a name without a number counts as 0", "a.log", "", 0,
       {{"a.log", "new"}, {"a.log.old", "old"}},
       {{"a.log.0", "new"}, {"a.log.1", "old"}}, nullptr},
      {"an archive that has not moved is never replaced", "a.log", "", 0,
       {{"a.log", "new"}, {"a.log.2", "two"}, {"a.log.3x", "three"}},
       {{"a.log.0", "new"}, {"a.log.1", "two"}, {"a.log.2", "three"}}, nullptr},
      {"a chain of taken names", "a.log", "", 0,
       {{"a.log", "new"}, {"a.log.2", "two"}, {"a.log.3", "three"}, {"a.log.4x", "four"}},
       {{"a.log.0", "new"}, {"a.log.1", "two"}, {"a.log.2", "three"}, {"a.log.3", "four"}},
       nullptr},
      {"roll with a width", "a.log", "a.#2r.log", 0,
       {{"a.log", "new"}, {"a.00.log", "zero"}, {"a.1.log", "short"}},
       {{"a.00.log", "new"}, {"a.01.log", "zero"}, {"a.1.log", "short"}},
       "aa.1.log is not expect, need aa.01.log"},
      {"sequence continues after the highest number", "a.log", "a.#s.log", 0,
       {{"a.log", "new"}, {"a.0.log", "zero"}, {"a.3.log", "three"}},
       {{"a.0.log", "zero"}, {"a.3.log", "three"}, {"a.4.log", "new"}}, nullptr},
      {"sequence prunes the lowest first", "a.log", "a.#s.log", 1,
       {{"a.log", "new"}, {"a.0.log", "zero"}, {"a.3.log", "three"}},
       {{"a.3.log", "three"}, {"a.4.log", "new"}}, nullptr},
      {"first sequence archive", "a.log", "a.#3s.log", 0, {{"a.log", "new"}},
       {{"a.000.log", "new"}}, nullptr},
      {"glob characters in the name are literal", "a[1]*.log", "", 0,
       {{"a[1]*.log", "new"}, {"a[1]*.log.0", "zero"}, {"a1.log.0", "decoy"}},
       {{"a[1]*.log.0", "new"}, {"a[1]*.log.1", "zero"}, {"a1.log.0", "decoy"}}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto &[name, content] : Read()) fs::remove(Path(name));
    Write(c.before);
    DiagTake();
    EXPECT_EQ(Rotate(c.base, c.archive, c.max_count), 0);
    // Comparing the whole directory also catches a lost or stray file.
    EXPECT_EQ(Read(), c.after);
    std::string diag = DiagTake();
    if (c.diag) {
      EXPECT_TRUE(Has(diag, c.diag)) << diag;
    }
  }
}

TEST_F(Rotater, RefusesBadPatternsAndMissingFiles) {
  struct Case {
    const char *what;
    const char *archive;
    const char *diag;
  };
  // In the first pattern # is followed by x, so the r further on does not count as its mark.
  const Case cases[] = {
      {"a mark the rule parser accepts", "a.#x.r.log", "#r or #s not found"},
      {"no mark", "a.log.r", "no # in archive_path["},
      {"a width too large for any name", "a.#99999r.log", "overflow or errno"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Write({{"a.log", "new"}});
    DiagTake();
    EXPECT_EQ(Rotate("a.log", c.archive, 0), -1);
    std::string diag = DiagTake();
    EXPECT_TRUE(Has(diag, c.diag)) << diag;
    EXPECT_TRUE(Has(diag, "zlog_rotater_lsmv [")) << diag;
    // A refused pattern must leave the log in place under its own name.
    EXPECT_EQ(Read(), (Files{{"a.log", "new"}}));
  }

  fs::remove(Path("a.log"));
  EXPECT_EQ(Rotate("a.log", "", 0), -1);
  EXPECT_TRUE(Has(DiagTake(), "stat [" + Path("a.log") + "] fail, errno[2]"));
}

TEST_F(Rotater, LeavesAFileThatNoLongerNeedsIt) {
  Write({{"a.log", "12345"}});
  std::string base = Path("a.log");
  std::string none;
  // 5 bytes in the file plus 5 to write make 10, which does not exceed the limit of 10. With 6 the
  // sum is 11 and the file moves.
  EXPECT_EQ(zlog_rotater_rotate(rotater_, base.data(), 5, none.data(), 10, 0), 0);
  EXPECT_EQ(Read(), (Files{{"a.log", "12345"}}));
  EXPECT_EQ(zlog_rotater_rotate(rotater_, base.data(), 6, none.data(), 10, 0), 0);
  EXPECT_EQ(Read(), (Files{{"a.log.0", "12345"}}));
}

TEST_F(Rotater, SkipsWhileAnotherThreadRotates) {
  Write({{"a.log", "new"}});
  // Plays the part of another thread: the rotation just tries the mutex, so it returns instead of
  // waiting for a lock that its own thread holds.
  ASSERT_EQ(pthread_mutex_lock(&rotater_->lock_mutex), 0);
  EXPECT_EQ(Rotate("a.log", "", 0), 0);
  ASSERT_EQ(pthread_mutex_unlock(&rotater_->lock_mutex), 0);
  std::string diag = DiagTake();
  EXPECT_TRUE(Has(diag, "as lock_mutex is locked by other threads"));
  EXPECT_TRUE(Has(diag, "zlog_rotater_trylock fail, maybe lock by other process or threads"));
  EXPECT_EQ(Read(), (Files{{"a.log", "new"}}));
}

TEST_F(Rotater, SkipsWhileAnotherProcessRotates) {
  Write({{"a.log", "new"}});
  // locked carries the child's answer to the parent; release keeps the child, and with it the
  // lock, alive until the parent closes its end.
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  // fcntl locks belong to a process and do not conflict within it, so the holder must be a second
  // process.
  pid_t pid = fork();
  if (pid == 0) {
    // With its own copy of the write end open, the child's read would never see end of file.
    close(release[1]);
    int fd = open(lock_file_.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    char byte = fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
    if (write(locked[1], &byte, 1) != 1) _exit(1);
    // The read blocks until the parent closes release, then returns 0. Exiting drops the lock, and
    // _exit skips the exit handlers inherited from the test process.
    _exit(read(release[0], &byte, 1) >= 0 ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(read(locked[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_EQ(Rotate("a.log", "", 0), 0);
  EXPECT_TRUE(Has(DiagTake(), "fcntl lock fail, as file is lock by other process"));
  EXPECT_EQ(Read(), (Files{{"a.log", "new"}}));
  close(release[1]);
  int status = 0;
  // The lock is gone once the child has ended, so the second rotation must not start earlier.
  waitpid(pid, &status, 0);
  close(locked[0]);
  close(locked[1]);
  close(release[0]);

  // The mutex was given back: with the lock file free the rotation runs.
  EXPECT_EQ(Rotate("a.log", "", 0), 0);
  EXPECT_EQ(Read(), (Files{{"a.log.0", "new"}}));
}

// Whoever can open the lock file can hold its lock and stop rotation, so
// one made without a configuration's file permissions is the user's alone.
TEST_F(Rotater, CreatesThePrivateLockFile) {
  struct stat st {};
  ASSERT_EQ(stat(lock_file_.c_str(), &st), 0);
  // The mask 077 covers group and others; 0600 below is the owner's read and write.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_mode & 0600, 0600u);
}

TEST_F(Rotater, ProfileListsTheLockFile) {
  zlog_rotater_profile(rotater_, ZC_WARN);
  EXPECT_TRUE(Has(DiagTake(), "," + lock_file_ + ","));
}

TEST(RotaterNew, RefusesAnUnopenableLockFile) {
  DiagTake();
  char missing[] = "/nonexistent-dir/zlog.lock";
  EXPECT_EQ(zlog_rotater_new(missing), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "open file[/nonexistent-dir/zlog.lock] fail, errno[2]"));
  EXPECT_EQ(zlog_rotater_new(nullptr), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "lock_file is null or 0"));
}

// A link planted where the lock file should be is not followed, so nothing
// is created at the place it names.
TEST(RotaterNew, RefusesALinkedLockFile) {
  vorn::test::TempDir dir;
  const std::string target = dir.File("elsewhere");
  std::string link = dir.File("zlog.lock");
  // The target does not exist, so a creating open that followed the link would make it, and the
  // last check would find it.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  DiagTake();
  EXPECT_EQ(zlog_rotater_new(link.data()), nullptr);
  EXPECT_TRUE(Has(DiagTake(), "open file[" + link + "] fail, errno[" +
                                  std::to_string(ELOOP) + "]"));
  EXPECT_FALSE(vorn::test::FileExists(target));
}

}  // namespace
