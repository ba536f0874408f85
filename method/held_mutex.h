// A recursive mutex that knows how often the calling thread holds it, for the process-wide locks whose
// order the program checks (the parameter model's, the mode windows'): a thread can tell whether it holds
// one, which a std::recursive_mutex never says.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace misc {

namespace held_detail {

// The calling thread's holds of every lock of this kind, and the work that waits for the last to go.
inline thread_local int t_all = 0;
inline thread_local std::vector<std::function<void()>> t_after;

inline void released() {
  while (t_all == 0 && !t_after.empty()) {
    std::vector<std::function<void()>> now;
    now.swap(t_after);
    for (std::function<void()>& f : now) f();
  }
}

}  // namespace held_detail

// Whether the calling thread holds a lock of this kind.
inline bool locks_held() { return held_detail::t_all > 0; }

// Runs fn on the calling thread once it holds none of the locks of this kind, at once when it holds none:
// work that must not keep another thread waiting on one of them (a disk write). Work put off runs in the
// order it was put off.
inline void when_unlocked(std::function<void()> fn) {
  if (!locks_held())
    fn();
  else
    held_detail::t_after.push_back(std::move(fn));
}

// Tag makes each such lock a type of its own, and the count is kept per thread and per type: one object of
// each type in the process.
template <class Tag>
class held_mutex {
 public:
  held_mutex() = default;
  held_mutex(const held_mutex&) = delete;
  held_mutex& operator=(const held_mutex&) = delete;

  void lock() {
    m_.lock();
    ++t_held;
    ++held_detail::t_all;
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    ++t_held;
    ++held_detail::t_all;
    return true;
  }
  void unlock() {
    --t_held;
    m_.unlock();
    if (--held_detail::t_all == 0) held_detail::released();
  }
  // How many times the calling thread holds it.
  static int held() { return t_held; }

 private:
  std::recursive_mutex m_;
  static thread_local int t_held;
};

template <class Tag>
thread_local int held_mutex<Tag>::t_held = 0;

}  // namespace misc
