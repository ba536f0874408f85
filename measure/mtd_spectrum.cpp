// The swept spectrum engine: settings to FPGA configuration, stream points to traces, results to the
// GUI thread.
#include "measure/mtd_spectrum.h"

#include "measure/engine_view.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "hardware/cal_file.h"
#include "measure/mtd_autotune.h"
#include "measure/mtd_listen.h"
#include "measure/mtd_power.h"
#include "method/diag.h"
#include "method/ipc.h"
#include "method/math/mat.h"
#include "physics/sweep_plan.h"

namespace {

// Serves both as the "no level" value of a trace point and as the starting maximum in the trigger
// search, where any finite point replaces it.
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint8_t MEAS_HARMONICS = SA_MEAS_HARMO;
constexpr uint8_t MEAS_MAX = SA_MEAS_HARMO;
constexpr uint16_t HARMO_TIMES_MIN = 2;
constexpr uint16_t HARMO_TIMES_MAX = 10;

// Harmonics measured, held to the range the setter allows (a state file may carry any count).
uint32_t harmo_times(const parm_meas_sa_amk_t* a) {
  // A stored count of 1 gives 2 and 200 gives 10. The upper bound matters to save_param, which
  // gives each harmonic a tenth of the trace, so more than ten would not fit.
  return std::clamp<uint16_t>(a->harmo.times, HARMO_TIMES_MIN, HARMO_TIMES_MAX);
}

}  // namespace

// ---- detector getters ------------------------------------------------------------------------------

float mtdSpectrum::get_sam(const sample_data_t& s) { return s.sa.sam; }
float mtdSpectrum::get_pos(const sample_data_t& s) { return s.sa.pos; }
float mtdSpectrum::get_neg(const sample_data_t& s) { return s.sa.neg; }
float mtdSpectrum::get_nor(const sample_data_t& s) { return s.sa.nor; }
float mtdSpectrum::get_avg(const sample_data_t& s) { return s.sa.avg; }

// Numbers above 4 have no getter and yield null, while save_param requests the positive-peak
// detector from the device for them.
sample_getter_t mtdSpectrum::fpga_data_get_func(uint8_t det) {
  switch (det) {
    case 0: return &get_sam;
    case 1: return &get_pos;
    case 2: return &get_neg;
    case 3: return &get_nor;
    case 4: return &get_avg;
    default: return nullptr;
  }
}

// ---- life ------------------------------------------------------------------------------------------

mtdSpectrum::mtdSpectrum(parm_system* parm) : mtd_meas(parm) {
  construct(live_record_copy(sa_live_record(parm)));
}

mtdSpectrum::mtdSpectrum(const param_SA_t& r, fpga_dev* dev, CCalFile* cal) : mtd_meas(nullptr) {
  // construct() creates a second turn while this one is alive, so device_turn has to tolerate
  // nesting within one thread.
  device_turn turn;  // until the engine has programmed the device
  fpga = dev;
  cal_class = cal;
  construct(r);
}

// The order matters: the record is copied first, because meas_type and the view are taken from it,
// and the thread is started last, because thread_handler works on everything set up here.
void mtdSpectrum::construct(const param_SA_t& r) {
  device_turn turn;
  ext_trig_cnt[0] = ext_trig_cnt[1] = 0;
  psa = new param_SA_t(r);
  // Points into the record itself, so a change to its first byte takes effect at once in each test
  // of *meas_type. psa must therefore stay allocated as long as the pointer is used.
  meas_type = &rec_meas_opt();
  sa_engine_view(*psa, &view);

  count_meas.sw = view.count_sw;
  count_meas.counter_mk = view.curMarker;
  count_meas.mk_freq = view.mk_x_arg;
  // Nothing counted or computed yet: the first publication below must not read as a 0 Hz count or as
  // kit figures of 0.
  count_meas.counter = NaN;
  mark_unmeasured(&amk_result);

  fpga_cfg.count_sw = false;
  result_buff_p = &sa_result.data;
  result_buff_size = sizeof(sa_result);
  trace_frame->info.uuid = 0;

  fpga_parm_update();
  // Publishes the prepared but still empty frame, so a reader that asks before the first sweep
  // already gets the settings and the "unmeasured" marks.
  save_result();
  // The start-up calibration borrows the configuration and the working frame; the engine's own
  // settings go back before its thread starts.
  if (Cal_init()) fpga_parm_update();

  // The third argument hands back bit 2 of the current LED state, so this call keeps it: bits 6
  // give 6 & 4 = 4, hence true.
  if (fpga != nullptr)
    fpga->set_board_led(view.tg_sw, state_run.load() == MEAS::STOP, (fpga->get_led_bits() & 4) != 0);
  thread_create();
}

