// The real-time engine's reading of the RTSA mode record, by the names of the record's typed view.
#include "parameter/mode_records/mode_layout.h"
#include "parameter/mode_records/param_rtsa.h"

void rtsa_engine_view(const param_RTSA_t& r, rtsa_engine_view_t* v) {
  if (v == nullptr) return;
  const rtsa_record_t& s = rec(r);
  v->meas_opt = s.meas.base.meas_opt;
  v->avg_times = s.meas.base.avg.times;
  v->persist = s.meas.density.persist;
  v->persist_inf = s.meas.density.persist_inf;
  v->sg_trace_idx = s.meas.spectrogram.trace_idx;
  v->start = s.freq.base.start;
  v->stop = s.freq.base.stop;
  v->foffset = s.freq.base.foffset;
  v->att = s.ampt.sa.base.att;
  v->preAmp = s.ampt.sa.base.preAmp;
  v->load = s.ampt.sa.base.load;
  v->inter_100M = s.ampt.sa.base.inter_100M;
  v->ref = s.ampt.sa.base.y_attr.ref;
  v->div = s.ampt.sa.base.y_attr.div;
  v->ofs = s.ampt.sa.base.ofs;
  v->rbw = s.bw.base.rbw;
  v->vbw = s.bw.base.vbw;
  v->filter = s.bw.base.filter;
  v->rt_filter = s.bw.filter;
  v->rbw_idx = s.bw.rbw_idx;
  v->AutoSWTTime = s.sw.base.AutoSWTTime;
  v->mode_type = s.sw.base.mode_type;
  v->points = s.sw.base.points;
  v->man_swt = s.sw.base.man_swt;
  v->trace_num = s.trace.base.base.trace_num;
  for (int t = 0; t < 6; ++t) {
    v->trace[t] = s.trace.base.trace[t];
    v->math_func[t] = s.trace.base.sa[t].func;
  }
  v->pvt_trace = s.trace.pvt_trace;
  v->trigType = s.trig.base.trigType;
  v->FallEdge = s.trig.base.FallEdge;
  v->trigLevel = s.trig.base.trigLevel;
  v->delay = s.trig.base.delay;
}

#include "parameter/parm_system/parm_system.h"

// Reads one data member only; the engine library does not link the system object's code, so the
// sanitizer's dynamic-type check (which needs its type information) stays off here.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
const param_RTSA_t* rtsa_live_record(parm_system* p) {
  if (p == nullptr || p->app_parm == nullptr) return nullptr;
  return &p->app_parm->parm_RTSA;
}
