#ifndef VORN_PLUGIN_CAPTURE_CAPTURE_SIGNALS_H
#define VORN_PLUGIN_CAPTURE_CAPTURE_SIGNALS_H

#include <signal.h>
#include <time.h>

namespace vorn {

// The signals a capture thread waits for, in the order that makes sense of
// them.
//
// SIGINT, SIGUSR2, SIGUSR1 and SIGCHLD are commands only when this process
// sent them (pthread_kill). The kernel's own (a child's exit, an interrupt
// from a terminal) and those of other processes reach the whole process,
// may land on a thread that waits for them, and are then no command: Next
// returns 0 for them. SIGIO counts from anyone; it only asks for a read.
//
// The kernel hands out pending signals lowest number first, which would
// take an end request (SIGUSR1) before a stop request (SIGUSR2) sent just
// before it; Next gives the stop request first.
class CaptureSignals {
 public:
  explicit CaptureSignals(const sigset_t& set) : set_(set) {}

  // Next waits for a signal of the set, at most `timeout` when one is
  // given, and returns its number, 0 for a signal that is no command, or -1
  // when the wait timed out (errno EAGAIN) or failed.
  int Next(const timespec* timeout);

 private:
  int Take(const sigset_t& set, const timespec* timeout);

  sigset_t set_;
  int deferred_ = 0;
};

}  // namespace vorn

#endif
