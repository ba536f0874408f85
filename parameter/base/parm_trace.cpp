/*
 * Edits a mode's trace settings in place, in a record and trace list passed to the constructor and
 * not freed here. Setters find their entry through trace_at; those for type, detector and activity
 * then call update_fpga. The static SCPI setters take an untyped object pointer, pick the trace
 * named by traceIdx and run the same setters under the model lock. Static helpers check, default,
 * save and load a record without an object.
 */
#include "parameter/base/parm_trace.h"

#include <cmath>
#include <cstring>
#include <string>

#include "parameter/base/save_format.h"
#include "parameter/parm_system/parm_model_lock.h"

parm_trace* parm_trace::pInstance = nullptr;

namespace {

std::string trace_key(const char* pattern, int i) {
  char key[64];
  std::snprintf(key, sizeof(key), pattern, i);
  return key;
}

// A stored bool may hold any byte; look at it as a byte so that normalising it is defined.
void bool_normalise(bool* b) {
  unsigned char v;
  std::memcpy(&v, b, 1);
  v = v ? 1 : 0;
  std::memcpy(b, &v, 1);
}

// The low 8 bits of a value's integer part; out-of-range values are held to the 64-bit range first.
uint8_t low_byte(double v) {
  // Casting a double outside the int64_t range is undefined, hence the limits just inside 2^63. In
  // between, the fraction is dropped and the value wraps modulo 256: 2.9 and 258 both give 2, -1
  // gives 255. NaN passes both tests, so scpi_set rejects it first.
  if (v >= 9.2e18) return 0xFF;
  if (v <= -9.2e18) return 0;
  return static_cast<uint8_t>(static_cast<int64_t>(v));
}

}  // namespace

parm_trace::parm_trace(parm_trace_t* rec, parm_trace_obj* list, uint8_t count)
    : trace(rec), trace_list(list) {
  // Must come before trace_cur is set: it forces trace_num to count and resets a trace_idx that is
  // not below it.
  variable_check(trace, trace_list, count);
  pInstance = this;
  trace_cur = &trace_list[trace->trace_idx];
  variables_init();
}

parm_trace::~parm_trace() {
  // A newer object may have registered itself before this one is destroyed; its registration must
  // survive.
  if (pInstance == this) pInstance = nullptr;
}

parm_trace* parm_trace::getInstance() { return pInstance; }

// With three traces and trace 1 selected, 0 and 2 give their own entries, while -1, 1 and 3 give
// trace_cur.
parm_trace_obj* parm_trace::trace_at(int8_t idx) const {
  if (idx >= 0 && idx < trace->trace_num && idx != trace->trace_idx) return &trace_list[idx];
  return trace_cur;
}

void parm_trace::trace_select(uint8_t idx) {
  if (idx >= trace->trace_num) return;
  // trace_idx and trace_cur must change together, since trace_at returns trace_cur for the
  // selected index.
  trace->trace_idx = idx;
  trace_cur = &trace_list[idx];
}

void parm_trace::type_select(uint8_t type, int8_t idx) {
  // Stored before set_active, so that the update_fpga call made there already sees the new type.
  // Choosing a type also switches the trace on and shows it.
  trace_at(idx)->type = static_cast<trace_type_t>(type);
  set_active(true, idx);
  set_display(true, idx);
  update_fpga();
}

void parm_trace::det_select(uint8_t det, int8_t idx) {
  trace_at(idx)->det = static_cast<det_type_t>(det);
  set_active(true, idx);
  set_display(true, idx);
  update_fpga();
}

bool parm_trace::set_active(bool on, int8_t idx) {
  trace_at(idx)->update = on;
  update_fpga();
  return on;
}

// Showing a trace does not change acquisition: no hardware update.
bool parm_trace::set_display(bool on, int8_t idx) {
  trace_at(idx)->display = on;
  return on;
}

void parm_trace::close_all() {
  for (uint8_t i = 0; i < trace->trace_num; i++) {
    trace_list[i].update = false;
    trace_list[i].display = false;
  }
}

