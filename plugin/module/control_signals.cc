/*
 * Swaps the control signals' dispositions for an empty handler and back, using one process-wide
 * record indexed like kControlSignals. Installing and restoring form a pair around that record.
 * Blocking is separate and changes only the calling thread's mask.
 */
#include "module/control_signals.h"

#include <pthread.h>

#include <cstddef>
#include <iterator>

namespace vorn {
namespace {

constexpr size_t kSignalCount = std::size(kControlSignals);

struct SavedDispositions {
  bool saved = false;
  struct sigaction actions[kSignalCount];
};

SavedDispositions g_saved;

void OnIgnoredSignal(int) {}

}  // namespace

void InstallIgnoredSignalHandlers() {
  // Without this guard a second call would save the empty handler as the original disposition.
  if (!g_saved.saved) {
    for (size_t i = 0; i < kSignalCount; ++i) {
      sigaction(kControlSignals[i], nullptr, &g_saved.actions[i]);
    }
    g_saved.saved = true;
  }
  for (const int signalNumber : kControlSignals) {
    signal(signalNumber, OnIgnoredSignal);
  }
}

void RestoreSignalDispositions() {
  if (!g_saved.saved) return;
  for (size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction current {};
    if (sigaction(kControlSignals[i], nullptr, &current) != 0) continue;
    // sa_handler names a plain handler only while SA_SIGINFO is clear, so the flag is tested
    // before the comparison.
    if ((current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == OnIgnoredSignal) {
      sigaction(kControlSignals[i], &g_saved.actions[i], nullptr);
    }
  }
  g_saved.saved = false;
}

void BlockControlSignals(sigset_t* set) {
  sigemptyset(set);
  for (const int signalNumber : kControlSignals) sigaddset(set, signalNumber);
  pthread_sigmask(SIG_BLOCK, set, nullptr);
}

}  // namespace vorn
