/*
 * Controls the tracking generator and normalises traces against a stored reference trace. Setters
 * bound and round a level, store it in the caller's record through tg, ask for a hardware update
 * and rebuild the texts. The reference moves from NONE to SAVING when requested and to OK once
 * take_reference has copied trace 0 of a result. From then on trace_Normalize passes the traces to
 * apply_reference, which works on them in place. The reference belongs to the object and is lost
 * with it, while the levels stay in the record.
 */
#include "parameter/base/parm_tg.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "method/diag.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/save_format.h"

parm_tg* parm_tg::pInstance = nullptr;

namespace {

constexpr double power_min = -40, power_max = 0;
constexpr double offset_lim = 200;
constexpr double ref_lim = 100;

}  // namespace

parm_tg::parm_tg(parm_tg_t* rec) : tg(rec) {
  pInstance = this;
  // Reads both flags, so it has to run before they are cleared below.
  if (tg->sw && tg->sw_normalize) set_normalize_enable(false);
  // The generator always starts off in a newly built object, whatever the record held.
  tg->sw = false;
  tg->sw_normalize = false;
  check_variable(tg);
  update_str();
}

parm_tg::~parm_tg() {
  std::free(prefTrc_buff);
  prefTrc_buff = nullptr;
  ref_trace_state = TG_REF_TRACE_NONE;
  if (pInstance == this) pInstance = nullptr;
}

parm_tg* parm_tg::getInstance() { return pInstance; }

// Power and reference value are shown with the offset added, though the record holds them without
// it: -10 dBm with an offset of 3 dB reads as -7 dBm. A change of offset therefore alters all
// three texts.
void parm_tg::update_str() {
  str_power = log_to_str(static_cast<double>(tg->power) + tg->offset, "dBm", 2);
  str_offset = log_to_str(tg->offset, "dB", 2);
  str_ref_value = log_to_str(tg->ref_value + tg->offset, "dB", 2);
}

// ---- switches --------------------------------------------------------------------------------------

bool parm_tg::set_enable(bool on) {
  tg->sw = on;
  // The highest frequency follows the generator: re-apply the axis within the new range.
  parm_freq* f = parm_freq::getInstance();
  if (f) {
    // The offset is added back because the stored start and stop do not include it. Stop is read
    // after set_start has run, so it reflects any change made there.
    f->set_start(f->freq->start + f->freq->foffset);
    f->set_stop(f->freq->stop + f->freq->foffset);
    f->set_span_limit_max(parm_freq::max_freq());
  }
  if (on) {
    parm_sweep* sw = parm_sweep::getInstance();
    // Also ends the automatic choice of sweep type, which switching the generator off does not
    // restore.
    if (sw) sw->set_mode_type(SW_TYPE_DET);
  } else {
    set_normalize_enable(false);
  }
  mtd_msg_tg_sw(on);
  update_fpga();
  return on;
}

bool parm_tg::set_normalize_enable(bool on) {
  tg->sw_normalize = on;
  if (on) {
    parm_ampt* a = parm_ampt::getInstance();
    if (a) a->set_YBar(false);
    // A reference already held is used again, and a pending request is left alone. Switching
    // normalisation off keeps the reference too, so a fresh one needs an explicit
    // set_save_ref_trace.
    if (ref_trace_state == TG_REF_TRACE_NONE) set_save_ref_trace();
  }
  update_fpga();
  return on;
}

// Returns the state reached, not the one asked for: with the generator off the result is false.
bool parm_tg::set_ref_trace_enable(bool on) {
  sw_ref_trace = tg->sw ? on : false;
  return sw_ref_trace;
}

// Only marks the request; the copy is made when a result arrives. It also works while a reference
// is held, whose samples stay in the buffer until the new ones overwrite them.
void parm_tg::set_save_ref_trace() { ref_trace_state = TG_REF_TRACE_SAVING; }

// ---- levels ----------------------------------------------------------------------------------------

int parm_tg::set_power(double dbm, std::string* out) {
  if (std::isnan(dbm)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const double v = parm_clamp::bound(dbm, power_min, power_max, ret);
  // Rounds to steps of 0.5 dB: -12.3 doubles to -24.6, rounds to -25 and gives -12.5. Both bounds
  // are multiples of 0.5, so rounding after bounding cannot leave the range.
  tg->power = static_cast<float>(std::round(v * 2) / 2);
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, str_power);
  return ret;
}

int parm_tg::set_offset(double db, std::string* out) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // Bounded first, then rounded to whole dB. Rounding alone is not reported: 2.4 is stored as 2
  // with result 0.
  tg->offset = static_cast<float>(std::round(parm_clamp::bound(db, -offset_lim, offset_lim, ret)));
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, str_offset);
  return ret;
}

int parm_tg::set_ref_value(double db, std::string* out) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  tg->ref_value = std::round(parm_clamp::bound(db, -ref_lim, ref_lim, ret));
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, str_ref_value);
  return ret;
}

