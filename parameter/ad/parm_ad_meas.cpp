/*
 * Keeps the audio switch and the filter choice on top of the common measurement record. Each
 * setter completes its change to the record before calling update_fpga, so the update works from
 * the final filter combination. The setters keep weighting apart from the low-pass and high-pass
 * filters, while index ranges are the task of variable_check, which runs on construction and after
 * a complete load.
 */
#include "parameter/ad/parm_ad_meas.h"

#include "parameter/ad/parm_ad_rules.h"
#include "parameter/base/save_format.h"

namespace {

constexpr uint16_t preset_avg_times = 10;

}  // namespace

parm_ad_meas::parm_ad_meas(parm_ad_meas_t* meas) : parm_meas(&meas->base), meas_ad(meas) {
  limit_save_name = "limit_ad";
  variable_check(meas_ad);
  variables_init();
}

parm_ad_meas::~parm_ad_meas() = default;

void parm_ad_meas::variables_init() {
  // The common record heads the AD one.
  meas_ad = reinterpret_cast<parm_ad_meas_t*>(meas_str);
  update_str();
}

// Writes the fields directly instead of calling the setters, so update_fpga runs once for the
// whole preset. The average text is rebuilt by hand, as update_str is not called.
void parm_ad_meas::measure_preset() {
  meas_str->avg.enable = true;
  meas_str->avg.times = preset_avg_times;
  str_avg_num = std::to_string(preset_avg_times);
  meas_ad->audio = false;
  meas_ad->lp_fil = AD_LPF_OFF;
  meas_ad->hp_fil = AD_HPF_OFF;
  meas_ad->bp_fil = AD_BPF_OFF;
  update_fpga();
}

void parm_ad_meas::set_audio_enable(bool ena) {
  meas_ad->audio = ena;
  update_fpga();
}

void parm_ad_meas::set_lp_filter(uint8_t fil) {
  meas_ad->lp_fil = fil;
  // Only switching a filter on drops the weighting: with A weighting active, AD_LPF_3K clears it,
  // while AD_LPF_OFF leaves it in place.
  if (fil != AD_LPF_OFF) meas_ad->bp_fil = AD_BPF_OFF;
  update_fpga();
}

void parm_ad_meas::set_hp_filter(uint8_t fil) {
  meas_ad->hp_fil = fil;
  if (fil != AD_HPF_OFF) meas_ad->bp_fil = AD_BPF_OFF;
  update_fpga();
}

void parm_ad_meas::set_bp_filter(uint8_t fil) {
  meas_ad->bp_fil = fil;
  // The reverse of the rule above: a weighting clears both other filters, and switching it off
  // does not bring them back.
  if (fil != AD_BPF_OFF) {
    meas_ad->lp_fil = AD_LPF_OFF;
    meas_ad->hp_fil = AD_HPF_OFF;
  }
  update_fpga();
}

// ---- record ------------------------------------------------------------------------------------------

void parm_ad_meas::variable_check(parm_ad_meas_t* rec) {
  if (!rec) return;
  parm_meas::variable_check(&rec->base);
  // Types 2 and 3 pass; 4 and above become AM.
  if (rec->base.meas_opt >= AD_MEAS_NUM) rec->base.meas_opt = AD_MEAS_AM;
  ad_rules::bool_fix(rec->audio);
  if (rec->lp_fil >= AD_LPF_NUM) rec->lp_fil = AD_LPF_OFF;
  if (rec->hp_fil >= AD_HPF_NUM) rec->hp_fil = AD_HPF_OFF;
  // AD_BPF_CCIT has the same value as AD_BPF_NUM, so it is reset to off, as is AD_BPF_C_MSG.
  if (rec->bp_fil >= AD_BPF_NUM) rec->bp_fil = AD_BPF_OFF;
}

void parm_ad_meas::variable_default(parm_ad_meas_t* rec) {
  if (!rec) return;
  // The common defaults go first because the averaging values below replace theirs.
  parm_meas::variable_default(&rec->base, AD_MEAS_AM, 0, TRACE_MAX);
  rec->base.avg.enable = true;
  rec->base.avg.times = preset_avg_times;
  rec->audio = false;
  rec->lp_fil = AD_LPF_OFF;
  rec->hp_fil = AD_HPF_OFF;
  rec->bp_fil = AD_BPF_OFF;
}

int parm_ad_meas::save_state(FILE* fp, const parm_ad_meas_t* rec) {
  if (!rec) return -22;
  if (parm_meas::save_state(fp, &rec->base) != 0) return -5;
  if (save_ops::save_key_var(fp, "meas_audio_play:", rec->audio) != 0) return -5;
  if (save_ops::save_key_var(fp, "meas_lowpass_fil:", rec->lp_fil) != 0) return -5;
  if (save_ops::save_key_var(fp, "meas_highpass_fil:", rec->hp_fil) != 0) return -5;
  if (save_ops::save_key_var(fp, "meas_bandpass_fil:", rec->bp_fil) != 0) return -5;
  return 0;
}

int parm_ad_meas::load_state(const char* buff, size_t size, parm_ad_meas_t* rec) {
  if (!buff || !rec) return -22;
  if (parm_meas::load_state(buff, size, &rec->base) != 0) return -5;
  // Each value is stored as soon as it is read, so a key missing later leaves the record partly
  // updated and unchecked.
  if (save_ops::load_key_varx(buff, size, "meas_audio_play:", rec->audio) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "meas_lowpass_fil:", rec->lp_fil) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "meas_highpass_fil:", rec->hp_fil) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "meas_bandpass_fil:", rec->bp_fil) != 0) return -5;
  variable_check(rec);
  return 0;
}
