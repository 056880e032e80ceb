#ifndef VORN_TESTS_PLUGIN_CAPTURE_PATIENCE_H
#define VORN_TESTS_PLUGIN_CAPTURE_PATIENCE_H

#include <chrono>
#include <functional>
#include <string>

namespace vorn::test {

// How long a test waits for something that must happen; far beyond what
// any of it takes, so that only a fault reaches it.
inline constexpr std::chrono::seconds kPatience{20};

// WaitUntil checks `condition` until it holds and throws when it has not
// within kPatience; `what` names it in the message.
void WaitUntil(const std::function<bool()>& condition, const std::string& what);

}  // namespace vorn::test

#endif
