/*
 * Keeps the demodulation settings in the record and everything derived from them in step. A size
 * setter bounds its value, stores it through mod_attr, renews its text and ends in size_changed,
 * which recomputes the sizes and then updates the hardware. Settings that do not affect the sizes
 * skip the recomputation. variable_check must have run on a record before sizes are taken from it,
 * and variables_init must have set mod_attr before any setter is called.
 */
#include "parameter/vsa/param_vsa_meas.h"

#include <cmath>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/vsa/param_vsa_trace.h"

namespace {

constexpr double RATE_MIN = 100;        // symbols/s
constexpr double SAMPLE_MAX = 25.6e6;   // the widest IQ rate, which sps x rate may not exceed
constexpr double SYMS_MIN = 10, SYMS_MAX = 2048;
constexpr double ALPHA_MIN = 0.05, ALPHA_MAX = 100, ALPHA_DFT = 0.22;

// Type and order of each modulation format index.
struct mod_kind {
  uint8_t type, order;
};
// Indexed by the format number; the type codes are those comm_digital_const takes. Index 5 is {1,
// 4}, PSK of order 4.
constexpr mod_kind mod_kinds[VSA_MOD_FMT_NUM] = {{0, 2}, {0, 4}, {0, 8}, {0, 16}, {1, 2},
                                                 {1, 4}, {1, 8}, {1, 16}, {2, 16}};

// A cast from void* neither checks nor adjusts the address, so callers must pass a param_vsa_meas
// pointer and not one to a base class.
param_vsa_meas* obj_of(void* obj) { return static_cast<param_vsa_meas*>(obj); }

}  // namespace

// Must stay ascending: set_sps uses the first and last entries as its limits.
const double param_vsa_meas::pts_opts[4] = {4, 8, 16, 20};

param_vsa_meas::param_vsa_meas(param_vsa_meas_t* rec) : parm_meas(&rec->base, false), meas_vsa(rec) {
  limit_save_name = "limit_vsa";
  // Comes before variables_init, whose size calculation divides by the stored symbol rate.
  variable_check(meas_vsa);
  variables_init();
}

param_vsa_meas::~param_vsa_meas() = default;

void param_vsa_meas::variables_init() {
  // Points into the caller's record, so setters change the record directly and it must outlive
  // this object.
  mod_attr = &meas_vsa->mod;
  str_sym_rate = freq_to_str(mod_attr->rb, -1, 8);
  str_sym_num = std::to_string(mod_attr->nsym);
  str_sym_sps = std::to_string(mod_attr->sps);
  str_alpha_bt = doub_to_str(mod_attr->alpha_bt, 2);
  vsa_size_handle();
}

// ---- choices ----------------------------------------------------------------------------------------

void param_vsa_meas::set_fft_wnd(uint8_t w) {
  mod_attr->window = w > 1 ? 1 : w;
  // The window's noise bandwidth enters both resolution bandwidths; the point counts do not depend
  // on it.
  vsa_size_handle();
  update_fpga();
}

// No size update is needed, since cal_vsa_size takes neither type nor order.
void param_vsa_meas::set_mod_fotmat(uint8_t fmt) {
  if (fmt < VSA_MOD_FMT_NUM) {
    mod_attr->type = mod_kinds[fmt].type;
    mod_attr->order = mod_kinds[fmt].order;
  }
  meas_vsa->base.meas_opt = fmt;
  update_fpga();
}

// The two filters have different fallbacks, 1 here and 0 for the reference filter; variable_check
// applies the same ones.
void param_vsa_meas::set_meas_filter(uint8_t f) {
  mod_attr->fil_meas = f > 2 ? 1 : f;
  update_fpga();
}

void param_vsa_meas::set_ref_filter(uint8_t f) {
  mod_attr->fil_ref = f > 2 ? 0 : f;
  update_fpga();
}

// ---- values -----------------------------------------------------------------------------------------

int param_vsa_meas::size_changed(int ret, std::string* out, const std::string& text) {
  vsa_size_handle();
  parm_clamp::report(ret, out, text);
  update_fpga();
  return ret;
}

