#ifndef VORN_TESTS_LOG_DIAG_CAPTURE_H
#define VORN_TESTS_LOG_DIAG_CAPTURE_H

#include <string>

namespace vorn::test {

// Both self-diagnostic variables point at one file per test process, set
// before main so that the channel's first report already sees them.
// DiagTake returns what was written since the last call and empties it.
std::string DiagTake();

}  // namespace vorn::test

#endif
