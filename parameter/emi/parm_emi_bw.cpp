/*
 * Keeps the receiver RBW on a permitted value, whichever way it is changed. Direct entry,
 * direction keys, the automatic choice and a switch of standard all end in the member set_rbw,
 * which bounds the value, rounds it by the table of the current standard and tells the listeners.
 * That standard is read from the shared EMI record at each call, so the record must be up to date
 * before these functions run.
 */
#include "parameter/emi/parm_emi_bw.h"

#include <cmath>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/save_format.h"
#include "parameter/emi/parm_emi_twin.h"

parm_emi_bw* parm_emi_bw::m_pInstance = nullptr;

namespace {

constexpr double same_eps = 1e-7;

}  // namespace

parm_emi_bw::parm_emi_bw(emi_record_t* rec) : parm_bw(&rec->bw), m_parmEmi(rec) {
  parm_sync_clear(meter_rbw_sync_vec);
  m_rbw = freq_to_str(bw->rbw, -1, 8);
  m_pInstance = this;
  check_variable(bw, cispr());
  update_str();
}

parm_emi_bw::~parm_emi_bw() {
  // An older object destroyed after a newer one was created must leave the newer one registered.
  if (m_pInstance == this) m_pInstance = nullptr;
}

void parm_emi_bw::update_str() {
  parm_bw::update_str();
  m_rbw = freq_to_str(bw->rbw, -1, 8);
}

int parm_emi_bw::set_rbw(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  if (std::fabs(hz - bw->rbw) < same_eps) return 0;
  int ret = 0;
  double v;
  if (cispr()) {
    v = parm_clamp::bound(hz, 200, 1e6, ret);
    bw->rbw = bw_match_rule_cispr(v);
  } else {
    v = parm_clamp::bound(hz, 1e3, 3e6, ret);
    bw->rbw = parm_bw::bw_match_rule(v);
  }
  // Rounding to the table is reported like clamping: with CISPR on, 50 kHz lies within the bounds
  // but becomes 9 kHz, so the call returns CLAMPED.
  if (std::fabs(bw->rbw - v) >= same_eps) ret = parm_clamp::CLAMPED;
  bw->AutoRBW = false;
  update_str();
  if (m_parmEmi->sweep.mode_type == SW_EMI_METER) update_fpga();
  parm_sync_exec(meter_rbw_sync_vec, bw->rbw);
  parm_clamp::report(ret, out, m_rbw);
  return ret;
}

int parm_emi_bw::set_AutoRBW(int v) {
  // set_rbw turns AutoRBW off when it changes the value, so the switch is stored after it. A meter
  // frequency of 100 MHz selects 120 kHz here.
  if (v == 1 && cispr()) (void)set_rbw(get_best_rbw_cispr(m_parmEmi->freq.meterFreq));
  if (v >= 0) bw->AutoRBW = v != 0;
  return bw->AutoRBW;
}

int parm_emi_bw::set_meter_rbw(void* obj, double hz, std::string* out) {
  auto* b = static_cast<parm_emi_bw*>(obj);
  return b ? b->set_rbw(hz, out) : -1;
}

int parm_emi_bw::set_rbw_dirkey(void* obj, uint32_t key) {
  auto* b = static_cast<parm_emi_bw*>(obj);
  if (!b) return -1;
  return b->set_rbw(bw_step_rule(b->bw->rbw, key));
}

// The record's isCISPR must already hold the new standard, because set_rbw picks its table from
// it. The RBW in use is kept for the standard being left before the other one is applied: with the
// initial backups, switching CISPR on at 3 MHz keeps 3 MHz in slot 0 and applies 120 kHz.
int parm_emi_bw::sync_with_standard(void* obj, double cispr) {
  auto* b = static_cast<parm_emi_bw*>(obj);
  if (!b) return 0;
  if (cispr != 0) {
    b->rbw_bk_standard[0] = b->bw->rbw;
    (void)b->set_rbw(b->rbw_bk_standard[1]);
  } else {
    b->rbw_bk_standard[1] = b->bw->rbw;
    (void)b->set_rbw(b->rbw_bk_standard[0]);
  }
  if (b->bw->AutoRBW) (void)b->set_AutoRBW(1);
  return 0;
}

