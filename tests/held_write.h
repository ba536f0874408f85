// A card that stops answering for one file: the disk writers' test seam (fs::set_disk_hook, called by the
// disk writer before each posted file or job and by the stores written on the caller's thread) stops the
// writing thread just before it writes that file, until the test lets it go (or a minute, stretched by the
// suite's scale, has passed). Meanwhile the test looks at who waits: the screen, the remote clients, the
// locks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "method/disk_writer.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "tests/wait_until.h"

namespace test_held_write {

class held_write {
 public:
  // Holds every write of a file (or job) whose path ends with name.
  explicit held_write(std::string name) : s_(std::make_shared<state_t>()) {
    s_->name = std::move(name);
    fs::set_disk_hook([s = s_](const std::string& path) { s->hold(path); });
  }
  ~held_write() {
    release();
    fs::set_disk_hook(nullptr);
  }
  held_write(const held_write&) = delete;
  held_write& operator=(const held_write&) = delete;

  // True once a write of the file is held (false after 20 s, stretched by the suite's scale).
  bool begun() {
    std::unique_lock<std::mutex> l(s_->m);
    return s_->cv.wait_for(l, test_wait::bound(std::chrono::seconds(20)), [this] { return s_->held > 0; });
  }
  // The thread whose write is held.
  std::thread::id writer() {
    std::lock_guard<std::mutex> l(s_->m);
    return s_->writer;
  }
  // Whether a write of the file is held now: a thread that waited for it would not have gone on.
  bool holding() {
    std::lock_guard<std::mutex> l(s_->m);
    return s_->inside > 0;
  }
  // The writes of the file begun so far, held or not.
  int writes() {
    std::lock_guard<std::mutex> l(s_->m);
    return s_->writes;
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
    int inside = 0;
    int writes = 0;
    bool open = false;
    std::thread::id writer;

    void hold(const std::string& path) {
      if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0) return;
      std::unique_lock<std::mutex> l(m);
      ++writes;
      if (open) return;
      ++held;
      ++inside;
      writer = std::this_thread::get_id();
      cv.notify_all();
      // A fault that waits for this write on the test's own thread ends the hold after a minute, so the
      // test fails on what it checks rather than hanging.
      if (!cv.wait_for(l, test_wait::bound(std::chrono::seconds(60)), [this] { return open; })) open = true;
      --inside;
    }
  };
  std::shared_ptr<state_t> s_;
};

// Whether the calling thread takes the model's lock within 50 ms, stretched by the suite's scale (it lets go
// of it at once): another thread may hold it for a moment, longer on a busy machine.
inline bool model_lock_free() {
  const auto end = test_wait::deadline(std::chrono::milliseconds(50));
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
