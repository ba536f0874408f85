// The result window under the SA chart for each kind the window asks for.
#include "ui/spectrum/wnd_spec_meas.h"

#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_peak.h"
#include "ui/base/wnd_mrk_table.h"
#include "ui/spectrum/wnd_spectrum.h"

// Makes the result window for one kind and hands its ownership to the caller. wnd_refresh passes
// the kind chosen by wanted_meas_type, stores the pointer in wnd_meas and deletes it before asking
// for another. Null comes back without a main panel, for a peak table without sa_peak, and for
// WND_MEAS_NONE.
window* wnd_spectrum::meas_window_create(wnd_meas_type_t t) {
  if (!main_panel) return nullptr;
  switch (t) {
    case WND_MEAS_SA_MK_TABLE: return new wnd_markertab(main_panel, sa_marker);
    case WND_MEAS_SA_PEAK_TABLE:
      return sa_peak ? new wnd_peaktab(main_panel, &sa_peak->peak_data_table) : nullptr;
    case WND_MEAS_CHPWR: return new wnd_channel_power(this);
    case WND_MEAS_TPWR: return new wnd_t_power(this);
    case WND_MEAS_OBW: return new wnd_obw(this);
    case WND_MEAS_TOI: return new wnd_toi(this);
    case WND_MEAS_ACP: return new wnd_acp(this);
    case WND_MEAS_SPEC_MNT: return new wnd_spe_mon(this);
    case WND_MEAS_CNR: return new wnd_cnr(this);
    case WND_MEAS_HARMONICS: return new wnd_harmonics(this);
    default: return nullptr;
  }
}
