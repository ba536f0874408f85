// The EMI soft-key pages and the signal and scan tables' place in the window.
#include "ui/emi/wnd_emi.h"

lv_obj_t* wnd_emi::menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) {
  return wnd_mode::menu_panel_freq_build(parent, page);
}
lv_obj_t* wnd_emi::menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page) {
  return wnd_mode::menu_panel_ampt_build(parent, page);
}
lv_obj_t* wnd_emi::menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page) {
  return wnd_mode::menu_panel_bw_build(parent, page);
}
lv_obj_t* wnd_emi::menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page) {
  return wnd_mode::menu_panel_sweep_build(parent, page);
}
lv_obj_t* wnd_emi::menu_panel_trace_build(lv_obj_t* parent, mune_page_t* page) {
  return wnd_mode::menu_panel_trace_build(parent, page);
}
lv_obj_t* wnd_emi::menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page) {
  return wnd_mode::menu_panel_marker_build(parent, page);
}
lv_obj_t* wnd_emi::menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page) {
  return wnd_mode::menu_panel_peak_build(parent, page);
}
lv_obj_t* wnd_emi::menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page) {
  return wnd_mode::menu_panel_meas_build(parent, page);
}
lv_obj_t* wnd_emi::menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page) {
  return wnd_mode::menu_panel_meassetup_build(parent, page);
}

void wnd_emi::tables_build() {}
void wnd_emi::tables_delete() {}
void wnd_emi::tables_refresh() {}
void wnd_emi::table_sig_hide(bool) {}
void wnd_emi::table_scan_hide(bool) {}
bool wnd_emi::table_scan_hidden() const { return true; }
