/*
 * Applies trace type and detector choices in the real-time mode. A type change runs the inherited
 * selection and then goes to the engine as a two-byte message, while detector and PvT update
 * changes are written to the trace records and followed by update_fpga.
 */
#include "parameter/rtsa/parm_rtsa_trace.h"

#include "parameter/base/sync_msg.h"

const det_type_t rtsa_det[RTSA_DET_NUM] = {TRACE_DET_SAM, TRACE_DET_POSI, TRACE_DET_NEGA, TRACE_DET_AVG};

parm_rtsa_trace::parm_rtsa_trace(parm_rtsa_trace_t* p) : parm_sa_trace(&p->base), prttrace(p) {}

parm_rtsa_trace::~parm_rtsa_trace() = default;

void parm_rtsa_trace::type_select(uint8_t type, int8_t idx) {
  parm_sa_trace::type_select(type, idx);
  mtd_trace_type_update(type, idx);
}

void parm_rtsa_trace::mtd_trace_type_update(uint8_t type, int8_t idx) {
  // The engine takes a trace number, not "the selected trace".
  const uint8_t data[2] = {static_cast<uint8_t>(trace_at(idx) - trace_list), type};
  msg_send_value(SYNC_MSG_RTSA_TRACE, data, sizeof(data), __func__);
}

void parm_rtsa_trace::det_select(uint8_t det, int8_t idx) {
  // The mask keeps the index inside the four-entry table: a choice of 5 gives entry 1, the
  // positive peak.
  const det_type_t d = rtsa_det[det & 3];
  for (uint8_t i = 0; i < trace->trace_num && i < TRACE_MAX; i++) trace_list[i].det = d;
  trace_math_func(0, idx);
  set_active(true, idx);
  set_display(true, idx);
  update_fpga();
}

void parm_rtsa_trace::det_pvt_select(uint8_t det) {
  parm_trace_obj& p = prttrace->pvt_trace;
  p.det = rtsa_det[det & 3];
  p.update = true;
  p.display = true;
  update_fpga();
}

bool parm_rtsa_trace::set_pvt_display(bool on) {
  prttrace->pvt_trace.display = on;
  return on;
}

bool parm_rtsa_trace::set_pvt_active(bool on) {
  prttrace->pvt_trace.update = on;
  update_fpga();
  return on;
}
