/*
 * Binds the common peak search to the SA record, running the common check after construction and
 * after a load, and turning any failure of the common save or load into -5.
 */
#include "parameter/sa/parm_sa_peak.h"

#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/sa/parm_sa_meas_rec.h"

parm_sa_peak::parm_sa_peak(parm_sa_peak_t* rec) : parm_peak(&rec->base) { check_variable(rec); }

bool parm_sa_peak::set_pkTable(bool on) {
  peak->pkTable = on;
  // Turning the table off clears the flag alone; the marker table and the earlier measurement are
  // not brought back.
  if (on) {
    if (parm_marker* m = parm_marker::getInstance()) m->set_mkTable(false);
    if (parm_meas* m = parm_meas::getInstance()) m->measure_select(MEASURE_SWEPT_SA);
  }
  return on;
}

void parm_sa_peak::check_variable(parm_sa_peak_t* rec) { parm_peak::check_variable(&rec->base); }

int parm_sa_peak::save_state(FILE* fp, const parm_sa_peak_t* rec) {
  return parm_peak::save_state(fp, &rec->base) == 0 ? 0 : -5;
}

int parm_sa_peak::load_state(const char* buff, size_t size, parm_sa_peak_t* rec) {
  if (parm_peak::load_state(buff, size, &rec->base) != 0) return -5;
  check_variable(rec);
  return 0;
}
