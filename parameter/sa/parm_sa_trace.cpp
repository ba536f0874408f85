/*
 * Adds trace math to the common trace object: for each trace a function, two operand traces and an
 * offset. These sit in an array parallel to the common trace list, and trace_sa_cur points at the
 * entry of the selected trace, so it must be moved whenever the selection changes. The setters
 * write straight into the record and ask for a hardware update; changes to operands or offset do
 * so only while math is on. Loaded and newly bound records pass through variable_check, which
 * keeps the functions, operands and offsets in range.
 */
#include "parameter/sa/parm_sa_trace.h"

#include <cmath>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_meas_keys.h"
#include "parameter/base/save_format.h"

namespace {

constexpr double MATH_OFS_MAX = 100;  // dB

}  // namespace

parm_sa_trace::parm_sa_trace(parm_sa_trace_t* rec) : parm_trace(&rec->base, rec->trace, TRACE_MAX) {
  variable_check(rec);
  // Must be set before variables_init, which takes the math array from it.
  trace_sa_str = rec;
  variables_init();
}

void parm_sa_trace::variables_init() {
  trace_sa_list = trace_sa_str->sa;
  trace_sa_cur = &trace_sa_list[trace->trace_idx];
  update_str();
}

void parm_sa_trace::update_str() { str_ofs = log_to_str(trace_sa_cur->offset, "dB", 2); }

void parm_sa_trace::trace_select(uint8_t idx) {
  parm_trace::trace_select(idx);
  // The index is read back from the record after the common selection, so the math entry matches
  // the trace selected there.
  trace_sa_cur = &trace_sa_list[trace->trace_idx];
  update_str();
}

void parm_sa_trace::det_select(uint8_t det, int8_t idx) {
  parm_trace::det_select(det, idx);
  // Choosing a detector ends math on the same trace.
  trace_math_func(TRACE_MATH_OFF, idx);
}

bool parm_sa_trace::set_active(bool on, int8_t idx) {
  parm_trace::set_active(on, idx);
  if (on) trace_math_func(trace_sa_cur->func, -1);
  return on;
}

void parm_sa_trace::close_all() {
  parm_trace::close_all();
  // Written directly and not through trace_math_func, which would ask for a hardware update per
  // trace.
  for (uint8_t i = 0; i < trace->trace_num; i++) trace_sa_list[i].func = TRACE_MATH_OFF;
}

// Turns the optional trace argument into an index: negative means the selected trace, and -1 comes
// back for one past the end. With six traces, 5 is accepted and 6 is not.
int parm_sa_trace::math_target(int8_t set_trace) const {
  if (set_trace < 0) return trace->trace_idx;
  return set_trace < trace->trace_num ? set_trace : -1;
}

void parm_sa_trace::trace_math_func(uint8_t func, int8_t set_trace) {
  const int t = math_target(set_trace);
  if (func > TRACE_MATH_LOG_OFS || t < 0) return;
  trace_sa_list[t].func = func;
  // A math result must be running and visible to be of use, so both flags are forced on. Switching
  // math off leaves them as they are.
  if (func != TRACE_MATH_OFF) {
    trace_list[t].update = true;
    trace_list[t].display = true;
  }
  update_fpga();
}

// The member pointer lets both operand setters share the checks. An index that fails them is
// ignored without an error code.
void parm_sa_trace::trace_operand(uint8_t trace_attr_sa_t::*operand, uint8_t idx, int8_t set_trace) {
  const int t = math_target(set_trace);
  if (idx >= trace->trace_num || idx == trace->trace_idx || t < 0) return;
  trace_sa_list[t].*operand = idx;
  // With math off the operand is just stored; switching math on later asks for the update.
  if (trace_sa_list[t].func != TRACE_MATH_OFF) update_fpga();
}

void parm_sa_trace::trace_operand1(uint8_t idx, int8_t set_trace) {
  trace_operand(&trace_attr_sa_t::operand1, idx, set_trace);
}

void parm_sa_trace::trace_operand2(uint8_t idx, int8_t set_trace) {
  trace_operand(&trace_attr_sa_t::operand2, idx, set_trace);
}