// The frequency argument is ignored; set_AutoRBW reads meterFreq from the record, which must
// therefore be stored before this runs.
int parm_emi_bw::sync_rbw_with_meter(void* obj, double) {
  auto* b = static_cast<parm_emi_bw*>(obj);
  if (b && b->cispr() && b->bw->AutoRBW) b->updateAutoRBW();
  return 0;
}

double parm_emi_bw::bw_match_rule_cispr(double hz) {
  if (hz <= 4600) return 200;
  if (hz <= 64500) return 9e3;
  if (hz <= 560000) return 120e3;
  if (hz <= 1e6) return 1e6;
  // set_rbw and check_variable limit the value to 1 MHz first, so they do not store this 0.
  return 0;
}

double parm_emi_bw::get_best_rbw_cispr(double hz) {
  if (hz >= 1e9) return 1e6;
  if (hz >= 30e6) return 120e3;
  if (hz >= 150e3) return 9e3;
  return 200;
}

double parm_emi_bw::bw_step_rule(double hz, uint32_t key) {
  if (m_pInstance && !m_pInstance->cispr()) return parm_bw::bw_step_rule(hz, key);
  int64_t x = 0, n = 0;
  parm_freq::singleInteger(parm_clamp::to_int<int64_t>(hz), x, n);
  const double v = static_cast<double>(x) * std::pow(10.0, static_cast<double>(n));
  if (key == PARM_KEY_UP || key == PARM_KEY_RIGHT) {
    if (v <= 4600) return 9e3;
    if (v <= 64500) return 120e3;
    if (v <= 560000) return 1e6;
    return v;
  }
  // Every key other than up and right steps down: 120 kHz goes to 9 kHz, and 200 Hz stays as it
  // is.
  if (v > 4600 && v <= 64500) return 200;
  if (v > 64500 && v <= 560000) return 9e3;
  if (v > 560000 && v <= 1e6) return 120e3;
  return v;
}

void parm_emi_bw::check_variable(parm_bw_t* rec, bool cispr) {
  if (!rec) return;
  double v = rec->rbw;
  // NaN fails every comparison and would pass the limits below; as 1 it ends at 200 Hz with CISPR.
  if (std::isnan(v) || v < 1) v = 1;
  if (v > 3e6) v = 3e6;
  if (cispr) {
    if (v < 200) v = 200;
    if (v > 1e6) v = 1e6;
    rec->rbw = bw_match_rule_cispr(v);
  } else {
    rec->rbw = parm_bw::bw_match_rule(v);
  }
}

int parm_emi_bw::save_state(FILE* fp, const parm_bw_t* rec) {
  if (save_ops::save_key_var(fp, "bw_auto_rbw:", rec->AutoRBW) || save_ops::save_key_var(fp, "bw_rbw:", rec->rbw))
    return -5;
  return 0;
}

int parm_emi_bw::load_state(const char* buff, size_t size, parm_bw_t* rec, bool cispr) {
  if (save_ops::load_key_varx(buff, size, "bw_auto_rbw:", rec->AutoRBW) ||
      save_ops::load_key_varx(buff, size, "bw_rbw:", rec->rbw))
    return -5;
  check_variable(rec, cispr);
  return 0;
}

int parm_emi_bw::set_rbw(void* obj, double hz) {
  return emi_twin::set(static_cast<parm_emi_bw*>(obj), hz, [&](parm_emi_bw& b) { return b.set_rbw(hz); });
}

int parm_emi_bw::set_autoRbw(void* obj, double on) {
  // The comparison yields only 0 or 1, so a remote call cannot reach the read-only case of a
  // negative value.
  return emi_twin::set(static_cast<parm_emi_bw*>(obj), on, [&](parm_emi_bw& b) { return b.set_AutoRBW(on != 0); });
}

double parm_emi_bw::get_rbw(void* obj) {
  return emi_twin::get(static_cast<parm_emi_bw*>(obj), [](parm_emi_bw& b) { return b.bw->rbw; });
}

double parm_emi_bw::get_autoRbw(void* obj) {
  return emi_twin::get(static_cast<parm_emi_bw*>(obj), [](parm_emi_bw& b) { return b.bw->AutoRBW; });
}
