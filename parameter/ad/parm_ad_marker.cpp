/*
 * Answers the per-trace questions of the common marker code. Each query maps the marker's
 * reference trace to one of three views and then picks the source: current settings for get_meas_x
 * and get_meas_y, the measured result for get_result_x. The measurement type is read through the
 * shared meas_opt pointer at each use and selects the AM or FM scale. y_arg_to_str relies on the y
 * kind held in run_list, which the constructor fills through get_meas_y, to choose the unit and
 * number form.
 */
#include "parameter/ad/parm_ad_marker.h"

#include <cmath>

#include "measure/mtd_ad.h"
#include "parameter/ad/parm_ad_ampt.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_sw.h"
#include "parameter/ad/parm_ad_trace.h"
#include "parameter/base/parm_freq.h"

namespace {

// The count get_meas_x reports for every view; the measured count comes from get_result_x.
constexpr uint32_t ad_points = 1001;

// The three views: the RF spectrum, the four waveform traces, the audio spectrum.
enum view_t : uint8_t { VIEW_RF, VIEW_DW, VIEW_AF };

// Any number other than the RF and AF traces counts as a waveform, even one out of range, so
// get_result_x tests the trace number itself before indexing with it.
view_t view_of(uint8_t trace) {
  if (trace == TRACE_AD_RF) return VIEW_RF;
  if (trace == TRACE_AD_AF) return VIEW_AF;
  return VIEW_DW;
}

}  // namespace

parm_ad_marker::parm_ad_marker(parm_ad_marker_t* marker, uint8_t* meas_opt)
    : parm_marker(&marker->base, marker->mrk, AD_MARKER_NUM), meas_opt(meas_opt) {
  // The repair comes before the loop below, which runs up to the record's mrk_num.
  check_variable(marker);
  variables_init();
  // The common start leaves every marker on the power and frequency kinds; markers rebuilt on a waveform
  // or audio trace (a mode switch, a recalled state) would read "Inv" and show their x in Hz until moved.
  for (uint8_t i = 0; i < this->marker->mrk_num; i++) {
    // Null pointers skip the outputs that are not wanted. During construction these virtual calls
    // reach this class's versions, not those of a class derived from it.
    get_meas_x(nullptr, nullptr, nullptr, &run_list[i].x_type, i);
    get_meas_y(nullptr, nullptr, nullptr, &run_list[i].y_type, i);
  }
}

parm_ad_marker::~parm_ad_marker() = default;

// Read afresh on each call, so a changed type takes effect without notifying this object. The
// result is below AD_MEAS_NUM and can index the per-type scales.
uint8_t parm_ad_marker::cur_type() const { return ad_meas_type(meas_opt); }

// ---- ranges ------------------------------------------------------------------------------------------

void parm_ad_marker::get_meas_x(double* min, double* max, uint32_t* num, uint8_t* typ, uint8_t mrk) {
  double a = 0, b = 0;
  uint8_t x = MEAS_X_FREQ;
  switch (view_of(mrk_list[mod_idx(mrk)].ref_tr)) {
    case VIEW_RF:
      a = parm_freq::get_start();
      b = parm_freq::get_stop();
      break;
    case VIEW_AF:
      // Without a frequency object the range stays 0 .. 0.
      if (const parm_ad_freq* f = parm_ad_freq::get_instance()) {
        a = f->freq_ad->af.start;
        b = f->freq_ad->af.stop;
      }
      break;
    case VIEW_DW:
      // Waveform time begins at 0, so only the upper end is set.
      b = parm_ad_sw::get_wfm_time();
      x = MEAS_X_TIME;
      break;
  }
  if (min) *min = a;
  if (max) *max = b;
  if (num) *num = ad_points;
  if (typ) *typ = x;
}