int param_vsa_meas::set_rb(double rate, std::string* out) {
  if (std::isnan(rate)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // The ceiling moves with the points per symbol: 6.4e6 at 4, 1.6e6 at 16.
  mod_attr->rb = parm_clamp::bound(rate, RATE_MIN, SAMPLE_MAX / mod_attr->sps, ret);
  str_sym_rate = freq_to_str(mod_attr->rb, -1, 8);
  return size_changed(ret, out, str_sym_rate);
}

int param_vsa_meas::set_syms(double n, std::string* out) {
  if (std::isnan(n)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // Bounded before the cast, so the conversion is always in range; 100.9 is stored as 100.
  mod_attr->nsym = static_cast<uint32_t>(parm_clamp::bound(n, SYMS_MIN, SYMS_MAX, ret));
  str_sym_num = std::to_string(mod_attr->nsym);
  return size_changed(ret, out, str_sym_num);
}

int param_vsa_meas::set_sps(double p, std::string* out) {
  if (std::isnan(p)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const double lo = pts_opts[0], hi = pts_opts[3];
  // Only a value outside the limits is reported as clamped: 30 gives 20 and -169, while 7 quietly
  // becomes 8.
  if (p > hi || p < lo)
    p = parm_clamp::bound(p, lo, hi, ret);
  else
    p = var_choice_closest(p, pts_opts, 4);
  mod_attr->sps = static_cast<uint8_t>(p);
  str_sym_sps = std::to_string(mod_attr->sps);
  // A rate of 5e6 fits at 4 points, but at 8 it would need 40e6, so it drops to 3.2e6. The return
  // value covers only the points per symbol and does not tell of this.
  if (mod_attr->sps * mod_attr->rb > SAMPLE_MAX) {
    mod_attr->rb = SAMPLE_MAX / mod_attr->sps;
    str_sym_rate = freq_to_str(mod_attr->rb, -1, 8);
  }
  return size_changed(ret, out, str_sym_sps);
}

int param_vsa_meas::set_alpha_bt(double v, std::string* out) {
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // Rounding comes first, so 0.046 becomes 0.05 and passes, while 0.044 becomes 0.04 and is
  // clamped to 0.05 with -169.
  v = parm_clamp::bound(std::round(v * 100) / 100, ALPHA_MIN, ALPHA_MAX, ret);
  mod_attr->alpha_bt = v;
  str_alpha_bt = doub_to_str(v, 2);
  parm_clamp::report(ret, out, str_alpha_bt);
  update_fpga();
  return ret;
}

// The static forms return -1 for a null object and otherwise pass on the member's result.
int param_vsa_meas::set_rb(void* obj, double rate, std::string* out) {
  return obj ? obj_of(obj)->set_rb(rate, out) : -1;
}
int param_vsa_meas::set_syms(void* obj, double n, std::string* out) {
  return obj ? obj_of(obj)->set_syms(n, out) : -1;
}
int param_vsa_meas::set_sps(void* obj, double p, std::string* out) {
  return obj ? obj_of(obj)->set_sps(p, out) : -1;
}
int param_vsa_meas::set_alpha_bt(void* obj, double v, std::string* out) {
  return obj ? obj_of(obj)->set_alpha_bt(v, out) : -1;
}

// ---- sizes ------------------------------------------------------------------------------------------

void param_vsa_meas::vsa_size_handle() {
  // The centre is read once per call, so the ranges and texts below stay at the old centre until
  // this runs again.
  const double centre = parm_freq::get_center();
  vsa_demod_size_t& s = vsa_size;
  s = cal_vsa_size(mod_attr->rb, mod_attr->nsym, mod_attr->sps, wnd_type_conver(mod_attr->window));
  // Only the demodulation range is shifted. The capture range stays around zero, as just its width
  // is used below; get_x_param takes the capture axis from the frequency object instead.
  s.dmd_freq_range[0] += centre;
  s.dmd_freq_range[1] += centre;

  str_cap_rbw = freq_to_str(s.cap_freq_rbw, 4, 8);
  str_dmd_rbw = freq_to_str(s.dmd_freq_rbw, 4, 8);
  str_symbol_rate = freq_to_str(mod_attr->rb, -1, 8);
  for (int i = 0; i < 2; ++i) {
    str_cap_time_range[i] = param_vsa_trace::x_str(VSA_X_TIME, s.cap_time_range[i]);
    str_dmd_time_range[i] = param_vsa_trace::x_str(VSA_X_SYMBOL, s.dmd_time_range[i]);
    str_dmd_freq_range[i] = freq_to_str(s.dmd_freq_range[i], 4, 8);
  }
  str_cap_freq_time_len = param_vsa_trace::x_str(VSA_X_TIME, s.cap_time_size / s.cap_fs);
  // The cast keeps the fraction: 61 points at 4 per symbol are 15.25 symbols.
  str_dmd_freq_time_len = param_vsa_trace::x_str(VSA_X_SYMBOL, static_cast<double>(s.dmd_time_size) / s.sps);
  str_dmd_freq_span = freq_to_str(s.dmd_freq_range[1] - s.dmd_freq_range[0], 4, 8);
  str_dmd_freq_center = freq_to_str(centre, 4, 8);

  parm_freq* f = parm_freq::getInstance();
  if (f) {
    const double w = s.cap_freq_range[1] - s.cap_freq_range[0];
    // Equal limits leave the span one possible value, 1 MHz for a capture rate of 1.28 MHz.
    // Without an active frequency object only the sizes and texts change.
    f->set_span_limit_min(w);
    f->set_span_limit_max(w);
  }
}

void param_vsa_meas::get_x_param(uint8_t kind, double* min, double* max, uint32_t* size, uint8_t* is_time) const {
  const vsa_demod_size_t& s = vsa_size;
  double a = 0, b = 0;
  uint32_t n = 0;
  uint8_t t = 0;
  switch (kind) {
    case 0:  // capture time
      a = s.cap_time_range[0];
      b = s.cap_time_range[1];
      n = s.cap_time_size;
      t = 1;
      break;
    case 1:  // capture spectrum
      a = parm_freq::get_start();
      b = parm_freq::get_stop();
      n = s.cap_freq_size;
      break;
    case 2:  // measured, reference and error-vector time, magnitude and phase error
    case 4:
    case 6:
    case 8:
    case 9:
      // This axis counts symbols, not seconds, although it is flagged as time.
      a = s.dmd_time_range[0];
      b = s.dmd_time_range[1];
      n = s.dmd_time_size;
      t = 1;
      break;
    case 3:  // measured, reference and error-vector spectrum
    case 5:
    case 7:
      a = s.dmd_freq_range[0];
      b = s.dmd_freq_range[1];
      n = s.dmd_freq_size;
      break;
    // Unknown kinds also end here, with an empty range and a count of 0 that callers must expect.
    default:  // symbol table
      break;
  }
  if (min) *min = a;
  if (max) *max = b;
  if (size) *size = n;
  if (is_time) *is_time = t;
}

// ---- record -----------------------------------------------------------------------------------------

void param_vsa_meas::variable_check(param_vsa_meas_t* rec) {
  if (!rec) return;
  parm_meas::variable_check(&rec->base);
  if (rec->base.meas_opt >= VSA_MOD_FMT_NUM) rec->base.meas_opt = 0;
  mod_fmt& m = rec->mod;
  if (m.window > 1) m.window = 1;
  // Settled before the rate, whose ceiling below divides by it.
  m.sps = static_cast<uint8_t>(var_choice_closest(m.sps, pts_opts, 4));
  if (m.nsym > SYMS_MAX) m.nsym = static_cast<uint32_t>(SYMS_MAX);
  // A stored 0 would divide by zero in the sizes: the setters' lower bounds hold here too.
  if (m.nsym < SYMS_MIN) m.nsym = static_cast<uint32_t>(SYMS_MIN);
  // Written as a negation so that a stored value that is not a number also fails and is replaced;
  // the roll-off test below does the same.
  if (!(m.rb >= RATE_MIN)) m.rb = RATE_MIN;
  if (m.rb * m.sps > SAMPLE_MAX) m.rb = SAMPLE_MAX / m.sps;
  if (m.fil_meas > 2) m.fil_meas = 1;
  if (m.fil_ref > 2) m.fil_ref = 0;
  if (!(m.alpha_bt >= ALPHA_MIN && m.alpha_bt <= ALPHA_MAX)) m.alpha_bt = ALPHA_DFT;
}

// Writes the record only. An object already using it needs variables_init afterwards to renew its
// sizes and texts.
void param_vsa_meas::variable_default(param_vsa_meas_t* rec) {
  if (!rec) return;
  parm_meas::variable_default(&rec->base, 8, 0, VSA_WINDOW_NUM);
  mod_fmt& m = rec->mod;
  m.window = 1;
  // Type and order must agree with entry 8 of mod_kinds, the pair set_mod_fotmat stores for that
  // index.
  m.type = 2;
  m.order = 16;
  m.rb = 64000;
  m.sps = 4;
  m.nsym = 16;
  m.fil_meas = 1;
  m.fil_ref = 0;
  m.alpha_bt = ALPHA_DFT;
}
