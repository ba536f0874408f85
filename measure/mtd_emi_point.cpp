// The EMI engine's measurements at one frequency (meter, marker, final measurement), the publication of
// its results and the peak search across scan ranges.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "hardware/cal_file.h"
#include "measure/mtd_emi.h"
#include "measure/trace_frame.h"
#include "parameter/base/parm_freq.h"
#include "parameter/emi/parm_emi_signal.h"

namespace {

// Marks a level with no reading; it loses each later maximum comparison against a finite level.
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
// Tolerance of the dwell rules: dwell times are stored as floats (0.1 s is 0.100000001 s).
constexpr double DWELL_EPS = 1e-6;
// How long a final measurement waits for the GUI thread to take the previous point's result.
constexpr int TAKE_WAIT_MS = 1000;

// Rounds down, but forgives a shortfall smaller than DWELL_EPS: 99.9999995 gives 100, 99.9 gives
// 99.
uint32_t whole(double v) { return uint32_t(std::floor(v + DWELL_EPS)); }

}  // namespace

// Volts across z ohms to dBm: 0.2236 V at 50 ohms is 1 mW, so about 0 dBm. Zero, negative and NaN
// input gives NEG_INF, as the logarithm has no usable value there.
float mtd_emi::level_of(double v, double z) {
  if (!(v > 0) || !(z > 0)) return NEG_INF;
  return float(10.0 * std::log10(v * v / z) + 30.0);
}

// ---- point configuration ---------------------------------------------------------------------------

bool mtd_emi::fpga_parm_update(double freq, double dwell, det_state_t det, double rbw, uint8_t att, bool preamp,
                               SINGLE_TYPE kind) {
  m_rst_info.mtr_first_frame = true;
  fpga_cfg.init();
  fpga_cfg.data_fmt = FPGA::SW_EMI;
  param_set_t& s = fpga_cfg.set;
  // Equal start and stop make this a measurement at one fixed frequency, with the points spread
  // over time.
  s.freq.start = s.freq.stop = freq;
  s.freq.offset = 0;
  s.BW.filter = false;
  s.BW.rbw = s.BW.vbw = rbw;
  s.BW.cispr = view.isCISPR;
  s.ampt.att = att;
  s.ampt.amp = preamp;
  s.ampt.ref = view.ref;
  s.ampt.ofs = view.ofs;
  s.ampt.load = view.load ? 75 : 50;
  fpga_cfg.inter_100M = view.inter_100M;
  s.det.avg_type = view.avg.type;
  s.det.state = det;
  s.sweep.sw_time = dwell;
  s.sweep.swt_auto = false;
  s.sweep.swt_rule = false;
  s.sweep.points = 1;

  // True when a reading needs the complete stream, false when each batch of new points is a
  // reading of its own; data_deal_meter keeps it as meter_deal_complete.
  bool once = true;
  if (kind == CONT_METER || kind == SINGLE_METER) {
    if (dwell > 1.0 + DWELL_EPS) {
      // Points of 1 ms up to 10 s and of 10 ms above: a dwell of 5 s takes 5000 points, one of 30
      // s takes 3000, before the limit below.
      s.sweep.points = dwell <= 10.0 + DWELL_EPS ? whole(dwell * 1000) : whole(dwell * 100);
    } else if (kind == CONT_METER) {
      // About 10 s of short dwells go into one sweep, one point for each dwell: 0.5 s gives 20
      // points and a sweep time of 10 s. A zero dwell falls back to one point.
      const uint32_t n = dwell > 0 ? std::max(whole(10.0 / dwell), 1u) : 1u;
      s.sweep.points = n;
      s.sweep.sw_time = n * dwell;
      once = false;
    }
    fpga_cfg.trig.type = view.trigType;
    fpga_cfg.trig.fall_edge = view.FallEdge;
    fpga_cfg.trig.level = view.trigLevel;
    fpga_cfg.trig.delay = view.delay;
  } else {
    // A marker or final measurement longer than 0.1 s is split into 100 points, so a 1 s dwell has
    // points of 10 ms; fpga_ToPoint takes the maximum over them.
    s.sweep.points = dwell > 0.1 + DWELL_EPS ? 100 : 1;
  }
  // The stream buffer is allocated for MTD_STREAM_PTS points.
  s.sweep.points = std::min(s.sweep.points, MTD_STREAM_PTS);

  if (cal_class != nullptr) {
    const int64_t f = int64_t(freq);
    // A span of one point yields a single correction in zerospan_cal_dB, which fpga_ToPoint
    // subtracts. It belongs to this frequency, attenuation and preamplifier setting, so a change
    // of any of them must come through here.
    const int32_t g = cal_class->refresh_cal_data(f, f, 1, att, preamp, &zerospan_cal_dB, 1, -1);
    if (fpga != nullptr) {
      fpga->IF_gain = g;
      fpga->cal_IF_gain = cal_class->get_IF_gain_cal_data(g);
    }
  }
  if (fpga != nullptr) (void)fpga->reset(cal_class, &fpga_cfg, &fpga_frame, nullptr);
  // Reports the programmed sweep time, which for a continuous meter with short dwells is n dwells
  // and not one.
  sync_sw_time(s.sweep.sw_time);
  // The point's reading comes within its dwell (a continuous meter's short dwells one after another).
  set_longest_step(dwell);
  return once;
}

