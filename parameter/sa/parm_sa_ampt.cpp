/*
 * Lays the common amplitude object over the SA record and passes bounds, defaults and state keys
 * on to the common functions.
 */
#include "parameter/sa/parm_sa_ampt.h"

parm_sa_ampt::parm_sa_ampt(parm_sa_ampt_t* rec) : parm_ampt(&rec->base), sa_ampt_str(rec) { check_variable(rec); }

void parm_sa_ampt::check_variable(parm_sa_ampt_t* rec) {
  parm_ampt::check_variable(&rec->base);
  if (rec->base.corr_num > AMPT_CORR_MAX) rec->base.corr_num = AMPT_CORR_MAX;
  if (rec->base.corr_idx > AMPT_CORR_MAX - 1) rec->base.corr_idx = AMPT_CORR_MAX - 1;
}

void parm_sa_ampt::default_variable(parm_sa_ampt_t* rec) { parm_ampt::default_variable(&rec->base); }

int parm_sa_ampt::save_state(FILE* fp, const parm_sa_ampt_t* rec) {
  return parm_ampt::save_state(fp, &rec->base) == 0 ? 0 : -5;
}

int parm_sa_ampt::load_state(const char* buff, size_t size, parm_sa_ampt_t* rec) {
  if (parm_ampt::load_state(buff, size, &rec->base) != 0) return -5;
  // A file may hold values outside the bounds, so they are checked once all keys are read.
  check_variable(rec);
  return 0;
}
