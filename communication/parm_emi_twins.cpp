// The remote-control twins of the EMI parameter classes that the command rows name and the classes do
// not keep themselves: each forwards to the class's own accessor or member operation, on a live EMI
// object only (parm_twin_util.h; -1 otherwise), a setter refusing a value that is not a number with -22.
#include "communication/parm_emi_twins.h"

#include <cmath>

#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_trace.h"

namespace {

// A transfer of the current marker (set_mrk_to); the row's value is not looked at.
template <int Transfer>
int transfer(void* obj) {
  return emi_rows::set<parm_emi_marker, parm_emi_marker::set_mrk_to>(obj, Transfer);
}

}  // namespace

// ---- frequency ----

int parm_emi_freq::set_XScale(void* obj, double linear) {
  return emi_rows::set<parm_emi_freq, parm_emi_freq::set_scale_type>(obj, linear);
}
double parm_emi_freq::get_XScale(void* obj) { return emi_rows::get<parm_emi_freq, parm_emi_freq::get_scale_type>(obj); }

// ---- marker transfers and the marker-measurement window ----

int parm_emi_marker::marker_to_list(void* obj, double) { return transfer<0>(obj); }
int parm_emi_marker::markerMeas_to_list(void* obj, double) { return transfer<1>(obj); }
int parm_emi_marker::meter_to_marker(void* obj, double) { return transfer<2>(obj); }
int parm_emi_marker::marker_to_meter(void* obj, double) { return transfer<3>(obj); }
int parm_emi_marker::meter_to_list(void* obj, double) { return transfer<5>(obj); }
int parm_emi_marker::show_meas_wnd(void* obj, double on) {
  return emi_rows::set<parm_emi_marker, parm_emi_marker::set_meas_wnd>(obj, on);
}
double parm_emi_marker::get_meas_wnd_state(void* obj) {
  return emi_rows::get<parm_emi_marker, parm_emi_marker::get_meas_wnd>(obj);
}

// ---- scan control ----

int parm_emi_sweep::scan_stop(void* obj, double) {
  return twin::act<parm_emi_sweep>(obj, [](parm_emi_sweep& s) { return s.sw_start(false) ? 1 : 0; });
}
int parm_emi_sweep::scan_pause(void* obj, double) {
  return twin::act<parm_emi_sweep>(obj, [](parm_emi_sweep& s) { return s.sw_pause(false) ? 1 : 0; });
}
int parm_emi_sweep::scan_resume(void* obj, double) {
  return twin::act<parm_emi_sweep>(obj, [](parm_emi_sweep& s) { return s.sw_pause(true) ? 1 : 0; });
}
int parm_emi_sweep::meter_cont(void* obj, double value) {
  return twin::set<parm_emi_sweep>(obj, value,
                                   [value](parm_emi_sweep& s) { return s.meter_continue(twin::to_int(value)) ? 1 : 0; });
}

// ---- measurement ----

int parm_emi_measure::set_emi_standard(void* obj, double on) {
  return emi_rows::set<parm_emi_measure, parm_emi_measure::set_standard>(obj, on);
}
double parm_emi_measure::get_emi_standard(void* obj) {
  return emi_rows::get<parm_emi_measure, parm_emi_measure::get_standard>(obj);
}
int parm_emi_measure::set_scan_type(void* obj, double v) {
  return emi_rows::set<parm_emi_measure, parm_emi_measure::set_sequence>(obj, v);
}
double parm_emi_measure::get_scan_type(void* obj) {
  return emi_rows::get<parm_emi_measure, parm_emi_measure::get_sequence>(obj);
}
int parm_emi_measure::measure_preset(void* obj, double v) {
  return emi_rows::set<parm_emi_measure, parm_emi_measure::meas_preset>(obj, v);
}

// ---- detectors of the trace remote commands address ----

int parm_emi_trace::set_det_type(void* obj, double det) {
  return emi_rows::set<parm_emi_trace, parm_emi_trace::set_det>(obj, det);
}
int parm_emi_trace::ena_det_auto(void* obj, double on) {
  return emi_rows::set<parm_emi_trace, parm_emi_trace::set_det_auto>(obj, on);
}
double parm_emi_trace::get_det_type(void* obj) { return emi_rows::get<parm_emi_trace, parm_emi_trace::get_det>(obj); }
double parm_emi_trace::get_det_auto_state(void* obj) {
  return emi_rows::get<parm_emi_trace, parm_emi_trace::get_det_auto>(obj);
}