// Reduces the newest n points of the stream to one level for each detector enabled in det. Entries
// of detectors that are not enabled keep what the point held before, so a caller wanting them
// empty must clear it first.
void mtd_emi::fpga_ToPoint(emi_point_data_t* point, det_state_t det, uint32_t n) {
  if (point == nullptr || n == 0 || fpga_frame.stream.data == nullptr) return;
  // With 100 points received and n = 20, points 80 to 99 are read. The bound by cap_num keeps the
  // index inside the buffer, and an n larger than what has arrived takes all there is.
  const uint32_t end = std::min(fpga_frame.stream.pt_idx, fpga_frame.stream.cap_num);
  const uint32_t begin = end >= n ? end - n : 0;
  // The impedance the point was measured at.
  const double z = fpga_cfg.set.load_ohm();
  for (uint8_t kind = TRACE_DET_EMI_POSI; kind < TRACE_DET_NUM_EMI; ++kind) {
    if ((det.all & (1u << parm_trace::get_det_type_EMI(kind))) == 0) continue;
    const sample_getter_t get = fpga_data_get_func(kind);
    double v = -std::numeric_limits<double>::infinity();
    // A NaN sample never replaces the maximum, because the comparison with it is false. With no
    // points v stays at minus infinity and level_of returns NEG_INF.
    for (uint32_t i = begin; i < end; ++i) v = std::max(v, double(get(fpga_frame.stream.data[i])));
    const float level = level_of(v, z);
    point->at(kind) = std::isfinite(level) ? float(double(level) - zerospan_cal_dB) : level;
  }
}

void mtd_emi::wait_point_frame() {
  while (fpga != nullptr && !fpga_frame.stream.completed) {
    // Only data that arrives counts as progress, so a device that delivers nothing does not look
    // busy.
    if (fpga->stream_read(&fpga_frame) != 0) progress_step();
    if (fpga_frame.stream.completed) break;
    // A control message ends the wait: the levels come from the points so far, the message is dealt
    // with in the next pass.
    if (sync_msg_num() > 0 || stopping_.load()) break;
    usleep(1000);
  }
}

// ---- meter -----------------------------------------------------------------------------------------

