// The settings of the SA measurements: each setter clamps its value, keeps the span wide enough for the
// measurement, refreshes its text and asks for a hardware update; the key rules and the keypad twins.
#include <algorithm>
#include <cmath>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/sa/parm_sa_meas.h"

namespace {

// Also the floor for the harmonic fundamental, and the least room that set_cnr_noise_bw leaves for
// the carrier.
constexpr double BW_MIN = 100;        // Hz
// With the carrier at its widest, F - 200, each noise band can still have (F - (F - 200)) / 2 =
// 100 Hz, which is exactly BW_MIN.
constexpr double CNR_GAP = 200;       // Hz kept beside the widest carrier band
constexpr double KEY_FINE_HZ = 40e3;  // fine knob step of the ACP and CNR settings
constexpr double TIME_SCALE = 1e10;   // the time-power window is kept to 0.1 ns
constexpr uint16_t HARMO_TIMES_MIN = 2, HARMO_TIMES_MAX = 10;
constexpr int MON_TRACES = 300;

double max_freq() { return parm_freq::max_freq(); }

double span_now() {
  const parm_freq* f = parm_freq::getInstance();
  // Without a frequency object the span reads as 0; set_chpwr_integ_BW then has no object to pass
  // a span to either.
  return f ? f->span : 0;
}

// The harmonics that fit below the maximum frequency, at most ten.
double harmo_limit(double fund) { return std::min<double>(HARMO_TIMES_MAX, std::floor(max_freq() / fund)); }

// The stepped value for a key: coarse by the 1-1.5-2-3-5-7.5 sequence, fine by fine; other keys keep it.
double seq_rule(double v, uint32_t key, double fine) {
  switch (key) {
    case PARM_KEY_UP: return parm_base::var_step_rule(2, true, v);
    case PARM_KEY_DOWN: return parm_base::var_step_rule(2, false, v);
    case PARM_KEY_RIGHT: return v + fine;
    case PARM_KEY_LEFT: return v - fine;
    default: return v;
  }
}

// v plus or minus coarse (keys 17, 18) or fine (19, 20); other keys keep it.
double step_rule(double v, uint32_t key, double coarse, double fine) {
  switch (key) {
    case PARM_KEY_UP: return v + coarse;
    case PARM_KEY_DOWN: return v - coarse;
    case PARM_KEY_RIGHT: return v + fine;
    case PARM_KEY_LEFT: return v - fine;
    default: return v;
  }
}

// A setter through an untyped object: -1 without one.
template <typename F>
int on_meas(void* obj, F act) {
  // The cast is unchecked, so obj must be a pointer that was a parm_sa_meas* when it became void*.
  return obj ? act(*static_cast<parm_sa_meas*>(obj)) : -1;
}

}  // namespace

// The step follows the size of v before the move: 1.5 MHz moves by 10 kHz to 1.51 MHz, 20 kHz by 1
// kHz, 500 Hz by 1 Hz. Exactly 1 GHz still takes the 10 kHz step. Nothing is bounded here;
// set_chpwr_integ_BW does that.
double set_chp_integ_bw_dirkey_hor(unsigned char right, double v) {
  double step = 1;
  if (v > 1e9)
    step = 10e6;
  else if (v >= 1e6)
    step = 10e3;
  else if (v >= 1e3)
    step = 1e3;
  return right ? v + step : v - step;
}

// ---- channel power, time power, OBW -------------------------------------------------------------------

