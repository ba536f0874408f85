// The EMI engine: its life, its control messages, the measurement loop and the frequency scan over the
// enabled ranges with the signal-search sequences. Point measurements (meter, marker, final measurement)
// and the publication are in mtd_emi_point.cpp.
#include "measure/mtd_emi.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "hardware/cal_file.h"
#include "measure/trace_frame.h"
#include "method/diag.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/parm_system/parm_model_lock.h"

namespace {

constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

// The sequences that scan before anything else.
bool scans(uint8_t sequence) {
  return sequence == EMI_SCAN_ONLY || sequence == EMI_SCAN_SEARCH_MEAS || sequence == EMI_SCAN_SEARCH;
}

}  // namespace

// ---- detector readers ------------------------------------------------------------------------------

float mtd_emi::fpga_data_get_emi_pos(const sample_data_t& s) { return s.sa.pos; }
float mtd_emi::fpga_data_get_emi_qp(const sample_data_t& s) { return s.sa.emi_qp; }
float mtd_emi::fpga_data_get_emi_eavg(const sample_data_t& s) { return s.sa.emi_avg; }
float mtd_emi::fpga_data_get_emi_avg(const sample_data_t& s) { return s.sa.avg; }
float mtd_emi::fpga_data_get_emi_neg(const sample_data_t& s) { return s.sa.neg; }

sample_getter_t mtd_emi::fpga_data_get_func(uint8_t kind) {
  switch (kind) {
    case TRACE_DET_EMI_POSI: return &fpga_data_get_emi_pos;
    case TRACE_DET_EMI_QP: return &fpga_data_get_emi_qp;
    case TRACE_DET_EMI_EAVG: return &fpga_data_get_emi_eavg;
    case TRACE_DET_EMI_AVG: return &fpga_data_get_emi_avg;
    case TRACE_DET_EMI_NEGA: return &fpga_data_get_emi_neg;
    default: return nullptr;
  }
}

det_state_t mtd_emi::det_set_of(const uint8_t* kinds, uint32_t n) {
  det_state_t d;
  d.all = 0;
  for (uint32_t k = 0; k < n; ++k) d.all |= 1u << parm_trace::get_det_type_EMI(kinds[k]);
  return d;
}

// ---- life ------------------------------------------------------------------------------------------

mtd_emi::mtd_emi(parm_system* parm) : mtd_meas(parm) { construct(live_record_copy(emi_live_record(parm))); }

mtd_emi::mtd_emi(const param_EMI_t& r, fpga_dev* dev, CCalFile* cal) : mtd_meas(nullptr) {
  device_turn turn;  // until the engine has programmed the device
  fpga = dev;
  cal_class = cal;
  construct(r);
}

void mtd_emi::construct(const param_EMI_t& r) {
  device_turn turn;
  single_meas_dector.all = 0;
  meter_meas_dector.all = 0;
  m_emi_t = new param_EMI_t(r);
  refresh_view();
  result_buff_p = &m_res_buf.data;
  result_buff_size = sizeof(m_res_buf);
  init();
  fpga_parm_update();
  save_result();
  if (fpga != nullptr)
    fpga->set_board_led(false, state_run.load() == MEAS::SINGLE, (fpga->get_led_bits() & 4) != 0);
  // The start-up calibration borrows the configuration and the working frame; the engine's own settings
  // go back before its thread starts.
  if (Cal_init()) fpga_parm_update();
  thread_create();
}

mtd_emi::~mtd_emi() {
  stopping_ = true;
  thread_cancel();
  state_run = MEAS::STOP;
  delete m_emi_t;
  m_emi_t = nullptr;
}

void mtd_emi::refresh_view() {
  emi_engine_view(*m_emi_t, &view);
  mode_ = view.mode_type;
}

uint8_t mtd_emi::first_range() const {
  const parm_emi_scan_t& t = emi_scan_table(*m_emi_t);
  for (uint8_t i = 0; i < EMI_RANGE_NUM; ++i)
    if (t.range[i].rangeEnable) return i;
  return 4;
}

