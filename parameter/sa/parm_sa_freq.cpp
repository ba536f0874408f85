/*
 * Lays the common frequency object over the SA record and forwards checks and state keys.
 */
#include "parameter/sa/parm_sa_freq.h"

parm_sa_freq::parm_sa_freq(parm_sa_freq_t* rec) : parm_freq(&rec->base) { check_variable(rec); }

void parm_sa_freq::check_variable(parm_sa_freq_t* rec) { parm_freq::check_variable(&rec->base); }

int parm_sa_freq::save_state(FILE* fp, const parm_sa_freq_t* rec) {
  return parm_freq::save_state(fp, &rec->base) == 0 ? 0 : -5;
}

int parm_sa_freq::load_state(const char* buff, size_t size, parm_sa_freq_t* rec) {
  if (parm_freq::load_state(buff, size, &rec->base) != 0) return -5;
  // Loaded values pass the same bounds as at construction.
  check_variable(rec);
  return 0;
}
