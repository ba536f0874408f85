/*
 * Keeps what the trace windows show and the Y reference and scale that go with it. A window's data
 * kind and format form one index pair used twice: into a constant table for axis kinds, limits and
 * defaults, and into the record for the values in use. Selecting a kind or format reloads the
 * window's cached values and texts through y_attr_init(), while set_y_value() goes the other way
 * and writes cache and record together. The pair is used as an index without a test, so the record
 * must pass variable_check() before the windows are initialised.
 */
#include "parameter/vsa/param_vsa_trace.h"

#include <cmath>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"

namespace {

// Attributes of the table below: x kind, y kind, reference {default, max, min}, scale {default, max, min}.
constexpr vsa_trace_attr CAP_T_LOG{VSA_X_TIME, VSA_Y_DBVPK, {20, 50, -150}, {10, 50, 0.1}};
constexpr vsa_trace_attr CAP_T_LIN{VSA_X_TIME, VSA_Y_VOLT, {0.1, 10, -10}, {0.02, 10, 1e-6}};
// The OTH sets serve formats 2 to 7; their reference defaults to 0, the middle of a symmetric
// range.
constexpr vsa_trace_attr CAP_T_OTH{VSA_X_TIME, VSA_Y_VOLT, {0, 10, -10}, {0.02, 10, 1e-6}};
constexpr vsa_trace_attr CAP_F_LOG{VSA_X_FREQ, VSA_Y_DBM, {0, 50, -150}, {10, 50, 0.1}};
constexpr vsa_trace_attr CAP_F_LIN{VSA_X_FREQ, VSA_Y_VOLT, {0.1, 10, -10}, {0.02, 10, 1e-6}};
constexpr vsa_trace_attr CAP_F_OTH{VSA_X_FREQ, VSA_Y_VOLT, {0, 10, -10}, {0.02, 10, 1e-6}};
constexpr vsa_trace_attr SIG_T_LOG{VSA_X_SYMBOL, VSA_Y_DB, {15, 50, -150}, {5, 50, 0.1}};
constexpr vsa_trace_attr SIG_T_LIN{VSA_X_SYMBOL, VSA_Y_NUMBER, {1, 10, -10}, {0.1, 10, 1e-6}};
constexpr vsa_trace_attr SIG_T_OTH{VSA_X_SYMBOL, VSA_Y_NUMBER, {0, 10, -10}, {0.2, 10, 1e-6}};
constexpr vsa_trace_attr SIG_F_LOG{VSA_X_FREQ, VSA_Y_DB, {15, 50, -150}, {5, 50, 0.1}};
constexpr vsa_trace_attr SIG_F_LIN{VSA_X_FREQ, VSA_Y_NUMBER, {1, 10, -10}, {0.1, 10, 1e-6}};
constexpr vsa_trace_attr SIG_F_OTH{VSA_X_FREQ, VSA_Y_NUMBER, {0, 10, -10}, {0.2, 10, 1e-6}};
constexpr vsa_trace_attr ERR_T_LOG{VSA_X_SYMBOL, VSA_Y_DB, {20, 50, -150}, {10, 50, 0.1}};
constexpr vsa_trace_attr ERR_T_LIN{VSA_X_SYMBOL, VSA_Y_PERCENT, {1, 1000, -1000}, {0.1, 1000, 0.1}};
constexpr vsa_trace_attr ERR_T_OTH{VSA_X_SYMBOL, VSA_Y_PERCENT, {0, 1000, -1000}, {0.1, 1000, 0.1}};
constexpr vsa_trace_attr ERR_F_LOG{VSA_X_FREQ, VSA_Y_DB, {20, 50, -150}, {10, 50, 0.1}};
constexpr vsa_trace_attr ERR_F_LIN{VSA_X_FREQ, VSA_Y_PERCENT, {1, 1000, -1000}, {0.1, 1000, 0.1}};
constexpr vsa_trace_attr ERR_F_OTH{VSA_X_FREQ, VSA_Y_PERCENT, {0, 1000, -1000}, {0.1, 1000, 0.1}};
constexpr vsa_trace_attr PHA_LOG{VSA_X_SYMBOL, VSA_Y_DB, {20, 50, -150}, {10, 50, 0.1}};
constexpr vsa_trace_attr PHA_LIN{VSA_X_SYMBOL, VSA_Y_PERCENT, {360, 1000, -1000}, {10, 1000, 0.1}};
constexpr vsa_trace_attr PHA_OTH{VSA_X_FREQ, VSA_Y_DEGREE, {0, 1000, -1000}, {10, 1000, 0.1}};
// Both limits are 0, so a reference or scale entered for this kind ends up as 0.
constexpr vsa_trace_attr TABLE{VSA_X_FREQ, VSA_Y_DBM, {0, 0, 0}, {0, 0, 0}};

// One unit text of a reference or scale: format 0 is the logarithmic one.
std::string y_text(uint8_t data, uint8_t fmt, double v, bool is_div) {
  const bool log = fmt == 0;
  // A logarithmic scale is a ratio and reads dB for each kind; only a reference takes the absolute
  // unit, dBVpk for kind 0 or dBm for kind 1.
  const char* log_unit = is_div ? "dB" : nullptr;
  if (data == 0) {
    if (log) return parm_base::log_to_str(v, log_unit ? log_unit : "dBVpk", 2);
    return parm_base::f_to_str(v, 13, 5, "Vpk", 3, true, true);
  }
  if (data == 1) {
    if (log) return parm_base::log_to_str(v, log_unit ? log_unit : "dBm", 2);
    return parm_base::f_to_str(v, 13, 5, "Vrms", 3, true, true);
  }
  // Kinds 0 and 1 have returned by now, so this covers 2 to 9; kind 10 falls through to the bare
  // number even in format 0.
  if (data <= 9 && log) return parm_base::log_to_str(v, "dB", 2);
  if (data >= 6 && data <= 8) return parm_base::pct_to_str(v, 3, 5);
  if (data == 9) return parm_base::num_to_str(v, 3, 5) + " deg";
  return parm_base::num_to_str(v, 3, 5);
}

// A scale read back from its float in the record still counts as whole or as 1.
constexpr double scale_eps = 1e-6;

}  // namespace

