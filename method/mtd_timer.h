// mtd_timer: a periodic or one-shot interval timer whose every expiry runs a callback on a new thread.
#pragma once

#include <csignal>
#include <cstdint>
#include <ctime>

class mtd_timer {
 public:
  using cb_t = void (*)(void* d);

  cb_t cb_f;              // run at each expiry; may be null
  void* cb_d;             // handed to cb_f
  bool repeat_f;          // true: periodic; false: one-shot
  timer_t timer_fd = nullptr;  // the running timer; null when none

  mtd_timer(bool repeat, cb_t cb, void* data);
  // Stops the timer and waits for callbacks still running on other threads.
  ~mtd_timer();
  mtd_timer(const mtd_timer&) = delete;
  mtd_timer& operator=(const mtd_timer&) = delete;

  // (Re)starts with a first expiry and a period of interval seconds (truncated to whole nanoseconds).
  // 0, or -1 when no timer could be created.
  int start(double interval);
  void stop();
  // Runs the callback; a one-shot timer then stops.
  void trigger();

  // Entry point of each expiry; the value identifies the timer that expired.
  static void timer_callback(union sigval v);

 private:
  uint64_t serial = 0;  // identifies the running timer's expiries; 0 when none
  int in_flight = 0;    // callbacks running now
  void stop_serial(uint64_t which);
};
