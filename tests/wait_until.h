// Waiting in tests for something another thread or process brings about: the condition is polled until it
// holds or the time-out ends, so a fast machine does not wait longer than it must and a loaded one is given
// the whole time-out.
//
// Every time-out a test writes is what the developer's machine needs with room to spare; it is stretched by
// the suite's one scale, KRAX_TEST_TIME_SCALE, which ctest sets for the build (wider under the sanitizers,
// see cmake/krax.cmake), so the same waits hold on a machine several times slower: two cores each shared
// with a busy process, or one.
#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace test_wait {

// The factor every time-out is stretched by: KRAX_TEST_TIME_SCALE, at least 1 (1 when unset).
inline double scale() {
  static const double s = [] {
    const char* v = std::getenv("KRAX_TEST_TIME_SCALE");
    const double d = v ? std::strtod(v, nullptr) : 1.0;
    return d > 1.0 ? d : 1.0;
  }();
  return s;
}

// A time-out of base_ms on the developer's machine, stretched by the scale.
inline int ms(int base_ms) { return int(base_ms * scale()); }

// The same for a duration: the steady clock's span a bound of base lasts here.
template <class Rep, class Period>
std::chrono::steady_clock::duration bound(std::chrono::duration<Rep, Period> base) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(base * scale());
}

// The point of the steady clock a bound of base from now ends at.
template <class Rep, class Period>
std::chrono::steady_clock::time_point deadline(std::chrono::duration<Rep, Period> base) {
  return std::chrono::steady_clock::now() + bound(base);
}

// A look for something that must not come about, polled for look_ms as written, not stretched: a fault it
// catches shows at once, so a loaded machine only makes the look less likely to see it, never fails it.
// True when cond() came to hold.
template <typename F>
bool seen_within(F cond, int look_ms, int poll_ms = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(look_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  return true;
}

// True once cond() holds; false when it still does not after timeout_ms (stretched by the scale).
template <typename F>
bool until(F cond, int timeout_ms, int poll_ms = 10) {
  return seen_within(std::move(cond), ms(timeout_ms), poll_ms);
}

}  // namespace test_wait