int parm_sa_meas::set_chpwr_integ_BW(double hz, std::string* out) {
  // NaN is turned away before anything changes. It compares false with both limits, so range tests
  // alone would not stop it. The other numeric setters begin the same way.
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  const double F = max_freq();
  int ret = 0;
  hz = parm_clamp::bound(hz, BW_MIN, F, ret);
  // The span keeps its proportion to the bandwidth (1.5 after a selection or preset).
  double span = span_now() / amk().chpwr.integ_bw * hz;
  // The ratio above needs the old bandwidth, so it is taken before integ_bw is overwritten. A 3
  // MHz span over 2 MHz becomes 6 MHz for a 4 MHz band. The negated test also catches the NaN or
  // infinity that a stored bandwidth of 0 would give, and falls back to the bandwidth itself.
  if (!(span <= F)) span = hz;
  amk().chpwr.integ_bw = hz;
  str_chp_interg_bw = freq_to_str(hz, -1, 8);
  if (parm_freq* f = parm_freq::getInstance()) {
    // The lower limit moves to the new bandwidth first, so the span request that follows is made
    // with the limit that belongs to it.
    f->set_span_limit_min(hz);
    (void)f->set_span(span);
  }
  update_fpga();
  // Reported after the text is rebuilt, so that the caller is given the text of the value kept and
  // not of the one entered.
  parm_clamp::report(ret, out, str_chp_interg_bw);
  return ret;
}

// Sets the 1.5 ratio that set_chpwr_integ_BW later preserves. A bandwidth above two thirds of the
// maximum frequency has no room for it and gets a span equal to itself. The bandwidth is not
// stored here and no hardware update is asked for; that is left to the caller.
double parm_sa_meas::update_span_by_chpwr(double bw) {
  double span = 1.5 * bw;
  if (span > max_freq()) span = bw;
  if (parm_freq* f = parm_freq::getInstance()) {
    f->set_span_limit_min(bw);
    (void)f->set_span(span);
  }
  return span;
}

int parm_sa_meas::set_tpwr_start(double sec, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // The start cannot pass the stored stop. To move a 1..2 ms window to 5..6 ms, set the stop
  // first, otherwise the start is held at 2 ms.
  sec = parm_clamp::bound(sec, 0, amk().tpwr.stop, ret);
  amk().tpwr.start = static_cast<float>(std::round(sec * TIME_SCALE) / TIME_SCALE);
  str_tp_start = time_to_str(amk().tpwr.start, 3);
  update_fpga();
  parm_clamp::report(ret, out, str_tp_start);
  return ret;
}

int parm_sa_meas::set_tpwr_stop(double sec, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  const double hi = std::round(parm_sweep::get_swt() * TIME_SCALE);
  // The limits and the entry are compared as whole tenths of a nanosecond, because start is a
  // float. A start of 1 ms is held as about 0.00100000005 s; scaled and rounded it is 10000000, so
  // a stop entered as 1 ms counts as equal and is not reported as clamped.
  const double lo = std::round(amk().tpwr.start * TIME_SCALE);
  double v = std::round(sec * TIME_SCALE);
  int ret = 0;
  // The sweep time is tested first, so it wins if the stored start lies beyond the end of the
  // sweep.
  if (v > hi) {
    v = hi;
    ret = parm_clamp::CLAMPED;
  } else if (v < lo) {
    v = lo;
    ret = parm_clamp::CLAMPED;
  }
  amk().tpwr.stop = static_cast<float>(v / TIME_SCALE);
  str_tp_stop = time_to_str(amk().tpwr.stop, 3);
  update_fpga();
  parm_clamp::report(ret, out, str_tp_stop);
  return ret;
}

// Pulls the time window inside a shortened sweep. With a window of 2..5 ms, a 3 ms sweep gives
// 2..3 ms, while a 1 ms sweep gives 0..1 ms. A longer sweep leaves the window alone. No hardware
// update is requested here, and the result is -22 without an object or while another measurement
// is selected.
int parm_sa_meas::sync_tpwr_param(void* obj, double sweep_time) {
  auto* m = static_cast<parm_sa_meas*>(obj);
  if (!m || m->meas_str->meas_opt != MEASURE_TPWR) return -22;
  parm_meas_tpwr_t& t = m->amk().tpwr;
  if (sweep_time < t.start) {
    // The start goes back to 0 instead of to the sweep time, which would leave a window of no
    // length once the stop is cut to the same value.
    t.start = 0;
    m->str_tp_start = time_to_str(t.start, 3);
  }
  if (sweep_time < t.stop) {
    t.stop = static_cast<float>(sweep_time);
    m->str_tp_stop = time_to_str(t.stop, 3);
  }
  return 0;
}

