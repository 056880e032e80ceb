#include "capture/keyboard_capture.h"

#include <time.h>

#include "edit_core/password_edit_core.h"
#include "keep_loaded.h"
#include "module/control_signals.h"
#include "result_codes.h"

namespace vorn {

CKeyboardCapture::CKeyboardCapture(CPasswordEditCore* owner, uint64_t mode,
                                   uint64_t ioctlArgument)
    : mode_(mode),
      ioctlArgument_(ioctlArgument),
      owner_(owner),
      gate_(owner->gate()) {
  if (owner->signalSet() != nullptr) {
    signalSet_ = *owner->signalSet();
  } else {
    sigemptyset(&signalSet_);
    for (const int signalNumber : kControlSignals) {
      sigaddset(&signalSet_, signalNumber);
    }
  }
}

int32_t CKeyboardCapture::Start() {
  int32_t code = result::kOk;
  if (mode_ == kCaptureXGrab) {
    isXGrab_ = 1;
    code = StartX11Thread();
  } else if (mode_ == kCaptureDevice) {
    isXGrab_ = 0;
    code = StartDeviceThread();
  } else {
    return result::kBadCaptureMode;
  }
  return code < 0 ? code : result::kOk;
}

int32_t CKeyboardCapture::StartDeviceThread() {
  return StartThread(CaptureThread<DeviceReaderThread>);
}

int32_t CKeyboardCapture::StartX11Thread() {
  return StartThread(CaptureThread<X11ReaderThread>);
}

int32_t CKeyboardCapture::StartThread(void* (*start)(void*)) {
  // The thread takes its signals with sigwait, so it must start with them
  // blocked whatever the calling thread's mask is.
  sigset_t callerMask;
  pthread_sigmask(SIG_BLOCK, &signalSet_, &callerMask);
  const int error = pthread_create(&thread_, nullptr, start, this);
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
  if (error == 0) {
    started_ = true;
    return result::kOk;
  }
  if (isXGrab_ == 0) {
    WithOwner([](CPasswordEditCore& core) { core.OnCaptureStop(0); });
  }
  return result::FromErrorNumber(error);
}

template <CKeyboardCapture::ThreadBody kBody>
void* CKeyboardCapture::CaptureThread(void* capture) {
  auto* self = static_cast<CKeyboardCapture*>(capture);
  kBody(*self);
  self->OnThreadEnd();
  return nullptr;
}

void CKeyboardCapture::OnThreadEnd() {
  bool ownsItself = false;
  {
    std::lock_guard<std::mutex> lock(endMutex_);
    ended_ = true;
    ownsItself = handedOver_;
  }
  if (ownsItself) delete this;
}

void CKeyboardCapture::SignalGrab() {
  if (started_) pthread_kill(thread_, SIGINT);
}

void CKeyboardCapture::SignalUngrab() {
  if (started_) pthread_kill(thread_, SIGUSR2);
}

bool CKeyboardCapture::StopThread() {
  if (!started_) return true;
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 1;
  pthread_kill(thread_, SIGUSR1);
  const bool joined = pthread_timedjoin_np(thread_, nullptr, &deadline) == 0;
  started_ = false;
  {
    std::lock_guard<CoreGate> entry(*gate_);
    linked_ = false;
  }
  if (joined) return true;
  // The thread is stuck (in a read of the device, say): it keeps this
  // object and frees it when it ends, rather than have it freed under it,
  // and the code it runs stays loaded should the browser unload the plug-in.
  KeepLoaded(LoadedFileOf(reinterpret_cast<const void*>(&DeviceReaderThread)));
  pthread_detach(thread_);
  std::lock_guard<std::mutex> lock(endMutex_);
  if (ended_) return true;
  handedOver_ = true;
  return false;
}

}  // namespace vorn
