#include "measure/mtd_meas.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>

#include "method/diag.h"
#include "method/ipc.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "hardware/cal_file.h"
#include "physics/fpga_kra3x.h"

fpga_dev* mtd_meas::fpga = nullptr;
std::atomic<ipc_msg_fd_t> mtd_meas::msg_fd[2] = {{-1}, {-1}};
std::atomic<float*> mtd_meas::calData{nullptr};
std::atomic<amp_t*> mtd_meas::corrData{nullptr};
std::atomic<uint64_t> mtd_meas::progress_count{0};
std::atomic<double> mtd_meas::longest_step{0.0};

namespace {

std::mutex dev_lock;
fpga_dev* the_dev = nullptr;  // lives for the whole process
mtd_meas::fpga_dev_factory_t dev_factory = nullptr;

[[noreturn]] void out_of_memory(int status, int line) {
  std::fprintf(stderr, "[ERR][f: %s(),l:%d]: malloc memory faild\r\n", "mtd_meas", line);
  std::exit(status);
}

}  // namespace

void mtd_meas::set_fpga_dev_factory(fpga_dev_factory_t make) {
  std::lock_guard<std::mutex> g(dev_lock);
  dev_factory = make;
}

fpga_dev* mtd_meas::get_fpga_dev() {
  std::lock_guard<std::mutex> g(dev_lock);
  if (the_dev == nullptr) {
    fpga_dev::adc_from_power = &mtd_meas::cal_ADC_from_power;
    fpga_kra3x::cal_data = &mtd_meas::get_calData;
    if (dev_factory != nullptr) the_dev = dev_factory();
  }
  return the_dev;
}

float mtd_meas::cal_ADC_from_power(float level, uint8_t att, bool preamp, double ofs, double rbw_comp,
                                   double load_ohm) {
  double if_gain = fpga_dev::instance != nullptr ? fpga_dev::instance->cal_IF_gain : 0.0;
  const amp_t* corr = get_corrData();
  double p = level - (att - if_gain - (preamp ? 20 : 0) + ofs + rbw_comp) - (corr != nullptr ? corr[0] : 0);
  if (get_calData() != nullptr) p += get_calData()[0];
  return parm_ampt::dbm_to_volts(p, load_ohm);
}

// ---- life ----------------------------------------------------------------------------------------------

mtd_meas::mtd_meas(parm_system* parm) {
  // The system-parameter object's calibration object: the one the process publishes.
  cal_class = parm != nullptr ? CCalFile::cal_class : nullptr;
  msg_fd[0] = parm_base::msg_fd[0];
  msg_fd[1] = parm_base::msg_fd[1];

  fpga_frame.stream.data = static_cast<sample_data_t*>(std::malloc(sizeof(sample_data_t) * MTD_STREAM_PTS));
  if (fpga_frame.stream.data == nullptr) out_of_memory(-1, __LINE__);
  fpga_frame.stream.cap_num = MTD_STREAM_PTS;

  cal_table_.reset(new (std::nothrow) float[MTD_CAL_PTS]());
  corr_table_.reset(new (std::nothrow) amp_t[MTD_TRACE_PTS_MAX]());
  if (cal_table_ == nullptr || corr_table_ == nullptr) out_of_memory(-1, __LINE__);
  pcalData = cal_table_.get();
  corr_data = corr_table_.get();
  calData = pcalData;
  corrData = corr_data;

  trace_frame = new (std::nothrow) trace_frame_t;
  if (trace_frame == nullptr || !trace_frame->avg_pool.valid()) out_of_memory(-12, __LINE__);

  trace_frame->info.uuid = 0;
  trace_frame_reset(trace_frame, true);
  result_updated = false;

  {
    device_turn turn;
    fpga = get_fpga_dev();
  }
  pthread_mutex_init(&mutex, nullptr);
  // A new engine begins measuring; nothing it measures is programmed yet.
  set_longest_step(0);
  progress_step();
}

mtd_meas::~mtd_meas() {
  LOG_INF("%s\r\n", "~mtd_meas");
  pthread_mutex_destroy(&mutex);
  std::free(fpga_frame.stream.data);
  fpga_frame.stream.data = nullptr;
  // The device goes on with no tables only when this engine was the newest.
  float* cal = pcalData;
  const bool newest = calData.compare_exchange_strong(cal, nullptr);
  // Nothing measures what this engine programmed any more: a wait for the next engine's first result is
  // bounded by that engine's build, not by a step of this one (a sweep of an hour judged whole, say).
  if (newest) set_longest_step(0);
  amp_t* corr = corr_data;
  corrData.compare_exchange_strong(corr, nullptr);
  delete trace_frame;
}