void mtd_emi::data_deal_meter(bool& meter_enable, bool& reset) {
  scan_enable = true;
  scan_completed = false;
  m_rst_info.sig_meas_valid = 0;
  m_rst_info.sig_meas_num = 0;
  m_rst_info.mrk_result_valid = 0;
  // Cleared on each pass, including those that return early below, so the buffer holds levels only
  // after a reading was made in this pass.
  m_sig_dBbuf.init();

  const MEAS::STATE st = state_run_mtr.load();
  if (st == MEAS::STOP || meter_meas_dector.all == 0) return;
  // data_deal_marker sets meter_enable after programming the device for its own frequency; the
  // meter must then program it again before it reads.
  if (meter_enable) {
    meter_enable = false;
    reset = true;
  }
  // The return above comes first, so a reset asked for while the meter is stopped or has no
  // detector stays set until it runs.
  if (reset) {
    reset = false;
    meter_deal_complete = fpga_parm_update(view.meterFreq, meter_meas_dwtime, meter_meas_dector, view.rbw, view.att,
                                           view.preAmp, st == MEAS::SINGLE ? SINGLE_METER : CONT_METER);
  }
  if (fpga == nullptr) return;
  const size_t n = fpga->stream_read(&fpga_frame);
  if (n == 0) return;
  progress_step();
  const bool complete = fpga_frame.stream.completed;
  // Either the whole stream is one reading, or the n points that just arrived are.
  if (meter_deal_complete) {
    if (!complete) return;
    fpga_ToPoint(&m_sig_dBbuf, meter_meas_dector, fpga_frame.stream.pt_num);
  } else {
    fpga_ToPoint(&m_sig_dBbuf, meter_meas_dector, uint32_t(n));
  }
  trace_frame->info.status.triggered = true;
  // The stop must precede save_result: single_ended looks at this state to mark the result as
  // whole and to answer a restart.
  if (complete && state_run_mtr.load() == MEAS::SINGLE) state_run_mtr = MEAS::STOP;
  const MEAS::STATE now = state_run_mtr.load();
  // A completed stream is triggered again only while the meter still runs, so a single measurement
  // that just ended is not.
  if ((now == MEAS::CONTINUE || now == MEAS::SINGLE) && complete) fpga->stream_trig();
  if (complete || !meter_deal_complete) m_rst_info.mtr_first_frame = false;
  meter_max_update();
  // The GUI thread held the lock; result_save asks for the publication to be tried again.
  if (!save_result()) result_save = true;
}

void mtd_emi::meter_max_update() {
  // The hold begins anew from the present reading, not from an empty one. Unless the hold is
  // infinite, the maximum then stays at that reading until the next request.
  if (is_meter_max_update) {
    m_max_meter = m_sig_dBbuf;
    is_meter_max_update = false;
  }
  if (view.meter.phTimeType != EMI_METER_PK_INFINITE) return;
  for (uint8_t k = 0; k < TRACE_DET_NUM_EMI; ++k)
    if (m_sig_dBbuf.at(k) > m_max_meter.at(k)) m_max_meter.at(k) = m_sig_dBbuf.at(k);
}

// ---- marker ----------------------------------------------------------------------------------------

void mtd_emi::data_deal_marker(bool& meter_enable, bool& reset) {
  // A result the GUI thread kept from being published goes first. The restart is answered only
  // after it, so that the answer never runs ahead of its result.
  if (marker_pending_ && save_result()) {
    marker_pending_ = false;
    result_save = false;
    if (is_meas_restarted) {
      sync_restart_done();
      is_meas_restarted = false;
    }
  }
  // A restart asked for after the measurement ended and was published (the request that asked for it may
  // have come just after its end) asks for a new one.
  const MEAS::STATE st = state_run.load();
  if (st > MEAS::SINGLE && !(st == MEAS::STOP && is_meas_restarted && !marker_pending_)) return;
  if (view.curMarker >= view.mrk_num || view.curMarker >= EMI_MARKER_NUM) return;
  const double f = view.mk_x_arg;
  // Written as a negation so that a NaN frequency is refused too.
  if (!(f >= 0) || f > parm_freq::rf_max_freq()) return;
  (void)reset;

  m_rst_info.mrk_result_valid = 0;
  // The settings of the first enabled range holding the marker; outside every range, of the nearest.
  double rbw = view.rbw;
  uint8_t att = view.att;
  bool preamp = view.preAmp;
  int32_t best = -1;
  double best_d = std::numeric_limits<double>::infinity();
  for (int32_t k = 0; k < m_sw_info.count; ++k) {
    // The distance is 0 inside a range. For 20 MHz between ranges ending at 15 MHz and starting at
    // 30 MHz, the distances are 5 and 10 MHz, so the first one's settings apply. On a tie the
    // earlier range stays.
    const double d = f < m_sw_info.start[k] ? m_sw_info.start[k] - f : f > m_sw_info.stop[k] ? f - m_sw_info.stop[k] : 0;
    if (d < best_d) {
      best_d = d;
      best = k;
    }
    if (d == 0) break;
  }
  if (best >= 0) {
    rbw = m_sw_info.rbw[best];
    att = m_sw_info.att[best];
    preamp = m_sw_info.isPreampt[best];
  }
  (void)fpga_parm_update(f, single_meas_dwtime, single_meas_dector, rbw, att, preamp, MARKER);
  wait_point_frame();
  // A message cut the dwell short: its levels are no measurement. It is measured again once the message
  // is dealt with (unless that stops it).
  if (fpga != nullptr && !fpga_frame.stream.completed) return;
  fpga_ToPoint(&m_sig_dBbuf, single_meas_dector, fpga_frame.stream.pt_num);
  // The device is now programmed for the marker; this makes the meter program its own settings
  // again.
  meter_enable = true;
  m_rst_info.mrk_result_valid = 1;
  // One request gives one measurement. The remembered state is stopped as well, so that a later
  // RESUME does not bring back a running one.
  state_run = MEAS::STOP;
  state_run_bk = MEAS::STOP;
  // The restart is answered here because single_ended is false in marker mode, so save_result
  // leaves it alone.
  if (save_result()) {
    if (is_meas_restarted) {
      sync_restart_done();
      is_meas_restarted = false;
    }
  } else {
    marker_pending_ = true;  // published, and the restart answered, in the next pass
  }
}

