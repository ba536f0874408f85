/*
 * Keeps the RF resolution bandwidth, the audio resolution bandwidth and the channel bandwidth in
 * range, rounded and formatted. The member setters all end in set_bw(), which stores the value,
 * rebuilds the texts and then calls update_fpga(). Two flags couple the RF and audio values to
 * their frequency spans; the coupling uses the member setters, which leave the flags alone, while
 * the static keypad and knob versions clear the flag first. The record functions at the end work
 * without an object.
 */
#include "parameter/ad/parm_ad_bw.h"

#include <cmath>

#include "parameter/ad/parm_ad_rules.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/save_format.h"

namespace {

// One range for both the RF and the audio resolution bandwidth, used by the setters and by the
// record check.
constexpr double rbw_min = 20, rbw_max = 1e6;
constexpr double ch_bw_min = 400, ch_bw_max = 25e6;
// Values for a record entry found out of range. The audio and channel ones also serve as defaults,
// while the RF default is the separate 100 kHz.
constexpr double rbw_reset = 200, ch_bw_reset = 20e3;
constexpr double rbw_default = 100e3;
constexpr unsigned long span_per_rbw = 106;  // the coupled RBW is the span / 106

std::string full_text(double hz) { return parm_base::freq_to_str(hz, -1, 8); }
std::string short_text(double hz) { return parm_base::freq_to_str(hz, 4, 8); }

// Clamped to lo .. hi (-169, the value kept as it is); inside the range truncated to whole Hz and rounded
// by the AD rule.
double ad_bw_value(double f, double lo, double hi, int& ret) {
  const double v = parm_clamp::bound(f, lo, hi, ret);
  if (ret != 0) return v;
  return static_cast<double>(parm_ad_bw::ad_rbw_rule(static_cast<unsigned long>(std::trunc(v))));
}

}  // namespace

// freq may be null, in which case nothing is coupled. The record is checked first; the argument -1
// then leaves both flags as stored and only recomputes the bandwidths whose coupling is on.
parm_ad_bw::parm_ad_bw(parm_ad_bw_t* bw, parm_ad_freq_t* freq) : parm_bw(&bw->base), bw_ad(bw), ad_freq(freq) {
  variable_check(bw_ad);
  (void)set_AutoRBW(-1);
  (void)set_af_state(-1);
  // Needed when both couplings are off, since no setter has then built the texts.
  update_str();
}

parm_ad_bw::~parm_ad_bw() = default;

void parm_ad_bw::update_str() {
  str_rbw = full_text(bw_ad->base.rbw);
  str_rbw_short = short_text(bw_ad->base.rbw);
  str_af_bw = full_text(bw_ad->af_rbw);
  str_af_bw_short = short_text(bw_ad->af_rbw);
  str_ch_bw = full_text(bw_ad->ch_bw);
  str_ch_bw_short = short_text(bw_ad->ch_bw);
}

unsigned long parm_ad_bw::ad_rbw_rule(unsigned long f) {
  if (f < 10) return f;
  // To the nearest multiple of 5: 22 gives 20, 23 gives 25 and 99 gives 100.
  if (f < 100) return static_cast<unsigned long>(std::lround(static_cast<double>(f) / 5)) * 5;
  // Two significant digits: f in units of 10^(e - 1), e being f's decimal exponent. The quotient is
  // exact to the half, so a half rounds away from zero as it should.
  unsigned long unit = 1;
  while (f / unit >= 100) unit *= 10;
  // For 12345 the unit is 1000 and the result 12000; for 125 it is 10, and 12.5 rounds to 13,
  // giving 130. 99600 carries over to 100000.
  return static_cast<unsigned long>(std::lround(static_cast<double>(f) / static_cast<double>(unit))) * unit;
}

// ---- setters -----------------------------------------------------------------------------------------