// ---- thread --------------------------------------------------------------------------------------------

namespace {
void thread_cleanup(void*) { LOG_INF("%s\r\n", "thread_cleanup"); }

// The device turn: a ticket lock, so a constructor waiting for an engine's pass to end is not overtaken by
// that engine taking the turn straight back.
std::mutex turn_mutex;
std::condition_variable turn_cv;
uint64_t turn_next = 0;     // the next ticket handed out; guarded by turn_mutex
uint64_t turn_serving = 0;  // the ticket that holds the turn; guarded by turn_mutex
thread_local unsigned turn_depth = 0;
}  // namespace

void mtd_meas::device_turn::take() {
  if (turn_depth++ > 0) return;
  std::unique_lock<std::mutex> lock(turn_mutex);
  const uint64_t ticket = turn_next++;
  turn_cv.wait(lock, [ticket] { return turn_serving == ticket; });
}

void mtd_meas::device_turn::give() {
  if (turn_depth == 0 || --turn_depth > 0) return;
  {
    std::lock_guard<std::mutex> lock(turn_mutex);
    turn_serving++;
  }
  turn_cv.notify_all();
}

void* mtd_meas::thread_function(void* engine) {
  pthread_setname_np(pthread_self(), "measure_thread");
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
  pthread_cleanup_push(thread_cleanup, nullptr);
  device_turn::take();
  static_cast<mtd_meas*>(engine)->thread_handler();
  device_turn::give();
  LOG_INF("data deal thread exit\r\n");
  pthread_cleanup_pop(0);
  return nullptr;
}

void mtd_meas::thread_create() {
  int rc = pthread_create(&data_hd_thread, nullptr, &mtd_meas::thread_function, this);
  if (rc != 0) {
    LOG_ERR("Create thread faild: %d\r\n", rc);
    std::exit(-1);
  }
  thread_started = true;
}

void mtd_meas::thread_cancel() {
  if (!thread_started) return;  // a constructor that failed before its thread started
  int rc = pthread_cancel(data_hd_thread);
  LOG_INF("thread cancel %d\r\n", rc);
  void* ret = nullptr;
  pthread_join(data_hd_thread, &ret);
  thread_started = false;
  LOG_INF("thread %scanceled!\r\n", ret == PTHREAD_CANCELED ? "" : "not ");
}

void mtd_meas::thread_cancel_tst() {
  // Cancelled here, the thread ends without the turn.
  const unsigned held = turn_depth;
  for (unsigned i = 0; i < held; i++) device_turn::give();
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
  pthread_testcancel();
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  for (unsigned i = 0; i < held; i++) device_turn::take();
}

void mtd_meas::thread_handler() {
  for (;;) {
    LOG_INF("MTD Thread Loop! %s\r\n", "base");
    thread_cancel_tst();
    sleep(1);
  }
}

void mtd_meas::idle_wait(uint64_t sent) {
  // Stopped or paused, only a control message starts the engine again: it is taken as soon as one is
  // sent; the wait is bounded for the cancellation check (a closing window waits for it).
  constexpr int k_idle_wait_ms = 50;
  if (result_save) {
    usleep(1000);
    return;
  }
  ipc_msg_sent_wait(sent, k_idle_wait_ms);
}

// ---- run state -----------------------------------------------------------------------------------------

MEAS::STATE mtd_meas::thread_state_deal(MEAS::STATE cur, MEAS::STATE next) {
  if (next == MEAS::PAUSE) {
    if (cur != MEAS::PAUSE) state_run_bk = cur;
    return MEAS::PAUSE;
  }
  // A RESUME ends a pause. One that finds none (the GUI resumes once settings settle, whether or not the
  // engine was still paused) keeps the state in force: a single asked for meanwhile would otherwise turn
  // into the state from before an earlier pause and never stop.
  if (next == MEAS::RESUME) return cur == MEAS::PAUSE ? state_run_bk : cur;
  if (cur == MEAS::PAUSE) {
    // A request during a pause is remembered and takes effect at RESUME.
    state_run_bk = next;
    return MEAS::PAUSE;
  }
  if (cur == MEAS::STOP && (next == MEAS::CONTINUE || next == MEAS::SINGLE) && fpga != nullptr) iq_trigger();
  return next;
}

