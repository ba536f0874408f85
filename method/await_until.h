// The one wait for another thread's progress where nothing is posted to wait on: a predicate looked at
// every 2 ms until it holds or its bound passes.
#pragma once

#include <chrono>
#include <thread>

namespace misc {

// Calls done() until it holds, for at most bound_ms (0 or less: looks once); whether it held.
template <typename Done>
bool await_until(Done done, int bound_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms > 0 ? bound_ms : 0);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace misc
