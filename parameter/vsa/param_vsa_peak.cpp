/*
 * Ties the mode's peak search to its marker and trace objects, so that a requested search first
 * readies the current marker and then leaves the search kind pending.
 */
#include "parameter/vsa/param_vsa_peak.h"

#include "parameter/vsa/param_vsa_marker.h"
#include "parameter/vsa/param_vsa_trace.h"

param_vsa_peak::param_vsa_peak(param_vsa_peak_t* rec, param_vsa_trace* tr, param_vsa_marker* mk)
    : parm_peak(&peak_vsa, false), mk_cls(mk), tr_cls(tr) {
  (void)rec;
  // The two copies below are read from this record, so the defaults must be in it first.
  default_variable(&peak_vsa);
  using_threshold = peak_vsa.pkThreshold;
  using_excursion = peak_vsa.pkExcursion;
  update_str();
}

param_vsa_peak::~param_vsa_peak() = default;

void param_vsa_peak::set_pkSeach(uint8_t kind) {
  if (mk_cls && tr_cls && mk_cls->get_mrk_num()) {
    const uint8_t w = tr_cls->get_trace_idx();
    if (mk_cls->mrk_cur->ref_tr != w) {
      mk_cls->set_ref_tr(w, -1);
      mk_cls->set_type(MARKER_TYPE_CLOSE, -1);
    }
    mk_cls->set_type(kind == PEAK_PEAK_SEARCH ? MARKER_TYPE_DELTA : MARKER_TYPE_NORMAL, -1);
  }
  peakSearch = kind;
}
