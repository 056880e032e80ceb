#include "capture/capture_signals.h"

#include <unistd.h>

#include <cerrno>

namespace vorn {
namespace {

bool IsCommand(int signalNumber) {
  return signalNumber == SIGINT || signalNumber == SIGUSR2 ||
         signalNumber == SIGUSR1 || signalNumber == SIGCHLD;
}

}  // namespace

int CaptureSignals::Take(const sigset_t& set, const timespec* timeout) {
  siginfo_t info{};
  int signalNumber = -1;
  if (timeout != nullptr) {
    signalNumber = sigtimedwait(&set, &info, timeout);
  } else {
    // Like sigwait: a handler of some other signal does not end the wait.
    do {
      signalNumber = sigwaitinfo(&set, &info);
    } while (signalNumber < 0 && errno == EINTR);
  }
  if (signalNumber < 0) return -1;
  // Sent by a process (si_code SI_USER, SI_TKILL, ...), and by this one;
  // the kernel's own (a child's exit, a terminal's interrupt) are not.
  const bool sentByUs = info.si_code <= 0 && info.si_pid == getpid();
  if (IsCommand(signalNumber) && !sentByUs) return 0;
  return signalNumber;
}

int CaptureSignals::Next(const timespec* timeout) {
  if (deferred_ != 0) {
    const int signalNumber = deferred_;
    deferred_ = 0;
    return signalNumber;
  }
  const int signalNumber = Take(set_, timeout);
  if (signalNumber != SIGUSR1 || !sigismember(&set_, SIGUSR2)) {
    return signalNumber;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGUSR2);
  const timespec now{};
  if (Take(stop, &now) != SIGUSR2) return signalNumber;
  deferred_ = SIGUSR1;
  return SIGUSR2;
}

}  // namespace vorn
