// The save and recall window, and the save and recall tasks it shares with the remote memory commands.
//
// The window offers the file kinds of the mode that opened it (SA: state, trace + state, measurement
// data, limit, correction; EMI adds the scan and signal tables; AD the state only; VSA and RTSA none),
// lists the kind's folder <disk>/<model>/<kind folder> of the first writable USB disk (else the local
// disk), and saves or recalls on a worker thread whose completion percentage a progress dialog follows.
//
// Threads: the window runs on the GUI thread. save_task_create and load_task_create may be called from
// any thread; each direction runs one task at a time, and a second start waits, within a bound, until the
// running one has ended (the GUI thread never waits: a disk that stops answering would hold the screen).
// The tasks call the file routines of the parameter objects and of the open mode window on their own
// thread (the mode window only under wnd_mode::mode_lock(), and only while it is still the open one).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "lvgl.h"
#include "method/fs_tree.h"
#include "parameter/param_storager/parm_app.h"
#include "ui/base/wnd_base.h"

class wnd_file_list;
class wnd_mode;

class wnd_save : public wnd_base {
 public:
  // Save kinds, in menu order; the kind is also the task type.
  enum kind_e : uint8_t {
    KIND_STATE = 0,
    KIND_TRACE_STATE = 1,
    KIND_MEASURE = 2,
    KIND_LIMIT = 3,
    KIND_CORR = 4,
    KIND_SCAN = 5,
    KIND_SIG = 6,
    KIND_NUM = 7,
    KIND_INVALID = 255
  };
  // Data types of the measurement-data kind.
  enum data_e : uint8_t { DATA_TRACE = 0, DATA_PEAK = 1, DATA_MARKER = 2, DATA_SPECTROGRAM = 3, DATA_NUM = 4 };

  // The desktop opens it for the mode of the open mode window (SA without one). disk and path are unused.
  wnd_save(wnd_base* parent, MODE mode, std::string disk = "", std::string path = "");
  ~wnd_save() override;

  void refresh() override;
  void language_transform() override;
  void language_init() override;
  void main_panel_build() override;
  void menu_panel_build() override;

  // ---- kinds, folders and names (any thread) -------------------------------------------------------
  // How many kinds a mode offers (0 for VSA and RTSA).
  static uint8_t kind_num(MODE mode);
  static const char* kind_folder(uint8_t kind);  // "/state" ...; "" for an unknown kind
  static const char* kind_suffix(uint8_t kind);  // ".state" ...; "" for an unknown kind
  // The default name prefix; the measurement-data kind takes its data type's prefix.
  static std::string kind_prefix(uint8_t kind, uint8_t data);
  // The kind's English name, as the log entries write it.
  static std::string kind_name(uint8_t kind);
  // The default file name: prefix "_" local time "%Y%m%d-%H-%M-%S"; empty when there is no prefix.
  static std::string default_name(uint8_t kind, uint8_t data);
  // The folder a kind saves to: the first writable USB disk's, else the local disk's
  // <disk>/<model><kind folder>; created with its parents.
  static std::string kind_dir(uint8_t kind);
  // The recall kind of a listed file: by its type (limit and correction only when their checks accept
  // the file), KIND_INVALID for anything else.
  static uint8_t load_file_type(const fs_node_t* file);