uint8_t& mtdSpectrum::rec_meas_opt() { return psa->bytes[0]; }

mtdSpectrum::~mtdSpectrum() {
  // The thread has to end before the record goes: thread_handler hands psa to sync_msg_deal and
  // reads the measurement type through a pointer into it.
  thread_cancel();
  delete psa;
  psa = nullptr;
}

// ---- messages --------------------------------------------------------------------------------------

int mtdSpectrum::msg_deal_mode(sync_msg_t* msg) {
  if (msg == nullptr) return 0;
  const uint8_t* d = msg->data;
  switch (msg->type) {
    case SYNC_MSG_TG_SW:
      if (msg->size >= 1 && fpga != nullptr) fpga->set_tg_led(d[0] != 0);
      break;
    case SYNC_MSG_TG_CAL:
      Cal_TG(view.corr, view.corr_num);
      break;
    case SYNC_MSG_IF_CAL:
      (void)Cal_IF_Gain(-1);
      (void)Cal_RF_IF_Band(-1, -1);
      break;
    case SYNC_MSG_IF1_BAND_CAL: {
      // The size is checked before the copy, and the values go through memcpy because the payload
      // is a byte array with no promised alignment for a double.
      if (msg->size < 2 * sizeof(double)) break;
      double v[2];
      std::memcpy(v, d, sizeof(v));
      (void)Cal_RF_IF_Band(v[0], v[1]);
      break;
    }
    case SYNC_MSG_IF_GAIN_CAL: {
      if (msg->size < sizeof(double)) break;
      double f;
      std::memcpy(&f, d, sizeof(f));
      (void)Cal_IF_Gain(f);
      break;
    }
    case SYNC_MSG_MRK_COUNTER:
      // The payload is a switch byte, a marker number byte and a double from offset 2, ten bytes
      // in all; a shorter message changes nothing.
      if (msg->size < 2 + sizeof(double)) break;
      // A counter switched on has counted nothing yet.
      if (d[0] != 0 && !count_meas.sw) count_meas.counter = NaN;
      count_meas.sw = d[0] != 0;
      count_meas.counter_mk = d[1];
      std::memcpy(&count_meas.mk_freq, d + 2, sizeof(double));
      break;
    case SYNC_MSG_MARKER:
      // The payload overwrites the marker block inside the record, so only the exact size is
      // accepted. The view is derived from the record and has to be rebuilt afterwards.
      if (msg->size == k_sa_marker_size) {
        std::memcpy(psa->bytes + k_sa_marker_offset, d, k_sa_marker_size);
        sa_engine_view(*psa, &view);
      }
      break;
    default:
      break;
  }
  return 0;
}

// ---- settings --------------------------------------------------------------------------------------

void mtdSpectrum::carry_over_traces() {
  // Redraws the old traces on the new frequency axis so the screen is not blank until the next
  // sweep. It needs the old settings in w->info.set and the new ones in view, and so must run
  // after sa_engine_view and before save_param.
  trace_frame_t* w = trace_frame;
  const double old_span = w->info.set.freq.stop - w->info.set.freq.start;
  const double new_span = view.stop - view.start;
  const uint32_t d = std::min(view.points, MTD_TRACE_PTS_MAX);
  // Another point count starts the traces without a reading: a sweep under way, and one shorter than the
  // last, would otherwise show points of the old sweep beside its own.
  if (w->info.set.sweep.points != view.points) {
    trace_frame_reset(w, true);
    return;
  }
  // A zero or very narrow span offers no useful frequency axis to map from or to, so the buffers
  // are left as they are.
  if (old_span < 100 || new_span < 100 || d == 0) return;
  const uint32_t n = std::min(w->info.set.sweep.points, MTD_TRACE_PTS_MAX);
  const uint32_t num = std::min<uint32_t>(view.trace_num, MTD_TRACE_NUM);
  for (uint32_t t = 0; t < num; ++t) {
    if (!w->trace[t].attr.update) continue;
    float* row = w->amp_watt[t];  // scratch: the powers are rebuilt by the next sweep
    // s is the number of points obtained for the new range. It is compared with the d points
    // wanted: with d = 1000, 2000 points are condensed, 500 are stretched and 1000 are copied
    // directly.
    uint32_t s = spectrum_sub(w->trace[t].buff, w->info.set.freq.start, w->info.set.freq.stop, n, view.start,
                              view.stop, row, MTD_TRACE_PTS_MAX, NEG_INF);
    // Nothing usable for the new range on one trace resets the whole frame, including traces
    // already converted in this loop.
    if (s == 0) {
      trace_frame_reset(w, true);
      return;
    }
    if (s > d) {
      // The last point reads minus infinity (no level) until the next sweep draws it, whatever the
      // extraction made of it: with the row's end past the old range, rounding may leave its group open
      // and unwritten, which the extraction logs as "Err, des<d>, real<d - 1>".
      if (math_data_extract(row, s, w->trace[t].buff, d, 3) < 0) continue;
      w->trace[t].buff[d - 1] = NEG_INF;
    } else if (s < d) {
      int32_t m = trace_insert_update(row, 0, s, d, s);
      if (m < 0) continue;
      // The result count is capped at d, so the copy never runs past the points of the new sweep.
      std::memcpy(w->trace[t].buff, row, sizeof(float) * std::min<uint32_t>(uint32_t(m), d));
    } else {
      std::memcpy(w->trace[t].buff, row, sizeof(float) * d);
    }
  }
}