bool mtd_meas::mtd_trigger_valid() {
  trace_frame->info.status.triggered = true;
  return true;
}

// ---- control queue -------------------------------------------------------------------------------------

int mtd_meas::sync_msg_deal(void* param, size_t size) {
  static sync_msg_t msg;
  int result = -22;
  for (;;) {
    int rc = ipc_msg_rcv(msg_fd[0], &msg, int(sync_msg_t::TEXT_MAX), 0, 2);
    if (rc < 0) break;
    // The text received bounds what the record's own size word may claim.
    size_t got = rc >= 8 ? size_t(rc) - 8 : 0;
    size_t len = msg.size < got ? size_t(msg.size) : got;
    if (sync_msg_is_request(msg.type)) {
      if (len >= SYNC_REQ_SIZE) {
        uint32_t seq = 0;
        std::memcpy(&seq, msg.data + SYNC_REQ_SEQ_OFS, sizeof(seq));
        req_taken.store(seq, std::memory_order_relaxed);
      }
      // A measurement begins (or pauses) with it: a wait for its result counts its steps from here.
      progress_step();
    }
    switch (msg.type) {
      case SYNC_MSG_AUTO_TUNE:
        state_run = MEAS::STOP;
        AutoTune();
        state_run = MEAS::CONTINUE;
        break;
      case SYNC_MSG_RUN_STATE:
        if (len >= 1 && msg_run_state(static_cast<MEAS::STATE>(msg.data[0]))) result = 1;
        break;
      case SYNC_MSG_TOUCH_LED:
        if (len >= 1 && fpga != nullptr) fpga->set_touch_led(msg.data[0] != 0);
        break;
      case SYNC_MSG_PARAM:
        if (param != nullptr && msg.size == size && len == size) {
          std::memcpy(param, msg.data, size);
          result = 1;
        }
        break;
      case SYNC_MSG_LOAD_TRACE:
        if (len >= SYNC_LOAD_TRACE_SIZE) msg_load_trace(msg.data);
        break;
      case SYNC_MSG_ALIGN:
        if (fpga != nullptr) fpga->alignment();
        break;
      case SYNC_MSG_RESTART:
        is_meas_restarted = true;
        result = 1;
        break;
      default:
        if (msg_deal_mode(&msg) > 0) result = 1;
        break;
    }
  }
  return result;
}

void mtd_meas::set_longest_step(double s) {
  longest_step.store(s > 0 ? s : 0.0, std::memory_order_relaxed);
}

bool mtd_meas::msg_run_state(MEAS::STATE next) {
  if (fpga != nullptr) {
    if (next == MEAS::SINGLE) fpga->set_single_led(true);
    if (next == MEAS::CONTINUE) fpga->set_single_led(false);
  }
  const MEAS::STATE cur = state_run.load();
  state_run = thread_state_deal(cur, next);
  // A single measurement asked for begins anew, whatever ran or was held before: what was acquired before
  // the request (the input may have changed since) is not the measurement asked for, and a complete
  // average must not take the new captures in as one more. During a pause the request waits for the
  // RESUME, and so does its new beginning; a RESUME without a single asked for meanwhile (a gesture or
  // settled settings) leaves a held single as it is.
  if (cur != MEAS::PAUSE) {
    if (next == MEAS::PAUSE) single_asked_in_pause = false;
    return next == MEAS::SINGLE;
  }
  if (next == MEAS::RESUME) {
    const bool anew = single_asked_in_pause;
    single_asked_in_pause = false;
    return anew;
  }
  if (next != MEAS::PAUSE) single_asked_in_pause = next == MEAS::SINGLE;
  return false;
}

void mtd_meas::msg_load_trace(const uint8_t* data) {
  void* block = nullptr;
  std::memcpy(&block, data + SYNC_LOAD_TRACE_ADDR_OFS, sizeof(block));
  if (block == nullptr) return;
  uint8_t t = data[0];
  if (t < MTD_TRACE_NUM) {
    mtd_trace_t& dst = trace_frame->trace[t];
    dst.attr.update = false;  // a loaded trace stays frozen
    std::memcpy(dst.buff, static_cast<const mtd_trace_t*>(block)->buff, sizeof(dst.buff));
    result_save = true;
  }
  std::free(block);  // the receiver owns it, whatever its index
}

