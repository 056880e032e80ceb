#ifndef VORN_PLUGIN_EDIT_CORE_CORE_GATE_H
#define VORN_PLUGIN_EDIT_CORE_CORE_GATE_H

#include <mutex>

namespace vorn {

class CPasswordEditCore;

// The one lock around every entry into an edit core, taken by the browser's
// plug-in thread and by a capture thread alike. Capture threads share it
// with the core, so a thread that outlives its core finds the gate closed
// instead of a freed core. It is recursive because a page event fired from
// inside the core may bring the page's script back into it on the same
// thread.
class CoreGate {
 public:
  explicit CoreGate(CPasswordEditCore* core) : core_(core) {}
  CoreGate(const CoreGate&) = delete;
  CoreGate& operator=(const CoreGate&) = delete;

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

  // core is the core behind the gate, or null once it is closed; read it
  // only while holding the lock.
  CPasswordEditCore* core() const { return core_; }
  // Close waits for any entry in progress and cuts the gate off its core.
  void Close() {
    std::lock_guard<std::recursive_mutex> entry(mutex_);
    core_ = nullptr;
  }

 private:
  std::recursive_mutex mutex_;
  CPasswordEditCore* core_;
};

}  // namespace vorn

#endif
