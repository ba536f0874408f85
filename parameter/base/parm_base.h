// Base of every parameter object, and the home of what the parameter side shares process-wide: the
// device status, the run flags, the event mask that asks the GUI thread for structural work, the
// hardware-update counter, the listener lists, the knob step rules, the number formatters and the
// senders of the messages to the measurement thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "method/misc.h"
#include "parameter/base/fpga_attribute.h"
#include "parameter/base/meas_state.h"

using freq_t = double;  // Hz
using amp_t = float;    // dBm or dB, as the owner says
using tim_t = double;   // seconds

struct mtd_trace_t;  // one trace of a result record, owned by the measurement engines

// Parameter events: bits of parm_base::param_event, handled by the GUI thread in the order
// 128, 8, 16, 4, 2, 32, 64.
enum parm_event_e : uint64_t {
  PARM_EVENT_REFRESH_STR = 2,
  PARM_EVENT_MODE_CHANGE = 4,
  PARM_EVENT_MODE_PRESET = 8,
  PARM_EVENT_LOAD_STATE = 16,
  PARM_EVENT_LANGUAGE = 32,
  PARM_EVENT_SCREENSHOT = 64,
  PARM_EVENT_FACTORY = 128,
};

// Six status-bar flags. Written by the GUI thread (and the EMI scan check), read by the GUI thread;
// kept atomic so a flag written on another thread is never torn or raced.
struct run_state_t {
  std::atomic<bool> MEAS_UNCAL{false};
  std::atomic<bool> WAIT_TRIG{false};
  std::atomic<bool> ADC_OVERLOAD{false};
  std::atomic<bool> LO_UNLOCK{false};
  std::atomic<bool> EXT_REF{false};
  std::atomic<bool> ALIGNING{false};

  void init();
};

// Process-wide device status. Texts are written once on the "HardInit" thread before the system
// parameter object is published and only read afterwards; the flags change at run time and are atomic.
struct dev_state_t {
  FPGA::Attribute plat;
  std::atomic<bool> remote_lock{false};
  std::atomic<bool> touch_lock{false};
  uint32_t max_pts = 0;  // 40001, or 1001 for the reduced model
  uint8_t uuid[12] = {};
  misc::Version SW_ver;
  std::string uuid_str;
  std::string if_sw_ver;
  std::string if_hw_ver;
  std::string if_lgc_ver;
  std::string rf_hw_ver;
  std::string rf_lgc_ver;
  std::string code_sn;
  std::string model;
  std::string time;
  bool dft_sn = false;
  std::atomic<bool> debug{false};
  std::atomic<bool> cal_flage{false};
};

// A listener: called with the object it was registered for and the new value.
using parm_sync_func_t = int (*)(void* data, double value);
struct parm_sync_t {
  parm_sync_func_t func = nullptr;
  void* data = nullptr;
};
using sync_vec_t = std::vector<parm_sync_t>;

class parm_base {
 public:
  parm_base() = default;
  ~parm_base() = default;  // not virtual: each derived class declares its own virtual destructor

  virtual void variables_init() {}
  virtual void update_str() {}

  // ---- process-wide state ------------------------------------------------------------------------
  static dev_state_t dev_status;
  static run_state_t run_state;
  static std::atomic<uint64_t> param_event;
  static std::mutex reset_mutex;  // guards fpga_update_flag, fpga_update_time and fpga_update_seq
  static uint64_t fpga_update_flag;
  static uint64_t fpga_update_time;  // tick_get_ms of the last change; 0 = nothing pending
  static uint64_t fpga_update_seq;   // every change ever counted; never cleared
  static int msg_fd[2];              // [0] to the measurement thread, [1] back to the GUI thread
  static void* reset_mtd_param_addr;
  static size_t reset_mtd_param_size;

  // ---- hardware-update counter -------------------------------------------------------------------
  static void update_fpga();
  static void clear_update(bool clear_time);
  // Clears the counter and the time stamp as clear_update(true) does, unless a change was counted after
  // get_update_seq() answered `seq`: that change is still to be sent, and stays pending. True when cleared.
  static bool clear_update_upto(uint64_t seq);
  static uint64_t get_update_seq();
  // A record that could not be sent stays to be sent: the counter is set when nothing else is pending.
  static void keep_update_pending();
  static uint64_t get_update_flag();
  static uint64_t get_update_time();

  // ---- parameter events --------------------------------------------------------------------------
  static void event_add(uint64_t mask);
  static void event_clear(uint64_t mask);
  static bool event_has(uint64_t mask);
  static bool event_has_any(uint64_t mask);
  // A preset asked for a given mode (a remote client's, of the mode open when its command ran): the mode
  // joins the modes to preset and PARM_EVENT_MODE_PRESET is raised. The GUI thread may see the event only
  // after a later mode switch stored another mode, which must not be preset in its place.
  static void preset_request(unsigned mode);
  // The modes asked for since the last call (bit 1 << mode), emptied; 0 when the preset came without one
  // (a local key: the open mode).
  static uint32_t preset_take();