// Both limits are reported as 0; the scale is carried by div alone, which is 0 too when there is
// no amplitude object.
void parm_ad_marker::get_meas_y(double* min, double* max, double* div, uint8_t* typ, uint8_t mrk) {
  const uint8_t t = cur_type();
  const parm_ad_ampt* a = parm_ad_ampt::get_instance();
  double d = 0;
  uint8_t y = AMP_MAG_LOG;
  switch (view_of(mrk_list[mod_idx(mrk)].ref_tr)) {
    case VIEW_RF:
      if (a) d = a->ampt_ad->base.y_attr.div;
      break;
    case VIEW_AF:
      if (a) d = a->ampt_ad->y_af[t].div;
      // Types other than AM and FM get AMP_MAG_LOG, which y_arg_to_str shows as "Inv" on this
      // view.
      y = t == AD_MEAS_AM ? AMP_PCT_LOG : t == AD_MEAS_FM ? AMP_FREQ_LOG : AMP_MAG_LOG;
      break;
    case VIEW_DW:
      if (a) d = a->ampt_ad->y_dw[t].div;
      // Waveform kinds are linear, so y_arg_to_str prints their values without the dB conversion
      // that audio values need.
      y = t == AD_MEAS_AM ? AMP_PCT_LIN : t == AD_MEAS_FM ? AMP_FREQ_LIN : AMP_MAG_LOG;
      break;
  }
  if (min) *min = 0;
  if (max) *max = 0;
  if (div) *div = d;
  if (typ) *typ = y;
}

// The axis comes from the result rather than the settings, so it matches the data even if a
// setting has changed since. A null result or a trace number out of range gives null, with zero
// limits and count.
const float* parm_ad_marker::get_result_x(const mtd_result_t* rst, double* min, double* max, uint32_t* num,
                                          uint8_t mrk) {
  double a = 0, b = 0;
  // Held in 64 bits until it is limited, so the narrowing cast at the end cannot wrap a large
  // count into a small one.
  uint64_t n = 0;
  const uint8_t tr = mrk_list[mod_idx(mrk)].ref_tr;
  const float* data = nullptr;
  if (rst && tr < TRACE_AD_NUM) {
    // The AD engine's result begins with the common record.
    const auto* ad = reinterpret_cast<const mtd_ad_result_t*>(rst);
    const dem_result_t& d = ad->demod;
    switch (view_of(tr)) {
      case VIEW_RF:
        a = ad->data.info.set.freq.start;
        b = ad->data.info.set.freq.stop;
        n = d.rf_size;
        break;
      case VIEW_AF:
        a = d.af_start;
        b = d.af_stop;
        n = d.af_size;
        break;
      case VIEW_DW:
        b = d.dw_time;
        n = d.dw_size;
        break;
    }
    // A count beyond the trace buffer would read past it.
    if (n > MTD_TRACE_PTS_MAX) n = MTD_TRACE_PTS_MAX;
    // Points into the result itself, so it may be used only as long as rst exists.
    data = ad->data.trace[tr].buff;
  }
  if (min) *min = a;
  if (max) *max = b;
  if (num) *num = static_cast<uint32_t>(n);
  return data;
}

// ---- read-outs ---------------------------------------------------------------------------------------

bool parm_ad_marker::ref_vaild_check(uint8_t mrk) {
  const uint8_t i = mod_idx(mrk);
  if (mrk_list[i].type != MARKER_TYPE_DELTA) return true;
  // Views are compared, not traces: two different waveform traces share axis and scale and can be
  // subtracted, while an RF and an audio trace cannot.
  return view_of(mrk_list[i].ref_tr) == view_of(mrk_list[ref_of(i)].ref_tr);
}

