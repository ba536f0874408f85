/*
 * Keeps a reference and a division for the demodulated waveform and for the audio spectrum, one
 * pair per measurement type, in a record owned by the caller. The type byte is read through a
 * pointer at each access, so a change of type takes effect at once for the values, while the texts
 * stay old until update_str() runs. Entries from the keypad and knob arrive as static functions
 * with the object as void*, pass through the member setters and end in set_scale(), which clamps,
 * stores and rebuilds the texts. The record functions at the end need no object.
 */
#include "parameter/ad/parm_ad_ampt.h"

#include <cmath>

#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_rules.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/save_format.h"

// The object built last. The two dirkey rules get no object pointer and find the division in force
// through it.
parm_ad_ampt* parm_ad_ampt::instance = nullptr;

namespace {

// The setters clamp to min and max, while check_variable() replaces an out-of-range stored value
// by dft. The rows of the table below are indexed by scale_t, so their order must stay that of the
// enum.
struct scale_range {
  double min, max, dft;
};

// [quantity][type]: waveform reference and scale, audio reference and scale; AM, FM, phase, FM stereo.
constexpr scale_range ranges[4][AD_MEAS_NUM] = {
    {{-30, 30, 0}, {-1e7, 1e7, 0}, {-1e7, 1e7, 0}, {-1e7, 1e7, 0}},
    {{0.001, 10, 0.2}, {1, 1e6, 15000}, {-1e7, 1e7, 15000}, {-1e7, 1e7, 15000}},
    {{-20, 80, 40}, {0, 180, 100}, {-1e7, 1e7, 100000}, {-1e7, 1e7, 100000}},
    {{0.1, 20, 10}, {0.1, 20, 10}, {-1e7, 1e7, 10}, {-1e7, 1e7, 10}},
};

constexpr double dbam_of_ratio_1 = 40;  // dBam of a modulation ratio of 1 (0 dBam = 0.01)
constexpr uint8_t unit_log_dbm = 0, unit_lin_watt = 4;
constexpr uint8_t dw_div_rule = 2;  // 1, 1.5, 2, 3, 5, 7.5 per decade
constexpr uint8_t af_div_rule = 1;  // 1, 2, 5 per decade

bool key_up(uint32_t key) { return key == PARM_KEY_UP || key == PARM_KEY_RIGHT; }

// v stepped by a division (17 up, 18 down) or a tenth of it (19 up, 20 down).
double div_step(double v, double div, uint32_t key) {
  // With a division of 0.2, key 17 adds 0.2 and key 20 subtracts 0.02. A key code other than the
  // four acts as a whole division up.
  double step = div;
  if (key == PARM_KEY_RIGHT || key == PARM_KEY_LEFT) step /= 10;
  if (key == PARM_KEY_DOWN || key == PARM_KEY_LEFT) step = -step;
  return v + step;
}

}  // namespace

// ampt must not be null. The record is checked before the texts are built from it, and the newest
// object takes over instance.
parm_ad_ampt::parm_ad_ampt(parm_ad_ampt_t* ampt, uint8_t* meas_opt)
    : parm_ampt(&ampt->base), ampt_ad(ampt), meas_opt(meas_opt) {
  check_variable(ampt_ad);
  instance = this;
  parm_sync_clear(af_type_sync_vec);
  update_str();
}

// Clears instance only while it is still this object, so destroying an older object leaves a newer
// one registered.
parm_ad_ampt::~parm_ad_ampt() {
  if (instance == this) instance = nullptr;
}

parm_ad_ampt* parm_ad_ampt::get_instance() { return instance; }

uint8_t parm_ad_ampt::cur_type() const { return ad_meas_type(meas_opt); }

// Amplitude decibels, hence the 20: 20 dBam gives 10^((20 - 40) / 20) = 0.1, a modulation of 10 %,
// and 60 dBHz gives 1000 Hz.
double parm_ad_ampt::af_db_to_lin(uint8_t type, double db) {
  if (type == AD_MEAS_AM) return std::pow(10.0, (db - dbam_of_ratio_1) / 20);
  if (type == AD_MEAS_FM) return std::pow(10.0, db / 20);
  return db;
}