  // ---- device status shortcuts -------------------------------------------------------------------
  static std::string& SN();
  static std::string& model();
  static std::string& version();

  // ---- listeners ---------------------------------------------------------------------------------
  static void parm_sync_add(sync_vec_t& vec, parm_sync_func_t func, void* data);
  static void parm_sync_del(sync_vec_t& vec, parm_sync_func_t func);
  static void parm_sync_clear(sync_vec_t& vec);
  // Taken by value: a listener that edits the same list does not disturb the pass.
  static void parm_sync_exec(sync_vec_t vec, double value);

  // ---- knob steps and table lookups --------------------------------------------------------------
  // rule 0: 1-3, 1: 1-2-5, 2: 1-1.5-2-3-5-7.5 per decade; other rules return val.
  static double var_step_rule(uint8_t rule, bool add, double val);
  // arr ascending, size > 0
  static double var_choice_closest(double val, const double* arr, size_t size);
  static double var_find_pos(double val, const double* arr, size_t size);

  // ---- number formatting -------------------------------------------------------------------------
  // unit_max/unit_min: prefix indexes 0 (y) .. 16 (Y), 8 = no prefix. dec < 0: automatic precision.
  static std::string f_to_str(double val, int unit_max, int unit_min, const std::string& unit, int8_t dec,
                              bool erase, bool space);
  static std::string freq_to_str(double hz, int8_t dec, int8_t lvl);
  static std::string vol_to_str(double volt, int8_t dec, int8_t lvl);
  static std::string watt_to_str(double watt, int8_t dec, int8_t lvl);
  static std::string time_to_str(tim_t sec, int8_t dec);
  static std::string pct_to_str(double fraction, int8_t dec, int8_t lvl);
  static std::string num_to_str(double val, int8_t dec, int8_t lvl);
  static std::string doub_to_str(double val, uint8_t dec);
  static std::string log_to_str(double val, const std::string& unit, uint8_t dec);
  // preci: decimal exponent of the resolution in Hz (0: 1 Hz, 3: 1 kHz, -3: 1 mHz, -6: 1 uHz)
  static std::string freq_to_str_by_preci(double hz, int8_t preci);
  // val ~ x * 10^n with x the first significant digit (truncated)
  static void doub_to_pow(double val, int64_t& x, int64_t& n);
  // val = a * 10^b with 1 <= |a| < 10
  static void doub_to_pow(double val, double& a, int64_t& b);

  // ---- messages to the measurement thread --------------------------------------------------------
  // No sender waits for room in the engine's queue (its senders often hold the model's lock): a message
  // that finds it full is held and goes out, in the order sent, once it has room, ahead of any later one;
  // a newer message of a state (a run state, a pause, the tracking generator's switch, the marker counter,
  // a trace's recalled block or RTSA type, ...) replaces the one held of that state, and only one-off
  // actions are ever dropped for room. Run-state and restart requests are numbered as they are sent
  // (sync_msg.h): their senders return the number, 0 for other messages.
  static void msg_queue_init();
  // Empties both queues and drops what was held for the engine's (a new engine starts from its record).
  static void msg_queue_clear();
  // Sends what is held for a full queue, as far as it has room now; the mode window's pass calls it.
  static void msg_held_flush();
  static uint32_t mtd_msg_state_run(MEAS::STATE state);
  // The EMI meter's own run state (CONTINUE, SINGLE or STOP).
  static uint32_t mtd_msg_meter_run(MEAS::STATE state);
  static void set_touch_led(uint8_t on);
  static void reset_mtd();
  // trace: the variable holding the address of a heap mtd_trace_t, which passes to the engine
  static void load_trace(uint8_t idx, mtd_trace_t** trace);
  static void mtd_msg_tg_sw(bool on);
  static void mtd_msg_cal_IF1_band(double if1_hz, double cal_hz);
  static void mtd_msg_cal_IF_gain(double cal_hz);
  static void mtd_msg_marker_counter(bool on, uint8_t idx, double hz);
  static void mtd_msg_marker(const void* rec, size_t size);
  static void mtd_msg_simple(long type);
  template <typename T>
  static void mtd_msg_simple(long type, T value);
  static uint32_t read_restart_mtd();

 protected:
  // Sends type with size bytes of value, held while the queue is full; a failed send is printed under
  // func's name and dropped.
  static uint32_t msg_send_value(long type, const void* value, size_t size, const char* func);
};

template <typename T>
void parm_base::mtd_msg_simple(long type, T value) {
  static_assert(std::is_same<T, uint8_t>::value || std::is_same<T, bool>::value || std::is_same<T, double>::value,
                "one byte, a bool or a double");
  msg_send_value(type, &value, sizeof(T), __func__);
}