void mtdSpectrum::save_param() {
  trace_frame_t* w = trace_frame;
  mtd_info_t& info = w->info;
  // Point index 0 makes the next calculate_trace call open a new sweep with a new uuid, and a hold
  // count of 0 makes its max, min and average traces start afresh.
  info.status.pt_idx = 0;
  info.avg_hold_cnt = 0;

  engine_view_to_info(view, real_swt, info);
  param_set_t& s = info.set;
  s.sweep.swt_auto = view.AutoSWTTime;
  s.sweep.swt_rule = view.swtRules;
  s.TG.sw = view.tg_sw;
  s.TG.power = view.tg_power;
  s.TG.offset = view.tg_offset;

  const uint32_t num = std::min<uint32_t>(view.trace_num, MTD_TRACE_NUM);
  for (uint32_t t = 0; t < num; ++t) w->trace[t].attr = view.trace[t];

  // A measurement number beyond the known range is treated as 0, plain spectrum without a
  // measurement.
  const uint8_t m = *meas_type <= MEAS_MAX ? *meas_type : 0;
  w->fpga_frame_num = 1;
  w->fpga_frame_pts[0] = s.sweep.points;
  if (m == MEAS_HARMONICS) {
    uint32_t times = harmo_times(&view.amk);
    w->fpga_frame_num = times;
    // Each harmonic gets a tenth of the trace whatever their number. With 1001 points, three
    // harmonics fill 3 x 100 = 300 points; ten fill 9 x 100, and the last takes the remaining 101
    // so that the sum is exact.
    for (uint32_t k = 0; k < times; ++k) w->fpga_frame_pts[k] = s.sweep.points / 10;
    if (times == 10) w->fpga_frame_pts[9] = s.sweep.points - 9 * (s.sweep.points / 10);
  }

  parm_meas_avg_t avg = view.avg;
  if (m == 0) {
    // Without a measurement there is no averaging switch to obey: only the trace types decide
    // whether anything is held, and view.avg still supplies the count and type.
    avg.enable = true;
    avg.mode = false;
  } else {
    // A measurement brings its own averaging and trace settings, which replace those of trace 0
    // copied above. With its averaging off, the trace is forced to clear-write so that nothing
    // accumulates.
    const auto h = sa_meas_head(&view.amk, m);
    avg = *h.avg;
    w->trace[0].attr = *h.trace;
    if (!avg.enable) w->trace[0].attr.type = TRACE_TYPE_CLEAR;
  }

  bool holding = false;
  det_state_t det;
  det.all = 0;
  for (uint32_t t = 0; t < num; ++t) {
    const parm_trace_obj& a = w->trace[t].attr;
    if (!a.update) continue;
    if (a.type != TRACE_TYPE_CLEAR) holding = true;
    // Collects one bit per detector in use, so the device delivers only what the traces read:
    // detectors 1 and 2 give 2 | 4 = 6. An unknown number falls back to bit 1, the positive peak.
    det.all |= a.det <= 4 ? (1u << a.det) : 2u;
  }
  // Clear-write traces gain nothing from repeated sweeps, so holding is active only if at least
  // one updated trace is of another type.
  info.avg_hold_active = avg.enable && holding;
  s.det.state = det;
  s.det.avg_type = avg.type;
  info.avg_hold_mode = avg.mode ? 1 : 0;
  info.avg_hold_num = std::min<uint32_t>(avg.times, MTD_AVG_NUM_MAX);
}

