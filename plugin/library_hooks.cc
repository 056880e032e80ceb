// Code the dynamic loader runs for the library itself.

#include "module/control_signals.h"

namespace {

// The control-signal handlers live in this library's code: once it is
// unmapped, a signal that still reached them would jump into nothing.
__attribute__((destructor)) void OnLibraryUnload() {
  vorn::RestoreSignalDispositions();
}

}  // namespace