// For AM and FM lin must be above 0: zero gives minus infinity and a negative value NaN. An AM
// ratio of 0.1 gives -20 + 40 = 20 dBam.
double parm_ad_ampt::af_lin_to_db(uint8_t type, double lin) {
  if (type == AD_MEAS_AM) return 20 * std::log10(lin) + dbam_of_ratio_1;
  if (type == AD_MEAS_FM) return 20 * std::log10(lin);
  return lin;
}

// Const, yet it hands out a writable reference into the record, which set_scale() stores through.
// The reference belongs to the type in force at the call.
double& parm_ad_ampt::scale(scale_t q) const {
  const uint8_t t = cur_type();
  switch (q) {
    case DW_REF: return ampt_ad->y_dw[t].ref;
    case DW_DIV: return ampt_ad->y_dw[t].div;
    case AF_REF: return ampt_ad->y_af[t].ref;
    default: return ampt_ad->y_af[t].div;
  }
}

void parm_ad_ampt::update_str() {
  parm_ampt::update_str();
  const uint8_t t = cur_type();
  const amp_ref_t& dw = ampt_ad->y_dw[t];
  const amp_ref_t& af = ampt_ad->y_af[t];
  // The linear scale changes only the reference texts: the stored dB value is converted on the way
  // out, and the audio division is shown in dB with either scale.
  const bool linear = ampt_ad->af_unit[t] != 0;
  if (t == AD_MEAS_AM) {
    str_dw_ref = pct_to_str(dw.ref, -1, 7);
    str_dw_ref_s = pct_to_str(dw.ref, 2, 7);
    str_dw_div = pct_to_str(dw.div, -1, 7);
    str_dw_div_s = pct_to_str(dw.div, 2, 7);
    str_af_ref = linear ? pct_to_str(af_db_to_lin(t, af.ref), -1, 7) : log_to_str(af.ref, "dBam", 2);
    str_af_ref_s = linear ? pct_to_str(af_db_to_lin(t, af.ref), 1, 7) : log_to_str(af.ref, "dBam", 1);
    str_af_div = log_to_str(af.div, "dB", 2);
  } else if (t == AD_MEAS_FM) {
    str_dw_ref = freq_to_str(dw.ref, -1, 8);
    str_dw_ref_s = freq_to_str(dw.ref, 2, 8);
    str_dw_div = freq_to_str(dw.div, -1, 8);
    str_dw_div_s = freq_to_str(dw.div, 2, 8);
    str_af_ref = linear ? freq_to_str(af_db_to_lin(t, af.ref), -1, 8) : log_to_str(af.ref, "dBHz", 2);
    str_af_ref_s = linear ? freq_to_str(af_db_to_lin(t, af.ref), 2, 8) : log_to_str(af.ref, "dBHz", 1);
    str_af_div = log_to_str(af.div, "dB", 2);
  } else {
    for (std::string* s : {&str_dw_ref, &str_dw_ref_s, &str_dw_div, &str_dw_div_s, &str_af_ref, &str_af_ref_s,
                           &str_af_div})
      *s = "---";
  }
}

// ---- setters -----------------------------------------------------------------------------------------

int parm_ad_ampt::set_scale(scale_t q, double v, std::string* out) {
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  const scale_range& r = ranges[q][cur_type()];
  int ret = 0;
  v = parm_clamp::bound(v, r.min, r.max, ret);
  // Kept to tenths of a dB: 2.34 becomes 2.3. The bounds 0.1 and 20 are tenths themselves, so
  // rounding after the clamp cannot leave the range.
  if (q == AF_DIV) v = std::round(10 * v) / 10;
  scale(q) = v;
  // Must come before the report, which passes on the text of the value just stored. The array
  // below is indexed by q and follows the order of scale_t.
  update_str();
  const std::string* text[] = {&str_dw_ref, &str_dw_div, &str_af_ref, &str_af_div};
  parm_clamp::report(ret, out, *text[q]);
  return ret;
}