void mtdSpectrum::reset_result() {
  const bool harmonics = *meas_type == MEAS_HARMONICS;
  // The flag is true for harmonics alone. carry_over_traces passes true where old readings must
  // go, so the other modes pass false and do not ask for that.
  trace_frame_reset(trace_frame, harmonics);
  if (*meas_type == 0) return;
  mark_unmeasured(&amk_result);
  if (*meas_type == SA_MEAS_SPEMON) reset_monitor_result(&amk_result.spemon);
}

void mtdSpectrum::fpga_parm_update() {
  // The steps depend on each other: the view gives the new settings, the old traces are converted
  // while the frame still holds the old ones, save_param then replaces those, and only after that
  // is the device configuration copied from the frame.
  sa_engine_view(*psa, &view);
  carry_over_traces();
  save_param();
  reset_result();
  fpga_cfg.init();

  trace_frame_t* w = trace_frame;
  fpga_cfg.set = w->info.set;
  fpga_cfg.trig = w->info.trig;
  fpga_cfg.set.sweep.sw_time = view.man_swt;
  fpga_cfg.inter_100M = view.inter_100M;
  fpga_cfg.data_fmt = FPGA::SW_SA;

  const uint8_t m = *meas_type;
  // Listening is possible only in plain spectrum mode; a running measurement overrides the
  // demodulator setting.
  if (m != 0 || view.demod_type == 0) {
    demod_enable = false;
  } else {
    demod_enable = true;
    // One acquisition is limited to 0.3, so a requested 1.0 becomes 0.3. It is taken at the centre
    // of the span: 99 MHz to 101 MHz is received at 100 MHz.
    sample_time = std::min(view.demod_time, 0.3);
    fpga_cfg.IQ.rf_freq = uint64_t(std::llround((view.start + view.stop) / 2));
    fpga_cfg.IQ.ifbw = 200000;
    fpga_cfg.IQ.acq_time = sample_time;
    fpga_cfg.data_fmt = FPGA::IQ_PAIRS;
  }

  float* table = pcalData;
  if (m == MEAS_HARMONICS) {
    const double fund = view.amk.harmo.fund;
    harmo_subframe_cfg();
    fpga_cfg.set.sweep.sw_time = view.amk.harmo.dwell_time;
    fpga_cfg.set.sweep.swt_auto = false;
    // All harmonics share one gain, so the smallest of their calibrated gains wins: 30, 24 and 27
    // give 24. The start value of 100 also acts as an upper limit.
    int32_t gain = 100;
    uint32_t ofs = 0;
    for (uint32_t k = 0; k < w->fpga_frame_num; ++k) {
      // k = 0 is the fundamental itself. Each harmonic is a fixed frequency, so the calibration
      // and correction below get the same start and stop and fill pts points for it.
      const double f = (k + 1) * fund;
      const uint32_t pts = w->fpga_frame_pts[k];
      // ofs lays the harmonics end to end, matching the offset that calculate_trace adds up. A
      // block that would pass the end of the trace stops the loop before anything is written.
      if (ofs + pts > MTD_TRACE_PTS_MAX) break;
      if (cal_class != nullptr && pcalData != nullptr) {
        int32_t g = cal_class->refresh_cal_data(std::llround(f), std::llround(f), pts, view.att, view.preAmp,
                                                pcalData + ofs, MTD_TRACE_PTS_MAX - ofs, -1);
        gain = std::min(gain, g);
      }
      corr_data_update(f, f, pts, corr_data + ofs, view.corr, view.corr_num);
      ofs += pts;
    }
    if (fpga != nullptr && cal_class != nullptr) {
      fpga->IF_gain = gain;
      fpga->cal_IF_gain = cal_class->get_IF_gain_cal_data(gain);
    }
    // The gain and the calibration data were already prepared above, harmonic by harmonic, so no
    // table is handed to reset for it to fill over a single range.
    table = nullptr;
  } else {
    corr_data_update(view.start, view.stop, w->info.set.sweep.points, corr_data, view.corr, view.corr_num);
    if (demod_enable) table = nullptr;
  }

  // Without a device the frame and the corrections are still prepared; only the timing that reset
  // reports is absent.
  if (fpga == nullptr) return;
  fpga_pre_t pre = fpga->reset(cal_class, &fpga_cfg, &fpga_frame, table, MTD_CAL_PTS);
  if (demod_enable) {
    sample_rate = pre.IQ.sample_rate;
    sample_size = size_t(pre.IQ.sample_len);
    if (listen_filter_design(sample_rate, ch_fil_coeff, af_fil_coeff) != 0)
      LOG_ERR("listen filter rate:%f\r\n", sample_rate);
    w->info.set.sweep.sw_time = pre.IQ.sample_time;
  } else {
    // The requested time is replaced by the one the device will really take, which is then passed
    // on for display.
    w->info.set.sweep.sw_time = pre.SW.act_time;
    sync_sw_time(pre.SW.act_time);
    // The small margin keeps rounding from raising the uncalibrated mark: a sweep 1e-9 shorter
    // than the automatic time passes, one 1e-3 shorter is marked.
    sync_meas_uncal(pre.SW.act_time < pre.SW.auto_time - 1e-6);
  }
  // A triggered sweep advances segment by segment as the device hands its points over; a trigger the
  // engine judges on the whole sweep lets nothing count before the sweep's end.
  set_longest_step(trigger_judged_at_sweep_end() ? w->info.set.sweep.sw_time
                                                 : plan_segment_s(fpga->exe_param, fpga->config()));
}

