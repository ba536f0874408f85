// The remote-control twins of the AD parameter classes: the fixed shapes (object, value) -> int and
// (object) -> double that the command rows bind, on the checks of parm_twin_util.h: a setter writes under
// the parameter model's lock; no live AD object gives -1 and a value that is not a number -22 (nothing
// changes). Index values are truncated toward zero to a byte; flags are value != 0.
#include <cmath>
#include <mutex>

#include "parameter/ad/parm_ad_ampt.h"
#include "parameter/ad/parm_ad_bw.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_sw.h"
#include "communication/parm_twin_util.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_sweep.h"

namespace {

// Bridges two shapes: twin::set hands over a reference, while the actions below take a pointer.
// act has to return an int status, so actions around setters without one return 0 themselves.
template <typename T, typename F>
int remote_set(void* p, double v, F act) {
  return twin::set<T>(p, v, [&act](T& o) { return act(&o); });
}

// An action row: the value is not looked at.
template <typename T, typename F>
int remote_act(void* p, F act) {
  // The measurement actions return nothing, so the 0 is supplied here.
  return twin::act<T>(p, [&act](T& o) {
    act(&o);
    return 0;
  });
}

// The fields read below have different types; the caller gets each as a double.
template <typename T, typename F>
double remote_get(void* p, F read) {
  return twin::get<T>(p, [&read](T& o) { return read(&o); });
}

// Goes through int64_t because converting a double beyond a byte's range straight to uint8_t is
// undefined. The narrowing then keeps the low eight bits: 2.9 gives 2, 257 gives 1.
uint8_t index_of(double v) { return static_cast<uint8_t>(parm_clamp::to_int<int64_t>(std::trunc(v))); }

}  // namespace

// ---- amplitude ---------------------------------------------------------------------------------------

int parm_ad_ampt::set_af_ref(void* p, double v) {
  // The member setter is given a level in dB, so a linear value is converted first; the lambda is
  // mutable because it overwrites its copy of v. The same number means different things depending
  // on af_unit, so a client has to choose the unit before it sends the reference.
  return remote_set<parm_ad_ampt>(p, v, [v](parm_ad_ampt* a) mutable {
    const uint8_t t = a->cur_type();
    // Both conditions count: for types other than AM and FM the number goes on unconverted even
    // when the unit flag is set.
    const bool linear = a->ampt_ad->af_unit[t] != 0 && (t == AD_MEAS_AM || t == AD_MEAS_FM);
    if (linear) {
      // A ratio or a deviation of 0 or below has no level in dB.
      if (!(v > 0)) return parm_clamp::NOT_A_NUMBER;
      v = af_lin_to_db(t, v);
    }
    return a->set_af_ref(v);
  });
}

// Takes the model lock itself and holds it over the type, the unit flag and the reference, so that
// all three belong to the same state. The reference is kept in dB and converted on the way out,
// the reverse of set_af_ref.
double parm_ad_ampt::get_af_ref(void* p) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  const parm_ad_ampt* a = twin::live<parm_ad_ampt>(p);
  if (!a) return -1.0;
  const uint8_t t = a->cur_type();
  const double ref = a->ampt_ad->y_af[t].ref;
  return a->ampt_ad->af_unit[t] ? af_db_to_lin(t, ref) : ref;
}

int parm_ad_ampt::set_dw_ref(void* p, double v) {
  return remote_set<parm_ad_ampt>(p, v, [v](parm_ad_ampt* a) { return a->set_dw_ref(v); });
}
int parm_ad_ampt::set_dw_yscale(void* p, double v) {
  return remote_set<parm_ad_ampt>(p, v, [v](parm_ad_ampt* a) { return a->set_dw_div(v); });
}
int parm_ad_ampt::set_af_yscale(void* p, double v) {
  return remote_set<parm_ad_ampt>(p, v, [v](parm_ad_ampt* a) { return a->set_af_div(v); });
}
// The flag chosen here decides how set_af_ref and get_af_ref treat their numbers.
int parm_ad_ampt::set_af_ytype(void* p, double v) {
  return remote_set<parm_ad_ampt>(p, v, [v](parm_ad_ampt* a) { return a->set_af_unit(v != 0); });
}
// Reads the entry of the current measurement type, as the three getters after it do. The answer
// can therefore change when the measurement is switched, without a new reference having been set.
double parm_ad_ampt::get_dw_ref(void* p) {
  return remote_get<parm_ad_ampt>(p, [](const parm_ad_ampt* a) { return a->ampt_ad->y_dw[a->cur_type()].ref; });
}
double parm_ad_ampt::get_dw_yscale(void* p) {
  return remote_get<parm_ad_ampt>(p, [](const parm_ad_ampt* a) { return a->ampt_ad->y_dw[a->cur_type()].div; });
}
double parm_ad_ampt::get_af_yscale(void* p) {
  return remote_get<parm_ad_ampt>(p, [](const parm_ad_ampt* a) { return a->ampt_ad->y_af[a->cur_type()].div; });
}
double parm_ad_ampt::get_af_ytype(void* p) {
  return remote_get<parm_ad_ampt>(p, [](const parm_ad_ampt* a) { return a->ampt_ad->af_unit[a->cur_type()]; });
}