int parm_trace::set_scpi_trace_index(uint8_t idx) {
  // The limit is TRACE_MAX, not trace_num: index 5 is accepted even in a mode with three traces,
  // and trace_at then falls back to the selected trace.
  if (idx < TRACE_MAX) {
    traceIdx = idx;
    return 0;
  }
  // Copies the current selection once; a later trace_select does not move traceIdx.
  traceIdx = trace->trace_idx;
  return -1;
}

// ---- SCPI twins ------------------------------------------------------------------------------------

// A null object gives -1 and a value that is not a number -22; otherwise act on the trace SCPI addresses.
template <typename F>
int parm_trace::scpi_set(void* obj, double value, F act) {
  if (!obj) return -1;
  if (std::isnan(value)) return -22;
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  auto* t = static_cast<parm_trace*>(obj);
  return act(t, static_cast<int8_t>(t->traceIdx));
}

// traceIdx may name a trace the mode does not have (SCPI allows 0..5): the selected one answers then.
const parm_trace_obj* parm_trace::scpi_obj(void* obj) {
  if (!obj) return nullptr;
  auto* t = static_cast<parm_trace*>(obj);
  return t->trace_at(static_cast<int8_t>(t->traceIdx));
}

int parm_trace::set_traceType(void* obj, double value) {
  return scpi_set(obj, value, [value](parm_trace* t, int8_t idx) {
    t->type_select(low_byte(value), idx);
    return 0;
  });
}

int parm_trace::set_detType(void* obj, double value) {
  return scpi_set(obj, value, [value](parm_trace* t, int8_t idx) {
    t->det_select(low_byte(value), idx);
    return 0;
  });
}

int parm_trace::set_active(void* obj, double value) {
  // Any non-zero value, 0.5 included, switches on. The result is the new flag, so 1 means on and
  // not an error.
  return scpi_set(obj, value, [value](parm_trace* t, int8_t idx) { return int(t->set_active(value != 0, idx)); });
}

int parm_trace::set_display(void* obj, double value) {
  return scpi_set(obj, value, [value](parm_trace* t, int8_t idx) { return int(t->set_display(value != 0, idx)); });
}

double parm_trace::get_traceType(void* obj) {
  const parm_trace_obj* o = scpi_obj(obj);
  return o ? o->type : 0;
}

double parm_trace::get_active(void* obj) {
  const parm_trace_obj* o = scpi_obj(obj);
  return o ? o->update : 0;
}

double parm_trace::get_display(void* obj) {
  const parm_trace_obj* o = scpi_obj(obj);
  return o ? o->display : 0;
}

// ---- detectors -------------------------------------------------------------------------------------

void parm_trace::set_det_ene(det_state_t& state, uint8_t det) {
  // Bits are only added, so repeated calls build up one set: DETECTOR_POSI and DETECTOR_AVG on an
  // empty state give 0x02 | 0x10 = 0x12. Shifting by 32 or more would be undefined.
  if (det < 32) state.all |= 1u << det;
}

uint8_t parm_trace::get_det_type_SA(uint8_t det) {
  switch (det) {
    case TRACE_DET_SAM: return DETECTOR_SAM;
    case TRACE_DET_POSI: return DETECTOR_POSI;
    case TRACE_DET_NEGA: return DETECTOR_NEGA;
    case TRACE_DET_NORMAL: return DETECTOR_NORMAL;
    case TRACE_DET_AVG: return DETECTOR_AVG;
    default: return DETECTOR_POSI;
  }
}

// The same stored byte means another detector than in get_det_type_SA: 1 becomes DETECTOR_QP (5)
// here but DETECTOR_POSI (1) there, so the caller must choose by mode.
uint8_t parm_trace::get_det_type_EMI(uint8_t det) {
  switch (det) {
    case TRACE_DET_EMI_POSI: return DETECTOR_POSI;
    case TRACE_DET_EMI_QP: return DETECTOR_QP;
    case TRACE_DET_EMI_EAVG: return DETECTOR_EAVG;
    case TRACE_DET_EMI_AVG: return DETECTOR_AVG;
    case TRACE_DET_EMI_NEGA: return DETECTOR_NEGA;
    default: return DETECTOR_POSI;
  }
}

