/*
 * Keeps the frequency-mask trigger choices in the record and the two mask point lists in memory
 * and in files. Offsets are entered first and stay pending, shared by both masks, until
 * FMT_apply_ofs folds them into one list, clears them and posts that list to its file. The static
 * forms take an object pointer and lead to the same setters for the selected mask.
 */
#include "parameter/rtsa/parm_rtsa_trigger.h"

#include <cmath>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"

namespace {

constexpr double x_ofs_max = PT_OFS_X_MAX;  // Hz
constexpr double y_ofs_max = PT_OFS_Y_MAX;  // dB, also the bound of a mask level
constexpr uint8_t type_last = FMT_MASK_BOTH;
constexpr uint8_t criteria_last = FMT_CRIT_LEAVE_ENTER;

uint8_t at_most(uint8_t v, uint8_t last) { return v > last ? last : v; }

}  // namespace

parm_rtsa_trigger::parm_rtsa_trigger(parm_rtsa_trigger_t* p) : parm_trigger(&p->base), pdata(p) {
  // The lists must be set up for their element size before variables_init loads points into them.
  for (mtd_ll_t& ll : FMT_pt_ll) mtd_ll_init(&ll, sizeof(sa_pt_t));
  variables_init();
}

parm_rtsa_trigger::~parm_rtsa_trigger() {
  for (mtd_ll_t& ll : FMT_pt_ll) pt_ll_clear(&ll);
}

void parm_rtsa_trigger::variables_init() {
  FMT_save_name = "FMT_rtsa";
  // A mask without a file stays empty.
  for (uint32_t i = 0; i < FMT_MASK_NUM; i++) (void)pt_file_load(&FMT_pt_ll[i], FMT_save_name, i);
  FMT_select(FMT_MASK_UPPER);
}

void parm_rtsa_trigger::set_fmt_type(uint8_t index) {
  pdata->fmt_type = at_most(index, type_last);
  update_fpga();
}

void parm_rtsa_trigger::set_trig_mask(uint8_t index) {
  pdata->trig_mask = at_most(index, type_last);
  update_fpga();
}

void parm_rtsa_trigger::set_trig_criteria(uint8_t index) {
  pdata->trig_criteria = at_most(index, criteria_last);
  update_fpga();
}

void parm_rtsa_trigger::ofs_texts() {
  str_FMT_x_ofs = freq_to_str(x_ofs, 4, 8);
  str_FMT_y_ofs = log_to_str(y_ofs, "dB", 2);
}

void parm_rtsa_trigger::FMT_select(uint32_t idx) {
  if (idx >= FMT_MASK_NUM) return;
  FMT_idx = static_cast<uint8_t>(idx);
  ofs_texts();
}

int parm_rtsa_trigger::FMT_set_x_ofs(double v, std::string* out, int8_t l) {
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  x_ofs = parm_clamp::bound(v, -x_ofs_max, x_ofs_max, ret);
  // The shared offset is already stored here, so an entry for the mask not selected still counts
  // and just leaves the shown text alone.
  if (mask_at(l) != FMT_idx) return ret;
  str_FMT_x_ofs = freq_to_str(x_ofs, 4, 8);
  parm_clamp::report(ret, out, str_FMT_x_ofs);
  return ret;
}

int parm_rtsa_trigger::FMT_set_y_ofs(double v, std::string* out, int8_t l) {
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  y_ofs = static_cast<amp_t>(parm_clamp::bound(v, -y_ofs_max, y_ofs_max, ret));
  if (mask_at(l) != FMT_idx) return ret;
  str_FMT_y_ofs = log_to_str(y_ofs, "dB", 2);
  parm_clamp::report(ret, out, str_FMT_y_ofs);
  return ret;
}

void parm_rtsa_trigger::FMT_apply_ofs(int8_t l) {
  const uint8_t m = mask_at(l);
  mtd_ll_t* ll = &FMT_pt_ll[m];
  pt_ll_apply_ofs(ll, x_ofs, y_ofs);
  // Cleared once folded in; otherwise a second call would shift the mask again.
  x_ofs = 0;
  y_ofs = 0;
  ofs_texts();
  // A failed write leaves the old file; the editor shows the list it holds.
  pt_file_post(ll, FMT_save_name, m);
}

double parm_rtsa_trigger::get_FMT_ampt(const sa_pt_t* curr, const sa_pt_t* prev, double f) {
  // Linear interpolation: from -50 at 1 GHz to -30 at 3 GHz the rise is 20, so 2 GHz gives -50 +
  // 20 / 2e9 * 1e9 = -40. The two points must differ in frequency, because their distance is the
  // divisor.
  const float rise = curr->amp - prev->amp;
  return prev->amp + rise / (curr->freq - prev->freq) * (f - prev->freq);
}

int parm_rtsa_trigger::FMT_set_x_ofs(void* obj, double v, std::string* out) {
  return obj ? static_cast<parm_rtsa_trigger*>(obj)->FMT_set_x_ofs(v, out, -1) : -1;
}

int parm_rtsa_trigger::FMT_set_y_ofs(void* obj, double v, std::string* out) {
  return obj ? static_cast<parm_rtsa_trigger*>(obj)->FMT_set_y_ofs(v, out, -1) : -1;
}

int parm_rtsa_trigger::FMT_set_x_ofs_dirkey(void* obj, uint32_t key) {
  auto* t = static_cast<parm_rtsa_trigger*>(obj);
  if (!t) return -1;
  // The step starts from the pending offset, and the result passes through the same bounds as a
  // typed value.
  return FMT_set_x_ofs(obj, parm_freq::freq_dirkey_span_rule(t->x_ofs, key), nullptr);
}

int parm_rtsa_trigger::FMT_set_y_ofs_dirkey(void* obj, uint32_t key) {
  auto* t = static_cast<parm_rtsa_trigger*>(obj);
  if (!t) return -1;
  return FMT_set_y_ofs(obj, t->y_ofs + pt_ofs_db_step(key), nullptr);
}
