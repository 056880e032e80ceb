// The edit core's capture members, on the browser's thread and from a
// thread of the test's own; the capture threads themselves are in the
// device and X tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <thread>

#include "capture/keyboard_capture.h"
#include "capture_page.h"
#include "result_codes.h"

namespace vorn {
namespace {

using test::CapturePage;

constexpr uint32_t kXShift = 1u << 0;
constexpr uint32_t kXLock = 1u << 1;
constexpr uint32_t kXNumLock = 1u << 4;
// X key codes: the Linux key code plus 8.
constexpr uint32_t X(uint32_t linuxCode) { return linuxCode + 8; }

TEST(CaptureStop, FlagsDecideClearingActivityAndClearingAtTheEnd) {
  const struct {
    uint32_t flags;
    int32_t lengthAfterStop;
    bool activeAfterStop;
    int32_t lengthAfterExit;  // "ab" typed, then "x", then OnCaptureExit
  } cases[] = {
      {0x000, 2, false, 3},
      {0x001, 0, false, 1},
      {0x010, 2, true, 3},  // the device thread, once the device is open
      {0x011, 0, true, 1},
      {0x100, 0, false, 0},  // SIGCHLD: cleared now and at the end
      {0x111, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    test::InProcessPlugin plugin;
    CapturePage page(plugin, kCaptureDevice);
    page.Type("ab");
    EXPECT_EQ(page.core().OnCaptureStop(c.flags), 0);
    EXPECT_EQ(page.Length(), c.lengthAfterStop);
    EXPECT_EQ(page.core().active(), c.activeAfterStop);
    page.Type("x");
    EXPECT_EQ(page.core().OnCaptureExit(), 0);
    EXPECT_EQ(page.Length(), c.lengthAfterExit);
    EXPECT_FALSE(page.core().active());
  }
}

TEST(CaptureStop, TheTwoIntEndTakesClearingAtTheEndFirst) {
  const struct {
    uint32_t stopFlags;  // sets clearing at the end on (0x100) or off
    int32_t stayActive;
    int32_t clearText;
    bool cleared;
    bool active;
  } cases[] = {
      {0x010, 1, 0, false, true}, {0x010, 1, 1, true, true},
      {0x010, 0, 0, false, false}, {0x010, 0, 1, true, false},
      {0x010, 1, 2, false, true},  // only 1 clears
      {0x100, 1, 0, true, false},  // clearing at the end wins over both
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.stopFlags
                                    << std::dec << ", a " << c.stayActive
                                    << ", b " << c.clearText);
    test::InProcessPlugin plugin;
    CapturePage page(plugin, kCaptureDevice);
    page.core().OnCaptureStop(c.stopFlags);
    page.Type("ab");
    page.core().OnCaptureEnd(c.stayActive, c.clearText);
    EXPECT_EQ(page.Length(), c.cleared ? 0 : 2);
    EXPECT_EQ(page.core().active(), c.active);
  }
}

TEST(CaptureFocus, FocusMembersMarkTheFieldAndFireTheirEvents) {
  test::InProcessPlugin plugin;
  CapturePage page(plugin, kCaptureDevice);
  CPasswordEditCore& core = page.core();
  EXPECT_FALSE(core.focused());
  core.OnFocusSet();
  EXPECT_TRUE(core.focused());
  core.OnFocusKill();
  EXPECT_FALSE(core.focused());
  core.OnFocusRestore();
  EXPECT_TRUE(core.focused());
  core.FireFocusKill();
  EXPECT_FALSE(core.focused());
  EXPECT_EQ(page.Events(), "FocusSet,FocusKill,FocusSet,FocusKill");

  core.OnCaptureExit();  // inactive: restoring the focus does nothing
  core.OnFocusRestore();
  EXPECT_FALSE(core.focused());
  EXPECT_EQ(page.Events(), "");
}

TEST(CaptureXKeyPress, KeysTypeRemoveOrFireEvents) {
  if (!CapturePage::CanReadText()) GTEST_SKIP() << "built without the test keys";
  const struct {
    uint32_t keycode;
    uint32_t state;
    const char* events;
    const char* text;  // after this key
  } steps[] = {
      {X(14), 0, "", ""},  // Backspace on an empty text fires nothing
      {X(30), 0, "KeyPressSuccess", "a"},
      {X(30), kXShift, "KeyPressSuccess", "aA"},
      {X(30), kXLock, "KeyPressSuccess", "aAA"},
      {X(30), kXShift | kXLock, "KeyPressSuccess", "aAAa"},
      {X(2), kXLock, "KeyPressSuccess", "aAAa1"},
      {X(76), 0, "", "aAAa1"},  // keypad 5 without Num Lock
      {X(76), kXNumLock, "KeyPressSuccess", "aAAa15"},
      {X(76), kXNumLock | kXShift, "", "aAAa15"},
      {X(15), 0, "PressTab", "aAAa15"},
      {X(28), 0, "PressEnter", "aAAa15"},
      {X(96), kXNumLock, "PressEnter", "aAAa15"},
      {X(57), 0, "", "aAAa15"},  // a blank, refused by the default pattern
      {X(59), 0, "", "aAAa15"},  // F1: no character
      {3, 0, "", "aAAa15"},      // below the X key codes
      {X(14), kXShift, "KeyPressSuccess", "aAAa1"},
  };
  test::InProcessPlugin plugin;
  CapturePage page(plugin, kCaptureXGrab);
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "key code " << step.keycode
                                    << ", state " << step.state);
    EXPECT_EQ(page.core().OnXKeyPress(step.keycode, step.state), 0);
    EXPECT_EQ(page.Events(), step.events);
    EXPECT_EQ(page.Text(), step.text);
  }
}

