// The edit core's side of keystroke capture: starting and stopping the
// capture thread, and what the thread reports when it stops or ends.

#include <new>

#include "capture/keyboard_capture.h"
#include "edit_core/password_edit_core.h"
#include "result_codes.h"

namespace vorn {

int32_t CPasswordEditCore::StartKeyboardCapture() {
  // A second capture would take the place of one whose thread still runs.
  if (capture_) return result::kNotReady;
  capture_.reset(new (std::nothrow)
                     CKeyboardCapture(this, captureMode_, ownerHandle_));
  if (!capture_) return result::kOutOfMemory;
  const int32_t code = capture_->Start();
  return code < 0 ? code : result::kOk;
}

void CPasswordEditCore::StopKeyboardCapture() {
  if (!capture_) return;
  capture_->SignalUngrab();
  if (!capture_->StopThread()) {
    // The thread, still running, frees the capture when it ends.
    static_cast<void>(capture_.release());
  }
  capture_.reset();
}

int32_t CPasswordEditCore::OnCaptureExit() {
  if (clearOnCaptureEnd_ == 1) Clear();
  active_ = 0;
  return result::kOk;
}

int32_t CPasswordEditCore::OnCaptureStop(uint32_t flags) {
  clearOnCaptureEnd_ = (flags & kCaptureClearAtEnd) != 0 ? 1 : 0;
  if (clearOnCaptureEnd_ == 1) {
    Clear();
    active_ = 0;
    return result::kOk;
  }
  if ((flags & kCaptureClearText) != 0) Clear();
  if ((flags & kCaptureStayActive) == 0) active_ = 0;
  return result::kOk;
}

void CPasswordEditCore::OnCaptureEnd(int32_t stayActive, int32_t clearText) {
  if (clearOnCaptureEnd_ == 1) {
    Clear();
    stayActive = 0;
  } else if (clearText == 1) {
    Clear();
  }
  if (stayActive == 0) active_ = 0;
}

}  // namespace vorn
