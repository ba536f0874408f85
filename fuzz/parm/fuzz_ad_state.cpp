// The AD state reader: arbitrary key text loaded into a defaulted AD record. The text sits in a heap block
// of exactly its size, without a closing zero byte, so AddressSanitizer sees any read past it. A load
// either fails with -5 or leaves every AD setting within its range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_modes.h"
#include "parameter/parm_system/parm_system.h"

namespace {

param_AD_t defaulted() {
  param_AD_t r{};
  ad_record_t& a = rec(r);
  a.freq.base = parm_freq_t{true, true, 63.9e6, 64.1e6, 0, 0, 1e6};
  a.freq.af.stop = 20e3;
  parm_ad_ampt::default_variable(&a.ampt);
  parm_ad_bw::variable_default(&a.bw);
  a.sw.base = parm_sw_t{false, false, true, 0, 1001, 0.002};
  a.sw.wfm_time = 0.002;
  a.sw.dem_time = 0.072;
  a.sw.dem_state = true;
  parm_ad_trace::variable_default(&a.trace);
  parm_ad_marker::default_variable(&a.marker);
  parm_peak::default_variable(&a.peak.base);
  parm_ad_meas::variable_default(&a.meas);
  return r;
}

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

void check(const ad_record_t& a) {
  bool ok = a.freq.af.start >= 0 && a.freq.af.stop <= 100e6 && a.freq.af.stop - a.freq.af.start >= 100;
  ok = ok && within(a.bw.ch_bw, 400, 25e6) && within(a.bw.base.rbw, 20, 1e6) && within(a.bw.af_rbw, 20, 1e6);
  ok = ok && within(a.sw.dem_time, 1e-6, 1) && within(a.sw.wfm_time, 1e-6, 1) && a.sw.base.points >= 11;
  ok = ok && a.meas.base.meas_opt < AD_MEAS_NUM && a.meas.lp_fil < AD_LPF_NUM && a.meas.hp_fil < AD_HPF_NUM &&
       a.meas.bp_fil < AD_BPF_NUM && a.meas.base.limit_num <= LIMIT_LINE_MAX;
  ok = ok && a.marker.base.mrk_num == AD_MARKER_NUM && a.marker.base.curMarker < AD_MARKER_NUM;
  for (const MkSetData_t& m : a.marker.mrk) ok = ok && m.ref_tr < TRACE_AD_NUM && m.ref_mk < AD_MARKER_NUM;
  ok = ok && a.ampt.base.unit[0] == 0 && a.ampt.base.unit[1] == 4;
  ok = ok && within(a.ampt.y_dw[AD_MEAS_AM].ref, -30, 30) && within(a.ampt.y_dw[AD_MEAS_FM].div, 1, 1e6) &&
       within(a.ampt.y_af[AD_MEAS_AM].ref, -20, 80) && within(a.ampt.y_af[AD_MEAS_FM].div, 0.1, 20);
  for (uint8_t u : a.ampt.af_unit) ok = ok && u <= 1;
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const param_AD_t base = defaulted();
  std::unique_ptr<char[]> text(new char[size ? size : 1]);
  if (size) std::memcpy(text.get(), data, size);
  param_AD_t r = base;
  const int ret = parm_system::load_ad_state(text.get(), size, &r);
  if (ret == 0)
    check(rec(r));
  else if (ret != -5)
    std::abort();
  return 0;
}
