// Mode switching: the parameter objects of each mode, their listeners, the staged state, the locks and
// the calibration and engine commands.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "hardware/cal_file.h"
#include "hardware/dev_input_module.h"
#include "method/await_until.h"
#include "method/diag.h"
#include "parameter/base/parm_tg.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_modes.h"
#include "parameter/parm_system/parm_system.h"

namespace {

constexpr uint16_t k_cal_points = 1001;

template <typename T>
void drop(T*& obj) {
  delete obj;  // through the class's virtual destructor
  obj = nullptr;
}

}  // namespace

void parm_system::mode_switch(MODE mode) {
  // The SCPI dispatch thread reads the mode to pick its command table.
  __atomic_store_n(&app_parm->mode, mode, __ATOMIC_RELEASE);
  event_add(PARM_EVENT_MODE_CHANGE);
  // Counted after the mode is stored: a builder that reads this count reads this mode or a later one.
  rebuild_asked();
  LOG_INF("Switch MODE To :%d\r\n", static_cast<int>(mode));
}

void parm_system::preset_mode(MODE mode) {
  preset_request(mode);
  // A preset rebuilds the objects too: the commands after it wait for the preset record's objects.
  rebuild_asked();
}

void parm_system::post_factory_default() {
  event_add(PARM_EVENT_FACTORY);
  // Counted after the event is posted, as a mode request is: the commands after it wait for the factory
  // state's objects, not the ones it throws away.
  rebuild_asked();
}

void parm_system::rebuild_asked() { mode_asked.fetch_add(1, std::memory_order_acq_rel); }

void parm_system::startup_build_asked() {
  // Should the first pass have run already, the request is served at the end of the next one
  // (modes_settled), which finds nothing left to build.
  modes_built_by_gui.store(true, std::memory_order_release);
  rebuild_asked();
}

void parm_system::modes_settled(uint64_t rebuild_events) {
  // The count first: a request counted by now posted its event before; none pending means its rebuild
  // has run on this (the building) thread already, even if the count came after the builder read it.
  const uint64_t asked = mode_asked.load(std::memory_order_acquire);
  if (event_has_any(rebuild_events)) return;
  uint64_t built = mode_built.load(std::memory_order_relaxed);
  while (built < asked && !mode_built.compare_exchange_weak(built, asked, std::memory_order_acq_rel)) {
  }
}

int parm_system::parameter_init_mode() {
  // The count first: every request it covers stored its mode before it was counted.
  const uint64_t asked = mode_asked.load(std::memory_order_acquire);
  const int rc = parameter_init_mode(__atomic_load_n(&app_parm->mode, __ATOMIC_ACQUIRE));
  uint64_t built = mode_built.load(std::memory_order_relaxed);
  while (built < asked && !mode_built.compare_exchange_weak(built, asked, std::memory_order_acq_rel)) {
  }
  return rc;
}

uint64_t parm_system::modes_unbuilt() const {
  if (!modes_built_by_gui.load(std::memory_order_acquire)) return 0;
  const uint64_t asked = mode_asked.load(std::memory_order_acquire);
  return mode_built.load(std::memory_order_acquire) >= asked ? 0 : asked;
}

bool parm_system::modes_built(uint64_t asked) const { return mode_built.load(std::memory_order_acquire) >= asked; }

bool parm_system::await_modes_built(uint64_t asked, int ms) const {
  return misc::await_until([&] { return modes_built(asked); }, ms);
}

int parm_system::parameter_init_mode(MODE mode) {
  // Remote commands use the mode's objects on the SCPI dispatch thread under the model's lock: they are
  // replaced under it too.
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  parameter_deinit_mode();
  run_state.init();
  switch (mode) {
    case SA:
      parameter_init_sa(&app_parm->parm_SA);
      reset_mtd_param_addr = &app_parm->parm_SA;
      reset_mtd_param_size = sizeof(param_SA_t);
      break;
    case EMI:
      parameter_init_emi(&app_parm->parm_EMI);
      reset_mtd_param_addr = &app_parm->parm_EMI;
      reset_mtd_param_size = sizeof(param_EMI_t);
      break;
    case AD:
      parameter_init_ad(&app_parm->parm_AD);
      reset_mtd_param_addr = &app_parm->parm_AD;
      reset_mtd_param_size = sizeof(param_AD_t);
      break;
    case VSA:
      parameter_init_vsa(&app_parm->VSA);
      reset_mtd_param_addr = &app_parm->VSA;
      reset_mtd_param_size = sizeof(param_VSA_t);
      break;
    case RTSA:
      parameter_init_rtsa(&app_parm->parm_RTSA);
      reset_mtd_param_addr = &app_parm->parm_RTSA;
      reset_mtd_param_size = sizeof(param_RTSA_t);
      break;
    default: LOG_ERR("Invalid Mode Argument <%d>\r\n", static_cast<int>(mode)); break;
  }
  class_type = mode;
  parm_class_vec = {freq, ampt, bw, sw, trace, marker, peak, meas, tg, trigger};
  for (parm_base* obj : parm_class_vec)
    if (obj) obj->update_str();
  return 0;
}

