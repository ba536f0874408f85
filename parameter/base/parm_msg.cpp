// Senders of the messages to the measurement thread, and the two queues they travel on.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "method/diag.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/sync_msg.h"
#include "parameter/parm_system/parm_model_lock.h"

namespace {

// What makes a held message the same state as another, so that the newer replaces it: its type and, where
// the engine keeps the state per trace, the trace index. A run-state message is either a run state or a
// pause and its resume, which leave the run state they interrupt as it was. Type 0: a one-off action
// (an automatic tuning, a calibration, an alignment, a demodulation, a diagnostic dump), which no newer
// message makes moot.
struct held_key_t {
  int64_t type = 0;
  int sub = 0;
  bool action() const { return type == 0; }
  bool operator==(const held_key_t& o) const { return type == o.type && sub == o.sub; }
};

// The engine's queue takes no more while the automatic tuning runs or while an engine is being built, and
// its senders often hold the model's lock (remote setters, panel callbacks, the operation-complete query):
// a send never waits for room. A message that finds the queue full waits here instead, in the order it was
// sent, and goes out once the queue has room: before any later message, at the mode window's next pass at
// the latest. The settings record (SYNC_MSG_PARAM) is held as a place only: reset_mtd keeps it pending
// through the update counter and sends the newest settings into that place once the queue has room, and
// nothing sent after it goes ahead of it.
struct held_msg_t {
  int64_t type;
  std::vector<uint8_t> data;
  bool record = false;  // the place of the pending settings record
  held_key_t key{};
};

// Bounds the one-off actions that wait for an engine that takes nothing for long; past it the oldest of
// them goes, and is reported. A state is held once per key, the newest replacing the one held (the engine
// ends where the newest leaves it), so the states need no bound of their own and none is ever dropped.
constexpr size_t k_held_max = 256;

std::mutex& held_lock() {
  static auto* m = new std::mutex;  // outlives the threads that send during the program's exit
  return *m;
}
std::deque<held_msg_t>& held() {
  static auto* q = new std::deque<held_msg_t>;
  return *q;
}
// The number the last run-state or restart request was sent with; under held_lock().
uint32_t g_req_sent = 0;

// A message the engine will never take: a trace block it would have freed is freed here.
void drop(int64_t type, const uint8_t* data, size_t size) {
  if (type != SYNC_MSG_LOAD_TRACE || size < SYNC_LOAD_TRACE_SIZE) return;
  void* block = nullptr;
  std::memcpy(&block, data + SYNC_LOAD_TRACE_ADDR_OFS, sizeof(block));
  std::free(block);
}

void report(int err, const char* func, int line) {
  std::fprintf(stderr, "[ERR][f: %s(),l:%d]: send msg: %d, %s\r\n", func, line, err, std::strerror(err));
}

// One send that does not wait: 0, or the error number (EAGAIN: the queue is full).
int try_send(const sync_msg_t& msg) {
  if (ipc_msg_snd(parm_base::msg_fd[0], &msg, static_cast<int>(msg.text_len()), 2) == 0) return 0;
  return errno;
}

// The state a message to the engine stands for, from what the engines do with it.
held_key_t key_of(int64_t type, const std::vector<uint8_t>& data) {
  switch (type) {
    case SYNC_MSG_RUN_STATE: {
      const bool pause = !data.empty() && (data[0] == MEAS::PAUSE || data[0] == MEAS::RESUME);
      return {type, pause ? 1 : 0};
    }
    case SYNC_MSG_LOAD_TRACE:   // the newest block recalled into a trace is the one it shows
    case SYNC_MSG_RTSA_TRACE:   // a trace's type
      return {type, data.empty() ? -1 : data[0]};
    case SYNC_MSG_TOUCH_LED:
    case SYNC_MSG_TG_SW:
    case SYNC_MSG_MRK_COUNTER:  // the one counter: its switch, marker and frequency
    case SYNC_MSG_MARKER:
    case SYNC_MSG_EMI_METER:
    case SYNC_MSG_RESTART:
    case SYNC_MSG_EMI_PEAK_RST:  // the meter maxima restart from the levels of the newest reset
    case SYNC_MSG_RTSA_SPECTRO:  // the spectrogram row shown
      return {type, 0};
    default:
      return {};
  }
}

// Holds a message that found the queue full (or a record pending): under held_lock(). The held copy of
// its state goes (a trace block in it freed); the new message joins at the end, behind everything sent
// before it, so the numbers of the held requests still rise in queue order.
void hold(const sync_msg_t& msg, const char* func, int line) {
  std::deque<held_msg_t>& q = held();
  held_msg_t m{msg.type, std::vector<uint8_t>(msg.data, msg.data + msg.size)};
  m.key = key_of(m.type, m.data);
  const auto is_action = [](const held_msg_t& h) { return !h.record && h.key.action(); };
  if (!m.key.action()) {
    const auto same =
        std::find_if(q.begin(), q.end(), [&](const held_msg_t& h) { return !h.record && h.key == m.key; });
    if (same != q.end()) {
      drop(same->type, same->data.data(), same->data.size());
      q.erase(same);
    }
  } else if (static_cast<size_t>(std::count_if(q.begin(), q.end(), is_action)) >= k_held_max) {
    const auto oldest = std::find_if(q.begin(), q.end(), is_action);
    report(ENOSPC, func, line);
    drop(oldest->type, oldest->data.data(), oldest->data.size());
    q.erase(oldest);
  }
  q.push_back(std::move(m));
}

// Sends the held messages, oldest first, as far as the queue has room. Under held_lock(). At the place of
// the pending record the newest record goes out when the caller has it (record: reset_mtd's copy; its
// send's outcome into *record_err), else the messages behind that place stay. True when none is left.
bool flush_held(const sync_msg_t* record = nullptr, int* record_err = nullptr) {
  std::deque<held_msg_t>& q = held();
  while (!q.empty()) {
    held_msg_t& h = q.front();
    int err;
    if (h.record) {
      if (!record) return false;
      err = try_send(*record);
      if (record_err) *record_err = err;
      if (err == EAGAIN) return false;
      if (err != 0) report(err, "reset_mtd", __LINE__);
    } else {
      sync_msg_t msg(h.type);
      msg.size = h.data.size();
      if (msg.size) std::memcpy(msg.data, h.data.data(), msg.size);
      err = try_send(msg);
      if (err == EAGAIN) return false;
      if (err != 0) {
        report(err, "msg_held_flush", __LINE__);
        drop(msg.type, msg.data, msg.size);
      }
    }
    q.pop_front();
  }
  return true;
}

// Sends to the measurement thread behind the messages still held, never waiting: what does not fit is
// held. A failed send is reported under the sender's name and the message dropped. A run-state or restart
// request is numbered here, in the order it joins the queue; its number, or 0 for other messages.
uint32_t msg_send(sync_msg_t msg, const char* func, int line) {
  std::lock_guard<std::mutex> lock(held_lock());
  uint32_t seq = 0;
  if (sync_msg_is_request(msg.type)) {
    // 0 stands for no request (meas_ticket): the numbers wrap past it.
    if (++g_req_sent == 0) ++g_req_sent;
    seq = g_req_sent;
    std::memcpy(msg.data + SYNC_REQ_SEQ_OFS, &seq, sizeof(seq));
    msg.size = SYNC_REQ_SIZE;
  }
  const int err = flush_held() ? try_send(msg) : EAGAIN;
  if (err == EAGAIN) {
    hold(msg, func, line);
  } else if (err != 0) {
    report(err, func, line);
    drop(msg.type, msg.data, msg.size);
  }
  return seq;
}

#define MSG_SEND(msg) msg_send((msg), __func__, __LINE__)

}  // namespace

