// The reader of the keyboard-security device.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdint>

#include "capture/capture_signals.h"
#include "capture/keyboard_capture.h"
#include "edit_core/password_edit_core.h"

namespace vorn {
namespace {

constexpr char kDevicePath[] = "/dev/kbdssvc";
// Write requests of type 'E' with a 4-byte argument, numbers 1 and 2.
constexpr unsigned long kStartRequest = 0x40044501;
constexpr unsigned long kStopRequest = 0x40044502;
static_assert(kStartRequest == _IOW('E', 1, int32_t));
static_assert(kStopRequest == _IOW('E', 2, int32_t));

constexpr size_t kReadSize = 512;
// A read of exactly this many bytes is the device's notice that the field
// lost the focus.
constexpr ssize_t kFocusLossSize = 3;

// How one wait for a signal ends the thread, if it does.
enum class Outcome { kGoOn, kExitRoad, kEnd };

// Makes this thread, and no other, the one that the device's SIGIO reaches.
void OwnDeviceSignals(int device) {
  const f_owner_ex owner{F_OWNER_TID, gettid()};
  fcntl(device, F_SETOWN_EX, &owner);
  const int flags = fcntl(device, F_GETFL);
  fcntl(device, F_SETFL, flags | O_ASYNC);
}

Outcome ReadKey(CKeyboardCapture& capture, int device) {
  char bytes[kReadSize] = {};
  const ssize_t n = read(device, bytes, sizeof(bytes));
  Outcome outcome = Outcome::kGoOn;
  if (n == 0 || (n < 0 && errno != EINTR)) {
    // The device is gone or broken; reading again would not help.
    outcome = Outcome::kExitRoad;
  } else if (n == kFocusLossSize) {
    if (!capture.WithOwner([](CPasswordEditCore& core) { core.FireFocusKill(); })) {
      outcome = Outcome::kEnd;
    }
  } else if (!capture.WithOwner([n, &bytes](CPasswordEditCore& core) {
               core.OnInputChar(n, bytes);
             })) {
    outcome = Outcome::kEnd;
  }
  OPENSSL_cleanse(bytes, sizeof(bytes));
  return outcome;
}

Outcome HandleSignal(CKeyboardCapture& capture, int device, int signalNumber) {
  switch (signalNumber) {
    case -1:
      return Outcome::kExitRoad;
    case SIGINT:
      return ioctl(device, kStartRequest, capture.ioctlArgument()) < 0
                 ? Outcome::kExitRoad
                 : Outcome::kGoOn;
    case SIGUSR2:
      return ioctl(device, kStopRequest, capture.ioctlArgument()) < 0
                 ? Outcome::kExitRoad
                 : Outcome::kGoOn;
    case SIGUSR1:
      return Outcome::kEnd;
    case SIGCHLD:
      capture.WithOwner([](CPasswordEditCore& core) {
        core.OnCaptureStop(kCaptureClearAtEnd);
      });
      return Outcome::kExitRoad;
    case SIGIO:
      return ReadKey(capture, device);
    default:
      return Outcome::kGoOn;
  }
}

}  // namespace

void DeviceReaderThread(CKeyboardCapture& capture) {
  const int device = open(kDevicePath, O_RDONLY | O_CLOEXEC);
  Outcome outcome = Outcome::kExitRoad;
  if (device >= 0) {
    OwnDeviceSignals(device);
    const bool linked = capture.WithOwner([](CPasswordEditCore& core) {
      core.OnCaptureStop(kCaptureStayActive);
    });
    outcome = linked ? Outcome::kGoOn : Outcome::kEnd;
    CaptureSignals signals(capture.signalSet());
    while (outcome == Outcome::kGoOn) {
      outcome = HandleSignal(capture, device, signals.Next(nullptr));
    }
  }
  if (outcome == Outcome::kExitRoad) {
    capture.WithOwner([](CPasswordEditCore& core) { core.OnCaptureExit(); });
  }
  if (device >= 0) close(device);
}

}  // namespace vorn
