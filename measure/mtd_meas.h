// mtd_meas: the measurement-engine base.
//
// Every engine runs one "measure_thread" that drains its private control queue, applies new settings,
// reads the FPGA stream, turns it into traces in the working frame and publishes results for the GUI
// thread. The base owns the thread with its one cancellation point, the run state, the queue drain, the
// messages to the GUI thread, the stream buffer, the working frame and the result hand-over; the static
// trace-processing, peak-search and band-power routines live here too (mtd_trace.cpp, mtd_peak.cpp,
// mtd_power.cpp), and so do the self-calibration routines that every engine prepares at construction
// (mtd_selfcal.cpp).
//
// Normally one engine exists at a time, so the device and the queues are class-wide. Each engine owns its
// calibration and correction tables, because a mode switch may build the next engine before the last
// one is gone; the device's conversions use the newest engine's tables.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "measure/mtd_result.h"
#include "measure/trace_frame.h"
#include "method/ipc.h"
#include "parameter/base/meas_state.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/sync_msg.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/sa/parm_sa_trace_math.h"
#include "physics/fpga_data.h"
#include "physics/fpga_dev.h"

class parm_system;
class CCalFile;
struct parm_corr_t;

// How a stream value is compared with the stored one.
enum cmp_type_t : uint8_t {
  CMP_NONE = 0,     // overwrite
  CMP_GREATER = 1,  // max hold
  CMP_SMALLER = 2,  // min hold
};

// The engine's short names of the trace-math functions.
constexpr trace_math_t TRACE_MATH_PDIFF = TRACE_MATH_POWER_DIFF;
constexpr trace_math_t TRACE_MATH_PSUM = TRACE_MATH_POWER_SUM;
constexpr trace_math_t TRACE_MATH_LDIFF = TRACE_MATH_LOG_DIFF;
constexpr trace_math_t TRACE_MATH_LOFS = TRACE_MATH_LOG_OFS;

// Remote-control keywords of the trace math functions, by trace_math_t.
extern const char* const trace_math_keyword[TRACE_MATH_NUM];

// The settings an engine starts from: a copy of its mode's live record (a blank one without it), taken
// under the parameter model's lock because remote setters may be writing the record meanwhile.
template <class R>
R live_record_copy(const R* live) {
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  return live != nullptr ? *live : R{};
}

// Takes one detector's value (volts) out of a stream point.
using sample_getter_t = float (*)(const sample_data_t& s);

// One trace's part in a read of the stream that serves several traces at once: a direct trace (written,
// or held with cmp) or an averaged one, from the detector `get`.
struct trace_update_t {
  uint32_t t;
  sample_getter_t get;
  bool avg;
  cmp_type_t cmp;
};

constexpr uint32_t MTD_STREAM_PTS = FPGA_FRAME_MAX_RECORDS;  // stream point records of an engine
constexpr uint32_t MTD_CAL_PTS = 40002;                      // entries of the calibration table

class mtd_meas {
 public:
  explicit mtd_meas(parm_system* parm);
  virtual ~mtd_meas();
  mtd_meas(const mtd_meas&) = delete;
  mtd_meas& operator=(const mtd_meas&) = delete;

  virtual MEAS::STATE get_run_state() { return state_run.load(std::memory_order_relaxed); }
  virtual void thread_handler();
  virtual MEAS::STATE thread_state_deal(MEAS::STATE cur, MEAS::STATE next);
  virtual void fpga_parm_update() {}
  // The GUI thread's fetch: 0 when a new result was copied, -11 when nothing new was published, -12 for
  // a null destination or no result record, -16 when the lock cannot be taken, -22 when size exceeds the
  // engine's result record.
  virtual int get_result_buff(void* dst, size_t size);
  virtual bool save_result() { return true; }
  virtual void save_param() {}
  virtual int msg_deal_mode(sync_msg_t* msg) { return 0; }
  virtual bool calculate_trace(fpga_frame_t* frame, trace_frame_t* tf, size_t n) { return false; }
  virtual bool mtd_trigger_valid();
  virtual bool AutoTune() { return false; }
  // Captures demodulated by an I/Q engine since it started (each one also numbers its result: info.uuid).
  uint64_t iq_passes() const { return iq_pass_count.load(std::memory_order_relaxed); }
  // Steps of the measurements of every engine of the program: what advances the measurement a result is
  // waited for (the points of a triggered sweep, a capture, an EMI scan, meter or final-measurement
  // point), and an engine beginning one (built, or taking a run-state, meter or restart request). Data
  // read while waiting for a trigger is no step, and neither is re-arming for the next sweep. A wait for
  // a result follows it: while it moves, the measurement goes on.
  static uint64_t progress() { return progress_count.load(std::memory_order_relaxed); }
  static void progress_step() { progress_count.fetch_add(1, std::memory_order_relaxed); }
  // The longest the measurement in force may take from one step to the next (s): a segment of a sweep (a
  // whole sweep where the engine judges the trigger only at a sweep's end), a capture, a real-time
  // acquisition, the dwell of an EMI point. Set by the newest engine whenever it programs the device;
  // 0 while no engine has, and once the newest is gone.
  static double longest_step_s() { return longest_step.load(std::memory_order_relaxed); }
  // The share of a core (0..1] a capped I/Q engine's demodulation may take on average; anything else
  // restores the program's tenth. Tests whose checks need many long passes in a slow build lift it.
  static void set_iq_duty(double share);

