// The mode window of the EMI receiver: the scan chart and the meter chart side by side under the top bar,
// the signal table below them, the scan table editor in place of both while it is open, and the
// marker-measure window while the marker window setting is on.
//
// It owns the EMI engine (built on the "Mode Load prepare" thread) and the result buffer (one
// mtd_emi_result). On every GUI pass the base hands the buffer to set_mtd_data once it holds a result, new
// or not, so every step of the routing is repeatable: markers, a pending peak search, charts and meters
// by run mode, each final-measurement result handed to the signal list once, the end of a final or marker
// measurement returning to meter mode.
//
// The three displayed traces outlive the window in the trace store (emi_trace_0.csv .. emi_trace_2.csv of
// the application data folder): copied by the destructor and written by the disk writer, read back by the
// load thread.
//
// GUI thread only, except load_func and what it calls (the load thread). set_mtd_data runs under
// wnd_mode::mode_lock(); save_measure_trace takes it, so the save task may call it from its own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "hardware/dev_disk.h"
#include "lvgl.h"
#include "method/fs_tree.h"
#include "measure/mtd_result.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/sync_msg.h"
#include "parameter/emi/parm_emi_rec.h"
#include "ui/base/wnd_mode.h"

class parm_emi_ampt;
class parm_emi_bw;
class parm_emi_freq;
class parm_emi_marker;
class parm_emi_measure;
class parm_emi_meter;
class parm_emi_peak;
class parm_emi_re_meas;
class parm_emi_scan;
class parm_emi_signal;
class parm_emi_sweep;
class parm_emi_trace;
class parm_peak;
class parm_system;
class mtd_meas;
class wnd_emi_top_parameter;
class wnd_emi_chart_sa;
class wnd_emi_chart_meter;
class wnd_emi_table_sig;
class wnd_emi_table_scan;
class wnd_emi_marker_meas;
struct param_EMI_t;
class dialog_confirm;

class wnd_emi : public wnd_mode {
 public:
  // Bytes of one stored trace: the four attribute bytes and the amplitudes.
  static constexpr size_t TRACE_BLOCK_SIZE = sizeof(mtd_trace_t);
  static_assert(TRACE_BLOCK_SIZE == 160008, "one stored trace");

  explicit wnd_emi(wnd_base* parent);
  ~wnd_emi() override;