  // ---- tasks (any thread) ------------------------------------------------------------------------
  // Start a save or recall of the file: kind, data type (measurement data) and target index (trace,
  // limit or correction number). The task runs on a detached thread; the result is its completion
  // percentage, which reaches 100 when it has ended (also without a mode window, after logging the
  // failure). These starts (the panel's) and the remote ones below report in percentages of their own: a
  // task of the other kind that starts later leaves the 100 of an ended one as it is. The log gets
  // "Save \"<kind>\" Succeed" or "Faild" (recall: "Load <kind> Succeed" or "Faild(<code>)"). A start
  // waits at most wait_ms while the task of the same direction runs; past it nothing starts, the log gets
  // the failure line (recall: code -16) and the result is null. on_end, when given, is called with the
  // task's result (0 or the routine's error) just before the completion reaches 100, on the task's
  // thread. A save that fails leaves no file of its name behind (unless one was there before).
  using task_end_fn = std::function<void(int result)>;
  static std::atomic<int>* save_task_create(std::string file, uint8_t type, uint8_t data, uint8_t idx,
                                            task_end_fn on_end, int wait_ms);
  static std::atomic<int>* load_task_create(std::string file, uint8_t type, uint8_t data, uint8_t idx, int wait_ms);
  // The outcome of the last task of each direction (0 or the routine's result), valid once its percentage
  // is 100.
  static int save_task_result();
  static int load_task_result();
  // No task of the direction runs: a start now would not wait.
  static bool save_task_idle();
  static bool load_task_idle();
  // GUI thread, before a recall of a limit or correction: closes the mode window's open point editor.
  static void close_pts_edit_for(uint8_t type);
  // Any other thread (the remote memory commands): a recall that first has the GUI thread close an open
  // point editor, as the GUI callers do, and waits up to 3 s for it (a desktop that never passes leaves
  // the editor open); then the recall, as load_task_create starts it but without the pause that shows the
  // dialog's progress bar, and with on_end as for save_task_create. It does not wait for a running
  // recall: the caller waits for load_task_idle() in its own way first (null when one runs).
  static std::atomic<int>* remote_load_task_create(std::string file, uint8_t type, uint8_t data, uint8_t idx,
                                                   task_end_fn on_end = nullptr);
  // Any other thread (the remote memory commands): a save as save_task_create starts it, but without the
  // pause that lets the save dialog's progress bar show, so it ends once the file is written and synced.
  // Like the remote recall, it does not wait for a running save (save_task_idle()).
  static std::atomic<int>* remote_save_task_create(std::string file, uint8_t type, uint8_t data, uint8_t idx,
                                                   task_end_fn on_end = nullptr);
  // Test seam: run on the save task's thread before it writes (a disk that stops answering); null: none.
  static void set_save_hold(std::function<void()> hold);

  // ---- dialogs (GUI thread) ------------------------------------------------------------------------
  // The recall dialog of a listed file (also the file manager's open action for those file types).
  static void load_dialog_create(fs_node_t* file, void* data);
  // The save dialog of the chosen kind with its default name.
  void save_dialog_create(std::string title);
  // The save dialog's confirmation: checks the name and starts the save.
  static void save_dialog_enter(void* data, std::string name);

  // The data type selected for the measurement-data kind, 255 without one.
  uint8_t get_data_type() const;
  // The target selected, or -22 without a target selector.
  int get_tar_idx() const;

  static void type_selected_cb(menu_item* item, void* data, uint8_t value);
  static void save_btn_clicked_event(menu_item* item, void* data);
  static void load_btn_clicked_event(menu_item* item, void* data);
  static void filter_list_changed_event(lv_event_t* e);
  static void file_list_opened_cb(fs_node_t* file, void* data);

  // The selected kind; kept while the program runs, reset to 0 when the mode offers fewer kinds.
  static uint8_t save_type;

  MODE mode = SA;
  lv_obj_t* func_panel = nullptr;
  lv_obj_t* filter_label = nullptr;
  lv_obj_t* filter_list = nullptr;
  lv_obj_t* sel_list[2] = {};
  wnd_file_list* file_list = nullptr;
  lg_item_t mn_type_names;
  const lg_unit_t* main_names = nullptr;
  const lg_unit_t* menu_names = nullptr;
  menu_item* type_item = nullptr;
  menu_item* save_item = nullptr;
  menu_item* load_item = nullptr;

 private:
  void save_type_select();
  void save_func_select();
  // A "label + drop-down" selector row of the function panel.
  lv_obj_t* selector_add(int row, const std::string& label, const std::string& options);
};
