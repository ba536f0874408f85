/*
 * Specialises the common amplitude settings for the EMI receiver. The constructor hands over to
 * variables_init, which refills the correction lists and derives the single switch correction_ena
 * from the record. Saving and loading run the common version first, then handle the unit,
 * attenuation and preamplifier, and stop at the first failure.
 */
#include "parameter/emi/parm_emi_ampt.h"

#include <cmath>
#include <mutex>

#include "parameter/base/save_format.h"

parm_emi_ampt::parm_emi_ampt(parm_ampt_t* rec) : parm_ampt(rec) {
  // The common constructor loaded the common tables; these are the EMI ones.
  variables_init();
  update_str();
}

parm_emi_ampt::~parm_emi_ampt() = default;

void parm_emi_ampt::variables_init() {
  corr_save_name = "corr_emi";
  {
    // Clearing and refilling happen under one lock, so a thread that takes corr_mutex cannot meet
    // half-loaded lists.
    std::lock_guard<std::mutex> lock(corr_mutex);
    for (mtd_ll_t& ll : corr_pt_ll) pt_ll_clear(&ll);
    for (uint8_t i = 0; i < ampt->corr_num && i < AMPT_CORR_MAX; i++)
      (void)pt_file_load(&corr_pt_ll[i], corr_save_name, i);  // a missing file leaves the table empty
  }
  // One enabled list is enough, even if its file was missing.
  bool any = false;
  for (uint8_t i = 0; i < ampt->corr_num && i < AMPT_CORR_MAX; i++) any = any || ampt->corr[i].ena;
  correction_ena = any;
}

std::string parm_emi_ampt::relativeVolt_to_string(float db, uint8_t dec) {
  return log_to_str(dBmToV_f(db), "V/V", dec);
}

// 30 dB gives 1000 / 1000 = 1 W/W and 0 dB gives 0.001.
std::string parm_emi_ampt::relativeWatt_to_string(float db, uint8_t dec) {
  return log_to_str(std::pow(10.0, db / 10.0) / 1000, "W/W", dec);
}

void parm_emi_ampt::default_variable(parm_ampt_t* rec) {
  if (!rec) return;
  parm_ampt::default_variable(rec);
  // Set after the common defaults, so they cannot overwrite it.
  rec->unit[0] = AMPT_UNIT_DBUV;
}

int parm_emi_ampt::save_state(FILE* fp, const parm_ampt_t* rec) {
  if (parm_ampt::save_state(fp, rec) || save_ops::save_key_var(fp, "ampt_unit:", rec->unit[0]) ||
      save_ops::save_key_var(fp, "ampt_att(meter):", rec->att) ||
      save_ops::save_key_var(fp, "ampt_preamp(meter):", rec->preAmp))
    return -5;
  return 0;
}

int parm_emi_ampt::load_state(const char* buff, size_t size, parm_ampt_t* rec) {
  if (parm_ampt::load_state(buff, size, rec) || save_ops::load_key_varx(buff, size, "ampt_unit:", rec->unit[0]) ||
      save_ops::load_key_varx(buff, size, "ampt_att(meter):", rec->att) ||
      save_ops::load_key_varx(buff, size, "ampt_preamp(meter):", rec->preAmp))
    return -5;
  check_variable(rec);
  return 0;
}
