// The X thread against an Xvfb server of the test's own: keys sent with
// XTest while the keyboard is grabbed, a second client holding the grab,
// and typing while the page reads the value.

// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "capture/keyboard_capture.h"
#include "capture_page.h"
#include "x_server.h"  // last: Xlib

namespace vorn {
namespace {

using test::CapturePage;
using test::XClient;

// Linux key codes.
enum Key : int {
  kOne = 2, kBackspace = 14, kTab = 15, kEnter = 28, kLeftShift = 42,
  kCapsLock = 58, kNumLock = 69, kKeypad5 = 76, kKeypadEnter = 96,
};

int KeyOfLetter(char letter) {
  for (const auto& [first, row] : {std::pair{16, "qwertyuiop"},
                                   std::pair{30, "asdfghjkl"},
                                   std::pair{44, "zxcvbnm"}}) {
    const std::string keys = row;
    const size_t at = keys.find(letter);
    if (at != std::string::npos) return first + static_cast<int>(at);
  }
  throw std::invalid_argument(std::string("no key for ") + letter);
}

// `name` `count` times, comma-separated, as CapturePage lists events.
std::string Repeated(const std::string& name, size_t count) {
  std::string names;
  for (size_t i = 0; i < count; ++i) names += (i == 0 ? "" : ",") + name;
  return names;
}

class X11Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    server_ = test::XvfbServer::Start(&reason);
    if (!server_) GTEST_SKIP() << reason;
    watcher_ = std::make_unique<XClient>(server_->display());
    watcher_->WatchFocus();
    typist_ = std::make_unique<XClient>(server_->display());
    page_ = std::make_unique<CapturePage>(plugin_, kCaptureXGrab);
    capture_ = std::make_unique<CKeyboardCapture>(&page_->core(),
                                                  kCaptureXGrab, 0);
    ASSERT_EQ(capture_->Start(), 0);
  }

  void TearDown() override {
    if (capture_) {
      EXPECT_TRUE(capture_->StopThread());
    }
  }

  void GrabAndWait() {
    capture_->SignalGrab();
    watcher_->WaitForGrab();
  }

  // Declared first, so that it goes last, after every client of it.
  std::unique_ptr<test::XvfbServer> server_;
  std::unique_ptr<XClient> watcher_;
  std::unique_ptr<XClient> typist_;
  test::InProcessPlugin plugin_;
  std::unique_ptr<CapturePage> page_;
  std::unique_ptr<CKeyboardCapture> capture_;
};

TEST_F(X11Capture, KeysTypedWhileGrabbedReachTheCore) {
  if (!CapturePage::CanReadText()) GTEST_SKIP() << "built without the test keys";
  GrabAndWait();
  XClient& keys = *typist_;
  keys.Tap(KeyOfLetter('a'));
  keys.Tap(KeyOfLetter('b'));
  keys.Press(kLeftShift);
  keys.Tap(KeyOfLetter('c'));
  keys.Release(kLeftShift);
  keys.Tap(kCapsLock);
  keys.Tap(KeyOfLetter('d'));
  keys.Press(kLeftShift);
  keys.Tap(KeyOfLetter('e'));  // Shift with Caps Lock: lower case
  keys.Release(kLeftShift);
  keys.Tap(kOne);  // Caps Lock leaves digits alone
  keys.Tap(kCapsLock);
  keys.Tap(kNumLock);
  keys.Tap(kKeypad5);
  keys.Tap(kNumLock);
  keys.Tap(kKeypad5);  // without Num Lock: nothing
  keys.Tap(KeyOfLetter('f'));
  keys.Tap(kTab);
  keys.Tap(kEnter);
  keys.Tap(kKeypadEnter);
  keys.Tap(kBackspace);
  EXPECT_EQ(page_->NextEvents(12),
            Repeated("KeyPressSuccess", 8) +
                ",PressTab,PressEnter,PressEnter,KeyPressSuccess");
  EXPECT_EQ(page_->Text(), "abCDe15");
}

TEST_F(X11Capture, RetriesEvery200MsWhileAnotherClientHoldsTheKeyboard) {
  XClient blocker(server_->display());
  ASSERT_EQ(blocker.Grab(), GrabSuccess);
  watcher_->WaitForGrab();
  test::GrabRecorder recorder(server_->display());
  capture_->SignalGrab();
  const std::vector<unsigned long> attempts = recorder.WaitForRequests(3);
  for (size_t i = 1; i < attempts.size(); ++i) {
    // The server's clock has whole milliseconds.
    EXPECT_GE(attempts[i] - attempts[i - 1], 199u) << "attempt " << i;
  }
  blocker.Ungrab();
  watcher_->WaitForRelease();
  watcher_->WaitForGrab();  // ours, at its next attempt
  typist_->Tap(KeyOfLetter('q'));
  EXPECT_EQ(page_->NextEvents(1), "KeyPressSuccess");
}

// The retries give way to the stop request: the thread ends within the
// second that StopThread waits (TearDown checks that it was joined).
TEST_F(X11Capture, StoppingEndsTheRetries) {
  XClient blocker(server_->display());
  ASSERT_EQ(blocker.Grab(), GrabSuccess);
  test::GrabRecorder recorder(server_->display());
  capture_->SignalGrab();
  recorder.WaitForRequests(1);
  EXPECT_TRUE(capture_->StopThread());
}

TEST_F(X11Capture, UngrabReleasesTheKeyboardForOtherClients) {
  GrabAndWait();
  XClient other(server_->display());
  EXPECT_EQ(other.Grab(), AlreadyGrabbed);
  capture_->SignalUngrab();
  watcher_->WaitForRelease();
  EXPECT_EQ(other.Grab(), GrabSuccess);
  other.Ungrab();
}

TEST_F(X11Capture, SigchldClearsTheTextAndEndsTheThread) {
  page_->Type("ab");
  GrabAndWait();
  pthread_kill(capture_->thread(), SIGCHLD);
  watcher_->WaitForRelease();  // the display is closed
  test::WaitUntil([this] { return !page_->Active(); }, "the X thread ends");
  EXPECT_EQ(page_->Length(), 0);
}

// Keys come in on the capture thread while the page reads the value on the
// browser's thread: nothing is lost or doubled, and every event reaches
// the page on the browser's thread.
TEST_F(X11Capture, ConcurrentTypingWhileThePageReadsTheValue) {
  if (!CapturePage::CanReadText()) GTEST_SKIP() << "built without the test keys";
  const std::string text = "thequickbrownfoxjumpsoverthelazydog";
  GrabAndWait();
  std::thread typing([this, &text] {
    XClient keys(server_->display());
    for (const char letter : text) keys.Tap(KeyOfLetter(letter));
  });
  host::Browser& browser = plugin_.browser();
  const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
  while (browser.url_requests().size() < text.size() &&
         std::chrono::steady_clock::now() < deadline) {
    page_->page().Invoke("GetValue");
    browser.RunAsyncCalls();
  }
  typing.join();
  EXPECT_EQ(page_->Events(), Repeated("KeyPressSuccess", text.size()));
  EXPECT_EQ(page_->Text(), text);
  EXPECT_EQ(browser.off_thread_calls(), 0);
}

}  // namespace
}  // namespace vorn