// ---- state keys, bounds, defaults ------------------------------------------------------------------

int parm_trace::save_state(FILE* fp, const parm_trace_t* rec, const parm_trace_obj* list) {
  if (!rec || !list) return -22;
  if (save_ops::save_key_var(fp, "trace_cur_idx:", rec->trace_idx) != 0) return -5;
  if (save_ops::save_key_var(fp, "trace_num:", rec->trace_num) != 0) return -5;
  for (int i = 0; i < rec->trace_num; i++) {
    const parm_trace_obj& o = list[i];
    if (save_ops::save_key_var(fp, trace_key("trace[%d]_update:", i), o.update) != 0) return -5;
    if (save_ops::save_key_var(fp, trace_key("trace[%d]_display:", i), o.display) != 0) return -5;
    // The cast is needed: value_text knows integers but not enum types, and save_key_var would
    // return -22.
    if (save_ops::save_key_var(fp, trace_key("trace[%d]_type:", i), static_cast<uint8_t>(o.type)) != 0) return -5;
    if (save_ops::save_key_var(fp, trace_key("trace[%d]_det:", i), static_cast<uint8_t>(o.det)) != 0) return -5;
  }
  return 0;
}

int parm_trace::load_state(const char* buff, size_t size, parm_trace_t* rec, parm_trace_obj* list, uint8_t cap) {
  // Values read before a missing key stay in the record. Type, detector and trace_idx are taken as
  // read; variable_check brings them into range.
  if (!buff || !rec || !list) return -22;
  if (save_ops::load_key_varx(buff, size, "trace_cur_idx:", rec->trace_idx) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "trace_num:", rec->trace_num) != 0) return -5;
  // The record holds cap traces, whatever count the file claims.
  if (rec->trace_num > cap) rec->trace_num = cap;
  for (int i = 0; i < rec->trace_num; i++) {
    parm_trace_obj& o = list[i];
    // num_cast takes only numbers, so the enums are read through bytes; a stored 300 arrives as
    // 255.
    uint8_t type = 0;
    uint8_t det = 0;
    if (save_ops::load_key_varx(buff, size, trace_key("trace[%d]_update:", i), o.update) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, trace_key("trace[%d]_display:", i), o.display) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, trace_key("trace[%d]_type:", i), type) != 0) return -5;
    o.type = static_cast<trace_type_t>(type);
    if (save_ops::load_key_varx(buff, size, trace_key("trace[%d]_det:", i), det) != 0) return -5;
    o.det = static_cast<det_type_t>(det);
  }
  return 0;
}

void parm_trace::variable_check(parm_trace_obj* obj) {
  if (!obj) return;
  // TRACE_DET_AVG and TRACE_DET_EMI_NEGA are both 4, so one limit serves both detector sets. The
  // replacement 0 reads as TRACE_DET_EMI_POSI in the EMI receiver.
  if (obj->det > TRACE_DET_AVG) obj->det = TRACE_DET_SAM;
  if (obj->type > TRACE_TYPE_MIN) obj->type = TRACE_TYPE_CLEAR;
  bool_normalise(&obj->display);
  bool_normalise(&obj->update);
}

void parm_trace::variable_check(parm_trace_t* rec, parm_trace_obj* list, uint8_t count) {
  if (!rec) return;
  // The caller's count overrides whatever count was stored.
  rec->trace_num = count;
  if (rec->trace_idx >= count) rec->trace_idx = 0;
  if (!list) return;
  for (uint8_t i = 0; i < count; i++) variable_check(&list[i]);
}

void parm_trace::variable_default(parm_trace_t* rec, parm_trace_obj* list, uint8_t count) {
  if (!rec) return;
  rec->trace_idx = 0;
  rec->trace_num = count;
  if (!list) return;
  for (uint8_t i = 0; i < count; i++) list[i] = parm_trace_obj{i == 0, i == 0, TRACE_TYPE_CLEAR, TRACE_DET_SAM};
}
