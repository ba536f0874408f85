// The base of every measurement-mode window, and the generic window of a mode without a class of its own.
//
// A mode window owns the mode's engine, which a short-lived "Mode Load prepare" thread builds behind a
// gate while a progress dialog shows, the window's copy of the engine's result record and the copies of
// the displayed traces. On every GUI pass the desktop calls mtd_ctrl (settings are held back while the
// user keeps changing them and sent 200 ms after the last change) and, when that allows it, get_mtd_data
// (a flagged result is copied, status-word changes become log entries and run flags, and the buffer is
// handed to set_mtd_data and the chart on every pass once it holds a result).
//
// The eleven soft-key pages, the state-and-trace files and the library of common menu callbacks live here
// too (wnd_mode_menu.cpp, wnd_mode_files.cpp, wnd_mode_cb.cpp).
//
// Threads: the GUI thread, except load_thread/load_func (the load thread), get_max_power (the SCPI
// thread) and save_state_trace/load_state_trace (their callers' threads). The result buffer is read by
// other threads only under mode_lock().
//
// Lock order: mode_lock() is taken before parm_model_lock(), never waited for while holding it
// (wnd_mode_mutex checks; a try, which does not wait, may come under it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "method/held_mutex.h"
#include "parameter/base/parm_trace.h"
#include "parameter/param_storager/parm_app.h"
#include "ui/base/menu_item.h"
#include "ui/base/wnd_base.h"
#include "ui/base/wnd_pts_table.h"

class mtd_meas;
class wndow_chart;
class parm_freq;
class parm_ampt;
struct parm_freq_t;
class dialog_confirm;

// Page indices of the soft-key menu, shared by the desktop's page keys and every mode window.
enum menu_page_e : uint8_t {
  MENU_PAGE_FREQ = 0,
  MENU_PAGE_AMPT = 1,
  MENU_PAGE_BW = 2,
  MENU_PAGE_SWEEP = 3,
  MENU_PAGE_TRACE = 4,
  MENU_PAGE_MARKER = 5,
  MENU_PAGE_PEAK = 6,
  MENU_PAGE_MEAS = 7,
  MENU_PAGE_MEASSETUP = 8,
  MENU_PAGE_MODE = 9,
  MENU_PAGE_TG = 10,
  MENU_PAGE_NUM = 11,
};

// One soft-key page. Copies share the item pointers; the mode window deletes the items.
struct mune_page_t {
  uint8_t invalid = 0;  // non-zero: the mode does not offer the page (no panel, no drop-down entry)
  lv_obj_t* panel = nullptr;
  menu_item::Container items;
  const lg_unit_t* items_name = nullptr;  // item k labels menu item k; may be null
};

// One displayed trace: its colour, its settings in the mode record and the window's copy of its data.
struct trace_info_t {
  lv_color_t color{};
  parm_trace_obj* set = nullptr;
  mtd_trace_t data{};
};

// The gate between the GUI thread and the load thread: closed by load_mode, opened by the load thread,
// waited for by the destructor. Unlike a mutex it may be opened by a thread that did not close it.
class load_gate_t {
 public:
  void close();
  void open();
  // Returns once the gate is open.
  void wait();
  // Whether a load is in progress now.
  bool is_closed();
  // The number of the load in progress, counted from 1 (the loads begun so far); 0 while none is.
  uint64_t load_in_progress();

 private:
  std::mutex m;
  std::condition_variable cv;
  bool closed = false;
  uint64_t closes = 0;
};

// The mode windows' lock (wnd_mode::mode_lock). It refuses to be waited for by a thread that holds the
// parameter model's lock and not this one already: that order deadlocks against a thread that keeps the
// order, so the program stops at once with a log line rather than some day hanging (in every build).
class wnd_mode_mutex {
 public:
  void lock();
  // Never waits, so it is allowed under a model hold.
  bool try_lock();
  // Waits for the lock as lock() does, and is checked as it is, but gives up, the lock not taken, once
  // give_up() holds; whether it was taken.
  bool lock_unless(bool (*give_up)());
  void unlock() { m_.unlock(); }
  // How many times the calling thread holds it.
  static int held() { return misc::held_mutex<wnd_mode_mutex>::held(); }