int parm_sa_meas::set_obw_pct(double fraction, std::string* out) {
  if (std::isnan(fraction)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // The value is a fraction, not a percentage: 99 % is entered as 0.99, and an entry of 99 is held
  // at 0.9999.
  amk().obw.pct = parm_clamp::bound(fraction, 0.1, 0.9999, ret);
  str_obw_pct = pct_to_str(amk().obw.pct, -1, 7);
  update_fpga();
  parm_clamp::report(ret, out, str_obw_pct);
  return ret;
}

int parm_sa_meas::set_obw_xdb(double db, std::string* out) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // The level is given relative to a reference above it, so it is negative. A positive entry such
  // as 26 becomes -0.1, not -26.
  amk().obw.xdb = static_cast<amp_t>(parm_clamp::bound(db, -100, -0.1, ret));
  str_obw_xdb = log_to_str(amk().obw.xdb, "dB", 2);
  update_fpga();
  parm_clamp::report(ret, out, str_obw_xdb);
  return ret;
}

// ---- ACP ----------------------------------------------------------------------------------------------

// The main channel, or both adjacent channels with their bandwidth, must fit below the maximum.
double parm_sa_meas::set_acp_update_span(double noise_bw, double integ_bw, double ofs_freq) {
  // The offset runs to the centre of each adjacent channel, so half a channel is added on both
  // sides. Channels of 2 MHz at an offset of 3 MHz need 2 + 2 * 3 = 8 MHz.
  const double need = std::max(noise_bw, integ_bw + 2 * ofs_freq);
  // Refused before the span or its limit is touched, so a caller can correct its values and call
  // again.
  if (!(need <= max_freq())) return -1;
  if (parm_freq* f = parm_freq::getInstance()) {
    f->set_span_limit_min(need);
    // The span is widened when it is too narrow and otherwise left as the user set it, though the
    // lower limit follows the new need in both cases.
    if (need >= f->span) (void)f->set_span(need);
  }
  return need;
}

int parm_sa_meas::set_acp_noise_bw(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  parm_meas_acp_t& a = amk().acp;
  int ret = 0;
  hz = parm_clamp::bound(hz, BW_MIN, max_freq(), ret);
  // hz is already within the maximum here, so a refusal comes from the stored adjacent channels
  // not fitting, not from the noise bandwidth.
  if (set_acp_update_span(hz, a.integ_bw, a.ofs_freq) < 0) {
    // Not stored: the keypad shows the value kept.
    parm_clamp::report(parm_clamp::CLAMPED, out, str_acp_noise);
    return parm_clamp::CLAMPED;
  }
  a.noise_bw = hz;
  str_acp_noise = freq_to_str(hz, -1, 8);
  update_fpga();
  parm_clamp::report(ret, out, str_acp_noise);
  return ret;
}

int parm_sa_meas::set_acp_integ_bw(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  parm_meas_acp_t& a = amk().acp;
  const double F = max_freq();
  int ret = 0;
  hz = parm_clamp::bound(hz, BW_MIN, F, ret);
  if (set_acp_update_span(a.noise_bw, hz, a.ofs_freq) < 0) {
    // The offset gives way to the bandwidth. The new value makes the need hz + 2 * (F - hz) / 2 =
    // F, the widest that passes. With F at 1 GHz and a 400 MHz channel the offset becomes 300 MHz.
    // ret is left alone because the entered bandwidth itself was accepted.
    a.ofs_freq = (F - hz) / 2;
    str_acp_offset = freq_to_str(a.ofs_freq, -1, 8);
    (void)set_acp_update_span(a.noise_bw, hz, a.ofs_freq);
  }
  a.integ_bw = hz;
  str_acp_integ = freq_to_str(hz, -1, 8);
  update_fpga();
  parm_clamp::report(ret, out, str_acp_integ);
  return ret;
}