void mtd_emi::init() {
  std::memset(&m_local_sw_range, 0, sizeof m_local_sw_range);
  std::memset(&m_sw_info_bk, 0, sizeof m_sw_info_bk);
  std::memcpy(&m_local_scan_t, &emi_scan_table(*m_emi_t), sizeof m_local_scan_t);
  updateScanInfo(m_local_scan_t);
  m_sw_index = 0;
  m_sw_info.cur_idx = 0;
  m_range_idx = first_range();
  m_sig_dBbuf.init();
  m_max_meter.init();
  trace_frame_t* w = trace_frame;
  w->info.status.firstFrame = true;
  std::memset(&m_rst_info, 0, sizeof m_rst_info);
  m_rst_info.mtr_first_frame = true;

  mark_unmeasured(&m_res_buf);
  m_res_buf.data.info = w->info;
  m_res_buf.sw_info = m_sw_info;
  for (uint32_t t = 0; t < EMI_TRACE_NUM; ++t) m_res_buf.data.trace[t].attr = view.trace[t];
  m_res_buf.rst_info = m_rst_info;
  sig_rst = m_res_buf;
  pthread_mutex_lock(&mutex);
  result_updated = false;
  pthread_mutex_unlock(&mutex);
}

// ---- messages --------------------------------------------------------------------------------------

MEAS::STATE mtd_emi::get_run_state() {
  if (mode_.load() == SW_EMI_METER) return state_run_mtr.load();
  return mtd_meas::get_run_state();
}

int mtd_emi::msg_deal_mode(sync_msg_t* msg) {
  if (msg == nullptr) return 0;
  switch (msg->type) {
    case SYNC_MSG_EMI_METER: {
      if (msg->size < 1) return 0;
      const auto next = static_cast<MEAS::STATE>(msg->data[0]);
      // Only the meter's own states: anything else would leave it in a state no pass handles.
      if (next != MEAS::CONTINUE && next != MEAS::SINGLE && next != MEAS::STOP) return 0;
      state_run = MEAS::STOP;
      state_run_mtr = next;
      return 1;
    }
    case SYNC_MSG_EMI_PEAK_RST:
      is_meter_max_update = true;
      return 0;
    default:
      return 0;
  }
}

void mtd_emi::msg_load_trace(const uint8_t* data) {
  const uint8_t t = data[0];
  // The record as last received: a record sent just before the trace is not in the view yet.
  emi_engine_view_t now;
  emi_engine_view(*m_emi_t, &now);
  if (t < EMI_TRACE_NUM && now.trace[t].update && scanned_) {
    // A scan started before the window restored the store (a remote start right after the mode change)
    // has written over it already.
    void* block = nullptr;
    std::memcpy(&block, data + SYNC_LOAD_TRACE_ADDR_OFS, sizeof(block));
    std::free(block);
    return;
  }
  mtd_meas::msg_load_trace(data);
  if (t < EMI_TRACE_NUM) trace_frame->trace[t].attr = now.trace[t];
}

MEAS::STATE mtd_emi::thread_state_deal(MEAS::STATE cur, MEAS::STATE next) {
  const MEAS::STATE s = mtd_meas::thread_state_deal(cur, next);
  if (next == MEAS::RESUME) {
    sync_msg_t msg(SYNC_MSG_EMI_RESUMED);
    msg.size = 1;
    msg.data[0] = 0;
    if (ipc_msg_snd(msg_fd[1], &msg, int(msg.text_len()), 4) != 0) {
      const int e = errno;
      LOG_ERR("send msg: %d, %s\r\n", e, std::strerror(e));
    }
  }
  return s;
}

// ---- the measurement loop --------------------------------------------------------------------------

void mtd_emi::update_det_sets() {
  uint8_t kinds[EMI_DET_NUM];
  double dwell = 0;
  for (uint32_t k = 0; k < EMI_DET_NUM; ++k) {
    kinds[k] = view.measDet.det[k].detType;
    dwell = std::max(dwell, double(view.measDet.det[k].dwell));
  }
  single_meas_dector = det_set_of(kinds, EMI_DET_NUM);
  single_meas_dwtime = dwell;
  uint8_t on[EMI_METER_NUM];
  uint32_t n = 0;
  for (uint32_t k = 0; k < EMI_METER_NUM; ++k)
    if (view.meter.data[k].meterState) on[n++] = view.meter.data[k].detType;
  meter_meas_dector = det_set_of(on, n);
  meter_meas_dwtime = view.meter.dwell;
}

void mtd_emi::thread_handler() {
  scan_enable = false;
  reset_flag_ = true;
  meter_enable_ = true;
  // The cancellation point stays in this frame, which keeps no variables: the sanitizer's stack check
  // after a cancellation then finds no stale redzones of the pass.
  for (;;) {
    loop_pass();
    thread_cancel_tst();
    usleep(1000);
  }
}

