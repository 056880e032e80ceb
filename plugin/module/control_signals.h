#ifndef VORN_PLUGIN_MODULE_CONTROL_SIGNALS_H
#define VORN_PLUGIN_MODULE_CONTROL_SIGNALS_H

#include <signal.h>

namespace vorn {

// The control signals of the keystroke-capture threads. Until a thread
// takes them with sigwait they must not stop the browser, so they get a
// handler that does nothing.
inline constexpr int kControlSignals[] = {SIGINT, SIGIO, SIGUSR2, SIGCHLD,
                                          SIGUSR1};

// InstallIgnoredSignalHandlers gives each control signal the empty
// handler. The first call remembers the dispositions it replaces.
void InstallIgnoredSignalHandlers();

// RestoreSignalDispositions puts back the remembered dispositions of those
// signals whose handler is still the empty one, so that no signal lands in
// the library once it is unloaded. Signals that someone else has taken
// over since are left alone.
void RestoreSignalDispositions();

// BlockControlSignals fills `set` with the control signals and blocks them
// in the calling thread, so that threads it starts later inherit the mask
// and can take them with sigwait.
void BlockControlSignals(sigset_t* set);

}  // namespace vorn

#endif