void mtdSpectrum::harmo_subframe_cfg() {
  const uint32_t idx = std::min(trace_frame->fpga_frame_idx, MTD_FPGA_FRAME_MAX - 1);
  fpga_cfg.set.sweep.points = trace_frame->fpga_frame_pts[idx];
  // Start equal to stop makes this a fixed-frequency measurement. Frame index 2 with a 50 MHz
  // fundamental gives 3 x 50 = 150 MHz.
  fpga_cfg.set.freq.start = fpga_cfg.set.freq.stop = (idx + 1) * view.amk.harmo.fund;
  fpga_cfg.set.sweep.sw_type = SW_TYPE_DET;
  fpga_cfg.data_fmt = FPGA::SW_SA;
}

void mtdSpectrum::fpga_reset_by_harmo() {
  if (fpga == nullptr) return;
  harmo_subframe_cfg();
  (void)fpga->reset(cal_class, &fpga_cfg, &fpga_frame, nullptr);
}

// ---- sweeps ----------------------------------------------------------------------------------------

bool mtdSpectrum::calculate_trace(fpga_frame_t* f, trace_frame_t* w, size_t n_in) {
  if (f == nullptr || w == nullptr || n_in == 0) return false;
  const uint32_t n = uint32_t(std::min<size_t>(n_in, MTD_STREAM_PTS));
  // While listening, the next acquisition is started before this one is demodulated, which
  // shortens the gap between them. thread_handler leaves out its own stream_trig in this mode, so
  // the device is not started twice.
  if (f->stream.completed && demod_enable) {
    if (fpga != nullptr) fpga->stream_trig();
    analog_demod();
  }
  uint32_t o = 0;
  // Adds up the points of the harmonics already finished: in frame 2 with 100 points each, this
  // read lands from offset 200. With a single frame the offset is 0.
  for (uint32_t k = 0; k < w->fpga_frame_idx && k < MTD_FPGA_FRAME_MAX; ++k) o += w->fpga_frame_pts[k];
  if (w->info.status.pt_idx == 0) w->info.uuid += 1;

  // The traces that take this read, all served by one pass over the stream.
  trace_update_t jobs[MTD_TRACE_NUM];
  int32_t res[MTD_TRACE_NUM];
  uint32_t njobs = 0;
  for (uint32_t t = 0; t < MTD_TRACE_NUM && !demod_enable; ++t) {
    const parm_trace_obj& a = w->trace[t].attr;
    if (!a.update || view.math[t].func != 0) continue;
    // The first sweep after a reset simply overwrites, so max and min traces do not compare
    // against carried-over or cleared points. Comparison begins once one sweep has been counted.
    const bool hold = w->info.avg_hold_cnt != 0;
    switch (a.type) {
      case TRACE_TYPE_CLEAR:
      case TRACE_TYPE_MAX:
      case TRACE_TYPE_MIN: {
        cmp_type_t cmp = CMP_NONE;
        if (a.type == TRACE_TYPE_MAX && hold) cmp = CMP_GREATER;
        if (a.type == TRACE_TYPE_MIN && hold) cmp = CMP_SMALLER;
        jobs[njobs++] = {t, fpga_data_get_func(a.det), false, cmp};
        break;
      }
      case TRACE_TYPE_AVG:
        jobs[njobs++] = {t, fpga_data_get_func(a.det), true, CMP_NONE};
        break;
      default:
        break;
    }
  }
  traces_update_from_fpga(w, f, n, jobs, njobs, res);
  int32_t updated = 0;
  bool any = false;
  for (uint32_t j = 0; j < njobs; ++j) {
    if (res[j] <= 0) continue;
    any = true;
    updated = res[j];
  }

  // When no trace took the read, as in listening or with all traces off, the position must still
  // advance or the sweep would never be seen to end. The insertion runs on a scratch row just to
  // learn how far it would have come.
  if (!any) {
    if (f->status.insert) {
      std::vector<float> scratch(std::max<uint32_t>(f->stream.pt_num, n) + 1, 0.0f);
      int32_t m = trace_insert_update(scratch.data(), f->pt_dit_insert, f->vaild_pts, f->stream.pt_num, n);
      if (m > 0) f->pt_dit_insert += uint32_t(std::min<int32_t>(m, int32_t(f->stream.pt_num)));
      f->pt_update_idx = f->pt_dit_insert;
    } else {
      f->pt_update_idx = f->stream.pt_idx;
    }
  }

  // Math traces come second because they are computed from the traces filled by the pass above,
  // over the same number of points.
  if (*meas_type == 0 && !demod_enable && updated > 0) {
    for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) {
      const parm_trace_obj& a = w->trace[t].attr;
      const auto fn = trace_math_t(view.math[t].func);
      if (!a.update || fn == TRACE_MATH_OFF) continue;
      // The remainder keeps each operand within 0 to 5, so a stored 7 selects 1.
      const uint32_t A = view.math[t].operand1 % 6, B = view.math[t].operand2 % 6;
      const double ofs = view.math[t].offset;
      if (a.type == TRACE_TYPE_AVG) {
        (void)trace_math_avg_update(t, w, A, B, ofs, uint32_t(updated), fn);
      } else if (a.type == TRACE_TYPE_CLEAR || a.type == TRACE_TYPE_MAX || a.type == TRACE_TYPE_MIN) {
        cmp_type_t cmp = CMP_NONE;
        if (w->info.avg_hold_cnt != 0 && a.type == TRACE_TYPE_MAX) cmp = CMP_GREATER;
        if (w->info.avg_hold_cnt != 0 && a.type == TRACE_TYPE_MIN) cmp = CMP_SMALLER;
        (void)trace_math_update(t, w, A, B, ofs, uint32_t(updated), fn, cmp);
      }
    }
  }

  // Turns the position within the current harmonic into one within the whole trace: point 40 of
  // the third 100-point frame becomes 240.
  w->info.status.pt_idx = f->pt_update_idx + o;
  (void)trace_frame_count(f, w);
  // The cursors are cleared only after the position has been stored and the frame counted, since
  // both need the finished values. The harmonic retune also comes after the counting, as it reads
  // the current frame index.
  if (f->stream.completed) {
    f->pt_update_idx = 0;
    f->dit_insert = f->pt_dit_insert = 0;
    f->avg_insert = f->pt_avg_insert = 0;
    if (*meas_type == MEAS_HARMONICS) fpga_reset_by_harmo();
  }
  return w->signalComplete;
}