void mtd_emi::loop_pass() {
  {
    if (sync_msg_deal(m_emi_t, sizeof(param_EMI_t)) > 0) {
      refresh_view();
      reset_flag_ = true;
      scan_completed = false;
      if (state_run.load() == MEAS::SINGLE) swOnceFlag = 0;
      if (view.isDefault) drop_scan();
    }

    const parm_emi_scan_t& table = emi_scan_table(*m_emi_t);
    if (std::memcmp(&table, &m_local_scan_t, sizeof m_local_scan_t) != 0) {
      std::memcpy(&m_local_scan_t, &table, sizeof m_local_scan_t);
      updateScanInfo(m_local_scan_t);
      if (std::memcmp(&m_sw_info, &m_sw_info_bk, sizeof m_sw_info) != 0) {
        std::memcpy(&m_sw_info_bk, &m_sw_info, sizeof m_sw_info);
        m_sw_index = 0;
        m_range_idx = first_range();
      } else {
        m_sw_info.cur_idx = std::max(m_sw_index, 0);
      }
    }

    if (reset_flag_) update_det_sets();
    const uint8_t mode = view.mode_type;
    if (reset_flag_ && mode == SW_EMI_SCAN) {
      updateCorr();
      trace_frame_t* w = trace_frame;
      w->info.avg_hold_cnt = 0;
      std::fill(std::begin(w->avg_cnt), std::end(w->avg_cnt), 0u);
      w->info.status.firstFrame = true;
    }

    switch (mode) {
      case SW_EMI_SCAN: data_deal_scan(meter_enable_, reset_flag_); break;
      case SW_EMI_METER: data_deal_meter(meter_enable_, reset_flag_); break;
      case SW_EMI_MARKER: data_deal_marker(meter_enable_, reset_flag_); break;
      default: break;
    }
    // A publication the GUI thread's lock held up goes out in a later pass.
    (void)publish_held();
  }
}

// ---- the scan --------------------------------------------------------------------------------------

void mtd_emi::drop_scan() {
  trace_frame_t* w = trace_frame;
  for (uint32_t t = 0; t < EMI_TRACE_NUM; ++t) std::fill(std::begin(w->trace[t].buff), std::end(w->trace[t].buff), NEG_INF);
  w->info.avg_hold_cnt = 0;
  std::fill(std::begin(w->avg_cnt), std::end(w->avg_cnt), 0u);
  // Once per defaulted record: a later run state, restart or meter request must not drop a scan made
  // since. The window is told once the drop is published.
  rec(*m_emi_t).meas.emi.isDefault = false;
  view.isDefault = false;
  drop_unannounced_ = true;
  result_save = true;
}

void mtd_emi::data_deal_scan(bool& meter_enable, bool& reset) {
  trace_frame_t* w = trace_frame;
  const MEAS::STATE st = state_run.load();
  if (st == MEAS::CONTINUE || st == MEAS::SINGLE || st == 0) {
    state_run_bk = st;
    if (m_sw_info.count == 0) return;
    if (st == MEAS::SINGLE && swOnceFlag == 0) {
      m_sw_index = 0;
      m_sw_info.cur_idx = 0;
      m_range_idx = uint8_t(m_sw_info.index[0]);
    }
    const scan_range_data_t& r = emi_scan_table(*m_emi_t).range[m_range_idx % EMI_RANGE_NUM];
    if (std::memcmp(&r, &m_local_sw_range, sizeof r) != 0) {
      std::memcpy(&m_local_sw_range, &r, sizeof r);
      reset = true;
    }
    if (scan_enable) {
      scan_enable = false;
      reset = true;
    }
    if (reset) {
      reset = false;
      fpga_parm_update();
    }
    switch (view.sequence) {
      case EMI_SCAN_ONLY:
        (void)scan_deal(&fpga_frame, w, true);
        break;
      case EMI_SEARCH_ONLY:
        (void)search_deal(true);
        break;
      case EMI_SCAN_SEARCH_MEAS:
      case EMI_SCAN_SEARCH:
        if (!scan_completed) {
          if (scan_deal(&fpga_frame, w, false) && w->info.status.triggered) {
            scan_completed = true;
            sig_search_cnt = 0;
          }
        } else if (view.sequence == EMI_SCAN_SEARCH_MEAS) {
          measure_deal(search_deal(false));
        } else {
          (void)search_deal(true);
        }
        break;
      case EMI_SEARCH_MEAS:
        measure_deal(search_deal(false));
        break;
      case EMI_RE_MEAS:
        measure_deal(-1);
        break;
      default:
        break;
    }
    if (state_run.load() == MEAS::STOP) meter_enable = true;
  } else if (st == MEAS::PAUSE) {
    scan_paused();
  }
  if (state_run.load() != MEAS::STOP) {
    w->frameComplete = false;
    w->signalComplete = false;
  }
}

