// The RTSA window's soft-key pages and the menu side of the chart focus.
#include "method/diag.h"
#include "ui/base/wnd_mon.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/rtsa/wnd_rtsa_chart.h"
#include "ui/rtsa/wnd_rtsa_density.h"

namespace {

lv_obj_t* empty_page(wnd_rtsa* w, lv_obj_t* parent, mune_page_t* page) {
  page->panel = w->menu_panel_base_build(parent);
  page->items.clear();
  return page->panel;
}

}  // namespace

lv_obj_t* wnd_rtsa::menu_panel_freq_build(lv_obj_t* p, mune_page_t* pg) { return empty_page(this, p, pg); }
lv_obj_t* wnd_rtsa::menu_panel_ampt_build(lv_obj_t* p, mune_page_t* pg) { return empty_page(this, p, pg); }
lv_obj_t* wnd_rtsa::menu_panel_bw_build(lv_obj_t* p, mune_page_t* pg) { return empty_page(this, p, pg); }
lv_obj_t* wnd_rtsa::menu_panel_sweep_build(lv_obj_t* p, mune_page_t* pg) { return empty_page(this, p, pg); }
lv_obj_t* wnd_rtsa::menu_panel_trace_build(lv_obj_t* p, mune_page_t* pg) { return empty_page(this, p, pg); }
lv_obj_t* wnd_rtsa::menu_panel_marker_build(lv_obj_t* p, mune_page_t* pg) { return empty_page(this, p, pg); }
lv_obj_t* wnd_rtsa::menu_panel_peak_build(lv_obj_t* p, mune_page_t* pg) { return empty_page(this, p, pg); }
lv_obj_t* wnd_rtsa::menu_panel_meas_build(lv_obj_t* p, mune_page_t* pg) { return empty_page(this, p, pg); }
lv_obj_t* wnd_rtsa::menu_panel_meassetup_build(lv_obj_t* p, mune_page_t* pg) { return empty_page(this, p, pg); }
lv_obj_t* wnd_rtsa::menu_panel_tg_build(lv_obj_t* p, mune_page_t* pg) { return empty_page(this, p, pg); }

void wnd_rtsa::menu_panel_sync() {}

void wnd_rtsa::menu_page_changed_cb(uint8_t idx, uint8_t last) { (void)idx, (void)last; }

void wnd_rtsa::chart_choice_sync(lv_obj_t* obj) {
  if (!obj) obj = focus_meas_wnd;
  if (!obj) return;
  for (lv_obj_t* o : {spectrogram_root(), pvt_root(), normal_root(), density_root()})
    if (o && o != obj) lv_obj_clear_state(o, LV_STATE_CHECKED);
  lv_obj_add_state(obj, LV_STATE_CHECKED);
  focus_meas_wnd = obj;
  if (obj == spectrogram_root()) LOG_INF("spectrogram focuse\r\n");
  else if (obj == normal_root()) LOG_INF("normal focuse\r\n");
  else if (obj == density_root()) LOG_INF("density focuse\r\n");
}