int parm_sa_meas::set_acp_ofs_freq(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  parm_meas_acp_t& a = amk().acp;
  int ret = 0;
  if (hz < 0) {
    hz = 0;
    ret = parm_clamp::CLAMPED;
  }
  if (set_acp_update_span(a.noise_bw, a.integ_bw, hz) < 0) {
    // Here the entered offset gives way and the bandwidth stays, so the result is reported as
    // clamped. The upper limit depends on the adjacent bandwidth, which is why it is found through
    // the refused span and not by a fixed bound.
    hz = (max_freq() - a.integ_bw) / 2;
    ret = parm_clamp::CLAMPED;
    (void)set_acp_update_span(a.noise_bw, a.integ_bw, hz);
  }
  a.ofs_freq = hz;
  str_acp_offset = freq_to_str(hz, -1, 8);
  update_fpga();
  parm_clamp::report(ret, out, str_acp_offset);
  return ret;
}

int parm_sa_meas::set_acp_ofs_side(uint8_t side) {
  // Larger values are taken as 2 without a clamp code; the result is 0 for any input.
  amk().acp.ofs_side = side > 2 ? 2 : side;
  update_fpga();
  return 0;
}

// ---- spectrum monitor -----------------------------------------------------------------------------------

// Only chooses which kept history line the window shows: no hardware update.
int parm_sa_meas::set_mon_trace(double number, std::string* out) {
  if (std::isnan(number)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // Rounded before it is bounded, so 300.4 is accepted as 300, while 0.4 becomes 0 and is clamped
  // to 1.
  const double n = parm_clamp::bound(std::round(number), 1, MON_TRACES, ret);
  // The stored index counts from 0 and the shown number from 1: entering 300 stores 299.
  amk().spemon.dis_trace = static_cast<int32_t>(n) - 1;
  str_mon_trace = std::to_string(amk().spemon.dis_trace + 1);
  parm_clamp::report(ret, out, str_mon_trace);
  return ret;
}

// ---- CNR ------------------------------------------------------------------------------------------------

// The noise band on either side of the carrier must fit below the maximum.
double parm_sa_meas::set_cnr_update_span(double car_bw, double noise_bw, double ofs_freq) {
  (void)car_bw;
  // The carrier needs no term of its own. The setters hold the offset to at least (carrier +
  // noise) / 2, so this sum is at least carrier + 2 * noise.
  const double need = noise_bw + 2 * ofs_freq;
  if (!(need <= max_freq())) return -1;
  if (parm_freq* f = parm_freq::getInstance()) {
    f->set_span_limit_min(need);
    if (need >= f->span) (void)f->set_span(need);
  }
  return need;
}

// The offset between the bounds that keep the two bands apart and inside the maximum.
static void cnr_fit_offset(parm_meas_cnr_t& c, double lo, double hi) {
  // The upper bound is applied last and would win if the two crossed. The bandwidth setters first
  // make carrier + 2 * noise fit in the maximum, which is the condition for lo <= hi.
  if (c.ofs_freq < lo) c.ofs_freq = lo;
  if (c.ofs_freq > hi) c.ofs_freq = hi;
}

int parm_sa_meas::set_cnr_carr_bw(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  parm_meas_cnr_t& c = amk().cnr;
  const double F = max_freq();
  int ret = 0;
  hz = parm_clamp::bound(hz, BW_MIN, F - CNR_GAP, ret);
  // The noise band gives way first, then the offset. With F at 1 GHz and an 800 MHz carrier, the
  // noise band is cut to 100 MHz; both offset bounds are then 450 MHz, and the need is 100 + 2 *
  // 450 = 1000 MHz.
  if (c.noise_bw > (F - hz) / 2) {
    c.noise_bw = (F - hz) / 2;
    str_cnr_noise = freq_to_str(c.noise_bw, -1, 8);
  }
  cnr_fit_offset(c, c.noise_bw / 2 + hz / 2, (F - c.noise_bw) / 2);
  str_cnr_offset = freq_to_str(c.ofs_freq, -1, 8);
  if (set_cnr_update_span(hz, c.noise_bw, c.ofs_freq) < 0) {
    parm_clamp::report(parm_clamp::CLAMPED, out, str_cnr_carr);
    return parm_clamp::CLAMPED;
  }
  c.car_bw = hz;
  str_cnr_carr = freq_to_str(hz, -1, 8);
  update_fpga();
  parm_clamp::report(ret, out, str_cnr_carr);
  return ret;
}

int parm_sa_meas::set_cnr_noise_bw(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  parm_meas_cnr_t& c = amk().cnr;
  const double F = max_freq();
  int ret = 0;
  // The upper bound leaves a carrier of F - 2 * hz = BW_MIN in the extreme case.
  hz = parm_clamp::bound(hz, BW_MIN, (F - BW_MIN) / 2, ret);
  // Now the carrier gives way. With F at 1 GHz, 300 MHz of noise bandwidth leaves at most 400 MHz
  // of carrier and an offset of exactly 350 MHz.
  if (c.car_bw > F - 2 * hz) {
    c.car_bw = F - 2 * hz;
    str_cnr_carr = freq_to_str(c.car_bw, -1, 8);
  }
  cnr_fit_offset(c, hz / 2 + c.car_bw / 2, (F - hz) / 2);
  str_cnr_offset = freq_to_str(c.ofs_freq, -1, 8);
  if (set_cnr_update_span(c.car_bw, hz, c.ofs_freq) < 0) {
    parm_clamp::report(parm_clamp::CLAMPED, out, str_cnr_noise);
    return parm_clamp::CLAMPED;
  }
  c.noise_bw = hz;
  str_cnr_noise = freq_to_str(hz, -1, 8);
  update_fpga();
  parm_clamp::report(ret, out, str_cnr_noise);
  return ret;
}

int parm_sa_meas::set_cnr_ofs_freq(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  parm_meas_cnr_t& c = amk().cnr;
  // Below this the noise band would overlap the carrier: 2 MHz of carrier and 1 MHz of noise need
  // at least 1.5 MHz between centres. Both bandwidths stay as they are; the entered offset is what
  // moves.
  const double lo = c.car_bw / 2 + c.noise_bw / 2;
  const double hi = max_freq() / 2 - c.noise_bw / 2;
  int ret = 0;
  if (hz < lo) {
    hz = lo;
    ret = parm_clamp::CLAMPED;
  } else if (hz > hi) {
    hz = hi;
    ret = parm_clamp::CLAMPED;
  }
  if (set_cnr_update_span(c.car_bw, c.noise_bw, hz) < 0) {
    parm_clamp::report(parm_clamp::CLAMPED, out, str_cnr_offset);
    return parm_clamp::CLAMPED;
  }
  c.ofs_freq = hz;
  str_cnr_offset = freq_to_str(hz, -1, 8);
  update_fpga();
  parm_clamp::report(ret, out, str_cnr_offset);
  return ret;
}

// ---- harmonics ------------------------------------------------------------------------------------------

int parm_sa_meas::set_harmo_fund(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  parm_meas_har_t& h = amk().harmo;
  int ret = 0;
  // Half the maximum is the highest fundamental whose second harmonic still fits, so the limit
  // below cannot fall under HARMO_TIMES_MIN.
  if (hz > max_freq() / 2) {
    hz = max_freq() / 2;
    ret = parm_clamp::CLAMPED;
  } else if (hz < BW_MIN) {
    hz = BW_MIN;
    ret = parm_clamp::CLAMPED;
  }
  const double limit = harmo_limit(hz);
  // The count is cut to what fits: with a 9 GHz maximum, a 2 GHz fundamental gives floor(4.5) = 4.
  // Lowering the fundamental again does not bring the earlier count back.
  if (h.times > limit) h.times = static_cast<uint16_t>(limit);
  h.fund = hz;
  str_har_fund = freq_to_str(hz, -1, 8);
  str_har_times = std::to_string(h.times);
  update_fpga();
  parm_clamp::report(ret, out, str_har_fund);
  return ret;
}

int parm_sa_meas::set_harmo_times(double count, std::string* out) {
  if (std::isnan(count)) return parm_clamp::NOT_A_NUMBER;
  parm_meas_har_t& h = amk().harmo;
  const double limit = harmo_limit(h.fund);
  double n = std::round(count);
  int ret = 0;
  // A count of 1 would be the fundamental alone. 1.4 rounds to 1 and is raised to 2 as clamped,
  // while 2.4 rounds to 2 and is accepted.
  if (n <= 1) {
    n = HARMO_TIMES_MIN;
    ret = parm_clamp::CLAMPED;
  } else if (n > limit) {
    n = limit;
    ret = parm_clamp::CLAMPED;
  }
  h.times = static_cast<uint16_t>(n);
  str_har_times = std::to_string(h.times);
  update_fpga();
  parm_clamp::report(ret, out, str_har_times);
  return ret;
}

int parm_sa_meas::set_harmo_dwell(double sec, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  amk().harmo.dwell_time = parm_clamp::bound(sec, 1e-3, 100, ret);
  str_har_dwell = time_to_str(amk().harmo.dwell_time, 3);
  update_fpga();
  parm_clamp::report(ret, out, str_har_dwell);
  return ret;
}

// ---- key rules and key forms --------------------------------------------------------------------------

double parm_sa_meas::set_tpwr_time_rule(double sec, uint32_t key) { return step_rule(sec, key, 1e-3, 1e-4); }
// Right takes 1 MHz to 1.04 MHz. Left can go below zero for a small value; the setters bound the
// result.
double parm_sa_meas::set_acp_parm_rule(double hz, uint32_t key) { return seq_rule(hz, key, KEY_FINE_HZ); }
double parm_sa_meas::set_cnr_parm_rule(double hz, uint32_t key) { return seq_rule(hz, key, KEY_FINE_HZ); }

int parm_sa_meas::set_chp_integ_bw_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) {
    const double v = m.amk().chpwr.integ_bw;
    // The side keys use a step that grows with the bandwidth, so they are handled before seq_rule,
    // and its fine step of 0 is not reached.
    if (key == PARM_KEY_RIGHT || key == PARM_KEY_LEFT) return m.set_chpwr_integ_BW(set_chp_integ_bw_dirkey_hor(key == PARM_KEY_RIGHT, v));
    // A key that is no direction sets the same value again, which still refreshes the text and the
    // hardware.
    return m.set_chpwr_integ_BW(seq_rule(v, key, 0));
  });
}