int mtd_meas::sync_msg_num() { return ipc_msg_num(msg_fd[0]); }

// ---- messages to the GUI thread ------------------------------------------------------------------------

bool mtd_meas::sync_send(sync_msg_t& msg) {
  if (ipc_msg_snd(msg_fd[1], &msg, int(msg.text_len()), 4) != 0) {
    int e = errno;
    LOG_ERR("send msg: %d, %s\r\n", e, std::strerror(e));
    return false;
  }
  return true;
}

void mtd_meas::sync_sw_time(double swt) {
  sync_msg_t msg(SYNC_MSG_SWEEP_TIME);
  msg.size = sizeof(swt);
  std::memcpy(msg.data, &swt, sizeof(swt));
  sync_send(msg);
}

void mtd_meas::sync_autotune(bool ok, const mtd_info_t* info) {
  sync_msg_t msg(SYNC_MSG_AUTO_TUNE_RST);
  if (ok && info != nullptr) {
    msg.size = sizeof(mtd_info_t);
    std::memcpy(msg.data, info, sizeof(mtd_info_t));
  }
  sync_send(msg);
}

void mtd_meas::sync_meas_uncal(bool uncal) {
  sync_msg_t msg(SYNC_MSG_UNCAL);
  msg.size = 1;
  msg.data[0] = uncal ? 1 : 0;
  sync_send(msg);
}

void mtd_meas::sync_meas_state(uint8_t type) {
  sync_msg_t msg(type);
  sync_send(msg);
}

void mtd_meas::sync_restart_done() {
  sync_msg_t msg(SYNC_MSG_RESTART_DONE);
  const uint32_t seq = req_taken.load(std::memory_order_relaxed);
  std::memcpy(msg.data + SYNC_DONE_SEQ_OFS, &seq, sizeof(seq));
  msg.size = SYNC_DONE_SIZE;
  sync_send(msg);
}

// ---- result hand-over ----------------------------------------------------------------------------------

bool mtd_meas::publish_frame() {
  if (result_buff_p == nullptr || trace_frame == nullptr) return false;
  if (pthread_mutex_trylock(&mutex) != 0) return false;
  result_buff_p->info = trace_frame->info;
  result_buff_p->info.status.fpga_state = fpga_dev::get_state();
  stamp_result(result_buff_p->info, state_run.load() == MEAS::STOP);
  for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) result_buff_p->trace[t] = trace_frame->trace[t];
  result_updated = true;
  pthread_mutex_unlock(&mutex);
  return true;
}

int mtd_meas::get_result_buff(void* dst, size_t size) {
  if (dst == nullptr || result_buff_p == nullptr) return -12;
  if (size > result_buff_size) return -22;
  if (pthread_mutex_lock(&mutex) != 0) return -16;
  int rc = -11;
  if (result_updated) {
    result_updated = false;
    std::memcpy(dst, result_buff_p, size);
    rc = 0;
  }
  pthread_mutex_unlock(&mutex);
  return rc;
}

namespace {
// The display shows at most one result per refresh (20 ms): a capture shorter than that is taken once
// per refresh period instead of back to back, and demodulated as soon as it is complete, so what is drawn
// is never older than its own capture. Longer captures follow one another as before.
constexpr std::chrono::milliseconds k_iq_pace{20};
// The share of a core a capped engine's demodulation may take on average: a capture whose pass costs
// more than a tenth of the pace is taken that much less often (a capture of noise runs every search of
// the chain), so the GUI and the rest of the program keep their time on a slower board.
constexpr double k_iq_duty = 0.1;
std::atomic<double> iq_duty{k_iq_duty};
// The longest single wait of the loop, for the cancellation check.
constexpr int k_iq_wait_max_ms = 50;

double thread_cpu_s() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
}  // namespace

void mtd_meas::set_iq_duty(double share) { iq_duty = share > 0 && share <= 1 ? share : k_iq_duty; }