void mtd_emi::scan_paused() {
  if (!scans(view.sequence) || fpga == nullptr || fpga_frame.stream.completed) return;
  // The frame in flight is still taken, but the scan stands still: no step of it.
  const size_t n = fpga->stream_read(&fpga_frame);
  if (n == 0) return;
  trace_frame_t* w = trace_frame;
  (void)calculate_trace(&fpga_frame, w, n);
  if (w->frameComplete) {
    get_sw_range();
    scan_enable = true;
  }
  if (!save_result()) result_save = true;
}

bool mtd_emi::scan_deal(fpga_frame_t* f, trace_frame_t* w, bool scan_only) {
  const uint32_t cur_pts =
      m_sw_index >= 0 && m_sw_index < m_sw_info.count ? m_sw_info.points[m_sw_index] : 0;
  if (w->info.status.pt_idx == cur_pts) w->info.status.pt_idx = 0;
  const size_t n = fpga != nullptr ? fpga->stream_read(f) : 0;
  bool done = false;
  if (n != 0) {
    done = calculate_trace(f, w, n);
    (void)mtd_trigger_valid();
  }
  const bool triggered = w->info.status.triggered;
  // Points the trigger let count advance the scan; a range read while waiting for it does not.
  if (n != 0 && triggered) progress_step();
  // With several ranges the next range's configuration starts the stream itself; re-arming the one
  // just finished would deliver a frame of the old range into the next one's place.
  const bool rearm = w->frameComplete && m_sw_info.count <= 1 && fpga != nullptr;
  if (scan_only) {
    if (done && state_run.load() == MEAS::SINGLE && triggered)
      state_run = MEAS::STOP;
    else if (rearm)
      fpga->stream_trig();
  } else if (rearm && !(done && triggered)) {
    fpga->stream_trig();
  }
  if (n != 0 && triggered) result_save = true;
  (void)publish_held();
  if (w->frameComplete) {
    get_sw_range();
    // A single range is not reconfigured: a range that waits for a new scan is re-armed when it starts.
    if (m_sw_info.count > 1) scan_enable = true;
  }
  return done;
}

bool mtd_emi::publish_held() {
  if (result_save && save_result()) result_save = false;
  return !result_save;
}

void mtd_emi::get_sw_range() {
  if (m_sw_info.count > 0) {
    m_sw_index = (m_sw_index + 1) % m_sw_info.count;
    m_range_idx = uint8_t(m_sw_info.index[m_sw_index]);
  } else {
    m_sw_index = -1;
    m_range_idx = 0;
  }
  m_sw_info.cur_idx = m_sw_index;
}

void mtd_emi::sig_var_update() {
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  if (sig == nullptr) return;
  sig_cnt = sig_idx = sig_search_cnt = sig_measd_cnt = 0;
  m_rst_info.sig_idx = 0;
  m_rst_info.sig_meas_valid = 0;
  switch (view.sig_meas_type) {
    case EMI_CUR_SIG:
      sig_cnt = 1;
      break;
    case EMI_ALL_SIG:
      sig_cnt = sig->count();
      break;
    case EMI_MARKED_SIG: {
      const uint32_t n = sig->count();
      signal_data_t e;
      for (uint32_t i = 0; i < n; ++i)
        if (sig->entry(i, e) && e.attr.isMarked) ++sig_cnt;
      break;
    }
    default:
      break;
  }
}

