// Code the dynamic loader runs for the library itself.

#include "module/control_signals.h"
#include "zlog/vorn_zlog.h"

namespace {

// Logging is configured once, when the browser loads the library. Without a
// usable configuration file logging stays off, which is no concern of the
// plug-in, so the result is not looked at.
__attribute__((constructor)) void PluginLogInit() {
  vorn_log_init_ex("/tmp/npVelquorine.conf");
}

// At unload this runs before the exit handler that the logging library
// registered, which the run-time calls once the library's destructors are
// done; at a normal process exit the handler runs first.
__attribute__((destructor)) void PluginLogFini() { vorn_log_fini(); }

// The control-signal handlers live in this library's code: once it is
// unmapped, a signal that still reached them would jump into nothing.
__attribute__((destructor)) void OnLibraryUnload() {
  vorn::RestoreSignalDispositions();
}

}  // namespace