int parm_sa_trace::set_math_ofs(double db, std::string* out) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  trace_sa_cur->offset = static_cast<amp_t>(parm_clamp::bound(db, -MATH_OFS_MAX, MATH_OFS_MAX, ret));
  update_str();
  if (trace_sa_cur->func != TRACE_MATH_OFF) update_fpga();
  parm_clamp::report(ret, out, str_ofs);
  return ret;
}

int parm_sa_trace::set_math_ofs(void* obj, double db, std::string* out) {
  return obj ? static_cast<parm_sa_trace*>(obj)->set_math_ofs(db, out) : -1;
}

int parm_sa_trace::set_math_ofs_dirkey(void* obj, uint32_t key) {
  auto* t = static_cast<parm_sa_trace*>(obj);
  return t ? t->set_math_ofs(parm_ampt::dbm_dirkey_rule(t->trace_sa_cur->offset, key)) : -1;
}

int parm_sa_trace::set_trace_obj(parm_trace_obj* obj) {
  // Null goes back to the selected trace of this object's own list.
  trace_cur = obj ? obj : &trace_list[trace->trace_idx];
  return 0;
}

// ---- record -----------------------------------------------------------------------------------------

void parm_sa_trace::variable_check(parm_sa_trace_t* rec) {
  // Runs first because the loop below relies on the trace count.
  parm_trace::variable_check(&rec->base, rec->trace, TRACE_MAX);
  for (uint8_t i = 0; i < rec->base.trace_num; i++) {
    trace_attr_sa_t& a = rec->sa[i];
    if (a.func > TRACE_MATH_LOG_OFS) a.func = TRACE_MATH_OFF;
    if (a.operand1 > TRACE_MAX - 1) a.operand1 = 0;
    if (a.operand2 > TRACE_MAX - 1) a.operand2 = 0;
    if (a.offset > MATH_OFS_MAX) a.offset = MATH_OFS_MAX;
    if (a.offset < -MATH_OFS_MAX) a.offset = -MATH_OFS_MAX;
  }
}

void parm_sa_trace::variable_default(parm_sa_trace_t* rec) {
  parm_trace::variable_default(&rec->base, rec->trace, TRACE_MAX);
  for (uint8_t t = 0; t < TRACE_MAX; t++) {
    rec->trace[t].det = TRACE_DET_NORMAL;
    // The operands are the next two traces, wrapping round: of six, trace 0 gets 1 and 2, trace 4
    // gets 5 and 0, trace 5 gets 0 and 1. No trace starts as its own operand.
    rec->sa[t] = trace_attr_sa_t{static_cast<uint8_t>((t + 1) % TRACE_MAX), static_cast<uint8_t>((t + 2) % TRACE_MAX),
                                 TRACE_MATH_OFF, 0};
  }
}

int parm_sa_trace::save_state(FILE* fp, const parm_sa_trace_t* rec) {
  if (parm_trace::save_state(fp, &rec->base, rec->trace) != 0) return -5;
  // A count above TRACE_MAX would read past the end of the math array, so the loop is capped.
  const int n = rec->base.trace_num < TRACE_MAX ? rec->base.trace_num : TRACE_MAX;
  for (int i = 0; i < n; i++) {
    const trace_attr_sa_t& a = rec->sa[i];
    if (save_ops::save_key_var(fp, parm_keys::make("trace[%d]_sa_oper1:", i), a.operand1) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("trace[%d]_sa_oper2:", i), a.operand2) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("trace[%d]_func:", i), a.func) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("trace[%d]_ofs:", i), a.offset) != 0) return -5;
  }
  return 0;
}

int parm_sa_trace::load_state(const char* buff, size_t size, parm_sa_trace_t* rec) {
  // The common loader holds the count to the six traces the record has room for.
  if (parm_trace::load_state(buff, size, &rec->base, rec->trace, TRACE_MAX) != 0) return -5;
  // The count is the one just read from the file, so a file holding fewer traces is not searched
  // for keys it lacks.
  for (int i = 0; i < rec->base.trace_num; i++) {
    trace_attr_sa_t& a = rec->sa[i];
    if (save_ops::load_key_varx(buff, size, parm_keys::make("trace[%d]_sa_oper1:", i), a.operand1) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("trace[%d]_sa_oper2:", i), a.operand2) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("trace[%d]_func:", i), a.func) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("trace[%d]_ofs:", i), a.offset) != 0) return -5;
  }
  variable_check(rec);
  return 0;
}
