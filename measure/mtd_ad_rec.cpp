// The AD engine's reading of the AD mode record, by the names of the record's typed view, and the live
// record of the system object.
#include <algorithm>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/mode_records/param_ad.h"
#include "parameter/parm_system/parm_system.h"

void ad_engine_view(const param_AD_t& r, ad_engine_view_t* v) {
  if (v == nullptr) return;
  const ad_record_t& a = rec(r);
  v->meas_opt = a.meas.base.meas_opt;
  v->avg = a.meas.base.avg;
  v->audio = a.meas.audio;
  v->lp_fil = a.meas.lp_fil;
  v->hp_fil = a.meas.hp_fil;
  v->bp_fil = a.meas.bp_fil;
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
  v->ch_bw = a.bw.ch_bw;
  v->af_rbw = a.bw.af_rbw;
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
