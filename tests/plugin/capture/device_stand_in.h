#ifndef VORN_TESTS_PLUGIN_CAPTURE_DEVICE_STAND_IN_H
#define VORN_TESTS_PLUGIN_CAPTURE_DEVICE_STAND_IN_H

#include <sys/types.h>

#include <string>

namespace vorn::test {

// The keyboard-security device as the test plays it, inside a child in a
// private mount namespace (RunIsolated): a tmpfs over /dev, and, when asked
// for, a FIFO at /dev/kbdssvc that the test writes key events into.
class DeviceFifo {
 public:
  // Mounts the tmpfs; with `present`, makes the FIFO and holds it open for
  // writing, so that the capture thread's open does not wait.
  explicit DeviceFifo(bool present);
  DeviceFifo(const DeviceFifo&) = delete;
  DeviceFifo& operator=(const DeviceFifo&) = delete;
  ~DeviceFifo();

  // WaitUntilReaderListens waits until the capture thread has the device
  // open with signal-driven input: only data written after that raises
  // SIGIO for it.
  void WaitUntilReaderListens();
  // Write hands `bytes` to the reader in one write, so one read gets them.
  void Write(const std::string& bytes);
  // CloseWriter leaves the reader at end of file.
  void CloseWriter();

 private:
  int writer_ = -1;
};

// The device's control requests as the test answers them: a seccomp filter
// passes every start or stop request of this thread, and of the threads it
// starts from then on, to the test, which answers it.
class ControlRequests {
 public:
  struct Request {
    pid_t thread;  // the kernel thread id of the caller
    unsigned long number;
    unsigned long argument;
  };

  ControlRequests() = default;
  ControlRequests(const ControlRequests&) = delete;
  ControlRequests& operator=(const ControlRequests&) = delete;
  ~ControlRequests();

  // Install sets the filter up. It returns false with `*reason` where that
  // is refused, or where the filter does not see this process's system
  // calls (as under an emulator).
  bool Install(std::string* reason);
  // Next waits for the next request (and throws when none comes); Answer
  // lets that request fail with `error` as its errno, or succeed with 0.
  Request Next();
  void Answer(int error);

 private:
  int listener_ = -1;
  unsigned long long pendingId_ = 0;
};

}  // namespace vorn::test

#endif