std::chrono::steady_clock::duration mtd_meas::iq_pace() const {
  using namespace std::chrono;
  if (!iq_duty_capped) return k_iq_pace;
  const auto budget = duration_cast<steady_clock::duration>(duration<double>(iq_pass_cpu_s / iq_duty.load()));
  return std::max<steady_clock::duration>(k_iq_pace, budget);
}

void mtd_meas::iq_trigger() {
  if (fpga == nullptr) return;
  fpga->stream_trig();
  iq_armed = true;
  iq_trig_at = std::chrono::steady_clock::now();
}

int mtd_meas::iq_wait_ms() const {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  // Armed: until the capture should be complete, then in short steps; otherwise until the next slot.
  const auto until = iq_armed ? iq_trig_at + duration_cast<steady_clock::duration>(duration<double>(iq_acq_s))
                              : iq_trig_at + iq_pace();
  const auto left = duration_cast<milliseconds>(until - now).count();
  return int(std::clamp<int64_t>(left, 1, k_iq_wait_max_ms));
}

void mtd_meas::iq_engine_loop(void* record, size_t size) {
  bool pending = false;
  bool unpublished = false;     // a result made that the GUI thread has not been offered yet
  bool complete_unpublished = false;
  iq_armed = true;  // the engine's constructor programmed and triggered the device
  iq_trig_at = std::chrono::steady_clock::now();
  // A step is a capture, triggered no sooner than the pace after the one before.
  auto publish_step = [this] { set_longest_step(iq_acq_s + std::chrono::duration<double>(iq_pace()).count()); };
  publish_step();
  for (;;) {
    const uint64_t sent = ipc_msg_sent_count();
    if (sync_msg_deal(record, size) > 0) {
      pending = true;
      // A capture taken before a restart or new settings never completes the restart, even while it
      // still waits to be published (the GUI thread held the lock when it came).
      complete_unpublished = false;
    }
    if (result_save) {  // a loaded trace or a repeated pass to show
      result_save = false;
      ++trace_frame->info.uuid;
      unpublished = true;
    }
    trace_frame_t* w = trace_frame;
    const bool running = state_run.load() <= MEAS::SINGLE;
    if (running) {
      if (pending) {
        pending = false;
        fpga_parm_update();  // programs the device and starts a capture
        iq_armed = true;
        iq_trig_at = std::chrono::steady_clock::now();
        unpublished = true;
        publish_step();
      }
      if (fpga != nullptr && iq_armed && fpga->stream_read(&fpga_frame) != 0 && fpga_frame.stream.completed) {
        iq_armed = false;
        // A capture as long as the pace runs on while this one is demodulated.
        if (std::chrono::steady_clock::now() - iq_trig_at >= iq_pace()) iq_trigger();
        const double cpu0 = thread_cpu_s();
        iq_capture();
        iq_pass_cpu_s = thread_cpu_s() - cpu0;
        ++w->info.uuid;
        iq_pass_count.fetch_add(1, std::memory_order_relaxed);
        progress_step();
        publish_step();  // the pace follows the pass's cost
        unpublished = true;
        if (w->signalComplete) complete_unpublished = true;
        if (w->signalComplete && state_run.load() == MEAS::SINGLE) {
          state_run = MEAS::STOP;
          // The result the single run stops with (its average complete, if any) is marked whole, and no
          // other: the GUI thread takes a whole result fetched while the engine is stopped as that single
          // measurement published, so a result from before the stop must not look whole.
          w->info.status.pt_idx = w->info.set.sweep.points;
        }
      }
      if (!iq_armed && state_run.load() <= MEAS::SINGLE &&
          std::chrono::steady_clock::now() - iq_trig_at >= iq_pace())
        iq_trigger();
    }
    // Only a new result is published: a repeated one would make the GUI thread convert and draw it again.
    if (unpublished && save_result()) {
      unpublished = false;
      if (complete_unpublished && is_meas_restarted) {
        sync_restart_done();
        is_meas_restarted = false;
      }
      complete_unpublished = false;
    }
    w->frameComplete = false;
    w->signalComplete = false;
    thread_cancel_tst();
    if (unpublished) {
      usleep(1000);  // the GUI thread holds the lock: try again shortly
    } else if (state_run.load() > MEAS::SINGLE) {
      idle_wait(sent);
    } else {
      ipc_msg_sent_wait(sent, iq_wait_ms());
    }
  }
}
