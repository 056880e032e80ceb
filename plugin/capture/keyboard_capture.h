#ifndef VORN_PLUGIN_CAPTURE_KEYBOARD_CAPTURE_H
#define VORN_PLUGIN_CAPTURE_KEYBOARD_CAPTURE_H

#include <pthread.h>
#include <signal.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "edit_core/core_gate.h"

namespace vorn {

class CPasswordEditCore;

// The capture modes of an edit core.
inline constexpr uint64_t kCaptureXGrab = 0;
inline constexpr uint64_t kCaptureDevice = 1;

// CKeyboardCapture runs the keystroke-capture thread of one edit core: the
// reader of the keyboard-security device (mode 1) or the X keyboard grab
// (mode 0). The thread is steered by signals sent to it (SignalGrab,
// SignalUngrab, StopThread) and feeds the core under the core's lock, so
// the browser's thread and the capture thread never use the core at once.
class CKeyboardCapture {
 public:
  // `owner` must not be null. The thread waits on a copy of the owner's
  // signal set (the control signals when it has none), so that nothing it
  // reads belongs to the browser's objects.
  CKeyboardCapture(CPasswordEditCore* owner, uint64_t mode,
                   uint64_t ioctlArgument);
  CKeyboardCapture(const CKeyboardCapture&) = delete;
  CKeyboardCapture& operator=(const CKeyboardCapture&) = delete;
  // The thread must have been stopped first (StopThread).
  ~CKeyboardCapture() = default;

  // Start starts the thread of the mode, once: 0, kBadCaptureMode for a
  // mode other than 0 and 1, or the mapped error of pthread_create.
  int32_t Start();
  // StartDeviceThread and StartX11Thread start the thread of one mode: 0 or
  // the mapped error of pthread_create. When the device thread cannot be
  // started, the owner is told (OnCaptureStop with no flags).
  int32_t StartDeviceThread();
  int32_t StartX11Thread();

  // SignalGrab asks the thread to start the device or to grab the keyboard,
  // SignalUngrab to stop the device or to release the keyboard. Without a
  // running thread nothing happens.
  void SignalGrab();
  void SignalUngrab();
  // StopThread asks the thread to end and waits for it at most one second
  // from the call; from then on the thread no longer enters the owner. It
  // returns true when the thread has ended (or never ran). Otherwise the
  // thread still runs and now owns this object, which it frees when it
  // ends: the caller must let go of it without freeing it. The plug-in
  // library then stays loaded for the rest of the process.
  bool StopThread();

  // thread is the capture thread, valid while the thread runs.
  pthread_t thread() const { return thread_; }

  // For the capture threads.
  uint64_t ioctlArgument() const { return ioctlArgument_; }
  const sigset_t& signalSet() const { return signalSet_; }
  // WithOwner runs `call` with the owning core under the core's lock. It
  // returns false, without calling, once the core has gone or the thread
  // has been stopped, and the thread then ends.
  template <typename Call>
  bool WithOwner(Call&& call) {
    std::lock_guard<CoreGate> entry(*gate_);
    if (gate_->core() == nullptr || !linked_) return false;
    call(*owner_);
    return true;
  }

 private:
  using ThreadBody = void (*)(CKeyboardCapture& capture);
  template <ThreadBody kBody>
  static void* CaptureThread(void* capture);

  int32_t StartThread(void* (*start)(void*));
  void OnThreadEnd();

  int32_t isXGrab_ = 0;
  uint64_t mode_;
  uint64_t ioctlArgument_;
  CPasswordEditCore* owner_;
  pthread_t thread_{};
  bool started_ = false;
  // The owner's gate: the thread reaches `owner_` only through it.
  std::shared_ptr<CoreGate> gate_;
  // Guarded by the gate: false once StopThread has let go of the thread.
  bool linked_ = true;
  sigset_t signalSet_;
  std::mutex endMutex_;
  bool ended_ = false;
  bool handedOver_ = false;
};

// The bodies of the two capture threads.
void DeviceReaderThread(CKeyboardCapture& capture);
void X11ReaderThread(CKeyboardCapture& capture);

}  // namespace vorn

#endif
