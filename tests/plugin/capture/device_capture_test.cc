// The device thread against a FIFO at /dev/kbdssvc, in a child of its own
// mount namespace, with the test answering the control requests where it
// can. Each scenario runs in the child and reports what it saw.

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "capture/keyboard_capture.h"
#include "capture_page.h"
#include "device_stand_in.h"
#include "isolated_child.h"

namespace vorn {
namespace {

using test::CapturePage;
using test::ControlRequests;
using test::DeviceFifo;
using test::WaitUntil;

constexpr unsigned long kStartRequest = 0x40044501;
constexpr unsigned long kStopRequest = 0x40044502;

struct DeviceRig {
  explicit DeviceRig(bool devicePresent) : device(devicePresent) {}

  DeviceFifo device;
  test::InProcessPlugin plugin;
  CapturePage page{plugin, kCaptureDevice};

  CPasswordEditCore& core() { return page.core(); }
  std::string State() {
    return "length=" + std::to_string(page.Length()) +
           " active=" + std::to_string(page.Active());
  }
  void WaitUntilInactive() {
    WaitUntil([this] { return !page.Active(); }, "the capture thread ends");
  }
};

// What a scenario returns, followed by the reason, where it cannot run.
const std::string kSkip = "SKIP: ";

// Runs `scenario` in a child of its own namespaces and checks what it
// reports; skips where the namespaces (or the scenario's means) are
// refused, fails where the child did.
void ExpectScenario(const std::string& expected, bool devicePresent,
                    const std::function<std::string(DeviceRig&)>& scenario) {
  const test::ChildResult result = test::RunIsolated([&] {
    DeviceRig rig(devicePresent);
    return scenario(rig);
  });
  if (result.skipped) GTEST_SKIP() << result.output;
  ASSERT_FALSE(result.failed) << result.output;
  if (result.output.rfind(kSkip, 0) == 0) GTEST_SKIP() << result.output;
  EXPECT_EQ(result.output, expected);
}

// A thread that would take a SIGIO sent to the process.
class SigioBystander {
 public:
  SigioBystander()
      : thread_([this] {
          // SIGIO is open only inside the wait, so the wake-up cannot be
          // lost between the test of `done_` and the wait.
          sigset_t waiting;
          pthread_sigmask(SIG_BLOCK, nullptr, &waiting);
          sigdelset(&waiting, SIGIO);
          while (!done_) sigsuspend(&waiting);
        }) {}
  ~SigioBystander() {
    done_ = true;
    pthread_kill(thread_.native_handle(), SIGIO);
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

bool SigchldPendingForTheProcess() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGCHLD) != 0;
}

TEST(DeviceCapture, AMissingDeviceEndsTheThreadAtOnceAndLeavesTheText) {
  ExpectScenario("length=2 active=0 events=", false, [](DeviceRig& rig) {
    rig.page.Type("ab");
    rig.page.Events();
    if (rig.core().StartKeyboardCapture() != 0) return std::string("start");
    rig.WaitUntilInactive();
    rig.core().StopKeyboardCapture();
    return rig.State() + " events=" + rig.page.Events();
  });
}

// SIGIO reaches the capture thread even while another thread would take
// it; each read is one key event, of which the first byte counts.
TEST(DeviceCapture, ReadsTypeRemoveAndReportFocusLoss) {
  if (!CapturePage::CanReadText()) GTEST_SKIP() << "built without the test keys";
  ExpectScenario(
      "x:KeyPressSuccess xy:KeyPressSuccess x:KeyPressSuccess "
      "x:FocusKill focused=0 end: length=1 active=0",
      true, [](DeviceRig& rig) {
        SigioBystander bystander;
        rig.core().OnFocusSet();
        rig.page.Events();
        std::string seen;
        if (rig.core().StartKeyboardCapture() != 0) return std::string("start");
        rig.device.WaitUntilReaderListens();
        for (const std::string bytes : {"x", "yz", "\b", "abc"}) {
          rig.device.Write(bytes);
          const std::string events = rig.page.NextEvents(1);
          seen += rig.page.Text() + ":" + events + " ";
        }
        seen += "focused=" + std::to_string(rig.core().focused());
        rig.device.CloseWriter();  // end of file ends the thread
        rig.WaitUntilInactive();
        rig.core().StopKeyboardCapture();
        return seen + " end: " + rig.State();
      });
}

TEST(DeviceCapture, SigchldToTheThreadClearsTheTextAndEnds) {
  ExpectScenario(
      "to the process: length=2 active=1; to the thread: length=0 active=0",
      true, [](DeviceRig& rig) {
        rig.page.Type("ab");
        CKeyboardCapture capture(&rig.core(), kCaptureDevice, 0);
        if (capture.Start() != 0) return std::string("start");
        // A child's exit, which the kernel reports to the process, is no
        // command.
        const pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        WaitUntil([] { return !SigchldPendingForTheProcess(); },
                  "the capture thread takes the process's SIGCHLD");
        std::string seen = "to the process: " + rig.State();
        pthread_kill(capture.thread(), SIGCHLD);
        rig.WaitUntilInactive();
        seen += "; to the thread: " + rig.State();
        capture.StopThread();
        return seen;
      });
}

TEST(DeviceCapture, StopThreadEndsTheThreadWithoutTouchingTheCore) {
  ExpectScenario("joined=1 length=2 active=1", true, [](DeviceRig& rig) {
    rig.page.Type("ab");
    CKeyboardCapture capture(&rig.core(), kCaptureDevice, 0);
    if (capture.Start() != 0) return std::string("start");
    const bool joined = capture.StopThread();
    return "joined=" + std::to_string(joined) + " " + rig.State();
  });
}

// A FIFO refuses the control requests, as a broken device would.
TEST(DeviceCapture, AFailedControlRequestEndsTheThread) {
  ExpectScenario("length=2 active=0", true, [](DeviceRig& rig) {
    rig.page.Type("ab");
    CKeyboardCapture capture(&rig.core(), kCaptureDevice, 0);
    if (capture.Start() != 0) return std::string("start");
    capture.SignalGrab();
    rig.WaitUntilInactive();
    capture.StopThread();
    return rig.State();
  });
}

TEST(DeviceCapture, ControlRequestsCarryTheOwnerHandle) {
  ExpectScenario("start arg ok, stop arg ok, length=2 active=1", true,
                      [](DeviceRig& rig) {
    ControlRequests requests;
    std::string reason;
    if (!requests.Install(&reason)) return kSkip + reason;
    rig.page.Type("ab");
    const unsigned long owner = 0x5EC0DE;
    CKeyboardCapture capture(&rig.core(), kCaptureDevice, owner);
    if (capture.Start() != 0) return std::string("start");
    std::string seen;
    const struct {
      void (CKeyboardCapture::*send)();
      unsigned long number;
      const char* name;
    } steps[] = {{&CKeyboardCapture::SignalGrab, kStartRequest, "start"},
                 {&CKeyboardCapture::SignalUngrab, kStopRequest, "stop"}};
    for (const auto& step : steps) {
      (capture.*step.send)();
      const ControlRequests::Request request = requests.Next();
      requests.Answer(0);
      seen += std::string(step.name) +
              (request.number == step.number ? "" : " WRONG REQUEST") +
              (request.argument == owner ? " arg ok, " : " arg wrong, ");
    }
    seen += rig.State();
    capture.StopThread();
    return seen;
  });
}

// The stop request hangs; destroying the instance must neither wait for it
// for ever nor free the capture under its thread, which ends once the
// request returns.
TEST(DeviceCapture, DestroyingTheInstanceHandsAStuckThreadItsCapture) {
  ExpectScenario("stop request after destroy, thread ended", true,
                      [](DeviceRig& rig) {
    ControlRequests requests;
    std::string reason;
    if (!requests.Install(&reason)) return kSkip + reason;
    if (rig.core().StartKeyboardCapture() != 0) return std::string("start");
    rig.device.WaitUntilReaderListens();
    rig.device.Write("k");  // once it is typed, the thread waits for signals
    rig.page.NextEvents(1);
    rig.page.page().Destroy();  // stops the capture: SIGUSR2, then SIGUSR1
    const ControlRequests::Request request = requests.Next();
    std::string seen = request.number == kStopRequest
                           ? "stop request after destroy"
                           : "unexpected request";
    requests.Answer(0);
    const std::string task = "/proc/self/task/" + std::to_string(request.thread);
    WaitUntil([&task] { return access(task.c_str(), F_OK) != 0; },
              "the handed-over thread ends");
    return seen + ", thread ended";
  });
}

}  // namespace
}  // namespace vorn
