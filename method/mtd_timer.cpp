#include "method/mtd_timer.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

// The timer runs on a thread of its own that sleeps until each expiry on the monotonic clock, so
// setting the system clock neither fires nor delays it. (POSIX timers that start a thread per expiry
// would do the same, but their helper thread is invisible to the thread sanitizer the tests run under.)
struct mtd_timer_ctl {
  std::mutex m;
  std::condition_variable cv;
  bool stopped = false;
};

namespace {

// Expiries carry a serial number rather than the object's address: an expiry that was already on its
// way when its timer was stopped, restarted or destroyed finds no entry here and does nothing.
std::mutex g_mutex;
std::condition_variable& g_idle = *new std::condition_variable;  // never destroyed, as below
uint64_t g_next_serial = 1;
// Never destroyed: a timer thread may still look a serial up while the program exits.
std::map<uint64_t, mtd_timer*>& live_timers() {
  static auto* timers = new std::map<uint64_t, mtd_timer*>;
  return *timers;
}
thread_local mtd_timer* t_running = nullptr;  // the timer whose callback this thread is running
thread_local bool t_destroyed = false;        // that timer was destroyed by its own callback

void timer_thread(std::shared_ptr<mtd_timer_ctl> ctl, uint64_t serial, std::chrono::nanoseconds period) {
  auto next = std::chrono::steady_clock::now() + period;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(ctl->m);
      if (ctl->cv.wait_until(lock, next, [&] { return ctl->stopped; })) return;
    }
    mtd_timer::timer_callback(serial);
    // A callback that overran one or more periods gives one expiry, not a burst to catch up.
    auto now = std::chrono::steady_clock::now();
    next += period;
    if (next <= now) next = now + period;
  }
}

void signal_stop(const std::shared_ptr<mtd_timer_ctl>& ctl) {
  if (!ctl) return;
  std::lock_guard<std::mutex> lock(ctl->m);
  ctl->stopped = true;
  ctl->cv.notify_all();
}

}  // namespace

mtd_timer::mtd_timer(bool repeat, cb_t cb, void* data) : cb_f(cb), cb_d(data), repeat_f(repeat) {}

mtd_timer::~mtd_timer() {
  stop();
  // Destroyed from its own callback: wait for nothing, and tell that callback to leave the object alone
  // when it returns.
  int self = t_running == this ? 1 : 0;
  std::unique_lock<std::mutex> lock(g_mutex);
  g_idle.wait(lock, [this, self] { return in_flight == self; });
  if (self) t_destroyed = true;
}

int mtd_timer::start(double interval) {
  stop();
  double ns_d = interval * 1e9;
  // Capped at about 31 years so that deadlines on the steady clock cannot overflow.
  constexpr double kMaxNs = 1e18;
  uint64_t ns = ns_d >= 1 ? static_cast<uint64_t>(ns_d < kMaxNs ? ns_d : kMaxNs) : 0;

  std::lock_guard<std::mutex> lock(g_mutex);
  period.tv_sec = static_cast<time_t>(ns / 1000000000u);
  period.tv_nsec = static_cast<long>(ns % 1000000000u);
  if (ns == 0) return 0;  // a zero interval leaves the timer disarmed

  auto new_ctl = std::make_shared<mtd_timer_ctl>();
  uint64_t id = g_next_serial++;
  try {
    std::thread(timer_thread, new_ctl, id, std::chrono::nanoseconds(ns)).detach();
  } catch (const std::system_error&) {
    std::fputs("Create timer faild", stderr);
    return -1;
  }
  ctl = new_ctl;
  timer_fd = ctl.get();
  serial = id;
  live_timers()[id] = this;
  return 0;
}

void mtd_timer::stop_locked() {
  signal_stop(ctl);
  ctl.reset();
  timer_fd = nullptr;
  live_timers().erase(serial);
  serial = 0;
}

void mtd_timer::stop() {
  std::lock_guard<std::mutex> lock(g_mutex);
  stop_locked();
}

void mtd_timer::trigger() {
  if (cb_f) cb_f(cb_d);
  if (!repeat_f) stop();
}

void mtd_timer::timer_callback(uint64_t id) {
  if (id == 0) return;
  mtd_timer* timer;
  cb_t cb;
  void* data;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = live_timers().find(id);
    if (it == live_timers().end()) return;
    timer = it->second;
    cb = timer->cb_f;
    data = timer->cb_d;
    // A one-shot timer is over at its expiry: it reads as stopped while its callback runs, and the
    // callback may start it again.
    if (!timer->repeat_f) timer->stop_locked();
    ++timer->in_flight;
  }

  t_running = timer;
  if (cb) cb(data);
  t_running = nullptr;
  if (t_destroyed) {
    t_destroyed = false;
    return;
  }

  std::lock_guard<std::mutex> lock(g_mutex);
  --timer->in_flight;
  g_idle.notify_all();
}