void parm_base::msg_queue_init() {
  const int keys[2] = {SYNC_MSG_KEY_MTD, SYNC_MSG_KEY_GUI};
  for (int i = 0; i < 2; i++) {
    msg_fd[i] = ipc_msg_get(keys[i]);
    if (msg_fd[i] < 0) {
      const int err = errno;
      LOG_ERR("Create msg queue err(%d, %s)\r\n", err, std::strerror(err));
      std::exit(-1);
    }
  }
}

void parm_base::msg_queue_clear() {
  {
    // Held for the engine the queue belonged to: it goes with the queued messages.
    std::lock_guard<std::mutex> lock(held_lock());
    for (const held_msg_t& m : held()) drop(m.type, m.data.data(), m.data.size());
    held().clear();
  }
  sync_msg_t msg;
  for (int fd : msg_fd) {
    if (fd < 0) continue;
    int got;
    while ((got = ipc_msg_rcv(fd, &msg, static_cast<int>(sync_msg_t::TEXT_MAX), 0, 2)) >= 0) {
      if (fd == msg_fd[0]) drop(msg.type, msg.data, got >= 8 ? static_cast<size_t>(got) - 8 : 0);
    }
  }
}

void parm_base::msg_held_flush() {
  std::lock_guard<std::mutex> lock(held_lock());
  (void)flush_held();
}

uint32_t parm_base::msg_send_value(long type, const void* value, size_t size, const char* func) {
  sync_msg_t msg(type);
  if (size > sync_msg_t::DATA_MAX) return 0;
  if (size) std::memcpy(msg.data, value, size);
  msg.size = size;
  return msg_send(msg, func, __LINE__);
}

