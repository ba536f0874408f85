#include "parameter/base/meas_ticket.h"

#include <atomic>
#include <mutex>

#include "parameter/base/parm_base.h"
#include "parameter/base/sync_msg.h"

namespace {

// Guards the start in force with the single awaited, so the GUI thread never judges a result against a
// start's number while that start's single is still being set up. Outlives the threads that send during
// the program's exit.
std::mutex& start_lock() {
  static auto* m = new std::mutex;
  return *m;
}
meas_ticket g_in_force;  // under start_lock()
// How to send the start in force again should the engine's queue be emptied before an engine took it;
// null when nothing was sent to the objects in place. Under start_lock().
uint32_t (*g_resend)(MEAS::STATE) = nullptr;
MEAS::STATE g_state = MEAS::CONTINUE;
// The single awaited, as a waiter's handle (0: none), read without the lock; the handles handed out so
// far under start_lock().
std::atomic<meas_ticket::wait_t> g_awaited{0};
meas_ticket::wait_t g_waits = 0;

// With start_lock(): whether a single is awaited from now on. One asked for while another is awaited
// keeps its handle: whoever waited for the first waits for the newest.
void set_awaited(bool single) {
  if (!single) {
    g_awaited = 0;
    return;
  }
  if (g_awaited.load() != 0) return;
  if (++g_waits == 0) ++g_waits;
  g_awaited = g_waits;
}

}  // namespace

bool meas_ticket::taken(uint32_t stamp) const { return number_ == 0 || sync_req_reached(stamp, number_); }

bool meas_ticket::ended_by(const mtd_info_t& r) const {
  return r.status.ended && r.status.pt_idx == r.set.sweep.points && taken(r.status.req_seq);
}

void meas_ticket::send(bool single, uint32_t (*send)(MEAS::STATE), MEAS::STATE state) {
  std::lock_guard<std::mutex> lock(start_lock());
  g_in_force = meas_ticket(send(state));
  g_resend = send;
  g_state = state;
  set_awaited(single);
}

void meas_ticket::send_single() { send(true, &parm_base::mtd_msg_state_run, MEAS::SINGLE); }

void meas_ticket::send_again() {
  std::lock_guard<std::mutex> lock(start_lock());
  if (g_resend) g_in_force = meas_ticket(g_resend(g_state));
}

bool meas_ticket::send_single_anew() {
  std::lock_guard<std::mutex> lock(start_lock());
  if (!g_resend || g_state != MEAS::SINGLE) return false;
  g_in_force = meas_ticket(g_resend(MEAS::SINGLE));
  set_awaited(true);
  return true;
}

void meas_ticket::objects_built() {
  std::lock_guard<std::mutex> lock(start_lock());
  set_awaited(false);
  g_resend = nullptr;
}

void meas_ticket::objects_gone() {
  std::lock_guard<std::mutex> lock(start_lock());
  g_resend = nullptr;
}

meas_ticket meas_ticket::in_force() {
  std::lock_guard<std::mutex> lock(start_lock());
  return g_in_force;
}

bool meas_ticket::ends(const mtd_info_t& r) {
  std::lock_guard<std::mutex> lock(start_lock());
  return g_in_force.ended_by(r);
}

void meas_ticket::fetched(const mtd_info_t& r) {
  if (g_awaited.load() == 0) return;
  std::lock_guard<std::mutex> lock(start_lock());
  if (g_awaited.load() != 0 && g_in_force.ended_by(r)) set_awaited(false);
}

meas_ticket::wait_t meas_ticket::awaited() { return g_awaited.load(); }

bool meas_ticket::over(wait_t w) { return g_awaited.load() != w; }