// ---- bandwidths --------------------------------------------------------------------------------------

int parm_ad_bw::set_ch_bw(void* p, double f) {
  return remote_set<parm_ad_bw>(p, f, [f](parm_ad_bw* b) { return b->set_ch_bw(f); });
}
// A bandwidth set remotely is the user's value, as on the keypad: its automatic coupling goes off.
int parm_ad_bw::set_rf_rbw(void* p, double f) {
  // The call has three arguments and so picks the other overload, not this function again.
  // set_af_rbw below does the same.
  return remote_set<parm_ad_bw>(p, f, [f](parm_ad_bw* b) { return set_rf_rbw(b, f, nullptr); });
}
int parm_ad_bw::set_af_rbw(void* p, double f) {
  return remote_set<parm_ad_bw>(p, f, [f](parm_ad_bw* b) { return set_af_rbw(b, f, nullptr); });
}
// The number is truncated, not reduced to a flag: 0.9 arrives as 0 and 2 as 2. What set_af_state
// returns is the status of the action.
int parm_ad_bw::set_af_rbw_auto(void* p, double v) {
  return remote_set<parm_ad_bw>(p, v, [v](parm_ad_bw* b) { return b->set_af_state(parm_clamp::to_int<int>(std::trunc(v))); });
}
// Unlike set_af_rbw_auto, the action reports 0 whatever set_AutoRBW returned; get_rf_rbw_auto
// shows the state that is in force.
int parm_ad_bw::set_rf_rbw_auto(void* p, double v) {
  return remote_set<parm_ad_bw>(p, v, [v](parm_ad_bw* b) {
    (void)b->set_AutoRBW(parm_clamp::to_int<int>(std::trunc(v)));
    return 0;
  });
}
double parm_ad_bw::get_ch_bw(void* p) {
  return remote_get<parm_ad_bw>(p, [](const parm_ad_bw* b) { return b->bw_ad->ch_bw; });
}
// The RF bandwidth and its automatic flag sit in bw_ad->base, the channel and audio bandwidths in
// bw_ad itself.
double parm_ad_bw::get_rf_rbw(void* p) {
  return remote_get<parm_ad_bw>(p, [](const parm_ad_bw* b) { return b->bw_ad->base.rbw; });
}
double parm_ad_bw::get_rf_rbw_auto(void* p) {
  return remote_get<parm_ad_bw>(p, [](const parm_ad_bw* b) { return b->bw_ad->base.AutoRBW; });
}
double parm_ad_bw::get_af_rbw(void* p) {
  return remote_get<parm_ad_bw>(p, [](const parm_ad_bw* b) { return b->bw_ad->af_rbw; });
}
double parm_ad_bw::get_af_rbw_auto(void* p) {
  return remote_get<parm_ad_bw>(p, [](const parm_ad_bw* b) { return b->bw_ad->af_state; });
}

// ---- audio range -------------------------------------------------------------------------------------

int parm_ad_freq::set_af_start(void* p, double f) {
  // Start and stop are not compared with each other here; the member setter's result is the only
  // word on whether the value was taken.
  return remote_set<parm_ad_freq>(p, f, [f](parm_ad_freq* o) { return o->set_af_start(f); });
}
int parm_ad_freq::set_af_stop(void* p, double f) {
  return remote_set<parm_ad_freq>(p, f, [f](parm_ad_freq* o) { return o->set_af_stop(f); });
}
double parm_ad_freq::get_af_start(void* p) {
  return remote_get<parm_ad_freq>(p, [](const parm_ad_freq* o) { return o->freq_ad->af.start; });
}
double parm_ad_freq::get_af_stop(void* p) {
  return remote_get<parm_ad_freq>(p, [](const parm_ad_freq* o) { return o->freq_ad->af.stop; });
}

// ---- measurement -------------------------------------------------------------------------------------

