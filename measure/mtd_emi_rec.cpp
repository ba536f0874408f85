// The EMI engine's reading of the EMI mode record, by the names of the record's typed view, and the live
// record of the system object.
#include <algorithm>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/mode_records/param_emi.h"
#include "parameter/parm_system/parm_system.h"

void emi_engine_view(const param_EMI_t& r, emi_engine_view_t* v) {
  if (v == nullptr) return;
  const emi_record_t& e = rec(r);
  const parm_emi_meas_set_t& m = e.meas.emi;
  v->mode_type = e.sweep.mode_type;
  v->sequence = m.sequence;
  v->isDefault = m.isDefault;
  v->isCISPR = m.isCISPR;
  v->start = e.freq.base.start;
  v->stop = e.freq.base.stop;
  v->meterFreq = e.freq.meterFreq;
  v->rbw = e.bw.rbw;
  v->att = e.ampt.att;
  v->preAmp = e.ampt.preAmp;
  v->load = e.ampt.load;
  v->inter_100M = e.ampt.inter_100M;
  v->ref = e.ampt.y_attr.ref;
  v->ofs = float(e.ampt.ofs);
  v->swtRules = e.sweep.swtRules;
  v->avg = e.meas.base.avg;
  v->trace_num = std::min<uint8_t>(e.trace.base.trace_num, EMI_TRACE_NUM);
  for (int t = 0; t < EMI_TRACE_NUM; ++t) v->trace[t] = e.trace.trace[t];
  v->trigType = e.trigger.trigType;
  v->FallEdge = e.trigger.FallEdge;
  v->trigLevel = e.trigger.trigLevel;
  v->delay = e.trigger.delay;
  v->curMarker = e.marker.base.curMarker;
  v->mrk_num = e.marker.base.mrk_num;
  v->mk_x_arg = v->curMarker < EMI_MARKER_NUM ? e.marker.mrk[v->curMarker].x_arg : 0;
  v->meter = m.meter;
  v->measDet = m.measDet;
  v->sig_meas_type = m.signal.measType;
  v->peak_num = m.signal.search.peakNum;
}

const parm_emi_scan_t& emi_scan_table(const param_EMI_t& r) { return rec(r).meas.emi.scan; }

// Reads one data member only: the engine library does not link the system object's code, so the
// sanitizer's dynamic-type check (which needs its type information) stays off here.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
const param_EMI_t* emi_live_record(parm_system* p) {
  if (p == nullptr || p->app_parm == nullptr) return nullptr;
  return &p->app_parm->parm_EMI;
}