// The listeners every mode with a frequency, amplitude, bandwidth, sweep and marker object shares.
void parm_system::wire_common(parm_sync_func_t mrk_span) {
  parm_sync_add(freq->span_sync_vec, parm_sweep::sync_sw_with_span, sw);
  parm_sync_add(freq->span_sync_vec, parm_bw::sync_bw_with_span, bw);
  if (mrk_span) parm_sync_add(freq->span_sync_vec, mrk_span, marker);
  parm_sync_add(freq->ofs_sync_vec, parm_marker::sync_mrk_with_ofs, marker);
  parm_sync_add(ampt->ofs_sync_vec, parm_ampt::sync_ampt_with_ofs, ampt);
  parm_sync_add(ampt->ofs_sync_vec, parm_peak::sync_ampt_with_ofs, peak);
  parm_sync_add(ampt->ofs_sync_vec, parm_meas::sync_ampt_with_ofs, meas);
}

void parm_system::parameter_init_sa(param_SA_t* record) {
  sa_record_t* rec = &::rec(*record);
  freq = new parm_sa_freq(&rec->freq);
  ampt = new parm_sa_ampt(&rec->ampt);
  bw = new parm_sa_bw(&rec->bw);
  sw = new parm_sa_sw(&rec->sw);
  trace = new parm_sa_trace(&rec->trace);
  marker = new parm_sa_marker(&rec->marker);
  peak = new parm_sa_peak(&rec->peak);
  trigger = new parm_trigger(&rec->trig);
  meas = new parm_sa_meas(&rec->meas);
  tg = new parm_tg(&rec->tg);
  freq->updateFreqStepAuto();
  bw->set_AutoRBW(-1);
  wire_common(parm_sa_marker::sync_mrk_with_span);
  parm_sync_add(sw->swt_sync_vec, parm_sa_meas::sync_tpwr_param, meas);
}

void parm_system::parameter_init_emi(param_EMI_t* record) {
  emi_record_t* rec = &::rec(*record);
  ampt = new parm_emi_ampt(&rec->ampt);
  auto* m = new parm_emi_measure(rec);
  meas = m;
  auto* f = new parm_emi_freq(rec, m->m_scan);
  freq = f;
  auto* b = new parm_emi_bw(rec);
  bw = b;
  marker = new parm_emi_marker(rec);
  auto* s = new parm_emi_sweep(rec, m);
  sw = s;
  auto* t = new parm_emi_trace(rec, m->m_scan);
  trace = t;
  peak = new parm_emi_peak(&rec->peak);
  trigger = new parm_trigger(&rec->trigger);
  wire_common(nullptr);
  parm_sync_add(f->meter_freq_sync_vec, parm_emi_bw::sync_rbw_with_meter, b);
  parm_sync_add(b->meter_rbw_sync_vec, parm_emi_meter::sync_dwell_with_rbw, m->m_meter);
  parm_sync_clear(m->sync_std_vec);
  parm_sync_add(m->sync_std_vec, parm_emi_bw::sync_with_standard, b);
  parm_sync_add(m->sync_std_vec, parm_emi_trace::sync_with_standard, t);
  parm_sync_add(m->sync_std_vec, parm_emi_meter::sync_with_standard, m->m_meter);
  parm_sync_add(m->sync_std_vec, parm_emi_scan::sync_with_standard, m->m_scan);
  parm_sync_add(m->sync_std_vec, parm_emi_re_meas::sync_with_standard, m->m_meas);
  // EMI opens in meter mode whatever run mode was stored.
  rec->sweep.mode_type = SW_EMI_METER;
}

void parm_system::parameter_init_ad(param_AD_t* record) {
  ad_record_t* rec = &::rec(*record);
  uint8_t* meas_opt = &rec->meas.base.meas_opt;
  auto* f = new parm_ad_freq(&rec->freq);
  freq = f;
  auto* a = new parm_ad_ampt(&rec->ampt, meas_opt);
  ampt = a;
  auto* b = new parm_ad_bw(&rec->bw, &rec->freq);
  bw = b;
  auto* mk = new parm_ad_marker(&rec->marker, meas_opt);
  marker = mk;
  sw = new parm_ad_sw(&rec->sw);
  trace = new parm_ad_trace(&rec->trace);
  peak = new parm_ad_peak(&rec->peak);
  meas = new parm_ad_meas(&rec->meas);
  freq->updateFreqStepAuto();
  wire_common(nullptr);
  parm_sync_add(f->af_span_sync_vec, parm_ad_bw::sync_af_bw_with_span, b);
  parm_sync_add(a->af_type_sync_vec, parm_ad_marker::sync_y_param, mk);
}

