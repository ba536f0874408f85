/*
 * Supplies EMI synchronisation hooks that change nothing and return 0, and sets the EMI
 * measurement object's limit-save name.
 */
#include "parameter/parm_system/parm_modes.h"

#include <cmath>

int parm_emi_bw::sync_rbw_with_meter(void*, double) { return 0; }
int parm_emi_bw::sync_with_standard(void*, double) { return 0; }
int parm_emi_trace::sync_with_standard(void*, double) { return 0; }

parm_emi_measure::parm_emi_measure(parm_meas_t* rec) : parm_meas(rec) { limit_save_name = "limit_emi"; }