  // The one FPGA device, built on the first call by the factory the program set at start-up (the
  // hardware device over the board's register window and stream device, or over the simulated
  // instrument); null while none is set. Later calls return the same device.
  static fpga_dev* get_fpga_dev();
  using fpga_dev_factory_t = fpga_dev* (*)();
  static void set_fpga_dev_factory(fpga_dev_factory_t make);

  // The converter-scale value (volts) of a level in dBm with the given attenuation, preamplifier,
  // reference offset and RBW compensation (dB), after the device's IF gain correction and the first
  // values of the engine's correction arrays, at the input impedance load_ohm of the settings programmed.
  static float cal_ADC_from_power(float level, uint8_t att, bool preamp, double ofs, double rbw_comp,
                                  double load_ohm);

  // The newest engine's per-point calibration offsets and amplitude corrections (dB); null while no
  // engine exists.
  static float* get_calData() { return calData.load(); }
  static amp_t* get_corrData() { return corrData.load(); }

  // Refills table[0 .. n-1] with the sum of the amplitude corrections (dB) at n points from start to
  // stop, of the tables the engine's copy of its amplitude record switches on (corr, corr_num). The
  // number of correction tables examined; 0, with the table untouched, without an amplitude object.
  static int corr_data_update(double start, double stop, uint32_t n, amp_t* table, const parm_corr_t* corr,
                              uint8_t corr_num);

  // ---- trace processing (measurement thread) -----------------------------------------------------
  static bool trace_frame_count(fpga_frame_t* f, trace_frame_t* w);
  static void trace_frame_reset(trace_frame_t* w, bool clear);
  static void trace_frame_avg_reset(uint32_t t, trace_frame_t* w);
  // Interpolates n new inputs of a sub-frame of `valid` samples onto `real` output points from output
  // index q; b holds the inputs and receives the outputs and has room for `real` values. The outputs
  // written, or -22.
  static int32_t trace_insert_update(float* b, uint32_t q, uint32_t valid, uint32_t real, uint32_t n);
  static int32_t trace_direct_update_from_fpga(uint32_t t, uint32_t first, trace_frame_t* w, fpga_frame_t* f,
                                               uint32_t n, sample_getter_t get, cmp_type_t cmp);
  static int32_t trace_avg_update_from_fpga(uint32_t t, uint32_t first, trace_frame_t* w, fpga_frame_t* f,
                                            uint32_t n, sample_getter_t get);
  static int32_t trace_math_update(uint32_t t, trace_frame_t* w, uint32_t a, uint32_t b, double offset,
                                   uint32_t n, trace_math_t fn, cmp_type_t cmp);
  static int32_t trace_math_avg_update(uint32_t t, trace_frame_t* w, uint32_t a, uint32_t b, double offset,
                                       uint32_t n, trace_math_t fn);
  static void trace_amplitude_conver(mtd_info_t info, const amp_t* p, amp_t* d, int32_t first, int32_t n);
  // The direct and averaged updates of count traces from one read of the n newest stream records, each
  // followed by its conversion to dBm from the sweep position (as trace_amplitude_conver of
  // min(m, points - position) points): the same results as the per-trace calls above in turn, with the
  // stream read once, and each stretch of points carried through the holds and the conversion while it is in
  // the cache (the averages sum their rows over the whole range afterwards).
  // Streams shorter than the trace (interpolated) go through the per-trace calls. res[j] receives what
  // the per-trace call of job j returns (the values delivered, or -22).
  static void traces_update_from_fpga(trace_frame_t* w, fpga_frame_t* f, uint32_t n, const trace_update_t* jobs,
                                      uint32_t count, int32_t* res);

  // ---- self-calibration (mtd_selfcal.cpp) -----------------------------------------------------------
  // They run on the measurement thread or in an engine's constructor and block the engine meanwhile.
  // A routine that measures leaves the FPGA configuration and the working frame set up for itself.

