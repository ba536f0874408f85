// The x scales of the SA markers: the conversions between the frequency and the time axis, entries in a
// marker's scale, and the x and band texts.
#include <cmath>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/sa/parm_sa_marker.h"

namespace {

constexpr double X_FREQ_MAX = 1e12;  // Hz, either sign

// Zero maps to zero instead of infinity, so a zero entry stays finite and a zero band edge still
// gets a text.
double reciprocal(double v) { return v != 0 ? 1 / v : 0; }

}  // namespace

// ---- axis conversions ---------------------------------------------------------------------------------

double parm_sa_marker::time_to_freq(double t) {
  // Linear over the sweep: with a start of 1 GHz, a 100 MHz span and a 10 ms sweep, 2.5 ms gives
  // 1.025 GHz.
  return t / parm_sweep::get_swt() * parm_freq::get_span() + parm_freq::get_start();
}

// A duration is a difference, so the start frequency is not added.
double parm_sa_marker::dura_to_span(double d) { return d / parm_sweep::get_swt() * parm_freq::get_span(); }

double parm_sa_marker::freq_to_time(double f) {
  const double t = (f - parm_freq::get_start()) / parm_freq::get_span() * parm_sweep::get_swt();
  // Frequencies below the start are held at time 0; those beyond the stop are not limited and give
  // times longer than the sweep.
  return t < 0 ? 0 : t;
}

double parm_sa_marker::span_to_dura(double s) { return s / parm_freq::get_span() * parm_sweep::get_swt(); }

// ---- entries ------------------------------------------------------------------------------------------

int parm_sa_marker::set_x_process(double* x) { return set_x_process(x, mod_idx(marker->curMarker)); }

// The result is in the unit of the marker's axis, seconds or hertz. Only the path that ends in a
// frequency rounds and limits; the others return 0 whatever the value.
int parm_sa_marker::set_x_process(double* x, uint8_t idx) {
  const uint8_t i = mod_idx(idx);
  const bool delta = mrk_list[i].type == MARKER_TYPE_DELTA;
  uint8_t scale = mrk_list_sa[i].scl_type;
  if (run_list[i].x_type == MEAS_X_TIME) {
    // A period becomes a frequency first and then shares that case: 1 us is handled as 1 MHz.
    if (scale == MRK_SCL_PERIOD) {
      *x = reciprocal(*x);
      scale = MRK_SCL_FREQ;
    }
    switch (scale) {
      // A delta entry is a distance and scales by the span alone; any other marker's entry is a
      // position and is taken relative to the start.
      case MRK_SCL_FREQ: *x = delta ? span_to_dura(*x) : freq_to_time(*x); break;
      case MRK_SCL_INVTM: *x = reciprocal(*x); break;
      default: break;  // a time stays as entered
    }
    return 0;
  }
  // Inverse time needs both steps: 100 Hz becomes 10 ms here, then a frequency below. A period
  // needs only this one and goes on as a frequency.
  if (scale == MRK_SCL_PERIOD || scale == MRK_SCL_INVTM) *x = reciprocal(*x);
  if (scale == MRK_SCL_TIME || scale == MRK_SCL_INVTM) {
    *x = delta ? dura_to_span(*x) : time_to_freq(*x);
    return 0;
  }
  // A frequency as shown: the offset comes off, whole hertz.
  *x = std::round(*x - parm_freq::get_offset());
  // The limit applies to the value after the offset is removed, which is the one stored.
  if (*x > X_FREQ_MAX || *x < -X_FREQ_MAX) {
    *x = *x > 0 ? X_FREQ_MAX : -X_FREQ_MAX;
    return -169;
  }
  return 0;
}

// The band span an entry in the marker's scale stands for; NaN for a marker on neither axis.
static double band_span_of(double v, uint8_t x_type, uint8_t scale) {
  const double inv = reciprocal(v);
  if (x_type == MEAS_X_FREQ) {
    switch (scale) {
      case MRK_SCL_PERIOD: return inv;
      case MRK_SCL_TIME: return parm_sa_marker::dura_to_span(v);
      case MRK_SCL_INVTM: return parm_sa_marker::dura_to_span(inv);
      default: return v;
    }
  }
  // The stored span is in seconds here. With a 10 MHz span and a 10 ms sweep, a period of 1 us
  // becomes 1 MHz and then 1 ms.
  if (x_type == MEAS_X_TIME) {
    switch (scale) {
      case MRK_SCL_FREQ: return parm_sa_marker::span_to_dura(v);
      case MRK_SCL_PERIOD: return parm_sa_marker::span_to_dura(inv);
      case MRK_SCL_INVTM: return inv;
      default: return v;
    }
  }
  return NAN;
}