int parm_sa_meas::set_tpwr_start_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_tpwr_start(set_tpwr_time_rule(m.amk().tpwr.start, key)); });
}

int parm_sa_meas::set_tpwr_stop_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_tpwr_stop(set_tpwr_time_rule(m.amk().tpwr.stop, key)); });
}

int parm_sa_meas::set_obw_pct_dirkey(void* obj, uint32_t key) {
  // The steps are fractions too: one percentage point coarse and a tenth of one fine.
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_obw_pct(step_rule(m.amk().obw.pct, key, 0.01, 0.001)); });
}

int parm_sa_meas::set_obw_xdb_dirkey(void* obj, uint32_t key) {
  // Up moves towards zero: -26 dB becomes -25 dB, and the right key gives -25.9 dB.
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_obw_xdb(step_rule(m.amk().obw.xdb, key, 1, 0.1)); });
}

int parm_sa_meas::set_acp_noise_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_acp_noise_bw(set_acp_parm_rule(m.amk().acp.noise_bw, key)); });
}

int parm_sa_meas::set_acp_integ_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_acp_integ_bw(set_acp_parm_rule(m.amk().acp.integ_bw, key)); });
}

int parm_sa_meas::set_acp_ofs_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_acp_ofs_freq(set_acp_parm_rule(m.amk().acp.ofs_freq, key)); });
}