  // Hands the calibration object the front end's band ends and IF band tables and points the device at
  // the band-filter coefficients. The first call of the process also runs the two IF calibrations (or
  // loads their files); only then is the result true, and the caller reapplies its own settings.
  bool Cal_init();
  // IF gain steps -4..+20 dB against a tone at freq (negative: the internal 100 MHz reference, or the
  // file when there is one). True when the table was measured or loaded.
  bool Cal_IF_Gain(double freq);
  // IF band flatness of the tables of IF if_freq (negative: every table against the reference, or the
  // file when there is one) against a tone at cal_freq.
  bool Cal_RF_IF_Band(double if_freq, double cal_freq);
  // Tracking-generator level table, with the amplitude corrections the engine's record switches on; the
  // outcome is the calibration status and a log entry.
  void Cal_TG(const parm_corr_t* corr, uint8_t corr_num);

  // Diagnostic dump: "/mnt/nfs/<name>" made anew with the title (when given), a header line of the
  // labels and one line per row of the columns' values, comma-separated. 0 when written, -22 for a name
  // that is not a plain file name or a missing column, -5 when the file cannot be opened or written.
  static int save_data_to_file(const char* name, const std::vector<std::string>& labels,
                               const std::vector<const float*>& columns, size_t rows, const char* title);

  // ---- peak search (any thread; pure) ------------------------------------------------------------
  static void peak_calculate(const peak_cal_dsc_t* dsc, mtd_peak_t* result, parm_peak_t s);
  static void peak_calculate(const float* d, uint32_t n, mtd_peak_t* result, const mtd_info_t& info,
                             parm_peak_t s, double zero_bw);
  static void peak_cal_part(const float* d, mtd_peak_t* result, int32_t a, int32_t b, uint32_t n, float jitter);
  static int32_t peak_skip_zero_bw(const float* d, int32_t s, int32_t e, float jitter);
  static void peak_cal_table(const float* d, int32_t start, mtd_peak_t* result, uint32_t n, float jitter);
  static int peak_table_insert(const float* d, int32_t idx, float excursion, mtd_peak_t* table);

 private:
  // The common set-up of the IF calibrations around frequency c; sweep-time rule as given.
  void cal_setup(double c, uint8_t swt_rule);
  // Reads the stream until the frame completes; false after timeout_ms since start_ms.
  bool cal_read_frame(uint64_t start_ms, uint64_t timeout_ms);
  // One level reading at c: true when good, with the peak level in *level.
  bool cal_reading(double c, float* level, float* excursion, double* freq);
  // Programs the FPGA and reads until two readings are good (their mean into *value): 1; 0 after five
  // bad readings in a row; -62 when the time since start_ms runs out.
  int cal_value(double c, uint64_t start_ms, float* value, bool log_unstable);

  static int32_t feed_through_end(const float* d, uint32_t n, const param_set_t& set, double fstep,
                                  double zero_bw);
  static void table_cleanup(const float* d, uint32_t n, mtd_peak_t* result, const param_set_t& set, double fstep,
                            double tstep);

 public:

  // ---- engine-wide tables --------------------------------------------------------------------------
  static fpga_dev* fpga;
  static std::atomic<ipc_msg_fd_t> msg_fd[2];  // [0] control queue, [1] to the GUI thread
  // The newest engine's tables, read by the device's conversions.
  static std::atomic<float*> calData;
  static std::atomic<amp_t*> corrData;

  float* pcalData = nullptr;   // this engine's MTD_CAL_PTS calibration offsets (dB)
  amp_t* corr_data = nullptr;  // this engine's MTD_TRACE_PTS_MAX amplitude corrections (dB)

 protected:
  // data: trace index, then the address of a heap block laid out as mtd_trace_t, which is freed here.
  // The loaded trace stays as it is: the engine stops updating it.
  virtual void msg_load_trace(const uint8_t* data);

  // One engine programs and reads the device at a time. A mode switch can build the new engine while
  // the old one's thread still runs a pass: the engine threads hold the turn except at their
  // cancellation point, and a constructor holds it while it chooses and programs the device, so the
  // old engine's last access ends before the new engine's first. Waiters are served in arrival order;
  // a thread may take the turn again while it holds it.
  class device_turn {
   public:
    device_turn() { take(); }
    ~device_turn() { give(); }
    device_turn(const device_turn&) = delete;
    device_turn& operator=(const device_turn&) = delete;
    static void take();
    static void give();
  };

  void thread_create();
  void thread_cancel();
  // The engine thread's cancellation point; the device turn is given up around it.
  void thread_cancel_tst();
  // The pause of a pass while stopped or paused: until the next control message is sent (sent: the
  // count read before the queue was looked at), at most a few tens of milliseconds.
  void idle_wait(uint64_t sent);
  static void* thread_function(void* engine);