int parm_ad_ampt::set_dw_ref(double v, std::string* out) { return set_scale(DW_REF, v, out); }
int parm_ad_ampt::set_dw_div(double v, std::string* out) { return set_scale(DW_DIV, v, out); }
int parm_ad_ampt::set_af_ref(double v, std::string* out) { return set_scale(AF_REF, v, out); }
int parm_ad_ampt::set_af_div(double v, std::string* out) { return set_scale(AF_DIV, v, out); }

int parm_ad_ampt::set_af_unit(bool unit) {
  // Only the current type changes its scale, and the stored reference stays in dB, so nothing
  // needs converting. The texts are rebuilt after the sync call.
  ampt_ad->af_unit[cur_type()] = unit ? 1 : 0;
  parm_sync_exec(af_type_sync_vec, unit ? 1.0 : 0.0);
  update_str();
  return 0;
}

// ---- keypad and knob ---------------------------------------------------------------------------------

int parm_ad_ampt::set_dw_ref(void* p, double v, std::string* out) {
  // p must point to a parm_ad_ampt, as the cast from void* checks nothing. The same holds for the
  // other static twins.
  return p ? static_cast<parm_ad_ampt*>(p)->set_dw_ref(v, out) : -1;
}
int parm_ad_ampt::set_dw_div(void* p, double v, std::string* out) {
  return p ? static_cast<parm_ad_ampt*>(p)->set_dw_div(v, out) : -1;
}
int parm_ad_ampt::set_af_ref(void* p, double v, std::string* out) {
  return p ? static_cast<parm_ad_ampt*>(p)->set_af_ref(v, out) : -1;
}
int parm_ad_ampt::set_af_div(void* p, double v, std::string* out) {
  return p ? static_cast<parm_ad_ampt*>(p)->set_af_div(v, out) : -1;
}

// Only computes the stepped value and stores nothing. Without a registered object v comes back
// unchanged.
double parm_ad_ampt::dw_ampt_dirkey_rule(double v, uint32_t key) {
  const parm_ad_ampt* a = instance;
  return a ? div_step(v, a->ampt_ad->y_dw[a->cur_type()].div, key) : v;
}

double parm_ad_ampt::af_ampt_dirkey_rule(double v, uint32_t key) {
  const parm_ad_ampt* a = instance;
  return a ? div_step(v, a->ampt_ad->y_af[a->cur_type()].div, key) : v;
}

// The step goes through the setter and so stops at the range: an AM reference of 30 stepped up by
// 0.2 stays 30 and returns -169.
int parm_ad_ampt::set_dw_ref_dirkey(void* p, uint32_t key) {
  auto* a = static_cast<parm_ad_ampt*>(p);
  return a ? a->set_dw_ref(dw_ampt_dirkey_rule(a->scale(DW_REF), key)) : -1;
}

int parm_ad_ampt::set_af_ref_dirkey(void* p, uint32_t key) {
  auto* a = static_cast<parm_ad_ampt*>(p);
  return a ? a->set_af_ref(af_ampt_dirkey_rule(a->scale(AF_REF), key)) : -1;
}

int parm_ad_ampt::set_dw_div_dirkey(void* p, uint32_t key) {
  auto* a = static_cast<parm_ad_ampt*>(p);
  // The step depends only on the direction, so right acts like up and left like down.
  return a ? a->set_dw_div(var_step_rule(dw_div_rule, key_up(key), a->scale(DW_DIV))) : -1;
}

int parm_ad_ampt::set_af_div_dirkey(void* p, uint32_t key) {
  auto* a = static_cast<parm_ad_ampt*>(p);
  if (!a) return -1;
  const double div = a->scale(AF_DIV);
  // Whole dB steps while the scale has no tenths, tenths otherwise; below 2 dB the left key takes tenths.
  const bool whole = static_cast<int64_t>(10 * div) % 10 == 0;
  double v = div;
  switch (key) {
    case PARM_KEY_UP: v = var_step_rule(af_div_rule, true, div); break;
    case PARM_KEY_DOWN: v = var_step_rule(af_div_rule, false, div); break;
    // From 10 dB right gives 11 and left gives 9; from 1.5 right gives 1.6. From 1 left gives 0.9,
    // as a whole step would end at 0.
    case PARM_KEY_RIGHT: v = div + (whole ? 1 : 0.1); break;
    case PARM_KEY_LEFT: v = div - (whole && static_cast<int64_t>(div) >= 2 ? 1 : 0.1); break;
    default: break;
  }
  // The setter rounds away the binary error of adding 0.1 and holds the range: left from 0.1 gives
  // 0, which is clamped back to 0.1 with -169.
  return a->set_af_div(v);
}

