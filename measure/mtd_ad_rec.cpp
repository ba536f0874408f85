// The AD record read by name: kept apart because the record's layout headers cannot be included beside
// the FPGA headers the engine needs.
#include <algorithm>
#include <cstring>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/mode_records/param_ad.h"
#include "parameter/parm_system/parm_system.h"

namespace {
// The audio settings follow the measurement record's `audio` flag: low-pass, high-pass, weighting.
constexpr size_t AD_FIL_OFFSET = offsetof(parm_ad_meas_t, audio) + 1;
// The AD bandwidth record keeps the channel bandwidth and the audio RBW after the common record.
constexpr size_t AD_CH_BW_OFFSET = sizeof(parm_bw_t);
constexpr size_t AD_AF_RBW_OFFSET = sizeof(parm_bw_t) + 8;
static_assert(AD_FIL_OFFSET + 3 <= sizeof(parm_ad_meas_t), "audio filters inside the measurement record");
static_assert(offsetof(ad_record_t, meas) == k_ad_meas_opt_offset && offsetof(parm_meas_t, meas_opt) == 0,
              "measurement selector");
}  // namespace

void ad_engine_view(const param_AD_t& r, ad_engine_view_t* v) {
  if (v == nullptr) return;
  const ad_record_t& a = rec(r);
  v->meas_opt = a.meas.base.meas_opt;
  v->avg = a.meas.base.avg;
  v->audio = a.meas.audio;
  const auto* m = reinterpret_cast<const uint8_t*>(&a.meas);
  v->lp_fil = m[AD_FIL_OFFSET];
  v->hp_fil = m[AD_FIL_OFFSET + 1];
  v->bp_fil = m[AD_FIL_OFFSET + 2];
  v->start = a.freq.base.start;
  v->stop = a.freq.base.stop;
  v->foffset = a.freq.base.foffset;
  v->af_start = a.freq.af.start;
  v->af_stop = a.freq.af.stop;
  v->att = a.ampt.base.att;
  v->preAmp = a.ampt.base.preAmp;
  v->load = a.ampt.base.load;
  v->ref = a.ampt.base.y_attr.ref;
  v->ofs = float(a.ampt.base.ofs);
  v->rbw = a.bw.base.rbw;
  const auto* b = reinterpret_cast<const uint8_t*>(&a.bw);
  std::memcpy(&v->ch_bw, b + AD_CH_BW_OFFSET, sizeof(double));
  std::memcpy(&v->af_rbw, b + AD_AF_RBW_OFFSET, sizeof(double));
  v->man_swt = a.sw.base.man_swt;
  v->points = a.sw.base.points;
  v->wfm_time = a.sw.wfm_time;
  v->dem_time = a.sw.dem_time;
  v->trace_num = std::min<uint8_t>(a.trace.base.trace_num, 6);
  for (int t = 0; t < 6; ++t) v->trace[t] = a.trace.trace[t];
}

// Reads one data member only: the engine library does not link the system object's code, so the
// sanitizer's dynamic-type check (which needs its type information) stays off here.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
const param_AD_t* ad_live_record(parm_system* p) {
  if (p == nullptr || p->app_parm == nullptr) return nullptr;
  return &p->app_parm->parm_AD;
}
