// Holds the writes of one stored file while a test looks at the locks: the store's test seam stops the
// writing thread just before it writes, until the test lets it go. A store that copies what it writes
// under the parameter model's lock and writes without it leaves that lock free the whole time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "parameter/base/parm_store.h"
#include "parameter/parm_system/parm_model_lock.h"

namespace test_held_write {

class held_write {
 public:
  // Holds every write of a file whose path ends with name.
  explicit held_write(std::string name) : s_(std::make_shared<state_t>()) {
    s_->name = std::move(name);
    parm_store::set_write_hook([s = s_](const std::string& path) { s->hold(path); });
  }
  ~held_write() {
    release();
    parm_store::set_write_hook(nullptr);
  }
  held_write(const held_write&) = delete;
  held_write& operator=(const held_write&) = delete;

  // True once a write of the file is held (false after 20 s).
  bool begun() {
    std::unique_lock<std::mutex> l(s_->m);
    return s_->cv.wait_for(l, std::chrono::seconds(20), [this] { return s_->held > 0; });
  }
  // The thread whose write is held.
  std::thread::id writer() {
    std::lock_guard<std::mutex> l(s_->m);
    return s_->writer;
  }
  // Lets every held write and every later one go.
  void release() {
    std::lock_guard<std::mutex> l(s_->m);
    s_->open = true;
    s_->cv.notify_all();
  }

 private:
  // Shared with the hook, which a writer may still be leaving when the test ends.
  struct state_t {
    std::string name;
    std::mutex m;
    std::condition_variable cv;
    int held = 0;
    bool open = false;
    std::thread::id writer;

    void hold(const std::string& path) {
      if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0) return;
      std::unique_lock<std::mutex> l(m);
      if (open) return;
      ++held;
      writer = std::this_thread::get_id();
      cv.notify_all();
      cv.wait(l, [this] { return open; });
    }
  };
  std::shared_ptr<state_t> s_;
};

// Whether the calling thread takes the model's lock within 50 ms (it lets go of it at once).
inline bool model_lock_free() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  for (;;) {
    if (parm_model_lock().try_lock()) {
      parm_model_lock().unlock();
      return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace test_held_write
