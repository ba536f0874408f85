// The real-time spectrum engine: settings to the real-time FPGA format, histograms to a density image
// with persistence, spectrogram lines to traces, results to the GUI thread.
#include "measure/mtd_rtsa.h"

#include "measure/engine_view.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "hardware/cal_file.h"
#include "method/diag.h"
#include "method/ipc.h"
#include "physics/sweep_plan.h"

namespace {

constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
constexpr float POS_INF = std::numeric_limits<float>::infinity();
constexpr uint32_t PASS_PAUSE_US = 80000;  // bounds the 31 MB publications to about twelve a second

// Views that show a spectrogram: the spectrum trace then follows a line the user may pick, so the
// traces count sweeps even in clear write.
bool shows_spectrogram(uint8_t view) { return view == 2 || view == 3 || view == 6; }

}  // namespace

// ---- life ------------------------------------------------------------------------------------------

mtd_rtsa::mtd_rtsa(parm_system* parm) : mtd_meas(parm) {
  construct(live_record_copy(rtsa_live_record(parm)));
}

mtd_rtsa::mtd_rtsa(const param_RTSA_t& r, fpga_dev* dev, CCalFile* cal) : mtd_meas(nullptr) {
  device_turn turn;  // until the engine has programmed the device
  fpga = dev;
  cal_class = cal;
  construct(r);
}

void mtd_rtsa::construct(const param_RTSA_t& r) {
  device_turn turn;
  fpga_rt_frame.reset(new fpga_rtsa_frame_t());
  prtsa = new param_RTSA_t(r);
  meas_type = &prtsa->bytes[0];
  rtsa_engine_view(*prtsa, &view);

  fpga_cfg.count_sw = false;
  result_buff_p = &rtsa_result.data;
  result_buff_size = sizeof(rtsa_result);
  rtsa_result.meas.spectrogram.maxlen = RT_SPECTROGRAM_LINES;
  rtsa_result.meas.spectrogram.points = RT_POINTS;
  rtsa_result.meas.density.height = RT_DENSITY_HEIGHT;
  rtsa_result.meas.density.points = RT_POINTS;

  fpga_parm_update();
  save_result();
  // The start-up calibration borrows the configuration and the working frame; the engine's own
  // settings go back before its thread starts.
  if (Cal_init()) fpga_parm_update();
  if (fpga != nullptr) fpga->set_board_led(false, state_run.load() == MEAS::STOP, (fpga->get_led_bits() & 4) != 0);
  thread_create();
}

mtd_rtsa::~mtd_rtsa() {
  thread_cancel();
  delete prtsa;
  prtsa = nullptr;
}

// ---- messages --------------------------------------------------------------------------------------

int mtd_rtsa::msg_deal_mode(sync_msg_t* msg) {
  if (msg == nullptr) return 0;
  const uint8_t* d = msg->data;
  switch (msg->type) {
    case SYNC_MSG_MARKER:
      if (msg->size == k_rtsa_marker_size) std::memcpy(prtsa->bytes + k_rtsa_marker_offset, d, k_rtsa_marker_size);
      break;
    case SYNC_MSG_RTSA_SPECTRO: {
      uint32_t idx = UINT32_MAX;
      if (msg->size >= sizeof idx) std::memcpy(&idx, d, sizeof idx);
      if (idx < RT_SPECTROGRAM_LINES) {
        fpga_rt_frame->spectrogram.curidx = idx;
      } else {
        LOG_ERR("error set spectrogram trace\r\n");
      }
      break;
    }
    case SYNC_MSG_RTSA_TRACE:
      if (msg->size >= 2 && d[0] <= 5 && d[1] <= 3) {
        trace_frame->trace[d[0]].attr.type = trace_type_t(d[1]);
      } else {
        LOG_ERR("error set spectrogram trace\r\n");
      }
      break;
    default:
      break;
  }
  return 0;
}

// ---- settings --------------------------------------------------------------------------------------

bool mtd_rtsa::traces_hold() const {
  const uint32_t num = std::min<uint32_t>(view.trace_num, MTD_TRACE_NUM);
  for (uint32_t t = 0; t < num; ++t)
    if (view.trace[t].update && view.trace[t].type != TRACE_TYPE_CLEAR) return true;
  return false;
}