int parm_sa_meas::set_mon_trace_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) {
    // The stored index is turned into the number counted from 1 that the setter expects; without
    // the 1.0 an unknown key would move the line back by one.
    return m.set_mon_trace(step_rule(m.amk().spemon.dis_trace + 1.0, key, 1, 1));
  });
}

int parm_sa_meas::set_cnr_carr_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_cnr_carr_bw(set_cnr_parm_rule(m.amk().cnr.car_bw, key)); });
}

int parm_sa_meas::set_cnr_noise_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_cnr_noise_bw(set_cnr_parm_rule(m.amk().cnr.noise_bw, key)); });
}

int parm_sa_meas::set_cnr_ofs_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_cnr_ofs_freq(set_cnr_parm_rule(m.amk().cnr.ofs_freq, key)); });
}

int parm_sa_meas::set_harmo_fund_dirkey(void* obj, uint32_t key) {
  // The steps are linear, 1 GHz and 100 MHz, unlike the bandwidth settings with their step
  // sequence.
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_harmo_fund(step_rule(m.amk().harmo.fund, key, 1e9, 100e6)); });
}

int parm_sa_meas::set_harmo_times_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) { return m.set_harmo_times(step_rule(m.amk().harmo.times, key, 1, 1)); });
}

int parm_sa_meas::set_harmo_dwell_dirkey(void* obj, uint32_t key) {
  return on_meas(obj, [key](parm_sa_meas& m) {
    const double t = m.amk().harmo.dwell_time;
    const bool up = key == PARM_KEY_UP || key == PARM_KEY_RIGHT;
    const bool down = key == PARM_KEY_DOWN || key == PARM_KEY_LEFT;
    // Both key pairs walk the same step sequence, as the dwell time has no fine step.
    return m.set_harmo_dwell(up || down ? var_step_rule(2, up, t) : t);
  });
}