// Frequencies are compared after rounding to whole numbers, so a sweep whose start and stop differ
// only by a fraction counts as zero span and is not judged here.
bool mtdSpectrum::trigger_judged_at_sweep_end() const {
  const mtd_info_t& info = trace_frame->info;
  return info.trig.type == TRIG_TYPE_VIDEO && std::llround(info.set.freq.start) != std::llround(info.set.freq.stop);
}

bool mtdSpectrum::mtd_trigger_valid() {
  trace_frame_t* w = trace_frame;
  bool triggered = true;
  const param_set_t& s = w->info.set;
  if (trigger_judged_at_sweep_end()) {
    triggered = false;
    if (fpga_frame.stream.completed && !demod_enable) {
      float lo = std::numeric_limits<float>::infinity(), hi = NEG_INF;
      const uint32_t pts = std::min(s.sweep.points, MTD_TRACE_PTS_MAX);
      for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) {
        if (!w->trace[t].attr.update) continue;
        const float* b = w->trace[t].buff;
        auto mm = std::minmax_element(b, b + pts);
        lo = std::min(lo, *mm.first);
        hi = std::max(hi, *mm.second);
      }
      // The level must lie within the range the traces cover: with points from -80 to -20, a level
      // of -50 triggers and -10 does not. With no updated trace the limits stay inverted and the
      // result is false.
      triggered = hi >= w->info.trig.level && w->info.trig.level >= lo;
    }
  }
  w->info.status.triggered = triggered;
  return triggered;
}

