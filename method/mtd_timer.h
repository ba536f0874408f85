// mtd_timer: a periodic or one-shot interval timer whose expiries run a callback on the timer's own
// thread, concurrently with the thread that started or stops it.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>

struct mtd_timer_ctl;  // state shared between a running timer and its thread

class mtd_timer {
 public:
  using cb_t = void (*)(void* d);

  cb_t cb_f;      // run at each expiry; may be null
  void* cb_d;     // handed to cb_f
  bool repeat_f;  // true: periodic; false: one-shot
  // The running timer; null when none. Atomic: a one-shot timer clears it on its own thread.
  std::atomic<mtd_timer_ctl*> timer_fd{nullptr};
  struct timespec period {};  // first expiry and period as last armed

  mtd_timer(bool repeat, cb_t cb, void* data);
  // Stops the timer and waits for a callback still running on the timer's thread.
  ~mtd_timer();
  mtd_timer(const mtd_timer&) = delete;
  mtd_timer& operator=(const mtd_timer&) = delete;

  // (Re)starts with a first expiry and a period of interval seconds (truncated to whole nanoseconds).
  // 0, or -1 when no timer could be created.
  int start(double interval);
  void stop();
  // Runs the callback; a one-shot timer then stops.
  void trigger();

  // Entry point of each expiry; serial identifies the timer that expired (0 does nothing).
  static void timer_callback(uint64_t serial);

 private:
  std::shared_ptr<mtd_timer_ctl> ctl;
  uint64_t serial = 0;  // identifies the running timer's expiries; 0 when none
  int in_flight = 0;    // callbacks running now
  void stop_locked();
};
