/*
 * Installs a known handler for five signals, has the host load, initialise, shut down and unload
 * the plug-in, then reads the handlers back to see what the unload left behind. The fixture saves
 * the process's own dispositions before a test and puts them back afterwards, so a test may change
 * them freely. WithInitializedPlugin does the loading and takes the checks to make while the
 * plug-in is active.
 */
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <iterator>

#include "browser_host.h"

namespace vorn {
namespace {

constexpr int kSignals[] = {SIGINT, SIGIO, SIGUSR2, SIGCHLD, SIGUSR1};

// A handler may interrupt the program at any point, so it writes only to a volatile sig_atomic_t.
volatile sig_atomic_t g_caught = 0;
void KnownHandler(int signalNumber) { g_caught = signalNumber; }
void LaterHandler(int) {}

void SetHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigaction(signalNumber, &action, nullptr);
}

void (*HandlerOf(int signalNumber))(int) {
  struct sigaction action {};
  sigaction(signalNumber, nullptr, &action);
  return action.sa_handler;
}

// Keeps the process's dispositions of the five signals across a test.
class SignalDispositionsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      sigaction(kSignals[i], nullptr, &saved_[i]);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      sigaction(kSignals[i], &saved_[i], nullptr);
    }
  }

  // Loads and initialises the plug-in, runs `whileLoaded`, then unloads it
  // and checks that it is really gone from the process.
  template <typename Body>
  void WithInitializedPlugin(Body whileLoaded) {
    std::string error;
    auto host = host::BrowserHost::Load(VORN_PLUGIN_PATH, &error);
    ASSERT_NE(host, nullptr) << error;
    ASSERT_EQ(host->Initialize(), NPERR_NO_ERROR);
    whileLoaded();
    ASSERT_EQ(host->Shutdown(), NPERR_NO_ERROR);
    host.reset();
    // RTLD_NOLOAD loads nothing: it gives a handle only if the library is still in the process.
    // Such a handle adds a reference, which the dlclose below gives back.
    void* stillLoaded = dlopen(VORN_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (stillLoaded != nullptr) dlclose(stillLoaded);
    ASSERT_EQ(stillLoaded, nullptr) << "the plug-in was not unloaded";
  }

 private:
  struct sigaction saved_[std::size(kSignals)];
};

TEST_F(SignalDispositionsTest, AreRestoredWhenThePluginIsUnloaded) {
  for (const int signalNumber : kSignals) SetHandler(signalNumber, KnownHandler);
  WithInitializedPlugin([] {
    for (const int signalNumber : kSignals) {
      EXPECT_NE(HandlerOf(signalNumber), KnownHandler) << signalNumber;
    }
  });
  for (const int signalNumber : kSignals) {
    EXPECT_EQ(HandlerOf(signalNumber), KnownHandler) << signalNumber;
  }

  // A signal after the unload reaches the handler, not unmapped code.
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // With the signal unblocked, raise returns only after the handler has run. Blocked, it would
  // stay pending and g_caught would still be 0.
  pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
  g_caught = 0;
  raise(SIGUSR1);
  EXPECT_EQ(g_caught, SIGUSR1);
}

TEST_F(SignalDispositionsTest, HandlerInstalledAfterInitializeIsKept) {
  for (const int signalNumber : kSignals) SetHandler(signalNumber, KnownHandler);
  // SIGUSR2 changes hands while the plug-in is loaded, so the unload must leave LaterHandler
  // there; SIGUSR1, not touched since, must go back to KnownHandler.
  WithInitializedPlugin([] { SetHandler(SIGUSR2, LaterHandler); });
  EXPECT_EQ(HandlerOf(SIGUSR2), LaterHandler);
  EXPECT_EQ(HandlerOf(SIGUSR1), KnownHandler);
}

}  // namespace
}  // namespace vorn
