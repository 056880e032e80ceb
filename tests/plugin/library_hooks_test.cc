/*
 * Loads the built plug-in through the browser host and checks that its logging starts with the
 * load and ends with the unload. The evidence is in two files: the logging library's own
 * diagnostics and the log that a written configuration names. A test sets or clears
 * VORN_LOG_CONF_PATH before the load, calls TRACE through a pointer looked up in the loaded
 * library, and drops the host to unload it. The tests share one directory for the life of the
 * process.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "browser_host.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The files of this test process. Each load of the library is a fresh copy
// of the logging library, which reads the diagnostic variables at its first
// report.
struct HooksDir {
  std::string path = "/tmp/vorn-hooks-" + std::to_string(getpid());
  HooksDir() {
    mkdir(path.c_str(), 0700);
    // Set while static objects are constructed, so the variables are in place before a test first
    // loads the library.
    setenv("ZLOG_PROFILE_DEBUG", (path + "/diag").c_str(), 1);
    setenv("ZLOG_PROFILE_ERROR", (path + "/diag").c_str(), 1);
  }
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  ~HooksDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};
// Must stay above kDir, which refers to its member: objects in one source file are initialised in
// the order of their definition.
const HooksDir hooks_dir;
const std::string &kDir = hooks_dir.path;

// Empties the file after reading, so that the next call sees only later text. A missing file reads
// as empty and is created.
std::string Take(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::ofstream(path, std::ios::trunc).close();
  return text.str();
}

int Count(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

bool PluginIsLoaded() {
  void *handle = dlopen(VORN_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// The library's TRACE, while the host holds the library loaded.
using TraceFn = int (*)(int, const char *, ...);
// Gives back only the reference taken here, so the pointer is good until the host is reset and
// must be looked up again after each load.
TraceFn LoadedTrace() {
  void *self = dlopen(VORN_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (!self) return nullptr;
  auto trace = reinterpret_cast<TraceFn>(dlsym(self, "TRACE"));
  dlclose(self);
  return trace;
}

class LibraryHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    if (stat("/tmp/npVelquorine.conf", &st) == 0) {
      GTEST_SKIP() << "/tmp/npVelquorine.conf exists on this machine";
    }
    Take(kDir + "/diag");
  }
  void TearDown() override { unsetenv("VORN_LOG_CONF_PATH"); }

  static std::unique_ptr<vorn::host::BrowserHost> Load() {
    std::string error;
    auto host = vorn::host::BrowserHost::Load(VORN_PLUGIN_PATH, &error);
    EXPECT_NE(host, nullptr) << error;
    return host;
  }
  static std::string WriteConf(const std::string &log) {
    std::string path = kDir + "/hooks.conf";
    // The temporary stream is closed at the end of this statement, so the whole configuration is
    // on disk before the path is returned. With this format, TRACE(3, "round 0") becomes
    // "vorn_category INFO round 0".
    std::ofstream(path, std::ios::trunc)
        << "[formats]\nplain = \"%c %V %m%n\"\n[rules]\n*.* \"" << kDir << "/" << log
        << "\"; plain\n";
    chmod(path.c_str(), 0600);
    return path;
  }
};

TEST_F(LibraryHooks, WithoutAConfigurationTheLibraryLoadsAndLogsNothing) {
  unsetenv("VORN_LOG_CONF_PATH");
  auto host = Load();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Initialize(), NPERR_NO_ERROR);
  TraceFn trace = LoadedTrace();
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace(1, "nowhere"), 0x6006);  // not initialised
  EXPECT_EQ(host->Shutdown(), NPERR_NO_ERROR);
  host.reset();
  EXPECT_FALSE(PluginIsLoaded());

  std::string diag = Take(kDir + "/diag");
  EXPECT_EQ(Count(diag, "------config file doesn't exist------"), 1) << diag;
  EXPECT_EQ(Count(diag, "------zlog_init start------"), 0) << diag;
}

TEST_F(LibraryHooks, EachLoadStartsAndEachUnloadEndsLogging) {
  setenv("VORN_LOG_CONF_PATH", WriteConf("hooks.log").c_str(), 1);
  for (int round = 0; round < 2; round++) {
    auto host = Load();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Initialize(), NPERR_NO_ERROR);
    TraceFn trace = LoadedTrace();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace(3, "round %d", round), 0);
    EXPECT_EQ(host->Shutdown(), NPERR_NO_ERROR);
    host.reset();
    // A library still in memory would carry its logging state into the second round, and the
    // counts of two below would prove nothing.
    ASSERT_FALSE(PluginIsLoaded()) << "the plug-in was not unloaded";
  }
  std::string diag = Take(kDir + "/diag");
  EXPECT_EQ(Count(diag, "------zlog_init success end------"), 2) << diag;
  EXPECT_EQ(Count(diag, "------zlog_fini end------"), 2) << diag;
  std::ifstream log(kDir + "/hooks.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str(), "vorn_category INFO round 0\nvorn_category INFO round 1\n");
}

TEST_F(LibraryHooks, AThreadThatLoggedMayEndAfterTheUnload) {
  setenv("VORN_LOG_CONF_PATH", WriteConf("thread.log").c_str(), 1);
  auto host = Load();
  ASSERT_NE(host, nullptr);
  // Initialize is not called here: the load alone must have started logging.
  TraceFn trace = LoadedTrace();
  ASSERT_NE(trace, nullptr);

  std::mutex mutex;
  std::condition_variable changed;
  bool logged = false, unloaded = false;
  std::thread logger([&] {
    // The unload abandons the thread object of a thread still alive, so
    // that no destructor in the unmapped library runs when it ends.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    EXPECT_EQ(trace(3, "from a thread"), 0);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    std::unique_lock<std::mutex> lock(mutex);
    logged = true;
    changed.notify_all();
    // Keeps the thread alive across the unload. The predicate also covers a notification sent
    // before this wait begins.
    changed.wait(lock, [&] { return unloaded; });
    // Ending now runs the thread's key destructors, with the library gone.
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return logged; });
  }
  host.reset();
  // Not an ASSERT: returning here would destroy a thread that is still joinable, which terminates
  // the process.
  EXPECT_FALSE(PluginIsLoaded());
  {
    std::lock_guard<std::mutex> lock(mutex);
    unloaded = true;
  }
  changed.notify_all();
  logger.join();
  std::ifstream log(kDir + "/thread.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str(), "vorn_category INFO from a thread\n");
}

}  // namespace
