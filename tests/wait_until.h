// Waiting in tests for something another thread or process brings about: the condition is polled until it
// holds or the time-out ends, so a fast machine does not wait longer than it must and a loaded one is given
// the whole time-out.
#pragma once

#include <chrono>
#include <thread>

namespace test_wait {

// True once cond() holds; false when it still does not after timeout_ms.
template <typename F>
bool until(F cond, int timeout_ms, int poll_ms = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  return true;
}

}  // namespace test_wait