// ---- keypad twins -------------------------------------------------------------------------------------

#define SA_MEAS_KEYPAD_TWIN(name)                                          \
  int parm_sa_meas::name(void* obj, double v, std::string* out) {          \
    return on_meas(obj, [v, out](parm_sa_meas& m) { return m.name(v, out); }); \
  }

// Each line defines the overload that takes an untyped object. Inside it m.name(v, out) has two
// arguments and so picks the member setter, not the twin itself. A new keypad setting needs a
// setter of that form and a line here, before the #undef.
SA_MEAS_KEYPAD_TWIN(set_chpwr_integ_BW)
SA_MEAS_KEYPAD_TWIN(set_tpwr_start)
SA_MEAS_KEYPAD_TWIN(set_tpwr_stop)
SA_MEAS_KEYPAD_TWIN(set_obw_pct)
SA_MEAS_KEYPAD_TWIN(set_obw_xdb)
SA_MEAS_KEYPAD_TWIN(set_acp_noise_bw)
SA_MEAS_KEYPAD_TWIN(set_acp_integ_bw)
SA_MEAS_KEYPAD_TWIN(set_acp_ofs_freq)
SA_MEAS_KEYPAD_TWIN(set_mon_trace)
SA_MEAS_KEYPAD_TWIN(set_cnr_carr_bw)
SA_MEAS_KEYPAD_TWIN(set_cnr_noise_bw)
SA_MEAS_KEYPAD_TWIN(set_cnr_ofs_freq)
SA_MEAS_KEYPAD_TWIN(set_harmo_fund)
SA_MEAS_KEYPAD_TWIN(set_harmo_times)
SA_MEAS_KEYPAD_TWIN(set_harmo_dwell)

#undef SA_MEAS_KEYPAD_TWIN