int parm_sa_marker::set_band_span(double v, std::string* out, int8_t idx) {
  (void)out;
  // The index is resolved once, so the axis, the scale and the final store all refer to the same
  // marker.
  const uint8_t i = pick(idx);
  const double span = band_span_of(v, run_list[i].x_type, mrk_list_sa[i].scl_type);
  // Catches an entry that is not a number as well as a marker on neither axis, before anything is
  // stored.
  if (std::isnan(span)) return -22;
  return set_band_span_real(span, static_cast<int8_t>(i));
}

// ---- texts --------------------------------------------------------------------------------------------

std::string parm_sa_marker::x_arg_to_str(uint8_t idx) {
  return ref_vaild_check(idx) ? sa_x_arg_to_str(idx, 0, 0) : std::string("---");
}

std::string parm_sa_marker::sa_x_arg_to_str(uint8_t mk_idx, int8_t preci, char separator) {
  const uint8_t i = mod_idx(mk_idx);
  const MkSetData_t& m = mrk_list[i];
  const bool time_axis = run_list[i].x_type == MEAS_X_TIME;
  double F, T;
  if (m.type == MARKER_TYPE_DELTA) {
    const double d = m.x_arg - mrk_list[ref_of(i)].x_arg;
    // On the time axis two markers have no frequency difference; the zero makes the period scale
    // show dashes.
    F = time_axis ? 0 : d;
    T = time_axis ? d : span_to_dura(d);
  } else {
    const double ofs = parm_freq::get_offset();
    // Every position on the time axis has the same frequency, the start.
    F = time_axis ? parm_freq::get_start() : m.x_arg + ofs;
    T = time_axis ? m.x_arg : freq_to_time(m.x_arg + ofs);
  }
  const bool grouped = separator != 0;
  // Bound by reference so each scale stores the number behind its text, or 0 where the reciprocal
  // has no finite value.
  double& shown = run_list[i].x_val_dis;
  switch (mrk_list_sa[i].scl_type) {
    case MRK_SCL_PERIOD:
      shown = F == 0 || std::isinf(F) ? 0 : 1 / F;
      if (F == 0) return "--- s";
      if (std::isinf(F)) return "0 s";
      return time_to_str(1 / F, 3);
    case MRK_SCL_TIME:
      shown = T;
      return time_to_str(T, 3);
    case MRK_SCL_INVTM: {
      shown = T == 0 || std::isinf(T) ? 0 : 1 / T;
      if (T == 0) return "--- Hz";
      if (std::isinf(T)) return "0 Hz";
      const double G = 1 / T;
      if (!grouped) return freq_to_str(G, -1, 8);
      // The resolution follows the size of the value, not preci: 0.5 Hz is shown to 1 mHz, 0.0005
      // Hz to 1 uHz.
      return freq_to_str_by_preci(G, static_cast<int8_t>(G < 0.001 ? -6 : G < 1 ? -3 : 0));
    }
    default:
      shown = F;
      return grouped ? freq_to_str_by_preci(F, preci) : freq_to_str(F, -1, 8);
  }
}

void parm_sa_marker::band_to_str(uint32_t mk_idx, std::string* span, std::string* left, std::string* right) {
  const uint8_t i = mod_idx(mk_idx);
  const double S = mrk_list_sa[i].band_span;
  const double L = run_list[i].band_left, R = run_list[i].band_right;
  const double ofs = parm_freq::get_offset();
  std::string s, l, r;
  if (run_list[i].x_type == MEAS_X_TIME) {
    s = time_to_str(S, 3), l = time_to_str(L, 3), r = time_to_str(R, 3);
  } else {
    switch (mrk_list_sa[i].scl_type) {
      case MRK_SCL_PERIOD:
        // The offset is added to the edges but not to the span, which is a difference. Reciprocals
        // reverse the order: edges at 1 and 2 MHz read 1 us and 500 ns.
        s = time_to_str(reciprocal(S), 3), l = time_to_str(reciprocal(L + ofs), 3);
        r = time_to_str(reciprocal(R + ofs), 3);
        break;
      case MRK_SCL_TIME:
        s = time_to_str(span_to_dura(S), 3), l = time_to_str(freq_to_time(L), 3), r = time_to_str(freq_to_time(R), 3);
        break;
      case MRK_SCL_INVTM:
        // An edge left of the sweep start has time 0, so its inverse reads as zero hertz.
        s = freq_to_str(reciprocal(span_to_dura(S)), -1, 8), l = freq_to_str(reciprocal(freq_to_time(L)), -1, 8);
        r = freq_to_str(reciprocal(freq_to_time(R)), -1, 8);
        break;
      default:
        s = freq_to_str(S, -1, 8), l = freq_to_str(L + ofs, -1, 8), r = freq_to_str(R + ofs, -1, 8);
        break;
    }
  }
  if (span) *span = s;
  if (left) *left = l;
  if (right) *right = r;
}