// ---- record ------------------------------------------------------------------------------------------

void parm_ad_ampt::check_variable(parm_ad_ampt_t* rec) {
  if (!rec) return;
  parm_ampt::check_variable(&rec->base);
  // The two units are fixed here, after the common check, whatever the record held.
  rec->base.unit[0] = unit_log_dbm;
  rec->base.unit[1] = unit_lin_watt;
  for (uint8_t t = 0; t < AD_MEAS_NUM; t++) {
    // Same order as the rows of ranges. An FM waveform division of 0.5 Hz, below the minimum of 1,
    // becomes 15000 and not 1.
    double* v[4] = {&rec->y_dw[t].ref, &rec->y_dw[t].div, &rec->y_af[t].ref, &rec->y_af[t].div};
    for (int q = 0; q < 4; q++)
      if (!ad_rules::within(*v[q], ranges[q][t].min, ranges[q][t].max)) *v[q] = ranges[q][t].dft;
    ad_rules::flag_fix(rec->af_unit[t]);
  }
}

// Touches the record alone: an object already built on it shows its old texts until update_str()
// runs.
void parm_ad_ampt::default_variable(parm_ad_ampt_t* rec) {
  if (!rec) return;
  parm_ampt::default_variable(&rec->base);
  for (uint8_t t = 0; t < AD_MEAS_NUM; t++) {
    rec->y_dw[t] = amp_ref_t{ranges[DW_REF][t].dft, ranges[DW_DIV][t].dft};
    rec->y_af[t] = amp_ref_t{ranges[AF_REF][t].dft, ranges[AF_DIV][t].dft};
    rec->af_unit[t] = 0;
  }
}

namespace {

// The AM and FM scales the state file holds, in file order; the other types are not in the file. one(key,
// field) is true when that key failed.
template <typename Rec, typename F>
int each_state_key(Rec* rec, F&& one) {
  // Indexed by the type, so AM and FM must stay types 0 and 1. Saving and loading share this one
  // key list, which keeps them in step; Rec is const when saving. The || chain stops at the first
  // failing key, so the fields after it are not visited.
  static const char* const names[2] = {"AM", "FM"};
  for (uint8_t t = AD_MEAS_AM; t <= AD_MEAS_FM; t++) {
    const std::string n = names[t];
    if (one(n + "_DW_ref:", rec->y_dw[t].ref) || one(n + "_DW_div:", rec->y_dw[t].div) ||
        one(n + "_AF_ref:", rec->y_af[t].ref) || one(n + "_AF_div:", rec->y_af[t].div) ||
        one(n + "_AF_unit:", rec->af_unit[t]))
      return -5;
  }
  return 0;
}

}  // namespace

int parm_ad_ampt::save_state(FILE* fp, const parm_ad_ampt_t* rec) {
  if (!rec) return -22;
  if (parm_ampt::save_state(fp, &rec->base) != 0) return -5;
  // v is a copy here, while the load below takes a reference because it writes into the record.
  return each_state_key(rec, [&](const std::string& key, auto v) { return save_ops::save_key_var(fp, key, v) != 0; });
}

// Writes straight into rec, so after -5 the fields read before the failing key keep their loaded
// values, and the record can be a mix of old and new.
int parm_ad_ampt::load_state(const char* buff, size_t size, parm_ad_ampt_t* rec) {
  if (!buff || !rec) return -22;
  if (parm_ampt::load_state(buff, size, &rec->base) != 0) return -5;
  if (each_state_key(rec, [&](const std::string& key, auto& v) { return save_ops::load_key_varx(buff, size, key, v) != 0; }))
    return -5;
  // Covers all types, including the two whose scales are not in the file and so keep what rec held
  // before.
  check_variable(rec);
  return 0;
}
