// A recursive mutex that knows how often the calling thread holds it, for the process-wide locks whose
// order the program checks (the parameter model's, the mode windows'): a thread can tell whether it holds
// one, which a std::recursive_mutex never says.
#pragma once

#include <mutex>

namespace misc {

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
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    ++t_held;
    return true;
  }
  void unlock() {
    --t_held;
    m_.unlock();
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