int parm_ad_bw::set_bw(double f, double lo, double hi, double& field, const std::string& text, std::string* out) {
  // field and text are references to a record value and to its own text member, so the two must
  // belong together. NaN is refused before anything changes.
  if (std::isnan(f)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // The bounds 20, 400, 1e6 and 25e6 are themselves unchanged by the rounding rule, so a value
  // inside the range cannot be rounded out of it. A channel bandwidth of 12345.6 is stored as
  // 12000 with 0, and 30e6 as 25e6 with -169.
  field = std::round(ad_bw_value(f, lo, hi, ret));
  // Rebuilds the string that text refers to, so it must run before the report.
  update_str();
  parm_clamp::report(ret, out, text);
  update_fpga();
  return ret;
}

int parm_ad_bw::set_ch_bw(double f, std::string* out) {
  return set_bw(f, ch_bw_min, ch_bw_max, bw_ad->ch_bw, str_ch_bw, out);
}

int parm_ad_bw::set_rf_rbw(double f, std::string* out) {
  return set_bw(f, rbw_min, rbw_max, bw_ad->base.rbw, str_rbw, out);
}

int parm_ad_bw::set_af_rbw(double f, std::string* out) {
  return set_bw(f, rbw_min, rbw_max, bw_ad->af_rbw, str_af_bw, out);
}

int parm_ad_bw::set_AutoRBW(int n) {
  // A negative n keeps the flag and only couples again. Switching off leaves the RBW at its last
  // value.
  if (n >= 0) bw_ad->base.AutoRBW = n != 0;
  if (bw_ad->base.AutoRBW && ad_freq) {
    const double span = ad_freq->base.stop - ad_freq->base.start;
    // A negative span (or one that is not a number) couples to 0 Hz, which the setter raises to 20 Hz.
    (void)sync_rf_bw_with_span(this, span > 0 ? parm_clamp::to_int<unsigned long>(std::trunc(span)) : 0);
  }
  return bw_ad->base.AutoRBW;
}

int parm_ad_bw::set_af_state(int n) {
  if (n >= 0) bw_ad->af_state = n != 0;
  // A negative span reaches the setter as a negative bandwidth and is raised to 20 Hz; a NaN span
  // is refused there and leaves af_rbw as it was.
  if (bw_ad->af_state && ad_freq) (void)sync_af_bw_with_span(this, ad_freq->af.stop - ad_freq->af.start);
  return 0;
}

int parm_ad_bw::sync_rf_bw_with_span(void* p, unsigned long span) {
  auto* b = static_cast<parm_ad_bw*>(p);
  // Integer division: a span of 10 MHz gives 94339, which the setter rounds to 94000. Below 2120
  // Hz the quotient is under 20 and is raised to 20. The flag is tested here too, so a direct call
  // cannot overwrite a manual RBW.
  if (b && b->bw_ad->base.AutoRBW) (void)b->set_rf_rbw(static_cast<double>(span / span_per_rbw));
  return 0;
}

int parm_ad_bw::sync_af_bw_with_span(void* p, double span) {
  auto* b = static_cast<parm_ad_bw*>(p);
  // Divided as floating point, the setter then truncating: 20 kHz gives 188.7, then 188, stored as
  // 190.
  if (b && b->bw_ad->af_state) (void)b->set_af_rbw(span / static_cast<double>(span_per_rbw));
  return 0;
}

// ---- keypad and knob ---------------------------------------------------------------------------------

int parm_ad_bw::set_ch_bw(void* p, double f, std::string* out) {
  return p ? static_cast<parm_ad_bw*>(p)->set_ch_bw(f, out) : -1;
}

int parm_ad_bw::set_rf_rbw(void* p, double f, std::string* out) {
  auto* b = static_cast<parm_ad_bw*>(p);
  if (!b) return -1;
  if (std::isnan(f)) return parm_clamp::NOT_A_NUMBER;
  // A value entered by hand ends the coupling, or the next span change would overwrite it. This
  // comes after the NaN test, so a refused entry leaves the coupling on.
  b->bw_ad->base.AutoRBW = false;
  return b->set_rf_rbw(f, out);
}

int parm_ad_bw::set_af_rbw(void* p, double f, std::string* out) {
  auto* b = static_cast<parm_ad_bw*>(p);
  if (!b) return -1;
  if (std::isnan(f)) return parm_clamp::NOT_A_NUMBER;
  b->bw_ad->af_state = false;
  return b->set_af_rbw(f, out);
}

// The keys step through the common bandwidth series; the setters then apply the AD rounding.
int parm_ad_bw::set_ch_bw_dirkey(void* p, uint32_t key) {
  auto* b = static_cast<parm_ad_bw*>(p);
  return b ? b->set_ch_bw(bw_step_rule(b->bw_ad->ch_bw, key)) : -1;
}

int parm_ad_bw::set_rf_rbw_dirkey(void* p, uint32_t key) {
  auto* b = static_cast<parm_ad_bw*>(p);
  if (!b) return -1;
  // A key step counts as a manual entry and ends the coupling, even when the value ends up the
  // same.
  b->bw_ad->base.AutoRBW = false;
  return b->set_rf_rbw(bw_step_rule(b->bw_ad->base.rbw, key));
}

int parm_ad_bw::set_af_rbw_dirkey(void* p, uint32_t key) {
  auto* b = static_cast<parm_ad_bw*>(p);
  if (!b) return -1;
  b->bw_ad->af_state = false;
  return b->set_af_rbw(bw_step_rule(b->bw_ad->af_rbw, key));
}

// ---- record ------------------------------------------------------------------------------------------

void parm_ad_bw::variable_check(parm_ad_bw_t* rec) {
  if (!rec) return;
  ad_rules::bool_fix(rec->base.AutoRBW);
  // The coupling goes off together with the reset, so the constructor does not recompute the value
  // from the span: an RBW of 2e6 becomes 200 Hz, uncoupled. A value in range is kept without
  // rounding.
  if (!ad_rules::within(rec->base.rbw, rbw_min, rbw_max)) {
    rec->base.rbw = rbw_reset;
    rec->base.AutoRBW = false;
  }
  ad_rules::bool_fix(rec->af_state);
  if (!ad_rules::within(rec->af_rbw, rbw_min, rbw_max)) {
    rec->af_rbw = rbw_reset;
    rec->af_state = false;
  }
  if (!ad_rules::within(rec->ch_bw, ch_bw_min, ch_bw_max)) rec->ch_bw = ch_bw_reset;
}

// Sets only the record. Both couplings are on, so the two resolution bandwidths hold only until an
// object next couples them to the spans.
void parm_ad_bw::variable_default(parm_ad_bw_t* rec) {
  if (!rec) return;
  rec->base.rbw = rbw_default;
  rec->base.vbw = rbw_default;
  rec->base.AutoRBW = true;
  rec->base.AutoVBW = true;
  rec->base.rvBWRatio = 1.0;
  rec->base.filter = false;
  rec->ch_bw = ch_bw_reset;
  rec->af_rbw = rbw_reset;
  rec->af_state = true;
}

int parm_ad_bw::save_state(FILE* fp, const parm_ad_bw_t* rec) {
  if (!rec) return -22;
  if (parm_bw::save_state(fp, &rec->base) != 0) return -5;
  if (save_ops::save_key_var(fp, "AD_CH_BW:", rec->ch_bw) != 0) return -5;
  if (save_ops::save_key_var(fp, "AD_AF_RBW:", rec->af_rbw) != 0) return -5;
  if (save_ops::save_key_var(fp, "AD_AF_RBW_AUTO:", rec->af_state) != 0) return -5;
  return 0;
}

// Writes straight into rec: after -5 the fields already read stay loaded and variable_check() has
// not run.
int parm_ad_bw::load_state(const char* buff, size_t size, parm_ad_bw_t* rec) {
  if (!buff || !rec) return -22;
  if (parm_bw::load_state(buff, size, &rec->base) != 0) return -5;
  // The common load snaps RBW, VBW and ratio to its 1-3 series, which is not the rule of the AD
  // bandwidths: the values as stored come back (the keys were all found above).
  (void)save_ops::load_key_varx(buff, size, "bw_ratio:", rec->base.rvBWRatio);
  (void)save_ops::load_key_varx(buff, size, "bw_rbw:", rec->base.rbw);
  (void)save_ops::load_key_varx(buff, size, "bw_vbw:", rec->base.vbw);
  if (save_ops::load_key_varx(buff, size, "AD_CH_BW:", rec->ch_bw) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "AD_AF_RBW:", rec->af_rbw) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "AD_AF_RBW_AUTO:", rec->af_state) != 0) return -5;
  // Must follow the reloads above, which bring back unchecked values. No coupling happens here; an
  // object does that through set_AutoRBW(-1) and set_af_state(-1).
  variable_check(rec);
  return 0;
}