void mtd_emi::fpga_parm_update() {
  sig_var_update();
  fpga_cfg.init();
  fpga_cfg.data_fmt = FPGA::SW_EMI;
  param_set_t& s = fpga_cfg.set;
  uint8_t kinds[EMI_TRACE_NUM];
  uint32_t n = 0;
  for (uint32_t t = 0; t < EMI_TRACE_NUM && t < view.trace_num; ++t)
    if (view.trace[t].update) kinds[n++] = view.trace[t].det;
  s.det.state = det_set_of(kinds, n);

  uint32_t ofs = 0;
  const bool have = m_sw_index >= 0 && m_sw_index < m_sw_info.count;
  if (have) {
    const int32_t k = m_sw_index;
    for (int32_t i = 0; i < k; ++i) ofs += m_sw_info.points[i];
    s.freq.start = m_sw_info.start[k];
    s.freq.stop = m_sw_info.stop[k];
    s.BW.rbw = s.BW.vbw = m_sw_info.rbw[k];
    s.sweep.sw_time = m_sw_info.time[k];
    s.sweep.points = m_sw_info.points[k];
    s.ampt.att = m_sw_info.att[k];
    s.ampt.amp = m_sw_info.isPreampt[k];
  } else {
    // No enabled range: an empty configuration, which no scan pass uses.
    s.freq.start = s.freq.stop = 0;
    s.BW.rbw = s.BW.vbw = 0;
    s.sweep.sw_time = 0;
    s.sweep.points = 0;
    s.ampt.att = 0;
    s.ampt.amp = false;
  }
  s.freq.offset = 0;
  s.BW.filter = false;
  s.sweep.swt_auto = false;
  s.ampt.ref = view.ref;
  s.ampt.ofs = view.ofs;
  s.ampt.load = view.load ? 75 : 50;
  fpga_cfg.inter_100M = view.inter_100M;
  s.BW.cispr = view.isCISPR;
  s.sweep.swt_rule = view.swtRules;
  s.det.avg_type = view.avg.type;
  fpga_cfg.trig.type = view.trigType;
  fpga_cfg.trig.fall_edge = view.FallEdge;
  fpga_cfg.trig.level = view.trigLevel;
  fpga_cfg.trig.delay = view.delay;

  if (fpga != nullptr && have && s.sweep.points > 0 && ofs < MTD_CAL_PTS)
    (void)fpga->reset(cal_class, &fpga_cfg, &fpga_frame, pcalData + ofs, MTD_CAL_PTS - ofs);
  save_param();
  // A step of the scan is a point's dwell; a trigger the engine judges on the range's whole frame lets
  // nothing count before the range's end.
  double step = s.sweep.points > 0 ? s.sweep.sw_time / s.sweep.points : 0;
  if (trigger_judged_at_frame_end()) step = s.sweep.sw_time;
  set_longest_step(step);
}

void mtd_emi::save_param() {
  trace_frame_t* w = trace_frame;
  w->info.set = fpga_cfg.set;
  w->info.set.sweep.points = std::min(m_sw_info.all_pts, MTD_TRACE_PTS_MAX);
  w->info.trig = fpga_cfg.trig;
  w->info.YBar = false;
  bool holding = false;
  for (uint32_t t = 0; t < EMI_TRACE_NUM && t < view.trace_num; ++t) {
    w->trace[t].attr = view.trace[t];
    if (view.trace[t].update && view.trace[t].type != TRACE_TYPE_CLEAR) holding = true;
  }
  w->info.avg_hold_active = holding;
  w->info.avg_hold_num = std::min<uint32_t>(view.avg.times, MTD_AVG_NUM_MAX);
  w->frameComplete = false;
}

void mtd_emi::updateScanInfo(const parm_emi_scan_t& table) {
  std::memset(&m_sw_info, 0, sizeof m_sw_info);
  emi_sw_info_t& s = m_sw_info;
  for (uint8_t i = 0; i < EMI_RANGE_NUM; ++i) {
    const scan_range_data_t& r = table.range[i];
    if (!r.rangeEnable) continue;
    const uint8_t k = s.count;
    if (std::fabs(s.min_start) < 1e-7 || r.startFreq < s.min_start) s.min_start = r.startFreq;
    if (std::fabs(s.max_stop) < 1e-7 || r.stopFreq > s.max_stop) s.max_stop = r.stopFreq;
    s.index[k] = i;
    s.rbw[k] = r.rbw;
    s.start[k] = r.startFreq;
    s.stop[k] = r.stopFreq;
    s.points[k] = r.scanPoints;
    s.time[k] = r.scanTimes;
    s.att[k] = r.att;
    s.isPreampt[k] = r.preampEnable;
    s.all_pts += r.scanPoints;
    s.sw_times += r.scanTimes;
    s.count = uint8_t(k + 1);
  }
  updateCorr();
}