uint32_t parm_base::mtd_msg_state_run(MEAS::STATE state) {
  const uint8_t v = state;
  return msg_send_value(SYNC_MSG_RUN_STATE, &v, 1, __func__);
}

uint32_t parm_base::mtd_msg_meter_run(MEAS::STATE state) {
  const uint8_t v = state;
  return msg_send_value(SYNC_MSG_EMI_METER, &v, 1, __func__);
}

void parm_base::set_touch_led(uint8_t on) { msg_send_value(SYNC_MSG_TOUCH_LED, &on, 1, __func__); }

void parm_base::reset_mtd() {
  if (!reset_mtd_param_addr || !reset_mtd_param_size) return;
  if (reset_mtd_param_size > sync_msg_t::DATA_MAX) return;
  sync_msg_t msg(SYNC_MSG_PARAM);
  // Remote setters write the record on the dispatch thread under the model's lock: the engine gets a
  // whole record, never half of a change. The lock is held until the record is sent and the counter
  // cleared, so a change cannot fall between the copy and the clear, and a copy taken on another thread
  // cannot reach the engine after a newer one.
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  // A change counted after this (by a setter that does not take the lock) may be missing from the copy:
  // it stays pending and goes with the next send.
  const uint64_t copied = get_update_seq();
  std::memcpy(msg.data, reset_mtd_param_addr, reset_mtd_param_size);
  msg.size = reset_mtd_param_size;
  // Never waits for room: the engine's queue stays full while the automatic tuning runs or an engine is
  // being built, and every remote command and panel callback would wait behind this lock meanwhile (the
  // thread that builds the engine among them). The record stays pending instead, its place held among the
  // messages, and the mode window's next pass sends it there, newest settings and all. It does not pass
  // messages sent before it, and none sent after it passes it.
  int err = EAGAIN;
  {
    std::lock_guard<std::mutex> lock(held_lock());
    std::deque<held_msg_t>& q = held();
    const bool placed = std::any_of(q.begin(), q.end(), [](const held_msg_t& h) { return h.record; });
    if (placed) {
      (void)flush_held(&msg, &err);
    } else if (flush_held()) {
      err = try_send(msg);
      if (err != 0 && err != EAGAIN) report(err, __func__, __LINE__);
    }
    if (err == EAGAIN && !placed) q.push_back(held_msg_t{SYNC_MSG_PARAM, {}, true});
  }
  // A failed send leaves the counter and time stamp set, so the mode window tries again; a record that
  // found the queue full with nothing counted (a restart) is counted now for the same reason.
  if (err == 0)
    (void)clear_update_upto(copied);
  else if (err == EAGAIN)
    keep_update_pending();
}

void parm_base::load_trace(uint8_t idx, mtd_trace_t** trace) {
  if (!trace) return;
  sync_msg_t msg(SYNC_MSG_LOAD_TRACE);
  msg.data[0] = idx;
  std::memcpy(msg.data + SYNC_LOAD_TRACE_ADDR_OFS, trace, sizeof(*trace));
  msg.size = SYNC_LOAD_TRACE_SIZE;
  MSG_SEND(msg);
}

void parm_base::mtd_msg_tg_sw(bool on) { msg_send_value(SYNC_MSG_TG_SW, &on, 1, __func__); }

void parm_base::mtd_msg_cal_IF1_band(double if1_hz, double cal_hz) {
  const double v[2] = {if1_hz, cal_hz};
  msg_send_value(SYNC_MSG_IF1_BAND_CAL, v, SYNC_IF1_BAND_SIZE, __func__);
}

void parm_base::mtd_msg_cal_IF_gain(double cal_hz) {
  msg_send_value(SYNC_MSG_IF_GAIN_CAL, &cal_hz, sizeof(cal_hz), __func__);
}

void parm_base::mtd_msg_marker_counter(bool on, uint8_t idx, double hz) {
  sync_msg_t msg(SYNC_MSG_MRK_COUNTER);
  msg.data[0] = on ? 1 : 0;
  msg.data[1] = idx;
  std::memcpy(msg.data + SYNC_MRK_COUNTER_FREQ_OFS, &hz, sizeof(hz));
  msg.size = SYNC_MRK_COUNTER_SIZE;
  MSG_SEND(msg);
}

void parm_base::mtd_msg_marker(const void* rec, size_t size) {
  if (!rec || size > sync_msg_t::DATA_MAX) return;
  msg_send_value(SYNC_MSG_MARKER, rec, size, __func__);
}

void parm_base::mtd_msg_simple(long type) { msg_send_value(type, nullptr, 0, __func__); }

uint32_t parm_base::read_restart_mtd() {
  const uint8_t one = 1;
  return msg_send_value(SYNC_MSG_RESTART, &one, 1, __func__);
}
