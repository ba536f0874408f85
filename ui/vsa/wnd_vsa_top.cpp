/*
 * Supplies the parameter bar with centre frequency, span, symbol count and symbol rate, read from
 * the parameter system at each refresh, and gives the shown texts back to callers.
 */
#include "ui/vsa/wnd_vsa_top.h"

#include "parameter/base/parm_freq.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/vsa/param_vsa_meas.h"

namespace {
parm_system* sys() { return window::parm_sys.load(); }
}  // namespace

wnd_vsa_top::wnd_vsa_top(wnd_mode* mode_wnd) : wnd_mode_top(mode_wnd, 3, 1) {
  parm_system* s = sys();
  if (s && s->app_parm) param_vsa = &s->app_parm->VSA;
  if (s) meas_cls = static_cast<param_vsa_meas*>(s->meas);
  // The values of the first refresh came before the pointers: show them now.
  refresh();
}

wnd_vsa_top::~wnd_vsa_top() = default;

void wnd_vsa_top::param_table_set(std::string (*rows)[ROW_NUM], uint32_t cols) {
  // Two columns are written, so a narrower table stays untouched. A missing source leaves its
  // column as the caller passed it.
  if (!rows || cols < 2) return;
  parm_system* s = sys();
  if (s && s->freq) {
    rows[0][0] = s->freq->shortCenter;
    rows[0][1] = s->freq->shortSpan;
  }
  if (meas_cls) {
    rows[1][0] = std::to_string(meas_cls->vsa_size.nsym);
    rows[1][1] = meas_cls->str_symbol_rate;
  }
}

std::string wnd_vsa_top::cell_text(uint32_t c, uint32_t r) const {
  // An index out of range or a missing label gives an empty string.
  const lv_obj_t* l = c < COL_MAX && r < ROW_NUM ? param_labs[c][r] : nullptr;
  return l ? lv_label_get_text(l) : std::string();
}

std::string wnd_vsa_top::title_text() const { return title_lab ? lv_label_get_text(title_lab) : std::string(); }