void mtd_emi::updateCorr() {
  int32_t gain = 100;
  uint32_t ofs = 0;
  for (uint8_t k = 0; k < m_sw_info.count; ++k) {
    const uint32_t pts = m_sw_info.points[k];
    if (ofs >= MTD_TRACE_PTS_MAX) break;
    const int64_t a = int64_t(m_sw_info.start[k]), b = int64_t(m_sw_info.stop[k]);
    if (cal_class != nullptr && pcalData != nullptr) {
      const int32_t g = cal_class->refresh_cal_data(a, b, pts, m_sw_info.att[k], m_sw_info.isPreampt[k],
                                                    pcalData + ofs, MTD_CAL_PTS - ofs, -1);
      gain = std::min(gain, g);
    }
    corr_data_update(m_sw_info.start[k], m_sw_info.stop[k], std::min(pts, MTD_TRACE_PTS_MAX - ofs),
                     corr_data + ofs, view.corr, view.corr_num);
    ofs += pts;
  }
  if (fpga != nullptr && cal_class != nullptr && m_sw_info.count > 0) {
    fpga->IF_gain = gain;
    fpga->cal_IF_gain = cal_class->get_IF_gain_cal_data(gain);
  }
}

bool mtd_emi::calculate_trace(fpga_frame_t* f, trace_frame_t* w, size_t n_in) {
  if (f == nullptr || w == nullptr || n_in == 0) return false;
  scanned_ = true;
  const uint32_t n = uint32_t(std::min<size_t>(n_in, MTD_STREAM_PTS));
  uint32_t ofs = 0;
  for (int32_t i = 0; i < m_sw_index && i < m_sw_info.count; ++i) ofs += m_sw_info.points[i];
  w->info.status.pt_idx = std::min(w->info.status.pt_idx + ofs, MTD_TRACE_PTS_MAX);
  if (w->info.status.pt_idx == ofs && ofs == 0) w->info.uuid += 1;

  const uint32_t pts = std::min(w->info.set.sweep.points, MTD_TRACE_PTS_MAX);
  const uint32_t p0 = w->info.status.pt_idx;
  int32_t first_dir = -1, first_avg = -1;
  bool any = false;
  for (uint32_t t = 0; t < EMI_TRACE_NUM; ++t) {
    const parm_trace_obj& a = w->trace[t].attr;
    if (!a.update) continue;
    const sample_getter_t get = fpga_data_get_func(a.det);
    if (get == nullptr) continue;
    int32_t m = -22;
    const bool held = w->info.avg_hold_cnt > 0;
    switch (a.type) {
      case TRACE_TYPE_AVG:
        if (first_avg < 0) first_avg = int32_t(t);
        m = trace_avg_update_from_fpga(t, uint32_t(first_avg), w, f, n, get);
        break;
      case TRACE_TYPE_MAX:
      case TRACE_TYPE_MIN:
      case TRACE_TYPE_CLEAR: {
        cmp_type_t cmp = CMP_NONE;
        if (held && a.type == TRACE_TYPE_MAX) cmp = CMP_GREATER;
        if (held && a.type == TRACE_TYPE_MIN) cmp = CMP_SMALLER;
        if (first_dir < 0) first_dir = int32_t(t);
        m = trace_direct_update_from_fpga(t, uint32_t(first_dir), w, f, n, get, cmp);
        break;
      }
      default:
        break;
    }
    if (m <= 0 || p0 >= pts) continue;
    any = true;
    trace_amplitude_conver(w->info, w->amp_watt[t], w->trace[t].buff, int32_t(p0),
                           std::min<int32_t>(m, int32_t(pts - p0)));
  }
  if (!any) f->pt_update_idx = f->stream.pt_idx;
  w->info.status.pt_idx = std::min(f->pt_update_idx, MTD_TRACE_PTS_MAX);

  bool complete = false;
  if (f->stream.completed) {
    f->pt_update_idx = 0;
    f->dit_insert = f->pt_dit_insert = 0;
    f->avg_insert = f->pt_avg_insert = 0;
    w->frameComplete = true;
    w->fpga_frame_idx = 0;
    // The next frame (of this range or the next) starts at its first point, whatever this range's count.
    w->info.status.pt_idx = 0;
    w->info.status.time = f->status.time;
    const uint32_t count = m_sw_info.count;
    if (w->info.avg_hold_active) {
      swOnceFlag += 1;
      if (count < 2 || uint32_t(m_sw_index + 1) == count) {
        w->info.avg_hold_cnt = std::min(w->info.avg_hold_cnt + 1, w->info.avg_hold_num);
        if (w->info.avg_hold_cnt >= w->info.avg_hold_num) {
          swOnceFlag = 0;
          complete = true;
        }
      }
    } else {
      swOnceFlag += 1;
      if (swOnceFlag >= count) {
        swOnceFlag = 0;
        complete = true;
      }
    }
    w->info.status.firstFrame = false;
  }
  w->signalComplete = complete;
  return complete;
}

