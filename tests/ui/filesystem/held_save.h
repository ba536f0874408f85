// A card that stops answering, for the save task: while a held_disk lives, every save task stops before
// it writes until the test lets it go (at the latest after 60 s, so a fault that never lets it go ends
// the test with its failures rather than a hang).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tests/wait_until.h"
#include "ui/filesystem/wnd_save.h"

namespace held_save {

class held_disk {
 public:
  held_disk() {
    wnd_save::set_save_hold([this] {
      const int n = entered_.fetch_add(1) + 1;
      std::unique_lock<std::mutex> g(m_);
      cv_.wait_for(g, std::chrono::seconds(60), [this, n] { return open_ || n <= let_go_; });
    });
  }
  ~held_disk() {
    release();
    // A task still inside the hold reads this object.
    (void)test_wait::until([] { return wnd_save::save_task_idle(); }, 60000);
    wnd_save::set_save_hold(nullptr);
  }
  held_disk(const held_disk&) = delete;
  held_disk& operator=(const held_disk&) = delete;

  // Tasks held so far (each started task enters once).
  int entered() const { return entered_.load(); }
  // Lets every task held now and later go.
  void release() {
    {
      std::lock_guard<std::mutex> g(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Lets the first n tasks to enter go, and holds the later ones.
  void let_go(int n) {
    {
      std::lock_guard<std::mutex> g(m_);
      let_go_ = n;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int let_go_ = 0;
  std::atomic<int> entered_{0};
};

}  // namespace held_save