// The callback forms return -1 for a null object, which keeps that case apart from the setters'
// own codes.
int parm_tg::set_power(void* obj, double dbm, std::string* out) {
  return obj ? static_cast<parm_tg*>(obj)->set_power(dbm, out) : -1;
}
int parm_tg::set_offset(void* obj, double db, std::string* out) {
  return obj ? static_cast<parm_tg*>(obj)->set_offset(db, out) : -1;
}
int parm_tg::set_ref_value(void* obj, double db, std::string* out) {
  return obj ? static_cast<parm_tg*>(obj)->set_ref_value(db, out) : -1;
}

// Steps from the stored power, which excludes the offset, and goes through set_power so that the
// limits and the 0.5 dB grid hold.
int parm_tg::set_tg_ampt_dirkey(void* obj, uint32_t key) {
  auto* t = static_cast<parm_tg*>(obj);
  return t ? t->set_power(parm_ampt::dbm_dirkey_rule(t->tg->power, key)) : -1;
}
int parm_tg::set_tg_offset_dirkey(void* obj, uint32_t key) {
  auto* t = static_cast<parm_tg*>(obj);
  return t ? t->set_offset(parm_ampt::dbm_dirkey_rule(t->tg->offset, key)) : -1;
}
int parm_tg::set_ref_dirkey(void* obj, uint32_t key) {
  auto* t = static_cast<parm_tg*>(obj);
  return t ? t->set_ref_value(parm_ampt::dbm_dirkey_rule(t->tg->ref_value, key)) : -1;
}

// ---- reference trace -------------------------------------------------------------------------------

bool parm_tg::take_reference(bool trace0_active, const float* trace0, uint32_t pts) {
  // Allocated on first use at full size, 40001 floats or 160004 bytes, so later references with
  // more points need no reallocation.
  if (!prefTrc_buff) {
    prefTrc_buff = static_cast<float*>(std::calloc(TG_REF_TRACE_PTS, sizeof(float)));
    if (!prefTrc_buff) {
      LOG_ERR("malloc error !\r\n");
      return false;
    }
  }
  // The state is left as it was, so a pending request stays pending and the next result is tried
  // again.
  if (!trace0_active || !trace0) {
    LOG_ERR("error !,trace 0 not open !\r\n");
    return false;
  }
  // The buffer holds one full trace; a larger count would run past it.
  if (pts > TG_REF_TRACE_PTS) pts = TG_REF_TRACE_PTS;
  std::memcpy(prefTrc_buff, trace0, pts * sizeof(float));
  // Set after the copy, so OK means the buffer has been filled.
  ref_trace_state = TG_REF_TRACE_OK;
  return true;
}

// Adding undoes subtracting, apart from float rounding, as long as the reference has not changed
// between: -20 against -25 gives 5, and 5 plus -25 gives -20 again. A trace without a buffer is
// skipped.
void parm_tg::apply_reference(float* buff, uint32_t pts, bool normalize) const {
  if (!buff || !prefTrc_buff) return;
  if (pts > TG_REF_TRACE_PTS) pts = TG_REF_TRACE_PTS;
  for (uint32_t j = 0; j < pts; j++) buff[j] = normalize ? buff[j] - prefTrc_buff[j] : buff[j] + prefTrc_buff[j];
}

// ---- record check and state keys -------------------------------------------------------------------

void parm_tg::check_variable(parm_tg_t* rec) {
  if (!rec) return;
  if (rec->power > power_max) rec->power = power_max;
  if (rec->power < power_min) rec->power = power_min;
  if (rec->offset > offset_lim) rec->offset = offset_lim;
  if (rec->offset < -offset_lim) rec->offset = -offset_lim;
  if (rec->ref_value > ref_lim) rec->ref_value = ref_lim;
  if (rec->ref_value < -ref_lim) rec->ref_value = -ref_lim;
}

int parm_tg::save_state(FILE* fp, const parm_tg_t* rec) {
  if (!rec) return -22;
  if (save_ops::save_key_var(fp, "TG_ena:", rec->sw) != 0) return -5;
  if (save_ops::save_key_var(fp, "TG_pwr:", rec->power) != 0) return -5;
  if (save_ops::save_key_var(fp, "TG_offset:", rec->offset) != 0) return -5;
  return 0;
}

// The switch read into sw lasts until a parm_tg is built on the record, because the constructor
// turns the generator off. After -5 the keys found earlier are already stored and unchecked.
int parm_tg::load_state(const char* buff, size_t size, parm_tg_t* rec) {
  if (!buff || !rec) return -22;
  if (save_ops::load_key_varx(buff, size, "TG_ena:", rec->sw) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "TG_pwr:", rec->power) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "TG_offset:", rec->offset) != 0) return -5;
  check_variable(rec);
  return 0;
}