int parm_ad_meas::sel_am(void* p, double) {
  return remote_act<parm_ad_meas>(p, [](parm_ad_meas* m) { m->measure_select(AD_MEAS_AM); });
}
int parm_ad_meas::sel_fm(void* p, double) {
  return remote_act<parm_ad_meas>(p, [](parm_ad_meas* m) { m->measure_select(AD_MEAS_FM); });
}
// measure_preset takes no type, so the selection comes first; the other way round, the preset
// would run with the previous measurement still selected. sel_fm_default keeps the same order.
int parm_ad_meas::sel_am_default(void* p, double) {
  return remote_act<parm_ad_meas>(p, [](parm_ad_meas* m) {
    m->measure_select(AD_MEAS_AM);
    m->measure_preset();
  });
}
int parm_ad_meas::sel_fm_default(void* p, double) {
  return remote_act<parm_ad_meas>(p, [](parm_ad_meas* m) {
    m->measure_select(AD_MEAS_FM);
    m->measure_preset();
  });
}
// The object is not used by the action itself: the restart goes through parm_sweep. It still
// passes through remote_act, so the check for a live object applies here too.
int parm_ad_meas::meas_restart(void* p, double) {
  return remote_act<parm_ad_meas>(p, [](parm_ad_meas*) { parm_sweep::restart_measurement(); });
}
int parm_ad_meas::ena_audio(void* p, double v) {
  return remote_set<parm_ad_meas>(p, v, [v](parm_ad_meas* m) {
    m->set_audio_enable(v != 0);
    return 0;
  });
}
// The fraction is cut off by index_of, so 2.9 selects index 2. The action returns 0 in any case,
// as for the other two filters, so a client that must know which filter is set reads it back with
// get_lp_filter.
int parm_ad_meas::set_lp_filter(void* p, double v) {
  return remote_set<parm_ad_meas>(p, v, [v](parm_ad_meas* m) {
    m->set_lp_filter(index_of(v));
    return 0;
  });
}
int parm_ad_meas::set_hp_filter(void* p, double v) {
  return remote_set<parm_ad_meas>(p, v, [v](parm_ad_meas* m) {
    m->set_hp_filter(index_of(v));
    return 0;
  });
}
int parm_ad_meas::set_bp_filter(void* p, double v) {
  return remote_set<parm_ad_meas>(p, v, [v](parm_ad_meas* m) {
    m->set_bp_filter(index_of(v));
    return 0;
  });
}
double parm_ad_meas::get_meas_type(void* p) {
  return remote_get<parm_ad_meas>(p, [](const parm_ad_meas* m) { return m->meas_ad->base.meas_opt; });
}
double parm_ad_meas::get_audio_state(void* p) {
  return remote_get<parm_ad_meas>(p, [](const parm_ad_meas* m) { return m->meas_ad->audio; });
}
double parm_ad_meas::get_lp_filter(void* p) {
  return remote_get<parm_ad_meas>(p, [](const parm_ad_meas* m) { return m->meas_ad->lp_fil; });
}
double parm_ad_meas::get_hp_filter(void* p) {
  return remote_get<parm_ad_meas>(p, [](const parm_ad_meas* m) { return m->meas_ad->hp_fil; });
}
double parm_ad_meas::get_bp_filter(void* p) {
  return remote_get<parm_ad_meas>(p, [](const parm_ad_meas* m) { return m->meas_ad->bp_fil; });
}

// ---- sweep -------------------------------------------------------------------------------------------

int parm_ad_sw::set_dem_time(void* p, double t) {
  return remote_set<parm_ad_sw>(p, t, [t](parm_ad_sw* s) {
    // Cleared before the setter runs, so set_dem_time already finds the state off. The field is
    // written directly, which means that whatever else set_dem_state does is not run here.
    s->sw_ad->dem_state = false;
    return s->set_dem_time(t);
  });
}
// The value is handed to set_wfm_time, and get_dw_swt reads wfm_time; the demodulation time is a
// separate field with its own pair of twins.
int parm_ad_sw::set_dw_swt(void* p, double t) {
  return remote_set<parm_ad_sw>(p, t, [t](parm_ad_sw* s) { return s->set_wfm_time(t); });
}
// The value goes through index_of rather than a test against 0, so 0.5 arrives as 0. The setter's
// result is dropped and the action reports 0.
int parm_ad_sw::set_dem_state(void* p, double v) {
  return remote_set<parm_ad_sw>(p, v, [v](parm_ad_sw* s) {
    (void)s->set_dem_state(index_of(v));
    return 0;
  });
}
double parm_ad_sw::get_dw_swt(void* p) {
  return remote_get<parm_ad_sw>(p, [](const parm_ad_sw* s) { return s->sw_ad->wfm_time; });
}
double parm_ad_sw::get_dem_time(void* p) {
  return remote_get<parm_ad_sw>(p, [](const parm_ad_sw* s) { return s->sw_ad->dem_time; });
}
// Reads the same field that set_dem_time clears, so sending a time can change this answer as well.
double parm_ad_sw::get_dem_state(void* p) {
  return remote_get<parm_ad_sw>(p, [](const parm_ad_sw* s) { return s->sw_ad->dem_state; });
}
