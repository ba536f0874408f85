#include "method/mtd_timer.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

// Expiries carry a serial number rather than the object's address: an expiry that was already on its
// way when its timer was stopped, restarted or destroyed finds no entry here and does nothing.
std::mutex g_mutex;
std::condition_variable g_idle;
uint64_t g_next_serial = 1;
std::map<uint64_t, mtd_timer*>& live_timers() {
  static std::map<uint64_t, mtd_timer*> timers;
  return timers;
}
thread_local mtd_timer* t_running = nullptr;  // the timer whose callback this thread is running
thread_local bool t_destroyed = false;        // that timer was destroyed by its own callback

}  // namespace

mtd_timer::mtd_timer(bool repeat, cb_t cb, void* data) : cb_f(cb), cb_d(data), repeat_f(repeat) {}

mtd_timer::~mtd_timer() {
  stop();
  // Destroyed from its own callback: wait for the other callbacks only, and tell this one to leave the
  // object alone when it returns.
  int self = t_running == this ? 1 : 0;
  std::unique_lock<std::mutex> lock(g_mutex);
  g_idle.wait(lock, [this, self] { return in_flight == self; });
  if (self) t_destroyed = true;
}

int mtd_timer::start(double interval) {
  stop();
  std::lock_guard<std::mutex> lock(g_mutex);
  uint64_t id = g_next_serial++;

  struct sigevent sev {};
  sev.sigev_notify = SIGEV_THREAD;
  sev.sigev_notify_function = &mtd_timer::timer_callback;
  sev.sigev_value.sival_ptr = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  timer_t t = nullptr;
  if (timer_create(CLOCK_REALTIME, &sev, &t) != 0) {
    std::fputs("Create timer faild", stderr);
    return -1;
  }

  double ns_d = interval * 1e9;
  uint64_t ns = ns_d > 0 ? static_cast<uint64_t>(ns_d) : 0;
  struct itimerspec its {};
  its.it_value.tv_sec = static_cast<time_t>(ns / 1000000000u);
  its.it_value.tv_nsec = static_cast<long>(ns % 1000000000u);
  its.it_interval = its.it_value;
  timer_fd = t;
  serial = id;
  live_timers()[id] = this;
  timer_settime(t, 0, &its, nullptr);
  return 0;
}

void mtd_timer::stop() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (timer_fd) timer_delete(timer_fd);
  timer_fd = nullptr;
  live_timers().erase(serial);
  serial = 0;
}

void mtd_timer::stop_serial(uint64_t which) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (serial != which) return;  // restarted meanwhile: leave the new timer running
  if (timer_fd) timer_delete(timer_fd);
  timer_fd = nullptr;
  serial = 0;
}

void mtd_timer::trigger() {
  if (cb_f) cb_f(cb_d);
  if (!repeat_f) stop();
}

void mtd_timer::timer_callback(union sigval v) {
  auto id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v.sival_ptr));
  if (id == 0) return;
  mtd_timer* timer;
  bool one_shot;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = live_timers().find(id);
    if (it == live_timers().end()) return;
    timer = it->second;
    one_shot = !timer->repeat_f;
    // A one-shot timer is armed with its period as well; the first expiry claims it so a second one
    // that comes before it is stopped runs nothing.
    if (one_shot) live_timers().erase(it);
    ++timer->in_flight;
  }

  t_running = timer;
  if (timer->cb_f) timer->cb_f(timer->cb_d);
  t_running = nullptr;
  if (t_destroyed) {
    t_destroyed = false;
    return;
  }
  if (one_shot) timer->stop_serial(id);

  std::lock_guard<std::mutex> lock(g_mutex);
  --timer->in_flight;
  g_idle.notify_all();
}