  // Control-queue drain: param is the engine's copy of its mode record of `size` bytes. 1 when new
  // settings, a restart or a single measurement to begin anew arrived, -22 otherwise.
  int sync_msg_deal(void* param, size_t size);
  int sync_msg_num();

  // The common part of save_result: copies the working frame's info (with the device's status word)
  // and traces into the record behind result_buff_p under a try-lock and flags it for the GUI thread.
  // False, without waiting, when the lock is busy or there is no record.
  bool publish_frame();
  // Marks a result being published: the last run-state or restart request taken, and whether the engine
  // has stopped with it (ended: the end of the single measurement it ran).
  void stamp_result(mtd_info_t& published, bool ended) const {
    published.status.req_seq = req_taken.load(std::memory_order_relaxed);
    published.status.ended = ended;
  }

  // The loop of the engines that demodulate I/Q captures (AD, VSA): drains the control queue into the
  // engine's mode record of `size` bytes, applies new settings while running, hands each completed
  // capture to iq_capture and publishes results, answering a restart with the first complete one.
  // Never returns (the thread is cancelled).
  // A capture is demodulated once, as soon as it is complete, and its result published once; captures
  // follow one another no faster than iq_pace. Between these steps, and while
  // stopped or paused, the loop waits for the next control message sent (bounded), not in polls.
  void iq_engine_loop(void* record, size_t size);
  // One completed capture of fpga_frame into trace_frame.
  virtual void iq_capture() {}
  // Triggers the next capture and notes when.
  void iq_trigger();
  // How long the I/Q loop may wait for its next step (a capture's end, the next capture's slot), in ms.
  int iq_wait_ms() const;
  // The shortest time from one capture's trigger to the next: the display's refresh period, or longer
  // when the last pass cost more than the demodulation's share of a core.
  std::chrono::steady_clock::duration iq_pace() const;

  // The longest step of the measurement this engine has just programmed (see longest_step_s).
  static void set_longest_step(double s);

  // Messages to the GUI thread (blocking sends; a failed send is logged and dropped).
  void sync_sw_time(double swt);
  void sync_autotune(bool ok, const mtd_info_t* info);
  void sync_meas_uncal(bool uncal);
  void sync_meas_state(uint8_t type);
  // The measurement a restart asked for is complete and its result published: the report names the last
  // request taken, as that result's stamp does (stamp_result).
  void sync_restart_done();

  pthread_t data_hd_thread{};
  std::atomic<MEAS::STATE> state_run{MEAS::CONTINUE};  // read by the GUI thread without the lock
  MEAS::STATE state_run_bk = MEAS::CONTINUE;
  bool is_meas_restarted = false;
  fpga_cfg_t fpga_cfg;
  fpga_frame_t fpga_frame;
  pthread_mutex_t mutex;
  mtd_result_t* result_buff_p = nullptr;  // set by the derived constructor with result_buff_size
  size_t result_buff_size = 0;
  bool result_updated = false;  // guarded by mutex
  bool result_save = false;
  trace_frame_t* trace_frame = nullptr;
  CCalFile* cal_class = nullptr;
  // I/Q engines: the expected length of a capture (s), set with the settings; whether a capture was
  // triggered and not yet read, and when it was triggered.
  double iq_acq_s = 0.0;
  double iq_pass_cpu_s = 0.0;  // the thread's CPU time in the last demodulation
  // Whether the demodulation's share of a core is capped (VSA, whose short captures would otherwise be
  // demodulated back to back). The audio demodulator takes every capture: its figures and its sound
  // follow the signal without gaps.
  bool iq_duty_capped = false;
  bool iq_armed = false;
  std::chrono::steady_clock::time_point iq_trig_at{};
  std::atomic<uint64_t> iq_pass_count{0};

 protected:
  // Sends a message to the GUI thread; false (logged) when its queue did not take it.
  bool sync_send(sync_msg_t& msg);

 private:
  // True when the acquisition must begin anew (a single measurement asked for, or the RESUME of a pause
  // during which one was asked for): the engine restarts as after new settings.
  bool msg_run_state(MEAS::STATE next);
  static std::atomic<uint64_t> progress_count;
  static std::atomic<double> longest_step;
  std::atomic<uint32_t> req_taken{0};  // the number of the last request taken (sync_msg.h)
  bool thread_started = false;
  bool single_asked_in_pause = false;  // the last run state asked for during the pause in force is SINGLE
  std::unique_ptr<float[]> cal_table_;   // behind pcalData
  std::unique_ptr<amp_t[]> corr_table_;  // behind corr_data
};