// Events that a thread other than the browser's raises reach the page only
// when the browser runs the calls queued for it, and then in order.
TEST(ConcurrentCaptureEvents, EventsFromAnotherThreadArriveOnTheBrowsersThread) {
  test::InProcessPlugin plugin;
  CapturePage page(plugin, kCaptureXGrab);
  CPasswordEditCore& core = page.core();
  std::thread other([&core] {
    std::lock_guard<CoreGate> entry(*core.gate());
    core.OnXKeyPress(X(30), 0);
    core.FireFocusKill();
    core.OnXKeyPress(X(15), 0);
  });
  other.join();
  EXPECT_TRUE(page.browser().url_requests().empty());
  EXPECT_EQ(page.NextEvents(3), "KeyPressSuccess,FocusKill,PressTab");
  EXPECT_EQ(page.browser().off_thread_calls(), 0);
  EXPECT_EQ(page.Length(), 1);
}

TEST(ConcurrentCaptureEvents, EventsQueuedForADestroyedInstanceAreDropped) {
  test::InProcessPlugin plugin;
  CapturePage gone(plugin, kCaptureXGrab);
  CapturePage kept(plugin, kCaptureXGrab);
  std::thread other([&gone, &kept] {
    for (CapturePage* target : {&gone, &kept}) {
      std::lock_guard<CoreGate> entry(*target->core().gate());
      target->core().FireFocusKill();
    }
  });
  other.join();
  const NPP keptInstance = kept.page().npp();
  gone.page().Destroy();
  // The call queued for the kept instance fires everything still queued;
  // the destroyed instance's event has gone with it.
  EXPECT_EQ(kept.NextEvents(1), "FocusKill");
  ASSERT_EQ(plugin.browser().url_requests().size(), 1u);
  EXPECT_EQ(plugin.browser().url_requests()[0].instance, keptInstance);
}

TEST(KeyboardCaptureStart, RefusesModesOtherThanXAndDevice) {
  test::InProcessPlugin plugin;
  CapturePage page(plugin, 2);
  EXPECT_EQ(page.core().StartKeyboardCapture(), result::kBadCaptureMode);
  CKeyboardCapture capture(&page.core(), 7, 0);
  EXPECT_EQ(capture.Start(), result::kBadCaptureMode);
  EXPECT_TRUE(capture.StopThread());
  EXPECT_TRUE(page.core().active());
  page.core().StopKeyboardCapture();
}

// Where no X display is reachable the library still works: the X thread
// ends through the exit road and the text stays.
TEST(KeyboardCaptureStart, WithoutADisplayTheXThreadEnds) {
  const char* display = getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  test::InProcessPlugin plugin;
  CapturePage page(plugin, kCaptureXGrab);
  page.Type("ab");
  EXPECT_EQ(page.core().StartKeyboardCapture(), 0);
  EXPECT_EQ(page.core().StartKeyboardCapture(), result::kNotReady)
      << "a second capture while the first is there";
  test::WaitUntil([&page] { return !page.Active(); }, "the X thread ends");
  page.core().StopKeyboardCapture();
  EXPECT_EQ(page.Length(), 2);
  EXPECT_EQ(page.Events(), "KeyPressSuccess,KeyPressSuccess");
  if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace vorn