// Rows follow the data kind numbers and columns the format numbers. Records store these numbers,
// so reordering either would change what a stored window shows.
const vsa_trace_attr param_vsa_trace::trace_ref_dft[VSA_DATA_NUM][VSA_FMT_NUM] = {
    {CAP_T_LOG, CAP_T_LIN, CAP_T_OTH, CAP_T_OTH, CAP_T_OTH, CAP_T_OTH, CAP_T_OTH, CAP_T_OTH},  // capture time
    {CAP_F_LOG, CAP_F_LIN, CAP_F_OTH, CAP_F_OTH, CAP_F_OTH, CAP_F_OTH, CAP_F_OTH, CAP_F_OTH},  // capture spectrum
    {SIG_T_LOG, SIG_T_LIN, SIG_T_OTH, SIG_T_OTH, SIG_T_OTH, SIG_T_OTH, SIG_T_OTH, SIG_T_OTH},  // measured time
    {SIG_F_LOG, SIG_F_LIN, SIG_F_OTH, SIG_F_OTH, SIG_F_OTH, SIG_F_OTH, SIG_F_OTH, SIG_F_OTH},  // measured spectrum
    {SIG_T_LOG, SIG_T_LIN, SIG_T_OTH, SIG_T_OTH, SIG_T_OTH, SIG_T_OTH, SIG_T_OTH, SIG_T_OTH},  // reference time
    {SIG_F_LOG, SIG_F_LIN, SIG_F_OTH, SIG_F_OTH, SIG_F_OTH, SIG_F_OTH, SIG_F_OTH, SIG_F_OTH},  // reference spectrum
    {ERR_T_LOG, ERR_T_LIN, ERR_T_OTH, ERR_T_OTH, ERR_T_OTH, ERR_T_OTH, ERR_T_OTH, ERR_T_OTH},  // error vector time
    {ERR_F_LOG, ERR_F_LIN, ERR_F_OTH, ERR_F_OTH, ERR_F_OTH, ERR_F_OTH, ERR_F_OTH, ERR_F_OTH},  // error vector spectrum
    {ERR_T_LOG, ERR_T_LIN, ERR_T_OTH, ERR_T_OTH, ERR_T_OTH, ERR_T_OTH, ERR_T_OTH, ERR_T_OTH},  // magnitude error
    {PHA_LOG, PHA_LIN, PHA_OTH, PHA_OTH, PHA_OTH, PHA_OTH, PHA_OTH, PHA_OTH},                  // phase error
    {TABLE, TABLE, TABLE, TABLE, TABLE, TABLE, TABLE, TABLE},                                  // symbol table
};

// rec must not be null: its fields are passed to the base before variable_check() runs.
param_vsa_trace::param_vsa_trace(param_vsa_trace_t* rec)
    : parm_trace(&rec->base, rec->trace, VSA_WINDOW_NUM), tr_str_vsa(rec) {
  variable_check(tr_str_vsa);
  variables_init();
}

param_vsa_trace::~param_vsa_trace() = default;

void param_vsa_trace::variables_init() {
  // These pointers lead into the record itself, so data_select() and format_select() change the
  // stored settings and not a copy.
  tr_list_vsa = tr_str_vsa->vsa;
  tr_cur_vsa = &tr_list_vsa[window(-1)];
  for (int w = 0; w < VSA_WINDOW_NUM; ++w) y_attr_init(w);
}