// ---- final measurement -----------------------------------------------------------------------------

void mtd_emi::stop_sig_meas() {
  // Ends the sequence: the state is stopped before publishing, so that save_result marks the
  // result whole in scan mode. The value 2 tells the end apart from the 1 that accompanies a
  // measured point.
  state_run = MEAS::STOP;
  state_run_bk = MEAS::STOP;
  m_rst_info.sig_meas_valid = 2;
  if (!save_result()) result_save = true;
}

// Polls until get_result_buff has cleared result_updated. A lock held by another thread counts as
// not yet taken. The wait also ends on a control message, a stop or the time limit, and the caller
// is not told which.
void mtd_emi::wait_taken() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TAKE_WAIT_MS);
  for (;;) {
    bool taken = true;
    if (pthread_mutex_trylock(&mutex) == 0) {
      taken = !result_updated;
      pthread_mutex_unlock(&mutex);
    } else {
      taken = false;
    }
    if (taken || sync_msg_num() > 0 || stopping_.load() || std::chrono::steady_clock::now() >= until) return;
    usleep(1000);
  }
}

// Measures one signal of the list per call. When re-measuring, sig_idx carries the position from
// call to call; otherwise index names the entry and the run state is left alone after a successful
// point.
void mtd_emi::points_deal(int index) {
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  if (sig == nullptr) {
    stop_sig_meas();
    return;
  }
  const uint32_t count = sig->count();
  const bool re_meas = view.sequence == EMI_RE_MEAS;
  if (re_meas) {
    if (view.sig_meas_type == EMI_CUR_SIG) {
      sig_idx = sig->cur_index();
    } else if (view.sig_meas_type == EMI_MARKED_SIG) {
      // Moves on to the next marked entry. If none is left, sig_idx reaches count and the check
      // below ends the sequence.
      signal_data_t e;
      while (sig_idx < count && !(sig->entry(sig_idx, e) && e.attr.isMarked)) ++sig_idx;
    }
  } else {
    if (index < 0) {
      stop_sig_meas();
      return;
    }
    sig_idx = uint32_t(index);
  }
  signal_data_t e;
  // An empty list, a position past its end and an entry that cannot be read all end the sequence.
  if (count == 0 || sig_idx >= count || !sig->entry(sig_idx, e)) {
    stop_sig_meas();
    return;
  }
  // The previous point's result must reach the list before this one replaces it.
  wait_taken();
  single_point_deal(e.attr.freq, sig_idx, e.attr.rbw, e.attr.att, e.attr.preamp);
  sig_measd_cnt += 1;
  m_rst_info.sig_idx = sig_idx;
  m_rst_info.sig_meas_num = sig_measd_cnt;
  m_rst_info.sig_meas_valid = 1;
  m_rst_info.sig_freq = e.attr.freq;
  if (!save_result()) result_save = true;
  if (!re_meas) return;
  sig_idx += 1;
  if (view.sig_meas_type == EMI_CUR_SIG || sig_measd_cnt >= sig_cnt) {
    // stop_sig_meas publishes over the same buffer, so the last point must be taken first or its
    // result could be lost.
    wait_taken();
    stop_sig_meas();
  }
}