 private:
  misc::held_mutex<wnd_mode_mutex> m_;
};

class wnd_mode : public wnd_base {
 public:
  // The base of a derived window: nothing is built; the derived constructor follows the order of the
  // class (result buffer, trace_att_init, language_init, invalid pages, build, additions, load_mode).
  explicit wnd_mode(wnd_base* parent);
  // The generic window of a mode without its own class: placeholder main panel, the base engine.
  wnd_mode(wnd_base* parent, MODE mode);
  // Waits for a load still in progress, then deletes the engine, the menu items and the chart and frees
  // the result buffer.
  ~wnd_mode() override;

  void build() override;
  void refresh() override;
  void language_transform() override;
  void language_init() override;
  void main_panel_build() override;
  void menu_panel_build() override;

  virtual lv_obj_t* menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page);
  virtual lv_obj_t* menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page);
  virtual lv_obj_t* menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page);
  virtual lv_obj_t* menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page);
  virtual lv_obj_t* menu_panel_trace_build(lv_obj_t* parent, mune_page_t* page);
  virtual lv_obj_t* menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page);
  virtual lv_obj_t* menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page);
  virtual lv_obj_t* menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page);
  virtual lv_obj_t* menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page);
  virtual lv_obj_t* menu_panel_tg_build(lv_obj_t* parent, mune_page_t* page);
  virtual void wnd_refresh() {}
  virtual void menu_page_changed_cb(uint8_t new_page, uint8_t old_page) { (void)new_page, (void)old_page; }
  virtual void open_pts_edit(pts_table_t kind) { (void)kind; }
  virtual void auto_tune() {}
  // The base hand-over: trace copies (with the dBm/volt conversion), peak search, peak marker, markers.
  // Runs on every pass while the buffer holds a result, so a second call on the same buffer changes
  // nothing more; the buffer itself is never changed.
  virtual void set_mtd_data(mtd_result_t* result);
  // Files a mode may offer; -5 when it has no such file.
  virtual int save_measure_trace(std::string path, uint8_t idx);
  virtual int save_measure_peak_table(std::string path, uint8_t idx);
  virtual int save_measure_marker_table(std::string path, uint8_t idx);
  virtual int save_measure_spectrogram(std::string path, uint8_t idx);
  virtual int load_measure_trace(std::string path, uint8_t idx);
  virtual int load_measure_peak_table(std::string path, uint8_t idx);
  virtual int load_measure_marker_table(std::string path, uint8_t idx);
  virtual int load_measure_spectrogram(std::string path, uint8_t idx);
  // Builds the engine (load thread): the base engine, then a 2 s pause.
  virtual void load_func();

  // ---- loading ------------------------------------------------------------------------------------
  // Starts the load thread and its "Loading" progress dialog; the last call of a constructor.
  void load_mode();
  static void* load_thread(void* wnd);

  // ---- every GUI pass -----------------------------------------------------------------------------------
  // 0: fetch results in this pass; -11: settings were held back or sent, skip the fetch.
  int mtd_ctrl();
  void get_mtd_data();
  // The next pass hands the held result over again although no new one came and no setting changed: for
  // a writer that changed the result buffer in place.
  void handover_again();
  // The program's tick (tick_get_ms) when the last new result was handed over; 0 before the first.
  uint64_t last_result_ms() const { return result_tick; }
  // The peak level (dBm) near calfreq (Hz) in a fresh complete sweep; -3333 when none came within about
  // 0.5 s, -44444 when the peak is not 20 dB above the noise or not within span/100 of calfreq. Any thread.
  amp_t get_max_power(int64_t calfreq);
  // Runs a peak search asked for since the last pass on the result the window holds and reads the
  // markers off that result again, so that whoever moved a marker reads its new place and level at
  // once. Before the first result nothing runs: the pass that hands that result over runs the search.
  // Any thread; takes the guard, then the model lock.
  void run_pending_search();

  // ---- construction helpers -----------------------------------------------------------------------
  // Sizes trace_s to num traces over the mode's trace settings list (num entries).
  void trace_att_init(uint8_t num, parm_trace_obj* list);
  lv_obj_t* chart_panel_build(lv_obj_t* parent);
  // Deletes the open point-table editor, if any.
  void close_pts_edit();

  // ---- menu pages -----------------------------------------------------------------------------------
  // Shows page idx (0..10); nothing without a menu, for an index above 10 or an invalid page.
  void menu_page_set(uint8_t idx);
  // The page selected in the drop-down; -1 without a menu, 11 when the selection matches no valid page.
  int menu_page_get();
  mune_page_t* menu_page_get(uint8_t idx) { return &menu_pages[idx]; }
  lv_obj_t* menu_panel_base_build(lv_obj_t* parent);
  lv_obj_t* menu_panel_mode_build(lv_obj_t* parent, mune_page_t* page);
  static void menu_dropdown_refresh_event(lv_event_t* e);

  // ---- state and trace files (caller's thread) ---------------------------------------------------------
  // The state of the active mode followed by trace idx of the open window's result: 0, -22, or the first
  // failing write's result.
  static int save_state_trace(std::string path, uint8_t idx);
  // Stages the state and its trace for parameter event 16: 0, or -22 (nothing staged, no event).
  static int load_state_trace(std::string path, uint8_t idx);
  // The trace settings of a staged block that a recalled trace goes to, and how many there are; null for
  // a mode whose traces cannot be recalled. idx may change (SA measurements other than swept SA have one
  // trace); head receives the trace record's head when the mode has one.
  static parm_trace_obj* staged_trace(parm_app_t* staged, uint8_t& idx, uint8_t& count, parm_trace_t** head);
  // Points the staged block at recalled trace idx: selected, shown and not updated. The index used, or
  // -22 when the staged mode has no such trace.
  static int stage_trace_settings(parm_app_t* staged, uint8_t idx);
  // Hands a recalled trace (heap, released with free) and its index to the GUI thread for parameter event
  // 16, releasing one staged before and not yet taken.
  static void stage_trace(mtd_trace_t* trace, uint8_t idx);

  // ---- the guard --------------------------------------------------------------------------------------
  // One lock for the process, alive as long as the program: held by the GUI thread while it copies a
  // result into the open window's buffer and while set_mtd_data works on it, by whoever opens or deletes
  // a mode window, and by every other thread around its use of the open window (check its mode first).
  // Recursive: derived windows may take it again inside set_mtd_data.
  static wnd_mode_mutex& mode_lock();

  // ---- common menu callbacks (GUI thread) ------------------------------------------------------------
  static void item_freq_center_clicked_cb(menu_item* item, void* data);
  static void item_freq_span_clicked_cb(menu_item* item, void* data);
  static void item_freq_start_clicked_cb(menu_item* item, void* data);
  static void item_freq_stop_clicked_cb(menu_item* item, void* data);
  static void item_freq_offset_clicked_cb(menu_item* item, void* data);
  static void item_freq_step_clicked_cb(menu_item* item, void* data);
  static void item_freq_stepsw_checked_cb(menu_item* item, void* data, bool state);
  static void item_ampt_ref_clicked_cb(menu_item* item, void* data);
  static void item_ampt_attsw_checked_cb(menu_item* item, void* data, bool state);
  static void item_ampt_att_clicked_cb(menu_item* item, void* data);
  static void item_ampt_YScale_clicked_cb(menu_item* item, void* data);
  static void item_ampt_ofs_clicked_cb(menu_item* item, void* data);
  static void item_ampt_pre_checked_cb(menu_item* item, void* data, bool state);
  static void item_ampt_load_checked_cb(menu_item* item, void* data, bool state);
  static void item_ampt_Cal_Signal_checked_cb(menu_item* item, void* data, bool state);
  static void item_ampt_unt_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_ampt_corr_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_ampt_corr_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_ampt_corr_ena_checked_cb(menu_item* item, void* data, bool state);
  static void item_ampt_corr_close_clicked_cb(menu_item* item, void* data);
  static void item_ampt_corr_edit_clicked_cb(menu_item* item, void* data);
  static void item_ampt_corr_delall_clicked_cb(menu_item* item, void* data);
  static void item_ampt_corr_delall_confirmed(dialog_confirm* dlg, void* data);
  static void item_ampt_corr_sync_cb(menu_item* item, void* data);
  static void item_bw_rbwsw_checked_cb(menu_item* item, void* data, bool state);
  static void item_bw_vbwsw_checked_cb(menu_item* item, void* data, bool state);
  static void item_bw_rbw_clicked_cb(menu_item* item, void* data);
  static void item_bw_vbw_clicked_cb(menu_item* item, void* data);
  static void item_bw_filt_checked_cb(menu_item* item, void* data, bool state);
  static void item_sw_time_auto_checked_cb(menu_item* item, void* data, bool state);
  static void item_sw_time_clicked_cb(menu_item* item, void* data);
  static void item_sw_cont_checked_cb(menu_item* item, void* data, bool state);
  static void item_sw_sig_clicked_cb(menu_item* item, void* data);
  static void item_sw_pts_dirkey(void* data, uint32_t key);
  static void item_trig_type_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_trig_edge_checked_cb(menu_item* item, void* data, bool state);
  static void item_trig_level_clicked_cb(menu_item* item, void* data);
  static void item_trig_delay_clicked_cb(menu_item* item, void* data);
  static void item_trace_obj_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_trace_type_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_trace_det_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_trace_update_checked_cb(menu_item* item, void* data, bool state);
  static void item_trace_display_checked_cb(menu_item* item, void* data, bool state);
  static void item_mkr_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_mkr_type_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_mkr_ref_trace_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_mkr_ref_mrk_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_mkr_x_arg_clicked_cb(menu_item* item, void* data);
  static void item_mkr_x_arg_type_clicked_cb(menu_item* item, void* data);
  static void item_mkr_y_arg_clicked_cb(menu_item* item, void* data);
  static void item_mkr_lines_checked_cb(menu_item* item, void* data, bool state);
  static void item_mkr_close_all_clicked_cb(menu_item* item, void* data);
  static void item_mrk_tab_checked_cb(menu_item* item, void* data, bool state);
  static void item_pk_operate_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_pk_search_clicked_cb(menu_item* item, void* data);
  static void item_pk_next_clicked_cb(menu_item* item, void* data);
  static void item_pk_left_clicked_cb(menu_item* item, void* data);
  static void item_pk_right_clicked_cb(menu_item* item, void* data);
  static void item_pk_min_clicked_cb(menu_item* item, void* data);
  static void item_meas_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_preset_clicked_cb(menu_item* item, void* data);
  static void item_meas_restart_clicked_cb(menu_item* item, void* data);
  static void item_meas_avg_num_clicked_cb(menu_item* item, void* data);
  static void item_meas_limit_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_meas_limit_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_limit_trace_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_limit_ena_checked_cb(menu_item* item, void* data, bool state);
  static void item_meas_limit_marena_checked_cb(menu_item* item, void* data, bool state);
  static void item_meas_limit_type_checked_cb(menu_item* item, void* data, bool state);
  static void item_meas_limit_test_checked_cb(menu_item* item, void* data, bool state);
  static void item_meas_limit_margin_clicked_cb(menu_item* item, void* data);
  static void item_meas_limit_edit_clicked_cb(menu_item* item, void* data);
  static void item_meas_limit_copy_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_limit_build_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_limit_delall_clicked_cb(menu_item* item, void* data);
  static void item_meas_limit_delall_confirmed(dialog_confirm* dlg, void* data);
  static void item_meas_limit_sync_cb(menu_item* item, void* data);
  static void item_mode_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_mode_preset_clicked_cb(menu_item* item, void* data);
  static void item_sys_volume_clicked_cb(menu_item* item, void* data);
  // The keypad's volume setter: clamps to 0..100 first (-169 with the clamped text), then sets it.
  static int item_sys_volume_setup(void* obj, double value, std::string* out);
  static void item_sys_volume_dirkey(void* data, uint32_t key);
  // Fills limit line l from trace t of the window's result: 21 points across the span plus the peaks.
  static void build_limit(wnd_mode* win, uint8_t t, uint8_t l);

  // ---- members --------------------------------------------------------------------------------------
  std::vector<trace_info_t> trace_s;
  lv_obj_t* menu_page_drop = nullptr;
  const lg_unit_t* menu_page_str = nullptr;
  mune_page_t menu_pages[MENU_PAGE_NUM];
  uint32_t menu_page_last = 0;
  lg_unit_t mode_lg;
  std::vector<uint8_t> mode_opt;
  wndow_chart* wnd_chart = nullptr;
  lv_obj_t* middle_panel = nullptr;
  // Written once by the load thread; read by the GUI thread and, under mode_lock(), by readers.
  std::atomic<mtd_meas*> mtd_meas_p{nullptr};
  // The window has an engine, or its load thread is still building one: what is sent to the engine's
  // queue meanwhile waits there for it. Readers hold mode_lock().
  bool engine_expected() const;
  mtd_result_t* mtd_rst_data = nullptr;
  size_t mtd_rst_size = 0;
  // The mode the window was built for; readers on other threads compare it with the mode they expect.
  MODE wnd_mode_type = NUM;

  static load_gate_t load_mutex;
  // Progress of the load thread (0 .. 100), polled by its progress dialog.
  static std::atomic<int> load_pct;
  // A recalled trace (a heap mtd_trace_t) and its target trace, staged for parameter event 16. Written
  // by load_state_trace, taken by the GUI thread.
  static std::atomic<mtd_trace_t*> load_trace;
  static std::atomic<int8_t> load_idx;

 protected:
  // Sends the parameter record and, unless a finger is on the chart, resumes the engine.
  void settle_send();
  // The status-word changes of a new result: log entries, the alignment dialog and the run flags.
  void status_word_update(uint32_t state);
  // Converts the first n amplitudes of a trace copy to the display scale.
  static void trace_scale_convert(float* d, uint32_t n, bool to_volts);
  // The peak table of the result, the pending search (or, on a new result, the continuous one) and the
  // marker read-out. Under the guard and the model lock. A mode whose search works on its own traces
  // replaces it.
  virtual void search_and_read(mtd_result_t* result, bool new_result);
  // The chart's part of the pass (wnd_mode_chart.cpp): finger on the chart, redraw, deletion.
  bool chart_touching() const;
  // After a hand-over: the traces may be new (the chart makes its kept columns again), and it is redrawn.
  void chart_redraw();
  void chart_delete();
  // A drag over the chart (obj) by vec pixels: across it moves the centre frequency by the span shown over
  // the chart's width (f: the shown range), up or down the reference level by the grid shown over its
  // height. False for any other gesture, which the mode handles.
  static bool chart_drag_shift(lv_obj_t* obj, uint8_t ges, lv_point_t vec, const parm_freq_t& f, parm_freq* freq,
                               parm_ampt* ampt);

 private:
  void construct();
  void page_texts_apply();
  int page_of_position(int pos) const;
  int position_of_page(uint8_t idx) const;

  // get_mtd_data's memory of the previous pass.
  uint64_t last_tick = 0;
  bool last_tick_set = false;
  // Whether a pass without a new result hands the held one over again: only when the settings image, the
  // pending peak search or the chart changed since the last hand-over, or a second went by. Redrawing
  // an unchanged held sweep on every pass kept the held program busy drawing the same picture.
  bool handover_due(parm_system* sys, uint64_t now);
  parm_app_t handed_settings{};
  const wndow_chart* handed_chart = nullptr;
  uint64_t handed_tick = 0;
  uint64_t result_tick = 0;
  bool handed_once = false;
  uint32_t last_fpga_state = 0;
  // get_max_power's last result used.
  uint64_t last_uuid = 0;

 public:
  // Percentage of the "Alignment" dialog.
  static std::atomic<int> align_process;
  // Peak searches of the base's hand-over since start-up (for the test of the search-once rule).
  static std::atomic<uint32_t> base_peak_runs;
};