// Both -1 and an index past the end, such as 4, give the current window, and a stored index out of
// range gives 0. The result can therefore index the window arrays without another test.
uint8_t param_vsa_trace::window(int idx) const {
  if (idx >= 0 && idx < VSA_WINDOW_NUM) return static_cast<uint8_t>(idx);
  const uint8_t cur = trace->trace_idx;
  return cur < VSA_WINDOW_NUM ? cur : 0;
}

void param_vsa_trace::trace_select(uint8_t idx) {
  if (idx >= trace->trace_num) return;
  parm_trace::trace_select(idx);
  // Comes after the base call because window(-1) reads the record's trace index. With the old
  // pointer, data_select() would go on changing the window that was left.
  tr_cur_vsa = &tr_list_vsa[window(-1)];
}

void param_vsa_trace::data_select(uint8_t d) {
  if (d >= VSA_DATA_NUM) return;
  tr_cur_vsa->data = d;
  // Each pair of kind and format has its own reference and scale in the record, so switching away
  // and back brings the earlier values up again.
  y_attr_init(-1);
}

void param_vsa_trace::format_select(uint8_t f) {
  if (f >= VSA_FMT_NUM) return;
  tr_cur_vsa->fmt = f;
  // With kind 2 and default values, going from format 0 to 1 replaces a reference of 15 dB by the
  // plain number 1.
  y_attr_init(-1);
}

void param_vsa_trace::y_attr_init(int idx) {
  const uint8_t w = window(idx);
  const vsa_trace_obj& o = tr_list_vsa[w];
  const vsa_trace_attr& a = trace_ref_dft[o.data][o.fmt];
  x_type[w] = a.x_type;
  y_type[w] = a.y_type;
  // The values are taken from the record as stored, without clamping; the table supplies only the
  // axis kinds here.
  y_ref[w].ref = tr_str_vsa->ref[o.data][o.fmt];
  y_ref[w].div = tr_str_vsa->div[o.data][o.fmt];
  y_str_init(w);
}

void param_vsa_trace::y_str_init(int idx) {
  const uint8_t w = window(idx);
  const vsa_trace_obj& o = tr_list_vsa[w];
  // The texts are made from the cached values, so a caller has to update y_ref first.
  get_y_str(o.data, o.fmt, y_ref[w].ref, &str_y_ref[w], y_ref[w].div, &str_y_div[w]);
}

int param_vsa_trace::set_y_value(double v, std::string* out, int idx, bool is_div) {
  // Tested before the clamp, since comparisons with a NaN are false and range checks could let it
  // through into the record.
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  const uint8_t w = window(idx);
  const vsa_trace_obj& o = tr_list_vsa[w];
  const vsa_trace_attr& a = trace_ref_dft[o.data][o.fmt];
  int ret = 0;
  if (is_div) {
    v = parm_clamp::bound(v, a.div.min, a.div.max, ret);
    y_ref[w].div = v;
    // The record holds a float while the cache keeps the double: 0.1 comes back from the record as
    // about 0.1000000015.
    tr_str_vsa->div[o.data][o.fmt] = static_cast<float>(v);
  } else {
    // For kind 1 in format 0, a reference of 60 is stored as 50 and ret tells the caller about the
    // clamp.
    v = parm_clamp::bound(v, a.ref.min, a.ref.max, ret);
    y_ref[w].ref = v;
    tr_str_vsa->ref[o.data][o.fmt] = static_cast<float>(v);
  }
  // Must precede the report, which hands out the text of the value just stored.
  y_str_init(w);
  parm_clamp::report(ret, out, is_div ? str_y_div[w] : str_y_ref[w]);
  return ret;
}

int param_vsa_trace::set_y_ref(double v, std::string* out, int idx) { return set_y_value(v, out, idx, false); }

int param_vsa_trace::set_y_div(double v, std::string* out, int idx) { return set_y_value(v, out, idx, true); }

// ---- twins ----------------------------------------------------------------------------------------

int param_vsa_trace::set_ref(void* obj, double v, std::string* out) {
  return obj ? static_cast<param_vsa_trace*>(obj)->set_y_ref(v, out, -1) : -1;
}

int param_vsa_trace::set_div(void* obj, double v, std::string* out) {
  return obj ? static_cast<param_vsa_trace*>(obj)->set_y_div(v, out, -1) : -1;
}