void mtd_emi::single_point_deal(double freq, uint32_t idx, double rbw, uint8_t att, bool preamp) {
  (void)idx;
  (void)fpga_parm_update(freq, single_meas_dwtime, single_meas_dector, rbw, att, preamp, SINGNAL);
  wait_point_frame();
  fpga_ToPoint(&m_sig_dBbuf, single_meas_dector, fpga_frame.stream.pt_num);
  trace_frame->info.status.triggered = true;
}

// ---- publication -----------------------------------------------------------------------------------

bool mtd_emi::save_result() {
  trace_frame_t* w = trace_frame;
  w->info.status.fpga_state = fpga_dev::get_state();
  // The measurement thread does not wait for the GUI thread here. On false nothing was published
  // and the caller has to try again.
  if (pthread_mutex_trylock(&mutex) != 0) return false;
  m_res_buf.data.info = w->info;
  m_res_buf.sw_info = m_sw_info;
  for (uint32_t t = 0; t < EMI_TRACE_NUM; ++t) m_res_buf.data.trace[t] = w->trace[t];
  // The three modes share m_sig_dBbuf; the mode decides which result it becomes, and the fields of
  // the other modes keep their earlier values.
  switch (view.mode_type) {
    case SW_EMI_METER:
      m_res_buf.cur_meter = m_sig_dBbuf;
      m_res_buf.max_meter = m_max_meter;
      break;
    case SW_EMI_SCAN:
      m_res_buf.mtd_sig = m_sig_dBbuf;
      break;
    case SW_EMI_MARKER:
      m_res_buf.mtd_mk = m_sig_dBbuf;
      break;
    default:
      break;
  }
  m_res_buf.rst_info = m_rst_info;
  // Marked whole, so that the GUI thread can tell the single measurement asked for published; a restart
  // asked for meanwhile (the operation-complete query's) is answered with it.
  const bool whole = single_ended();
  if (whole) m_res_buf.data.info.status.pt_idx = m_res_buf.data.info.set.sweep.points;
  stamp_result(m_res_buf.data.info, whole);
  result_updated = true;
  pthread_mutex_unlock(&mutex);
  // Sent after the unlock, when the result is already there to be fetched.
  if (whole && is_meas_restarted) {
    sync_restart_done();
    is_meas_restarted = false;
  }
  if (drop_unannounced_) {
    drop_unannounced_ = false;
    sync_meas_state(SYNC_MSG_EMI_SCAN_DROPPED);
  }
  return true;
}

// The meter has a run state of its own, so a stopped scan does not make a running meter's result
// look whole.
bool mtd_emi::single_ended() const {
  switch (view.mode_type) {
    case SW_EMI_METER: return state_run_mtr.load() == MEAS::STOP;
    case SW_EMI_SCAN: return state_run.load() == MEAS::STOP;
    default: return false;  // the marker measurement answers its restart itself
  }
}

// ---- peak search across ranges ---------------------------------------------------------------------