void mtdSpectrum::calculate_counter() {
  if (!count_meas.sw || fpga == nullptr) return;
  double v = fpga->counter_meas(&count_meas, view.count_gate);
  // A failed or zero count leaves the last good reading in place, or NaN if there has been none.
  if (v > 0) count_meas.counter = v;
}

void mtdSpectrum::thread_handler() {
  bool reset_flag = false;
  size_t new_pts = 0;
  for (;;) {
    // Taken before the queue is emptied, so that idle_wait is given a count that does not include
    // messages sent after this point.
    const uint64_t sent = ipc_msg_sent_count();
    // The flag outlives the pass: settings changed while stopped are only noted here and reach the
    // device once a sweep is started.
    if (sync_msg_deal(psa, sizeof(param_SA_t)) > 0) reset_flag = true;
    MEAS::STATE st = state_run.load();
    if (st == MEAS::CONTINUE || st == MEAS::SINGLE) {
      if (reset_flag) {
        reset_flag = false;
        fpga_parm_update();
      }
      new_pts = fpga != nullptr ? fpga->stream_read(&fpga_frame) : 0;
      if (new_pts != 0) calculate_trace(&fpga_frame, trace_frame, new_pts);
    } else {
      idle_wait(sent);
    }
    thread_cancel_tst();
    usleep(1000);

    trace_frame_t* w = trace_frame;
    // Copied here because the counter and the re-arming below may change the stream state, while
    // the later steps still have to know that this read ended a sweep.
    const bool completed = fpga_frame.stream.completed;
    if (new_pts != 0) {
      // Must follow calculate_trace, since a video trigger is judged on the points just drawn.
      if (mtd_trigger_valid()) {
        cal_amk(&amk_result, w);
        if (completed && count_meas.sw) {
          calculate_counter();
          fpga->reExe();
        }
      }
      // A single run ends only when the whole result is complete, including its averages, and the
      // trigger has accepted it; otherwise further sweeps follow.
      if (completed && w->signalComplete && w->info.status.triggered && state_run.load() == MEAS::SINGLE)
        state_run = MEAS::STOP;
    }
    // The state is read again because a single run may have stopped just above, and the device
    // must then not be started once more.
    st = state_run.load();
    if ((st == MEAS::CONTINUE || st == MEAS::SINGLE) && completed && !demod_enable && fpga != nullptr)
      fpga->stream_trig();
    // Points of a sweep the trigger let count advance the measurement; a sweep read while waiting for
    // the trigger, and the re-arming after it, do not.
    if (new_pts != 0 && w->info.status.triggered) {
      result_save = true;
      progress_step();
    }
    // If the reader holds the lock, result_save stays set and the publication is tried again on
    // the next pass.
    if (result_save && save_result()) {
      result_save = false;
      if (w->signalComplete && w->info.status.triggered && is_meas_restarted) {
        sync_restart_done();
        is_meas_restarted = false;
      }
    }
    // While stopped the flags are kept, so a publication that had to be put off still goes out as
    // a complete sweep.
    if (state_run.load() != MEAS::STOP) {
      w->frameComplete = false;
      w->signalComplete = false;
    }
    // The idle branch does not assign new_pts, so an old count would otherwise be processed again
    // after a stop.
    new_pts = 0;
  }
}

// ---- the measurement kit and listen demodulation ---------------------------------------------------

void mtdSpectrum::cal_amk(amk_result_t* r, trace_frame_t* w) {
  if (r == nullptr || w == nullptr || *meas_type == SA_MEAS_NONE) return;
  timeval now{};
  gettimeofday(&now, nullptr);
  ::cal_amk(r, *w, *meas_type, view.amk, fpga_frame.status.time, now);
}

