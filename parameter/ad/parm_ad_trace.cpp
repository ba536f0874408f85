/*
 * Ties the common trace code to the AD record: it fixes the trace count at six, keeps the selected
 * index valid and supplies the default kind of each trace.
 */
#include "parameter/ad/parm_ad_trace.h"

parm_ad_trace* parm_ad_trace::instance = nullptr;

parm_ad_trace::parm_ad_trace(parm_ad_trace_t* trace) : parm_trace(&trace->base, trace->trace, TRACE_AD_NUM) {
  instance = this;
  // Must precede variables_init(), whose update_str() then works on a valid index.
  variable_check(trace);
  variables_init();
}

parm_ad_trace::~parm_ad_trace() {
  if (instance == this) instance = nullptr;
}

parm_ad_trace* parm_ad_trace::get_instance() { return instance; }

void parm_ad_trace::variables_init() {
  // The common record heads the AD one.
  trace_ad = reinterpret_cast<parm_ad_trace_t*>(trace);
  update_str();
}

void parm_ad_trace::variable_check(parm_ad_trace_t* rec) {
  if (!rec) return;
  rec->base.trace_num = TRACE_AD_NUM;
  // A stored index of 9 becomes 5, the last trace.
  if (rec->base.trace_idx >= TRACE_AD_NUM) rec->base.trace_idx = TRACE_AD_NUM - 1;
}

void parm_ad_trace::variable_default(parm_ad_trace_t* rec) {
  if (!rec) return;
  // Indexed by ad_trace_t, so the order here must follow that enum.
  static const trace_type_t kinds[TRACE_AD_NUM] = {TRACE_TYPE_AVG, TRACE_TYPE_CLEAR, TRACE_TYPE_AVG,
                                                   TRACE_TYPE_MAX, TRACE_TYPE_MIN,   TRACE_TYPE_AVG};
  rec->base.trace_idx = 0;
  rec->base.trace_num = TRACE_AD_NUM;
  for (uint8_t t = 0; t < TRACE_AD_NUM; t++) rec->trace[t] = parm_trace_obj{true, true, kinds[t], TRACE_DET_SAM};
}