void parm_system::parameter_init_vsa(param_VSA_t* record) {
  vsa_record_t* rec = &::rec(*record);
  freq = new param_vsa_freq(&rec->freq);
  sw = new param_vsa_sw(&rec->sw);
  auto* t = new param_vsa_trace(&rec->trace);
  trace = t;
  auto* m = new param_vsa_meas(&rec->meas);
  meas = m;
  auto* mk = new param_vsa_marker(&rec->mrk, t, m);
  marker = mk;
  peak = new param_vsa_peak(nullptr, t, mk);
}

void parm_system::parameter_init_rtsa(param_RTSA_t* record) {
  rtsa_record_t* rec = &::rec(*record);
  freq = new parm_rtsa_freq(&rec->freq);
  ampt = new parm_rtsa_ampt(&rec->ampt);
  bw = new parm_rtsa_bw(&rec->bw);
  sw = new parm_rtsa_sw(&rec->sw);
  trace = new parm_rtsa_trace(&rec->trace);
  marker = new parm_rtsa_marker(&rec->marker);
  peak = new parm_rtsa_peak(&rec->peak);
  trigger = new parm_rtsa_trigger(&rec->trig);
  meas = new parm_rtsa_meas(&rec->meas);
  freq->updateFreqStepAuto();
  bw->set_AutoRBW(-1);
  wire_common(parm_sa_marker::sync_mrk_with_span);
  parm_sync_add(sw->swt_sync_vec, parm_rtsa_freq::sync_Auto_PVT_x_scale, freq);
  // An automatic power-versus-time axis spans the acquisition time from the start, not only after the
  // next change of it (the stored scale may stem from another time).
  (void)parm_rtsa_freq::sync_Auto_PVT_x_scale(freq, sw->fact_swt);
}

void parm_system::parameter_deinit_mode() {
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  switch (class_type) {
    case SA:
    case EMI:
    case RTSA:
    case AD:
      drop(freq);
      drop(ampt);
      drop(bw);
      drop(sw);
      drop(trace);
      drop(marker);
      drop(peak);
      drop(meas);
      drop(tg);
      drop(trigger);
      break;
    case VSA:
      drop(freq);
      drop(sw);
      drop(trace);
      drop(meas);
      drop(marker);
      drop(peak);
      break;
    default: LOG_ERR("Invalid Mode Argument <%d>\r\n", static_cast<int>(class_type)); return;
  }
}

void parm_system::load_reset() {
  parm_app_t* staged = load_param.exchange(nullptr);
  if (!staged) return;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    std::memcpy(app_parm, staged, sizeof(parm_app_t));
  }
  std::free(staged);
}

// ---- locks ---------------------------------------------------------------------------------------------

void parm_system::set_remoteLock(bool locked) {
  dev_status.remote_lock = locked;
  set_touchLock(locked ? 1 : 0);
  dev_input_module::enable_input(!locked);
  dev_input_module::set_key_state(!locked);
}

void parm_system::set_touchLock(int new_state) {
  if (new_state < 0) new_state = dev_status.touch_lock ? 0 : 1;
  dev_status.touch_lock = new_state != 0;
  set_touch_led(static_cast<uint8_t>(new_state));
  dev_input_module::enable_touch(new_state == 0);
}

// ---- calibration and engine commands -------------------------------------------------------------------

void parm_system::calStart(cal_t type) {
  dev_status.cal_flage = true;
  if (pCal) pCal->calMode(type);
  if (bw) {
    bw->set_AutoRBW(0);
    bw->set_AutoVBW(true);
  }
  if (trace) {
    trace->det_select(TRACE_DET_POSI, -1);
    trace->type_select(TRACE_TYPE_CLEAR, -1);
  }
  if (sw) {
    (void)sw->set_sw_pts(k_cal_points);
    sw->set_mode_type(1);
    sw->set_AutoSWT(true);
  }
  update_fpga();
}

void parm_system::verifyStart(cal_t type) {
  calStart(type);
  if (pCal) pCal->calMode(CAL_NONE);
  update_fpga();
}

void parm_system::calStop() {
  if (pCal) pCal->calMode(CAL_NONE);
  update_fpga();
  dev_status.cal_flage = false;
}

void parm_system::Set_SpectrumAnalyzer_AutoTune() {
  if (rec(app_parm->parm_SA).meas.base.meas_opt == 0) mtd_msg_simple(1);
}

void parm_system::Set_SpectrumAnalyzer_TG_Cal() { mtd_msg_simple(7); }