// v is the marker's own value, and r below is the stored value of its reference, used only for a
// delta marker. A delta across views reads "---" and leaves y_val_dis as it was.
std::string parm_ad_marker::y_arg_to_str(uint8_t mrk, double v) {
  const uint8_t i = mod_idx(mrk);
  if (!ref_vaild_check(i)) return "---";
  if (mrk_list[i].ref_tr == TRACE_AD_RF) return parm_marker::y_arg_to_str(i, v);

  const uint8_t ref = ref_of(i);
  const bool delta = mrk_list[i].type == MARKER_TYPE_DELTA;
  double r = run_list[ref].y_val;
  const uint8_t y = run_list[i].y_type;
  // Stays true for the waveform kinds, so only audio values can take the dB branches below.
  bool linear = true;
  if (y == AMP_PCT_LOG || y == AMP_FREQ_LOG) {
    // Audio values are stored in dB: read them as the linear quantity, shown in the chosen unit.
    const uint8_t as = y == AMP_PCT_LOG ? AD_MEAS_AM : AD_MEAS_FM;
    v = parm_ad_ampt::af_db_to_lin(as, v);
    r = parm_ad_ampt::af_db_to_lin(as, r);
    const parm_ad_ampt* a = parm_ad_ampt::get_instance();
    // Unit 0 selects dB, and so does a missing amplitude object.
    linear = a && a->ampt_ad->af_unit[cur_type()] != 0;
  }
  // Built from the stored values, not from the converted v and r, so for audio traces it remains
  // in dB even when the text is linear.
  run_list[i].y_val_dis = delta ? run_list[i].y_val - run_list[ref].y_val : run_list[i].y_val;

  switch (y) {
    case AMP_PCT_LOG:
    case AMP_PCT_LIN:
      // Linear deltas subtract the converted values: 40 % against 10 % reads 30 %. The dB form
      // converts each value back first and subtracts the two levels, which is a ratio.
      if (linear) return pct_to_str(delta ? v - r : v, 3, 5);
      if (delta)
        return log_to_str(parm_ad_ampt::af_lin_to_db(AD_MEAS_AM, v) - parm_ad_ampt::af_lin_to_db(AD_MEAS_AM, r), "dB",
                          2);
      return log_to_str(parm_ad_ampt::af_lin_to_db(AD_MEAS_AM, v), "dBam", 2);
    case AMP_FREQ_LOG:
    case AMP_FREQ_LIN:
      if (linear) return freq_to_str(delta ? v - r : v, 3, 5);
      if (delta)
        return log_to_str(parm_ad_ampt::af_lin_to_db(AD_MEAS_FM, v) - parm_ad_ampt::af_lin_to_db(AD_MEAS_FM, r), "dB",
                          2);
      return log_to_str(parm_ad_ampt::af_lin_to_db(AD_MEAS_FM, v), "dBHz", 2);
    default: return "Inv";
  }
}

// The unit argument is not needed because y_arg_to_str reads af_unit from the amplitude record;
// that record must hold the new unit before this listener runs.
int parm_ad_marker::sync_y_param(void* p, double unit) {
  (void)unit;
  if (p) static_cast<parm_ad_marker*>(p)->update_str();
  return 0;
}

// ---- record ------------------------------------------------------------------------------------------

int parm_ad_marker::save_state(FILE* fp, const parm_ad_marker_t* rec) {
  if (!rec) return -22;
  // The record holds six markers, whatever count it claims.
  parm_marker_t head = rec->base;
  // The limit is applied to a copy because rec is const: a count of 9 is written as 6, and the
  // record keeps its 9.
  if (head.mrk_num > AD_MARKER_NUM) head.mrk_num = AD_MARKER_NUM;
  return parm_marker::save_state(fp, &head, rec->mrk) == 0 ? 0 : -5;
}

int parm_ad_marker::load_state(const char* buff, size_t size, parm_ad_marker_t* rec) {
  if (!buff || !rec) return -22;
  // AD_MARKER_NUM tells the common loader how many markers the array holds. Its failures are all
  // returned as -5.
  if (parm_marker::load_state(buff, size, &rec->base, rec->mrk, AD_MARKER_NUM) != 0) return -5;
  check_variable(rec);
  return 0;
}

void parm_ad_marker::default_variable(parm_ad_marker_t* rec) {
  if (rec) parm_marker::default_variable(&rec->base, rec->mrk, AD_MARKER_NUM);
}

void parm_ad_marker::check_variable(parm_ad_marker_t* rec) {
  if (rec) parm_marker::check_variable(&rec->base, rec->mrk, AD_MARKER_NUM, TRACE_AD_NUM);
}