  void refresh() override;
  void language_transform() override;
  void language_init() override;
  void main_panel_build() override;
  lv_obj_t* menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_trace_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page) override;
  void wnd_refresh() override;
  void menu_page_changed_cb(uint8_t new_page, uint8_t old_page) override;
  void open_pts_edit(pts_table_t type) override;
  void set_mtd_data(mtd_result_t* result) override;
  // A pending peak search over the scan's ranges inside the visible window, then the base's read-out.
  // Under the guard and the model lock (a GUI pass or a remote command's settle).
  void search_and_read(mtd_result_t* result, bool new_result) override;
  int save_measure_trace(std::string path, uint8_t idx) override;
  void load_func() override;

  // The desktop's note that the engine resumed a scan (engine message 22).
  void set_state_completed(bool val) { state_completed = val; }
  bool get_state_completed() const { return state_completed; }
  // The engine dropped its scan for a defaulted measure setup and has published since (engine message
  // 26): once the window holds that result, a scan that goes on is shown again. GUI thread.
  void scan_dropped();
  // A signal the engine's search found (engine message 27): entered into the list, which answers the
  // engine. GUI thread.
  void signal_found(const sync_msg_t& msg);

  // The scan-table view and the normal view.
  void intoWndScan();
  void outWndScan();
  // Enables or disables the marker page's "Marker Window" and "Meas Marker".
  void mkr_meas_enable(bool val);

  // The export of trace idx of the open mode window when it is an EMI window (the save task and remote
  // commands, any thread): -22 for another mode, no window or an unusable path.
  static int save_open_trace(const std::string& path, uint8_t idx);
  // The export's information lines; both return 0.
  int save_mtd_info(FILE* fp, const mtd_emi_result* r);
  int save_trace_info(FILE* fp, uint8_t idx);
  // The trace store: the traces are copied now and written whole by the disk writer, which tells the
  // write's result to done (and a failure to the process log). store_one_trace: 0 once posted, -22 for an
  // unusable index (nothing posted). recover_one_trace reads a store as the posts left it: 0, -22 for an
  // unusable index or file, or the block reader's error.
  void store_traces();
  void recover_traces();
  int store_one_trace(const std::string& path, uint8_t idx, std::function<void(int)> done = nullptr);
  int recover_one_trace(const std::string& path, uint8_t idx);
  // Hands the refresh of <disk 0>/<model>/limit/standard_data from the resource tree to the disk writer.
  void copy_limit_standard_data();
  // The store file of trace n.
  static std::string trace_store_path(uint8_t n);

  // The window's buffer and parts, for the remote readers (under mode_lock()) and the tests.
  mtd_emi_result* get_result() const { return emi_rst; }
  wnd_emi_chart_sa* get_chart() const;
  wnd_emi_chart_meter* get_meter() const { return wnd_meter; }
  wnd_emi_top_parameter* get_top() const { return m_top_panel; }
  wnd_emi_marker_meas* get_mrk_wnd() const { return wnd_mrk; }
  wnd_emi_table_sig* get_sig_table() const { return wnd_signal; }
  wnd_emi_table_scan* get_scan_table() const { return wnd_scan; }
  uint32_t get_last_sig() const { return last_sig; }
  // This window opened a point-table editor and it is still open.
  bool pts_table_open() const;

  // Replaceable for tests: the engine factory (load thread), the buffer allocator and the resource
  // folder of the limit standards.
  static mtd_meas* (*engine_make)(parm_system*);
  static void* (*rst_alloc)(size_t);
  static std::string limit_resource_dir;
  // Signal results handed to the signal list since start-up (for the tests of the once-only rule).
  static std::atomic<uint32_t> sig_handovers;
  // The peak search over the enabled ranges (the engine's); replaceable for tests.
  static void (*peak_calc)(const float* data, uint32_t points, mtd_peak_t* table, mtd_info_t info, parm_peak_t set,
                           emi_sw_info_t sw, double start, double stop);

  // ---- members ------------------------------------------------------------------------------------
  param_EMI_t* m_pEmiParm = nullptr;
  parm_emi_ampt* m_ampt = nullptr;
  parm_emi_bw* m_bw = nullptr;
  parm_emi_freq* m_freq = nullptr;
  parm_emi_marker* m_marker = nullptr;
  parm_emi_measure* m_meas = nullptr;
  parm_emi_meter* m_meter = nullptr;
  parm_emi_peak* m_peak = nullptr;
  parm_emi_re_meas* m_re_meas = nullptr;
  parm_emi_scan* m_scan = nullptr;
  parm_emi_signal* m_sig = nullptr;
  parm_emi_sweep* m_sweep = nullptr;
  parm_emi_trace* m_trace = nullptr;
  wnd_emi_top_parameter* m_top_panel = nullptr;
  wnd_emi_chart_meter* wnd_meter = nullptr;
  wnd_emi_table_sig* wnd_signal = nullptr;
  wnd_emi_table_scan* wnd_scan = nullptr;
  wnd_emi_marker_meas* wnd_mrk = nullptr;
  wnd_pts_table* pts_table = nullptr;
  uint32_t last_sig = 0;
  emi_point_data_t last_sig_data{};
  bool is_marker_measuring = false;
  bool state_completed = false;

  static uint8_t meas_set_type;
  static uint8_t meas_det_type;
  static uint8_t meas_det_lim;
  static lv_obj_t* limit_box;
  static mtd_trace_t* emi_trace;

  // ---- the signal table and the scan table editor (wnd_emi_pages.cpp) ---------------------------------
  // Builds both on the main panel; deletes both, clearing the pointers; refreshes those present.
  void tables_build();
  void tables_delete();
  void tables_refresh();
  void table_sig_hide(bool hide);
  void table_scan_hide(bool hide);
  bool table_scan_hidden() const;

  // ---- menus (wnd_emi_pages.cpp and the files of the menu pages) -----------------------------------------
  // The item at position pos of page pg; null when the page has no such item.
  menu_item* page_item(uint8_t pg, uint8_t pos) const;
  // Brings the enable and visibility rules of every page in line with the stored settings.
  void menu_panel_sync();
  // Copies the sweep object's run flags into the values the sweep page's toggles show (the flags are
  // atomics the engine and the remote commands change); a changed value runs the page's enable rules on
  // the next item refresh.
  void menu_state_mirror();

  // Sub-menu builders: the open callbacks of the measure-setup page's pop-up items (data: this window;
  // box: the pop-up, null when it closes).
  static void menu_meas_meter_build(menu_item* item, void* data, lv_obj_t* box);
  static void menu_meas_avg_build(menu_item* item, void* data, lv_obj_t* box);
  static void menu_meas_limit_build(menu_item* item, void* data, lv_obj_t* box);
  static void menu_meas_sig_build(menu_item* item, void* data, lv_obj_t* box);
  static void menu_meas_sig_sort_build(menu_item* item, void* data, lv_obj_t* box);
  static void menu_meas_sig_search_build(menu_item* item, void* data, lv_obj_t* box);
  static void menu_meas_scan_build(menu_item* item, void* data, lv_obj_t* box);
  static void menu_re_meas_build(menu_item* item, void* data, lv_obj_t* box);

  // Item callbacks the top bar's pop-ups share with the pages.
  static void item_meas_scan_seq_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_scan_list_cb(menu_item* item, void* data);
  static void item_meas_avg_type_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_bw_mode_checked_cb(menu_item* item, void* data, bool state);
  static void item_bw_clicked_cb(menu_item* item, void* data);

  // The two confirmations of the final-detector sub-menu: a choice opens the dialog, OK applies it and
  // discards the slot's levels and deltas (detector) or deltas (limit) in the signal list and the marker
  // measurement.
  static void item_meas_det_type_sel_clicked(menu_item* item, void* data, uint8_t value);
  static void item_meas_det_type_sel_cb(dialog_confirm* dlg, void* data);
  static void item_meas_det_limit_sel_clicked(menu_item* item, void* data, uint8_t value);
  static void item_meas_det_limit_sel_cb(dialog_confirm* dlg, void* data);

  // "Load Standard File": opens the limit-standard chooser through limit_chooser (wnd_emi_load::open;
  // nothing while none is set) on disk 0's standard_data folder, then closes the pop-ups. load_limit is the chooser's callback:
  // closes the point-table editor and reads path into limit line idx.
  typedef void (*limit_load_cb_t)(std::string path, int idx);
  typedef void (*limit_chooser_t)(const lg_unit_t* unit, uint8_t lines, const _dev_disk_t& disk,
                                  const std::string& folder, limit_load_cb_t cb, fs_filter_t filter);
  static limit_chooser_t limit_chooser;
  static void item_meas_limit_load_clicked_cb(menu_item* item, void* data);
  static void load_limit(std::string path, int idx);
  // The folder the chooser opens: <user disk>/<model>/limit/standard_data.
  static std::string limit_standard_folder();
  // The chooser's callback acts on the window that opened it, never on a deleted one.
  static void limit_owner_forget(const wnd_emi* w);

  // What the sweep page's toggles show (see menu_state_mirror).
  bool sw_scan_shown = false;
  bool sw_resume_shown = false;
  bool sw_meter_cont_shown = true;
  // ---- end of menus ----------------------------------------------------------------------------------

 private:
  struct export_snap_t;
  // Under the guard.
  void export_snapshot(uint8_t idx, export_snap_t* s) const;
  static int write_export(const std::string& path, const export_snap_t& s);
  // The trace a peak search reads: the current marker's when shown, else the first shown, else the first
  // the result updates; -1 for none.
  int peak_trace_of(const mtd_emi_result* r) const;
  // Hands a new final-measurement result to the signal list, once.
  void signal_step(mtd_emi_result* r);

  mtd_emi_result* emi_rst = nullptr;
};
