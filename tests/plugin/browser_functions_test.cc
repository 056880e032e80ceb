#include "npapi/browser_functions.h"

#include <gtest/gtest.h>

#include <thread>

#include "browser.h"

namespace vorn {
namespace {

int Calls(const host::Browser& browser, const char* slot) {
  const auto found = browser.slot_calls().find(slot);
  // A slot that was not called has no entry, which counts as 0 here.
  return found == browser.slot_calls().end() ? 0 : found->second;
}

TEST(BrowserFunctions, OlderBrowsersAreNotCalledForNewerFunctions) {
  const struct {
    uint16_t minor;
    bool notifyCalled;  // needs minor 9
    bool streamCalled;  // needs minor 8
  } cases[] = {{7, false, false}, {8, false, true}, {9, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "browser minor " << c.minor);
    host::Browser browser;
    NPNetscapeFuncs table = browser.functions();
    // The major version is in the high byte and the minor in the low one, so a bare minor means
    // major 0.
    table.version = c.minor;
    ASSERT_EQ(StoreBrowserFunctions(&table), NPERR_NO_ERROR);

    const NPError refused = NPERR_INCOMPATIBLE_VERSION_ERROR;
    // The browser's recorders answer 0.
    const NPError notify = c.notifyCalled ? NPERR_NO_ERROR : refused;
    const NPError stream = c.streamCalled ? NPERR_NO_ERROR : refused;
    EXPECT_EQ(NPN_GetURLNotify(nullptr, "u", "t", nullptr), notify);
    EXPECT_EQ(NPN_PostURLNotify(nullptr, "u", "t", 0, "", 0, nullptr), notify);
    EXPECT_EQ(NPN_NewStream(nullptr, nullptr, "t", nullptr), stream);
    EXPECT_EQ(NPN_DestroyStream(nullptr, nullptr, 0), stream);
    // A write returns a byte count and no error code, so its refusal is -1, while the recorder's
    // answer of 0 means that no bytes were taken.
    EXPECT_EQ(NPN_Write(nullptr, nullptr, 5, nullptr), c.streamCalled ? 0 : -1);

    EXPECT_EQ(Calls(browser, "geturlnotify"), c.notifyCalled ? 1 : 0);
    EXPECT_EQ(Calls(browser, "posturlnotify"), c.notifyCalled ? 1 : 0);
    EXPECT_EQ(Calls(browser, "newstream"), c.streamCalled ? 1 : 0);
    EXPECT_EQ(Calls(browser, "destroystream"), c.streamCalled ? 1 : 0);
    EXPECT_EQ(Calls(browser, "write"), c.streamCalled ? 1 : 0);
  }
}

TEST(BrowserFunctions, VersionReportsBothSides) {
  host::Browser browser;
  NPNetscapeFuncs table = browser.functions();
  table.version = 0x0013;
  ASSERT_EQ(StoreBrowserFunctions(&table), NPERR_NO_ERROR);
  int pluginMajor = -1, pluginMinor = -1, browserMajor = -1, browserMinor = -1;
  NPN_Version(&pluginMajor, &pluginMinor, &browserMajor, &browserMinor);
  EXPECT_EQ(pluginMajor, 0);
  EXPECT_EQ(pluginMinor, 22);
  EXPECT_EQ(browserMajor, 0);
  EXPECT_EQ(browserMinor, 0x13);
  // The answer comes from the stored version alone, without a call into the browser.
  EXPECT_TRUE(browser.slot_calls().empty());
}

TEST(BrowserFunctions, ARefusedTableLeavesTheStoredCopyAlone) {
  host::Browser browser;
  NPNetscapeFuncs table = browser.functions();
  ASSERT_EQ(StoreBrowserFunctions(&table), NPERR_NO_ERROR);

  NPNetscapeFuncs shortOld = table;
  shortOld.size = kBrowserTableMinimumSize - 1;
  // Makes a wrong store visible. With version 7 in force, the next call would be refused and the
  // browser's counter would stay at 0.
  shortOld.version = 7;
  EXPECT_EQ(StoreBrowserFunctions(&shortOld), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(NPN_GetURLNotify(nullptr, "u", "t", nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(Calls(browser, "geturlnotify"), 1);
}

struct AsyncRun {
  // A plain int is enough: the other thread passes on just the address, and both the callback and
  // the checks run on the test's thread.
  int runs = 0;
  std::thread::id thread;
};

void RecordRun(void* data) {
  auto* run = static_cast<AsyncRun*>(data);
  ++run->runs;
  run->thread = std::this_thread::get_id();
}

// The one browser function a capture thread calls: it is copied, reaches
// the browser from any thread, and the browser runs the call on its own.
TEST(BrowserFunctions, PluginThreadAsyncCallRunsOnTheBrowsersThread) {
  host::Browser browser;
  NPNetscapeFuncs table = browser.functions();
  ASSERT_EQ(StoreBrowserFunctions(&table), NPERR_NO_ERROR);
  AsyncRun run;
  std::thread other([&run] {
    NPN_PluginThreadAsyncCall(nullptr, RecordRun, &run);
    NPN_GetStringIdentifier("x");  // any other function: refused there
  });
  other.join();
  // The other thread has ended and the callback has not run, so the call was queued and not made
  // on the spot.
  EXPECT_EQ(run.runs, 0);
  // Counts the string identifier call alone; the asynchronous call is permitted from another
  // thread.
  EXPECT_EQ(browser.off_thread_calls(), 1);
  EXPECT_EQ(browser.RunAsyncCalls(), 1u);
  EXPECT_EQ(run.runs, 1);
  EXPECT_EQ(run.thread, std::this_thread::get_id());
  EXPECT_EQ(Calls(browser, "pluginthreadasynccall"), 1);

  // A browser may leave this slot empty. The wrapper then drops the call: nothing is queued and
  // the run count stays at 1.
  table.pluginthreadasynccall = nullptr;
  ASSERT_EQ(StoreBrowserFunctions(&table), NPERR_NO_ERROR);
  NPN_PluginThreadAsyncCall(nullptr, RecordRun, &run);
  EXPECT_EQ(browser.RunAsyncCalls(), 0u);
  EXPECT_EQ(run.runs, 1);
}

}  // namespace
}  // namespace vorn