bool mtdSpectrum::AutoTune() {
  if (fpga == nullptr) return false;
  const uint64_t start_ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
  // Uses the steady clock, so a change of the system time cannot shorten or stretch the limit. It
  // counts from the start of AutoTune, so all its sweeps share one time budget.
  auto elapsed_ms = [&] {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count()) -
           start_ms;
  };
  trace_frame_t* w = trace_frame;
  auto sweep = [&](const autotune_t& a, mtd_peak_t* table) {
    // Each trial sweep overwrites the device configuration and the working frame's settings; the
    // user's own settings return only through fpga_parm_update.
    autotune_config(a, fpga_cfg);
    w->info.set = fpga_cfg.set;
    w->info.status.pt_idx = 0;
    w->info.avg_hold_active = false;
    w->trace[0].attr.update = true;
    w->trace[0].attr.type = TRACE_TYPE_CLEAR;
    w->trace[0].attr.det = TRACE_DET_NORMAL;
    const param_set_t& s = fpga_cfg.set;
    if (cal_class != nullptr && pcalData != nullptr) {
      fpga->IF_gain = cal_class->refresh_cal_data(std::llround(s.freq.start), std::llround(s.freq.stop),
                                                  s.sweep.points, uint8_t(s.ampt.att), false, pcalData,
                                                  MTD_CAL_PTS, -1);
      fpga->cal_IF_gain = cal_class->get_IF_gain_cal_data(fpga->IF_gain);
    }
    (void)fpga->reset(cal_class, &fpga_cfg, &fpga_frame, nullptr);
    for (;;) {
      const size_t n = fpga->stream_read(&fpga_frame);
      if (n != 0) calculate_trace(&fpga_frame, w, n);
      // Completion is tested before the time limit, so a sweep that finishes on its last read is
      // still used.
      if (fpga_frame.stream.completed) break;
      usleep(1000);
      if (elapsed_ms() > AUTOTUNE_TIMEOUT_MS) return false;
    }
    peak_calculate(w->trace[0].buff, s.sweep.points, table, w->info, autotune_peak_settings(), -1);
    return true;
  };
  autotune_t a;
  mtd_peak_t last{};
  const bool found = autotune_run(a, fpga->attribute.RF_freq_max, sweep, &last);
  if (found) w->info.set.ampt.ref = autotune_ref_level(last);
  // Reported on failure too, so the receiver learns the outcome either way; the reference level is
  // changed only on success.
  sync_autotune(found, &w->info);
  return found;
}

void mtdSpectrum::analog_demod() {
  const uint32_t size = uint32_t(std::min<size_t>(sample_size, LISTEN_BUF_MAX));
  int32_t rc = listen_demod(fpga_frame, view.demod_type, sample_rate, size, ch_fil_coeff, af_fil_coeff);
  if (rc < 0) LOG_ERR("listen demod:%d\r\n", rc);
}

// ---- results ---------------------------------------------------------------------------------------

bool mtdSpectrum::save_result() {
  trace_frame_t* w = trace_frame;
  w->info.status.fpga_state = fpga_dev::get_state();
  // The engine thread does not wait for a slow reader: a taken lock returns false and the caller
  // decides whether to retry.
  if (pthread_mutex_trylock(&mutex) != 0) return false;
  mtd_result_t& r = sa_result.data;
  r.info = w->info;
  // A complete frame is reported with its full point count, whatever the running index says by
  // now.
  if (w->frameComplete) r.info.status.pt_idx = r.info.set.sweep.points;
  r.info.YBar = false;
  stamp_result(r.info, state_run.load() == MEAS::STOP);
  for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) r.trace[t] = w->trace[t];
  // Remembered under the lock with the data, so the reader judges the measurement part by the type
  // it was published with, even if the setting has changed since.
  published_meas = *meas_type;
  if (published_meas != 0) std::memcpy(&sa_result.meas, &amk_result, sizeof(amk_result));
  sa_result.counter = count_meas;
  result_updated = true;
  pthread_mutex_unlock(&mutex);
  return true;
}

int mtdSpectrum::get_result_buff(void* dst, size_t size) {
  if (dst == nullptr) return -12;
  // Copying by parts writes a whole record: a smaller destination is refused rather than overrun.
  if (size < sizeof(mtd_spec_result_t)) return -22;
  if (pthread_mutex_lock(&mutex) != 0) return -16;
  int rc = -11;
  // Each publication is handed out once; a second call before the next one returns -11 and leaves
  // the destination untouched.
  if (result_updated) {
    result_updated = false;
    auto* d = static_cast<mtd_spec_result_t*>(dst);
    std::memcpy(&d->data, &sa_result.data, sizeof(mtd_result_t));
    d->counter = sa_result.counter;
    // Without a measurement this part of the destination is not written, so the caller must not
    // read it as fresh figures.
    if (published_meas != 0) std::memcpy(&d->meas, &sa_result.meas, sizeof(amk_result_t));
    rc = 0;
  }
  pthread_mutex_unlock(&mutex);
  return rc;
}