void mtd_rtsa::save_param() {
  trace_frame_t* w = trace_frame;
  mtd_info_t& info = w->info;
  info.status.pt_idx = 0;
  info.avg_hold_cnt = 0;

  engine_view_to_info(view, real_swt, info);
  param_set_t& s = info.set;
  s.sweep.swt_auto = false;
  s.sweep.swt_rule = true;
  s.ampt.div = view.div;
  s.TG.sw = false;
  s.TG.power = 0;
  s.TG.offset = 0;

  const uint32_t num = std::min<uint32_t>(view.trace_num, MTD_TRACE_NUM);
  for (uint32_t t = 0; t < num; ++t) {
    w->trace[t].attr.type = view.trace[t].type;
    w->trace[t].attr.det = view.trace[t].det;
    w->trace[t].attr.update = view.trace[t].update;
  }
  info.avg_hold_active = traces_hold();
  s.det.avg_type = 0;
  info.avg_hold_mode = 0;
  info.avg_hold_num = 100;
}

void mtd_rtsa::reset_result() {
  trace_frame_reset(trace_frame, true);
  // A stopped engine keeps the end of the single it held; the measurement begun here has acquired
  // nothing yet. Left set, the end would stop the next single on the cleared traces before its first
  // line (the passes take no line from the emptied ring), and publish them as its whole result.
  trace_frame->frameComplete = false;
  trace_frame->signalComplete = false;
  fpga_rtsa_frame_t& f = *fpga_rt_frame;
  f.density.height = RT_DENSITY_HEIGHT;
  f.density.points = RT_POINTS;
  f.density_persist_count = 1;
  f.density_index = 0;
  f.last_num = f.frame_indx = RT_SPECTROGRAM_LINES - 1;
  f.pvt_trace_info = view.pvt_trace;
  std::memset(f.tmp_density, 0, sizeof f.tmp_density);
  std::memset(f.density.data, 0, sizeof f.density.data);
  std::memset(f.density.aftercount, 0, sizeof f.density.aftercount);

  spemon_buff_t& sg = f.spectrogram;
  // The publication copies the whole ring record, so it must carry its own capacity.
  sg.maxlen = RT_SPECTROGRAM_LINES;
  sg.updateidx = 0;
  sg.total = 0;
  sg.points = RT_POINTS;
  sg.max_power = NEG_INF;
  sg.min_power = POS_INF;
  sg.trace[0].record_ms = tick_get_ms();
  std::fill(std::begin(sg.trace[0].data), std::end(sg.trace[0].data), NEG_INF);
  for (uint32_t i = 1; i < RT_SPECTROGRAM_LINES; ++i) sg.trace[i] = sg.trace[0];
}

uint32_t mtd_rtsa::persist_frames(double persist, double acq_time) {
  const double n = std::round(persist / acq_time);
  // A zero or unset acquisition time gives no finite count: the longest persistence the ring holds.
  if (std::isnan(n)) return 1;
  return uint32_t(std::clamp(n, 1.0, double(RT_TMP_DENSITY_NUM)));
}

void mtd_rtsa::fpga_parm_update() {
  rtsa_engine_view(*prtsa, &view);
  // The traces start cleared with every new setting: the reset below writes minus infinity over all of
  // them, so re-mapping the old traces onto the new range first would leave nothing to see.
  reset_result();
  save_param();
  fpga_cfg.init();

  param_set_t& s = fpga_cfg.set;
  s = trace_frame->info.set;
  fpga_cfg.cal.calflag = cal_class != nullptr ? cal_class->get_calMode() : CAL_NONE;
  fpga_cfg.inter_100M = view.inter_100M;
  s.BW.filter = view.filter;
  s.sweep.swt_rule = false;
  s.sweep.sw_time = view.man_swt;
  s.sweep.swt_auto = view.AutoSWTTime;
  s.sweep.points = RT_POINTS;
  fpga_cfg.trig = trace_frame->info.trig;
  s.TG.sw = false;
  s.TG.power = -10;
  s.TG.offset = 0;
  s.sweep.sw_type = 1;
  fpga_cfg.data_fmt = FPGA::RT;
  fpga_cfg.rt_rbw_idx = view.rbw_idx;
  fpga_cfg.rt_det_type = view.trace[0].det;
  fpga_cfg.rt_density_persist = view.persist;
  fpga_cfg.rt_density_persist_inf = view.persist_inf;
  fpga_cfg.rt_acquire_time = view.man_swt;
  fpga_cfg.rt_filter_type = view.rt_filter;

  fpga_rtsa_frame_t& f = *fpga_rt_frame;
  f.density.aftercountmax = persist_frames(fpga_cfg.rt_density_persist, fpga_cfg.rt_acquire_time);
  f.density.height = RT_DENSITY_HEIGHT;
  f.density.points = RT_POINTS;
  f.persist_inf = fpga_cfg.rt_density_persist_inf;
  f.spectrogram.curidx = view.sg_trace_idx < RT_SPECTROGRAM_LINES ? view.sg_trace_idx : 0;

  mtd_info_t& info = trace_frame->info;
  info.avg_hold_active = traces_hold() || shows_spectrogram(*meas_type);
  s.det.state.all = 0;
  s.det.avg_type = 0;
  info.avg_hold_mode = 0;
  info.avg_hold_num = std::min<uint32_t>(view.avg_times, MTD_AVG_NUM_MAX);

  if (fpga == nullptr) return;
  const fpga_pre_t pre = fpga->reset(cal_class, &fpga_cfg, &fpga_frame, pcalData, MTD_CAL_PTS);
  f.spectrogram.start_ms = tick_get_ms();
  info.set.sweep.sw_time = pre.SW.act_time;
  // A line comes with each acquisition; the FPGA applies the trigger and hands over none before it.
  set_longest_step(plan_segment_s(fpga->exe_param, fpga->config()));
}

