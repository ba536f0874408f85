/*
 * Lays the common bandwidth object over the SA record and forwards checks and state keys.
 */
#include "parameter/sa/parm_sa_bw.h"

parm_sa_bw::parm_sa_bw(parm_sa_bw_t* rec) : parm_bw(&rec->base) { check_variable(rec); }

void parm_sa_bw::check_variable(parm_sa_bw_t* rec) { parm_bw::check_variable(&rec->base); }

int parm_sa_bw::save_state(FILE* fp, const parm_sa_bw_t* rec) {
  return parm_bw::save_state(fp, &rec->base) == 0 ? 0 : -5;
}

int parm_sa_bw::load_state(const char* buff, size_t size, parm_sa_bw_t* rec) {
  if (parm_bw::load_state(buff, size, &rec->base) != 0) return -5;
  // Loaded values are bounded before the load reports success.
  check_variable(rec);
  return 0;
}
