// The EMI mode window's lifecycle, view switching and point-table editors.
#include "ui/emi/wnd_emi.h"

#include <cstdlib>
#include <cstring>

#include "measure/mtd_meas.h"
#include "method/diag.h"
#include "parameter/emi/parm_emi_ampt.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"

void* (*wnd_emi::rst_alloc)(size_t) = &std::malloc;
mtd_meas* (*wnd_emi::engine_make)(parm_system*) = [](parm_system*) -> mtd_meas* { return nullptr; };
std::string wnd_emi::limit_resource_dir = "/home/root/resource/limit_standard";
uint32_t wnd_emi::sig_handovers = 0;
uint8_t wnd_emi::meas_set_type = 0;
uint8_t wnd_emi::meas_det_type = 0;
uint8_t wnd_emi::meas_det_lim = 0;
lv_obj_t* wnd_emi::limit_box = nullptr;
mtd_trace_t* wnd_emi::emi_trace = nullptr;

wnd_emi::wnd_emi(wnd_base* parent) : wnd_mode(parent) {}
wnd_emi::~wnd_emi() { load_mutex.wait(); }

wnd_emi_chart_sa* wnd_emi::get_chart() const { return nullptr; }
void wnd_emi::refresh() { wnd_mode::refresh(); }
void wnd_emi::language_transform() { wnd_mode::language_transform(); }
void wnd_emi::language_init() { wnd_mode::language_init(); }
void wnd_emi::main_panel_build() {}
void wnd_emi::wnd_refresh() {}
void wnd_emi::menu_page_changed_cb(uint8_t, uint8_t) {}
void wnd_emi::open_pts_edit(pts_table_t) {}
void wnd_emi::set_mtd_data(mtd_result_t*) {}
int wnd_emi::save_measure_trace(std::string, uint8_t) { return -22; }
void wnd_emi::load_func() {}
void wnd_emi::intoWndScan() {}
void wnd_emi::outWndScan() {}
void wnd_emi::mkr_meas_enable(bool) {}