bool mtd_emi::trigger_judged_at_frame_end() const {
  const mtd_info_t& info = trace_frame->info;
  return info.trig.type == TRIG_TYPE_VIDEO && int64_t(info.set.freq.start) != int64_t(info.set.freq.stop);
}

bool mtd_emi::mtd_trigger_valid() {
  trace_frame_t* w = trace_frame;
  bool triggered = true;
  const param_set_t& s = w->info.set;
  if (trigger_judged_at_frame_end()) {
    triggered = false;
    if (w->frameComplete) {
      float lo = std::numeric_limits<float>::infinity(), hi = NEG_INF;
      const uint32_t pts = std::min(s.sweep.points, MTD_TRACE_PTS_MAX);
      for (uint32_t t = 0; t < EMI_TRACE_NUM; ++t) {
        if (!w->trace[t].attr.update) continue;
        const float* b = w->trace[t].buff;
        for (uint32_t i = 0; i < pts; ++i) {
          lo = std::min(lo, b[i]);
          hi = std::max(hi, b[i]);
        }
      }
      triggered = hi >= w->info.trig.level && w->info.trig.level >= lo;
    }
  }
  w->info.status.triggered = triggered;
  return triggered;
}

// ---- signal search ---------------------------------------------------------------------------------

void mtd_emi::take_search_lines() {
  // The points stay with the measure setup, which the screen and the remote commands edit under the
  // model's lock: copied under it, once per search.
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  parm_emi_measure* meas = parm_emi_measure::getInstance();
  search_in_.rec = &rec(*m_emi_t);
  for (uint8_t i = 0; i < LIMIT_LINE_MAX; ++i) {
    search_lines_[i].take(meas != nullptr ? &meas->limit_pt_ll[i] : nullptr);
    search_in_.lines[i] = meas != nullptr ? &search_lines_[i].ll : nullptr;
  }
}

int mtd_emi::search_deal(bool search_only) {
  if (sig_search_cnt == 0) {
    // The search works on the published result: one the GUI thread's lock held up (the scan's last
    // frame, say) goes out first, or the search would look at the scan before it ended.
    if (!publish_held()) return 1001;
    sig_rst = m_res_buf;  // this thread is the only writer of m_res_buf
    found_pending_ = false;
    take_search_lines();
  }
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  if (sig == nullptr) return -1;
  int r = -1;
  if (found_pending_) {
    // The signal found last is entered on the GUI thread: this step ends with the index it got there.
    if (!found_sent_) found_sent_ = sync_send(found_msg_);
    r = parm_emi_signal::found_index(found_seq_);
    if (r == -2) return 1001;
    found_pending_ = false;
  } else {
    if (!search_only && sig_search_cnt > 0) {
      // The window stores the last result only while its signal is still at its index (a sorted list
      // drops it); only then is it worth waiting for.
      signal_data_t e;
      if (sig->entry(m_rst_info.sig_idx, e) && e.attr.freq == m_rst_info.sig_freq && !e.attr.isMeas) return 1001;
    }
    sig_search_cnt += 1;
    emi_found_sig_t found;
    if (sig_search_cnt <= view.peak_num && sig->count() <= 1000 &&
        parm_emi_signal::find_sig(search_in_, &sig_rst, &found)) {
      found_msg_ = parm_emi_signal::found_msg(found, &found_seq_);
      found_pending_ = true;
      found_sent_ = sync_send(found_msg_);
      return 1001;
    }
  }
  if (search_only && r < 0) {
    state_run = MEAS::STOP;
    state_run_bk = MEAS::STOP;
    if (!save_result()) result_save = true;
  }
  return r;
}

void mtd_emi::measure_deal(int index) {
  if (index <= 1000) points_deal(index);
}