// ---- data ------------------------------------------------------------------------------------------

void mtd_rtsa::density_step(fpga_rtsa_frame_t* f) {
  if (f == nullptr) return;
  density_t& d = f->density;
  const uint32_t cells = std::min(d.points * d.height, RT_DENSITY_CELLS);
  const density_fpga_t& h = f->tmp_density[f->density_index % RT_TMP_DENSITY_NUM];
  // A bitmap claims at least one spectrum for every hit it holds: a count of 0 would divide by zero.
  const float spectra = float(std::max<uint32_t>(h.fft_num, 1));
  for (uint32_t c = 0; c < cells; ++c) {
    if (h.density_buf[c] > 0) {
      d.data[c] = float(h.density_buf[c]) / spectra;
      d.aftercount[c] = d.aftercountmax;
    } else if (!f->persist_inf && d.aftercount[c] != 0) {
      if (--d.aftercount[c] == 0) d.data[c] = 0;
    }
  }
  f->density_index = (f->density_index + 1) % RT_TMP_DENSITY_NUM;
}

void mtd_rtsa::calculate_meas() { density_step(fpga_rt_frame.get()); }

uint32_t mtd_rtsa::spectrogram_line(const spemon_buff_t& sg) {
  const uint32_t back = sg.curidx % RT_SPECTROGRAM_LINES;
  return (sg.updateidx % RT_SPECTROGRAM_LINES + RT_SPECTROGRAM_LINES - back) % RT_SPECTROGRAM_LINES;
}

int32_t mtd_rtsa::trace_avg_update(uint32_t t, trace_frame_t* w, const float* line) {
  const uint32_t N = std::min(w->info.avg_hold_num, MTD_AVG_NUM_MAX);
  if (w->avg_cnt[t] <= N) w->avg_cnt[t] += 1;
  if (w->avg_cnt[t] == 1) w->avg_pool.restart(t);
  // The window is full: the oldest line drops out.
  if (w->avg_cnt[t] > N && N > 0) w->avg_pool.rotate(t, N);
  const uint32_t k = std::min(w->avg_cnt[t], N);
  if (k == 0) return -22;
  amp_t* newest = w->avg_pool.row(t, k - 1, N);
  for (uint32_t i = 0; i < RT_POINTS; ++i) newest[i] = amp_t(std::pow(10.0, line[i] / 10.0) / 1000.0);
  double* sum = w->avg_sum[t];
  std::fill(sum, sum + RT_POINTS, 0.0);
  for (uint32_t j = 0; j < k; ++j) {
    const amp_t* r = w->avg_pool.row(t, j, N);
    for (uint32_t i = 0; i < RT_POINTS; ++i) sum[i] += r[i];
  }
  for (uint32_t i = 0; i < RT_POINTS; ++i) {
    sum[i] /= k;
    w->amp_watt[t][i] = amp_t(sum[i]);
    w->trace[t].buff[i] = sum[i] > 0 ? float(10.0 * std::log10(sum[i]) + 30.0) : NEG_INF;
  }
  return int32_t(RT_POINTS);
}