int param_vsa_trace::set_ref_dirkey(void* obj, uint32_t key) {
  auto* t = static_cast<param_vsa_trace*>(obj);
  if (!t) return -1;
  const amp_ref_t& y = t->y_ref[t->window(-1)];
  double v = y.ref;
  switch (key) {
    // With a reference of 0 and a scale of 10, up gives 10 and right gives 1.
    case PARM_KEY_UP: v += y.div; break;
    case PARM_KEY_DOWN: v -= y.div; break;
    case PARM_KEY_RIGHT: v += y.div / 10; break;
    case PARM_KEY_LEFT: v -= y.div / 10; break;
    default: return 0;
  }
  // Goes through the setter for its limits: at a reference of 50 dBm, another step up leaves 50
  // and returns the clamp code.
  return t->set_y_ref(v, nullptr, -1);
}

double param_vsa_trace::div_dirkey_rule(double div, uint32_t key) {
  const double whole = std::round(div);
  const bool is_whole = std::fabs(div - whole) < scale_eps;
  switch (key) {
    case PARM_KEY_UP: return var_step_rule(1, true, div);
    case PARM_KEY_DOWN: return var_step_rule(1, false, div);
    case PARM_KEY_RIGHT:
      // The margin makes a scale a hair below 1, as repeated steps of 0.1 can leave, count as 1,
      // so the next step gives 2 and not 1.1.
      if (div < 1 - scale_eps) return div + 0.1;
      // 2.5 goes to 3 and 3 goes to 4; a stored 3 that is slightly off still counts as whole.
      return is_whole ? whole + 1 : std::ceil(div);
    case PARM_KEY_LEFT:
      // From 0.1 this gives about 0. The rule itself has no lower limit; set_div_dirkey() relies
      // on set_y_div() to clamp the result.
      if (div <= 1 + scale_eps) return div - 0.1;
      return is_whole ? whole - 1 : std::floor(div);
    default: return div;
  }
}

int param_vsa_trace::set_div_dirkey(void* obj, uint32_t key) {
  auto* t = static_cast<param_vsa_trace*>(obj);
  if (!t) return -1;
  const double div = t->y_ref[t->window(-1)].div;
  const double v = div_dirkey_rule(div, key);
  // An unknown key returns the scale itself, so the exact comparison holds and nothing is written.
  return v == div ? 0 : t->set_y_div(v, nullptr, -1);
}

// ---- texts ----------------------------------------------------------------------------------------

void param_vsa_trace::get_y_str(uint8_t data, uint8_t fmt, double mag, std::string* out_mag, double div,
                                std::string* out_div) {
  if (out_mag) *out_mag = y_text(data, fmt, mag, false);
  if (out_div) *out_div = y_text(data, fmt, div, true);
}

std::string param_vsa_trace::x_str(uint8_t kind, double x) {
  switch (kind) {
    case VSA_X_FREQ: return freq_to_str(x, -1, 8);
    case VSA_X_TIME: return time_to_str(x, 3);
    case VSA_X_SYMBOL: return doub_to_str(x, 2) + " sym";
    default: return std::string();
  }
}

void param_vsa_trace::get_x_str(uint8_t kind, double x, std::string* out) {
  if (out) *out = x_str(kind, x);
}

// ---- record ---------------------------------------------------------------------------------------

void param_vsa_trace::variable_check(param_vsa_trace_t* rec) {
  if (!rec) return;
  rec->base.trace_num = VSA_WINDOW_NUM;
  if (rec->base.trace_idx >= VSA_WINDOW_NUM) rec->base.trace_idx = 0;
  // A kind or format beyond the table would read past it.
  for (vsa_trace_obj& o : rec->vsa) {
    // Each field is repaired alone: kind 12 with format 3 becomes kind 0 with format 3.
    if (o.data >= VSA_DATA_NUM) o.data = 0;
    if (o.fmt >= VSA_FMT_NUM) o.fmt = 0;
  }
}

void param_vsa_trace::variable_default(param_vsa_trace_t* rec) {
  if (!rec) return;
  parm_trace::variable_default(&rec->base, rec->trace, VSA_WINDOW_NUM);
  rec->vsa[0] = vsa_trace_obj{1, 0};   // capture spectrum, log magnitude
  rec->vsa[1] = vsa_trace_obj{2, 1};   // measured time, linear magnitude
  rec->vsa[2] = vsa_trace_obj{2, 5};   // measured time, constellation
  rec->vsa[3] = vsa_trace_obj{10, 3};  // symbol table
  // Fills the pairs no window shows yet as well, because a later selection reads its values from
  // here.
  for (int d = 0; d < VSA_DATA_NUM; ++d)
    for (int f = 0; f < VSA_FMT_NUM; ++f) {
      rec->ref[d][f] = static_cast<float>(trace_ref_dft[d][f].ref.dft);
      rec->div[d][f] = static_cast<float>(trace_ref_dft[d][f].div.dft);
    }
}