void mtd_emi::peak_calculate(const float* d, uint32_t n, mtd_peak_t* result, const mtd_info_t& header,
                             parm_peak_t s, const emi_sw_info_t& sw, double start, double stop) {
  // Runs the base class's search on the part of each range inside the window from start to stop,
  // moves the point numbers found to positions in d, and merges the candidates into one table.
  if (result == nullptr) return;
  constexpr uint32_t CAND_MAX = 200;
  mtd_peak_point cand[CAND_MAX];
  uint32_t nc = 0;
  mtd_peak_point vmax, vmin;
  vmax.power = NEG_INF;
  vmin.power = std::numeric_limits<float>::infinity();
  double last_time = 0;
  // Each range's search starts from the excursion the caller gave, since the search may change the
  // value in its own result. The threshold and excursion reported at the end are those of the last
  // range searched.
  const float exc_memory = result->pkExcurion;
  float thr = result->pkThreshold, exc = result->pkExcurion;
  uint64_t ofs = 0;
  // The ranges lie end to end in d, so ofs advances for skipped ranges too: after ranges of 100
  // and 200 points the third begins at 300.
  for (uint32_t r = 0; r < sw.count && r < EMI_RANGE_NUM && d != nullptr; ofs += sw.points[r], ++r) {
    const double f = sw.start[r], e = sw.stop[r];
    // Leaves the loop, not just this range, and so relies on ranges in ascending order of
    // frequency.
    if (f >= start && f >= stop) break;
    if (!(e > f)) continue;
    double a, b;
    uint64_t data = ofs;
    if (start < f && stop > e) {
      a = f;
      b = e;
    } else if (start < f && f < stop && stop <= e) {
      a = f;
      b = stop;
    } else if (f <= start && start < e && f < stop && stop <= e) {
      a = start;
      b = stop;
      // Skips the points below the window: in a range from 0 to 100 MHz with 1000 points, a start
      // of 25 MHz lies 250 points in.
      data = ofs + uint64_t(sw.points[r] * (start - f) / (e - f));
    } else if (f <= start && start < e && stop > e) {
      a = start;
      b = e;
      data = ofs + uint64_t(sw.points[r] * (start - f) / (e - f));
    } else {
      continue;
    }
    const double share = (b - a) / (e - f);
    // A partly covered point counts, but rounding noise must not add one: 300.0000000001 gives
    // 300, not 301.
    uint64_t pts = uint64_t(std::ceil(sw.points[r] * share - 1e-9));
    // The trace can hold fewer points than the ranges add up to; later ranges would lie even
    // further past its end.
    if (data >= n) break;
    pts = std::min<uint64_t>(pts, n - data);
    if (pts == 0) continue;
    mtd_info_t h = header;
    h.set.freq.start = a;
    h.set.freq.stop = b;
    // The part searched gets its share of the range's time, in step with its share of the points.
    h.set.sweep.sw_time = sw.time[r] * share;
    h.set.sweep.points = uint32_t(pts);
    h.set.BW.rbw = sw.rbw[r];
    mtd_peak_t part;
    part.pkExcurion = exc_memory;
    mtd_meas::peak_calculate(d + data, uint32_t(pts), &part, h, s, -1);
    last_time = h.set.sweep.sw_time;
    thr = part.pkThreshold;
    exc = part.pkExcurion;
    // The search numbers points from the start of its part; a negative number means no peak and
    // must stay negative.
    auto shift = [&](mtd_peak_point& p) {
      if (p.pt_id >= 0) p.pt_id += int32_t(data);
    };
    shift(part.max);
    shift(part.min);
    // On equal levels the peak of the earlier range stays.
    if (part.max.pt_id >= 0 && part.max.power > vmax.power) vmax = part.max;
    if (part.min.pt_id >= 0 && part.min.power < vmin.power) vmin = part.min;
    for (mtd_peak_point& p : part.table) {
      if (p.pt_id < 0 || nc >= CAND_MAX) continue;
      shift(p);
      cand[nc++] = p;
    }
  }
  // Strongest first, and on equal levels the lower point number, which keeps the order of the
  // table definite.
  std::sort(cand, cand + nc, [](const mtd_peak_point& x, const mtd_peak_point& y) {
    return x.power != y.power ? x.power > y.power : x.pt_id < y.pt_id;
  });
  for (uint32_t i = 0; i < MTD_PEAK_NUM; ++i) result->table[i] = i < nc ? cand[i] : mtd_peak_point{};
  result->pts = n;
  result->start = start;
  result->stop = stop;
  result->f_ofs = header.set.freq.offset;
  result->time = last_time;
  result->pkThreshold = thr;
  result->pkExcurion = exc;
  result->max = vmax.pt_id >= 0 ? vmax : mtd_peak_point{};
  result->min = vmin.pt_id >= 0 ? vmin : mtd_peak_point{};
}
