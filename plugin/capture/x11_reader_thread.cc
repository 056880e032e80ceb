// The X keyboard grab. Only this thread opens the display, so the library
// loads and works where no X server is reachable.

#include <X11/Xlib.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "capture/capture_signals.h"
#include "capture/key_map.h"
#include "capture/keyboard_capture.h"
#include "edit_core/password_edit_core.h"

namespace vorn {
namespace {

static_assert(kXShiftMask == ShiftMask && kXLockMask == LockMask &&
              kXMod2Mask == Mod2Mask);

using Clock = std::chrono::steady_clock;

// While grabbed the display is drained at least this often.
constexpr timespec kGrabbedPoll{0, 1000000};
// A keyboard that another client holds is tried again after this long.
constexpr auto kRetryDelay = std::chrono::milliseconds(200);

timespec TimeUntil(Clock::time_point deadline) {
  const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return timespec{static_cast<time_t>(seconds.count()),
                  static_cast<long>(nanoseconds.count())};
}

class KeyboardGrab {
 public:
  KeyboardGrab(CKeyboardCapture& capture, Display* display)
      : capture_(capture),
        display_(display),
        root_(DefaultRootWindow(display)),
        signals_(capture.signalSet()) {}

  // Run takes signals until one ends the thread; it returns true when the
  // thread ends through the owner's exit road.
  bool Run() {
    for (;;) {
      timespec limit{};
      const timespec* timeout = nullptr;
      if (state_ == State::kGrabbed) {
        timeout = &kGrabbedPoll;
      } else if (state_ == State::kRetrying) {
        limit = TimeUntil(retryAt_);
        timeout = &limit;
      }
      const int signalNumber = signals_.Next(timeout);
      switch (signalNumber) {
        case -1:
          if (timeout == nullptr) return true;
          if (state_ == State::kGrabbed) {
            if (!Drain()) return false;
          } else if (errno == EAGAIN) {
            TryGrab();
          }
          break;
        case SIGINT:
          TryGrab();
          break;
        case SIGUSR2:
          XUngrabKeyboard(display_, CurrentTime);
          XFlush(display_);
          state_ = State::kReleased;
          break;
        case SIGUSR1:
          return false;
        case SIGCHLD:
          capture_.WithOwner([](CPasswordEditCore& core) {
            core.OnCaptureStop(kCaptureClearAtEnd);
          });
          return true;
        default:
          if (!Drain()) return false;
          break;
      }
    }
  }

 private:
  enum class State { kReleased, kRetrying, kGrabbed };

  void TryGrab() {
    const int result = XGrabKeyboard(display_, root_, True, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) {
      state_ = State::kGrabbed;
    } else if (result == AlreadyGrabbed) {
      state_ = State::kRetrying;
      retryAt_ = Clock::now() + kRetryDelay;
    } else if (state_ == State::kRetrying) {
      state_ = State::kReleased;
    }
  }

  // Drain hands every pending key press to the owner; false once the owner
  // is gone.
  bool Drain() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != KeyPress) continue;
      const XKeyEvent& key = event.xkey;
      if (!capture_.WithOwner([&key](CPasswordEditCore& core) {
            core.OnXKeyPress(key.keycode, key.state);
          })) {
        return false;
      }
    }
    return true;
  }

  CKeyboardCapture& capture_;
  Display* display_;
  Window root_;
  CaptureSignals signals_;
  State state_ = State::kReleased;
  Clock::time_point retryAt_;
};

}  // namespace

void X11ReaderThread(CKeyboardCapture& capture) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    capture.WithOwner([](CPasswordEditCore& core) { core.OnCaptureExit(); });
    return;
  }
  if (KeyboardGrab(capture, display).Run()) {
    capture.WithOwner([](CPasswordEditCore& core) { core.OnCaptureExit(); });
  }
  XCloseDisplay(display);
}

}  // namespace vorn