bool mtd_rtsa::calculate_trace(fpga_rtsa_frame_t* f, trace_frame_t* w) {
  if (f == nullptr || w == nullptr) return false;
  // No line since the set-up (a restart cleared the ring): there is nothing to take, and a pass that
  // took the cleared ring would count towards the average and complete a single measurement with no
  // input in it.
  if (f->spectrogram.total == 0) return false;
  const float* line = f->spectrogram.trace[spectrogram_line(f->spectrogram)].data;
  const bool held = w->info.avg_hold_cnt != 0;
  for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) {
    const parm_trace_obj& a = w->trace[t].attr;
    if (!a.update || view.math_func[t] != 0) continue;
    cmp_type_t cmp = CMP_NONE;
    switch (a.type) {
      case TRACE_TYPE_CLEAR: break;
      case TRACE_TYPE_AVG: (void)trace_avg_update(t, w, line); continue;
      case TRACE_TYPE_MAX: cmp = held ? CMP_GREATER : CMP_NONE; break;
      case TRACE_TYPE_MIN: cmp = held ? CMP_SMALLER : CMP_NONE; break;
      default: continue;
    }
    float* b = w->trace[t].buff;
    for (uint32_t i = 0; i < RT_POINTS; ++i) {
      const float v = line[i];
      if (cmp == CMP_NONE || (cmp == CMP_GREATER && v > b[i]) || (cmp == CMP_SMALLER && v < b[i])) b[i] = v;
    }
  }

  uint32_t cnt = w->info.avg_hold_cnt;
  bool complete = true;
  if (w->info.avg_hold_active) {
    cnt = std::min(cnt + 1, w->info.avg_hold_num);
    complete = cnt >= w->info.avg_hold_num;
  }
  w->frameComplete = true;
  w->info.status.pt_idx = 0;
  w->info.avg_hold_cnt = cnt;
  w->info.status.firstFrame = false;
  w->signalComplete = complete;
  return true;
}

bool mtd_rtsa::mtd_trigger_valid() {
  // The FPGA applies the trigger itself.
  trace_frame->info.status.triggered = true;
  return true;
}

// ---- loop and results ------------------------------------------------------------------------------

void mtd_rtsa::thread_handler() {
  bool reset_flag = false;
  // A frame completed the restart but the GUI thread held the lock when it was to be published: the
  // report waits for the publication, so that the answer it releases reads that frame.
  bool restart_unreported = false;
  for (;;) {
    if (sync_msg_deal(prtsa, sizeof(param_RTSA_t)) > 0) {
      reset_flag = true;
      restart_unreported = false;  // a frame from before new settings or a restart completes nothing
    }
    MEAS::STATE st = state_run.load();
    bool fresh = false;
    if (st == MEAS::CONTINUE || st == MEAS::SINGLE) {
      if (reset_flag) {
        reset_flag = false;
        fpga_parm_update();
      }
      if (fpga != nullptr && fpga->get_RTSA_data(fpga_rt_frame.get())) {
        progress_step();
        mtd_trigger_valid();
        calculate_meas();
        fresh = true;
      }
    } else {
      usleep(1000);
    }
    thread_cancel_tst();
    usleep(1000);
    usleep(PASS_PAUSE_US);

    trace_frame_t* w = trace_frame;
    calculate_trace(fpga_rt_frame.get(), w);
    // Every pass republishes; only a frame with new device data gets a new stamp, so the window and the
    // peak search can tell a new frame from the same one published again.
    if (fresh) stamp_frame(w->info);
    if (w->signalComplete && w->info.status.triggered) {
      if (state_run.load() == MEAS::SINGLE) state_run = MEAS::STOP;
      if (is_meas_restarted) restart_unreported = true;
    }
    if (save_result() && restart_unreported) {
      sync_restart_done();
      is_meas_restarted = false;
      restart_unreported = false;
    }
    if (state_run.load() != MEAS::STOP) {
      w->frameComplete = false;
      w->signalComplete = false;
    }
  }
}

void mtd_rtsa::stamp_frame(mtd_info_t& info) {
  gettimeofday(&info.status.time, nullptr);
  info.uuid += 1;
}

bool mtd_rtsa::save_result() {
  trace_frame_t* w = trace_frame;
  w->info.status.fpga_state = fpga_dev::get_state();
  if (pthread_mutex_trylock(&mutex) != 0) return false;
  mtd_result_t& r = rtsa_result.data;
  r.info = w->info;
  if (w->frameComplete) r.info.status.pt_idx = r.info.set.sweep.points;
  r.info.YBar = false;
  stamp_result(r.info, state_run.load() == MEAS::STOP);
  for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) r.trace[t] = w->trace[t];
  const fpga_rtsa_frame_t& f = *fpga_rt_frame;
  rtsa_result.meas.density = f.density;
  rtsa_result.meas.spectrogram = f.spectrogram;
  std::memcpy(rtsa_result.meas.pvt.data, f.pvt_buf, sizeof f.pvt_buf);
  result_updated = true;
  pthread_mutex_unlock(&mutex);
  return true;
}
