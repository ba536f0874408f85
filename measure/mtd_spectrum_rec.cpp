// The swept engine's reading of the SA mode record. Kept apart from the engine because the record's
// typed view needs parameter headers that cannot sit beside the FPGA configuration headers.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/mode_records/param_sa.h"

static_assert(k_sa_marker_size == sizeof(parm_sa_marker_t) && k_sa_marker_offset == offsetof(sa_record_t, marker),
              "SA marker record");

void sa_engine_view(const param_SA_t& r, sa_engine_view_t* v) {
  const sa_record_t& s = rec(r);
  v->meas_opt = s.meas.base.meas_opt;
  v->avg = s.meas.base.avg;
  v->amk = s.meas.amk;
  v->start = s.freq.base.start;
  v->stop = s.freq.base.stop;
  v->foffset = s.freq.base.foffset;
  v->att = s.ampt.base.att;
  v->preAmp = s.ampt.base.preAmp;
  v->load = s.ampt.base.load;
  v->inter_100M = s.ampt.base.inter_100M;
  v->ref = s.ampt.base.y_attr.ref;
  v->ofs = s.ampt.base.ofs;
  v->corr_num = s.ampt.base.corr_num;
  std::copy(std::begin(s.ampt.base.corr), std::end(s.ampt.base.corr), std::begin(v->corr));
  v->rbw = s.bw.base.rbw;
  v->vbw = s.bw.base.vbw;
  v->filter = s.bw.base.filter;
  v->AutoSWTTime = s.sw.base.AutoSWTTime;
  v->swtRules = s.sw.base.swtRules;
  v->mode_type = s.sw.base.mode_type;
  v->points = s.sw.base.points;
  v->man_swt = s.sw.base.man_swt;
  v->demod_type = s.sw.demod.type;
  v->demod_time = s.sw.demod.time;
  v->trace_num = s.trace.base.trace_num;
  for (int t = 0; t < 6; ++t) {
    v->trace[t] = s.trace.trace[t];
    v->math[t].operand1 = s.trace.sa[t].operand1;
    v->math[t].operand2 = s.trace.sa[t].operand2;
    v->math[t].func = s.trace.sa[t].func;
    v->math[t].offset = s.trace.sa[t].offset;
  }
  v->curMarker = s.marker.base.curMarker;
  v->mk_x_arg = v->curMarker < MARKER_MAX ? s.marker.mrk[v->curMarker].x_arg : 0;
  v->count_sw = s.marker.count_sw;
  v->count_gate = s.marker.count_gate;
  v->tg_sw = s.tg.sw;
  v->tg_power = s.tg.power;
  v->tg_offset = s.tg.offset;
  v->trigType = s.trig.trigType;
  v->FallEdge = s.trig.FallEdge;
  v->trigLevel = s.trig.trigLevel;
  v->delay = s.trig.delay;
}

#include "parameter/parm_system/parm_system.h"

// Reads one data member only; the engine library does not link the system object's code, so the
// sanitizer's dynamic-type check (which needs its type information) stays off here.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
const param_SA_t* sa_live_record(parm_system* p) {
  if (p == nullptr || p->app_parm == nullptr) return nullptr;
  return &p->app_parm->parm_SA;
}
