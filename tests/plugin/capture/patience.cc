/*
 * Polls a condition on the calling thread, sleeping a millisecond between checks, and throws once
 * a check fails after the steady-clock deadline.
 */
#include "patience.h"

#include <stdexcept>
#include <thread>

namespace vorn::test {

void WaitUntil(const std::function<bool()>& condition, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("timed out waiting until " + what);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace vorn::test
