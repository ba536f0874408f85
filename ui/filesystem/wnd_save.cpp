// The save and recall window (GUI thread).
#include "ui/filesystem/wnd_save.h"

#include "method/diag.h"
#include "method/fs.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trace.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/base/wnd_mode.h"
#include "ui/filesystem/fs_hint.h"
#include "ui/filesystem/wnd_file_list.h"
#include "ui/filesystem/wnd_files.h"
#include "ui/language/lg_pack.h"
#include "ui/wnd_desktop/wnd_desktop.h"

// Puts the choices for saving to and recalling from files on screen and turns them into background
// tasks. Choosing a kind stores it in the static save_type, then points the file list at that
// kind's folder and rebuilds the selectors above it. A save runs from the menu button through a
// name dialog to save_dialog_enter, which checks the name and starts the task. A recall starts
// from the menu button or from a file opened in the list; load_dialog_create works out the kind
// and asks for a target, and load_dialog_enter reads the answer back and starts the task. Both
// hand the task's percentage to a progress dialog, or show a failure hint when no task could
// start.
uint8_t wnd_save::save_type = 0;

namespace {

// The label columns are as wide as their longest label ("Korrektur Auswählen").
const lv_coord_t FUNC_COLS[] = {LV_GRID_CONTENT, 240, LV_GRID_FR(1), LV_GRID_CONTENT, 240, LV_GRID_TEMPLATE_LAST};
// Row 0 holds the first selector and the file filter, row 1 the data type selector of the
// measurement kind. LVGL stores the pointers to these two arrays and does not copy them, so they
// must stay in static storage.
const lv_coord_t FUNC_ROWS[] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};

const lg_item_t* sv_item(size_t unit, size_t item) { return lg_get_item(LG_MOD_FS, unit, item); }
// A missing item, or one without names, gives an empty string, so a gap in the language pack
// leaves a blank label instead of a null dereference. sv_sub does the same for an index past the
// sub-names.
std::string sv_name(size_t unit, size_t item) {
  const lg_item_t* it = sv_item(unit, item);
  return it && !it->name.empty() ? it->name[0] : "";
}
std::string sv_sub(size_t unit, size_t item, size_t k) {
  const lg_item_t* it = sv_item(unit, item);
  return it && it->sub_name.size() > k ? it->sub_name[k] : "";
}
std::string msg_title(size_t msg) {
  const lg_item_t& it = lg_get_msg_item(msg);
  return it.name.empty() ? "" : it.name[0];
}

// "<word>1\n<word>2 ..." for n entries.
std::string numbered(const std::string& word, unsigned n) {
  std::string s;
  // The texts count from 1 but the drop-down positions from 0: word "T" with n = 3 gives
  // "T1\nT2\nT3", and choosing "T2" is read back as index 1. With n = 0 the result is empty.
  for (unsigned i = 1; i <= n; i++) s += (i > 1 ? "\n" : "") + word + std::to_string(i);
  return s;
}

unsigned trace_num() {
  // The shared pointer is loaded once into a local, so the null checks and the call use the same
  // object. Without parameters the count is 0, which leaves the selector without entries.
  // limit_num and corr_num work the same way.
  parm_system* s = window::parm_sys.load();
  return s && s->trace ? s->trace->get_trace_num() : 0;
}
unsigned limit_num() {
  parm_system* s = window::parm_sys.load();
  return s && s->meas ? s->meas->get_limit_num() : 0;
}
unsigned corr_num() {
  parm_system* s = window::parm_sys.load();
  return s && s->ampt ? s->ampt->get_corr_num() : 0;
}

// The mode a recalled file goes to: the open mode window's, else the stored one.
MODE current_mode() {
  if (wnd_mode* w = wnd_desktop::get_mode_wnd()) return w->wnd_mode_type;
  parm_system* s = window::parm_sys.load();
  return s && s->app_parm ? s->stored_mode() : SA;
}

lv_obj_t* dialog_label(lv_obj_t* cont, const std::string& text) {
  lv_obj_t* l = lv_label_create(cont);
  lv_obj_set_width(l, lv_pct(50));
  lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
  lv_obj_set_style_text_font(l, window::font_second, 0);
  lv_label_set_text(l, text.c_str());
  return l;
}

lv_obj_t* dialog_dropdown(lv_obj_t* cont, const std::string& options) {
  // Options this short, such as those of a count of 0, are only logged; the drop-down is still
  // created, because load_dialog_enter counts the children of the dialog.
  if (options.size() < 2) LOG_ERR("Error options\r\n");
  lv_obj_t* d = lv_dropdown_create(cont);
  lv_obj_set_width(d, lv_pct(50));
  lv_obj_set_style_text_font(d, window::font_second, 0);
  lv_dropdown_set_options(d, options.c_str());
  // LVGL sends this event from a drop-down when its list opens, so the callback runs at each
  // opening.
  lv_obj_add_event_cb(d, &window::dropdown_redraw_event_cb, LV_EVENT_READY, nullptr);
  return d;
}

// The recall dialog's file and kind, for its OK.
struct load_ctx_t {
  // A copy of the path, so the recall does not depend on the list's node still existing when the
  // user confirms.
  std::string file;
  uint8_t kind;
};

void load_dialog_enter(dialog_confirm* dlg, void* data) {
  // The recall closes the point editor under the window's lock, which comes before the model's: not under
  // the model's lock of the dispatch.
  parm_model_unlocked unlocked;
  auto* ctx = static_cast<load_ctx_t*>(data);
  lv_obj_t* cont = dlg->get_cont();
  const uint32_t n = lv_obj_get_child_cnt(cont);
  // The selections are found by child position, as load_dialog_create laid them out: label,
  // drop-down, and for measurement data a second pair. The drop-downs are thus children 1 and 3.
  // Kinds with only a file name label, or an unexpected child count, recall with index 0 and type
  // 0.
  uint8_t idx = 0, type = 0;
  if ((ctx->kind == wnd_save::KIND_TRACE_STATE || ctx->kind == wnd_save::KIND_LIMIT ||
       ctx->kind == wnd_save::KIND_CORR) &&
      n == 2) {
    idx = static_cast<uint8_t>(lv_dropdown_get_selected(lv_obj_get_child(cont, 1)));
  } else if (ctx->kind == wnd_save::KIND_MEASURE && n == 4) {
    idx = static_cast<uint8_t>(lv_dropdown_get_selected(lv_obj_get_child(cont, 1)));
    type = static_cast<uint8_t>(lv_dropdown_get_selected(lv_obj_get_child(cont, 3)));
  }
  // Must come before the task starts, since the recall of a limit or correction replaces data that
  // the point editor may have open.
  wnd_save::close_pts_edit_for(ctx->kind);
  // The screen never waits for a recall still running (another client's, on a disk that stopped
  // answering): this one is refused and says so.
  std::atomic<int>* pct = wnd_save::load_task_create(ctx->file, ctx->kind, type, idx, 0);
  if (!pct) {
    hint_load_failed(wnd_save::kind_name(ctx->kind).c_str());
    return;
  }
  // Created only for a task that has started, because the dialog follows the percentage behind
  // pct.
  new dialog_progress_bar(
      msg_title(MSG_STATE_LOADING), pct,
      [](void*) {
        // A recall ends the save and recall window (not the file manager it may have come from).
        if (dynamic_cast<wnd_save*>(wnd_desktop::get_misc_wnd())) wnd_desktop::close_misc_wnd();
      },
      nullptr);
}

}  // namespace

wnd_save::wnd_save(wnd_base* parent, MODE m, std::string, std::string) : wnd_base(parent), mode(m) {
  wnd_type = 3;
  // The order matters: the menu is built from the names language_init collects, and the closing
  // type_selected_cb call needs the file list and function panel of main_panel_build. That call
  // also brings a save_type left by another mode back into range before filling both.
  language_init();
  main_panel_build();
  menu_panel_build();
  type_selected_cb(type_item, this, save_type);
}

wnd_save::~wnd_save() {
  // The name dialog carries this window as its callback data, so it must not outlive it. Deleting
  // a null pointer does nothing, so no check for an open dialog is needed.
  delete dialog_text_edit::get_instance();
  delete dialog_confirm::get_instance();
}

void wnd_save::language_init() {
  main_names = lg_get_unit(LG_MOD_FS, LG_SV_PAGE);
  menu_names = lg_get_unit(LG_MOD_FS, LG_SV_MENU);
  // Starts from an empty item, because this also runs on a language change and the push_back below
  // would otherwise append the kinds a second time.
  mn_type_names = lg_item_t{};
  const lg_item_t* kinds = sv_item(LG_SV_MENU, 0);
  if (kinds) mn_type_names.name = kinds->name;
  const uint8_t n = kind_num(mode);
  if (n == 0) LOG_ERR("Mode<%d> is not supported for importing/exporting windows\r\n", static_cast<int>(mode));
  // Takes the first n kind names in order, so a menu position is also the kind number. A mode can
  // therefore only leave out kinds at the end. The second bound covers a language pack with fewer
  // names than the mode has kinds.
  for (uint8_t k = 0; kinds && k < n && k < kinds->sub_name.size(); k++)
    mn_type_names.sub_name.push_back(kinds->sub_name[k]);
}

void wnd_save::language_transform() {
  language_init();
  // The address is the same as before; language_init has rebuilt the item behind it, so the menu
  // entry has to be given it again. The null checks cover a call before the menu exists.
  if (type_item) type_item->set_string(&mn_type_names);
  if (save_item) save_item->set_string(sv_item(LG_SV_MENU, 1));
  if (load_item) load_item->set_string(sv_item(LG_SV_MENU, 2));
}

void wnd_save::main_panel_build() {
  lv_obj_set_style_pad_all(main_panel, 4, 0);
  lv_obj_set_style_pad_gap(main_panel, 4, 0);

  lv_obj_t* bar = wnd_desktop::misc_title_bar(main_panel, sv_name(LG_SV_PAGE, 0).c_str());
  wnd_desktop::misc_close_btn(bar);

  // Stays empty here; save_func_select fills it and clears it again at each change of kind.
  func_panel = lv_obj_create(main_panel);
  lv_obj_set_size(func_panel, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_pad_ver(func_panel, 10, 0);
  lv_obj_set_style_border_width(func_panel, 1, 0);
  lv_obj_set_style_border_side(func_panel, LV_BORDER_SIDE_BOTTOM, 0);
  lv_obj_set_layout(func_panel, LV_LAYOUT_GRID);
  lv_obj_set_grid_dsc_array(func_panel, FUNC_COLS, FUNC_ROWS);
  lv_obj_clear_flag(func_panel, LV_OBJ_FLAG_SCROLLABLE);

  lv_obj_t* holder = lv_obj_create(main_panel);
  lv_obj_set_width(holder, lv_pct(100));
  lv_obj_set_flex_grow(holder, 1);
  lv_obj_set_style_pad_all(holder, 0, 0);
  lv_obj_set_style_pad_gap(holder, 4, 0);
  lv_obj_set_style_border_width(holder, 0, 0);
  lv_obj_set_flex_flow(holder, LV_FLEX_FLOW_COLUMN);
  lv_obj_clear_flag(holder, LV_OBJ_FLAG_SCROLLABLE);
  file_list = new wnd_file_list(holder, nullptr, "", true, LIST_PROP_SIZE | LIST_PROP_DATE);
  lv_obj_set_flex_grow(file_list->get_wnd(), 1);
  lv_obj_move_to_index(file_list->get_func_obj(), 0);
  // Opening a file of one of these types starts the recall dialog. refresh shows the recall button
  // for the same seven types, so a new type has to be added in both places.
  for (uint32_t t : {FILE_TYPE_STATE, FILE_TYPE_TRACE, FILE_TYPE_CSV, FILE_TYPE_LIMIT, FILE_TYPE_CORR, FILE_TYPE_SCAN,
                     FILE_TYPE_SIG})
    file_list->set_opened_cb(t, &wnd_save::file_list_opened_cb, this);
  add_child_wnd(file_list);
}

void wnd_save::menu_panel_build() {
  lv_obj_set_style_pad_gap(menu_panel, 6, 0);
  type_item = new menu_item(menu_panel, &mn_type_names, &wnd_save::type_selected_cb, this, &save_type, 1, 0, {});
  save_item = new menu_item(menu_panel, sv_item(LG_SV_MENU, 1), &wnd_save::save_btn_clicked_event, this,
                            static_cast<std::string*>(nullptr));
  load_item = new menu_item(menu_panel, sv_item(LG_SV_MENU, 2), &wnd_save::load_btn_clicked_event, this,
                            static_cast<std::string*>(nullptr));
  menu_item_list.push_back(type_item);
  menu_item_list.push_back(save_item);
  menu_item_list.push_back(load_item);
  // A mode without kinds has nothing to save. The recall button is governed separately, by the
  // selected file in refresh.
  if (mn_type_names.sub_name.empty()) save_item->set_enable(false);
}

void wnd_save::refresh() {
  // Does nothing until both the menu and the list have been built.
  if (!load_item || !file_list) return;
  fs_node_t* n = file_list->get_selected();
  bool show = false;
  if (n) {
    switch (n->type) {
      case FILE_TYPE_STATE:
      case FILE_TYPE_TRACE:
      case FILE_TYPE_CSV:
      case FILE_TYPE_LIMIT:
      case FILE_TYPE_CORR:
      case FILE_TYPE_SCAN:
      case FILE_TYPE_SIG:
        show = true;
        break;
      default:
        break;
    }
  }
  load_item->set_hidden(!show);
}

// ---- kinds ------------------------------------------------------------------------------------------------

void wnd_save::type_selected_cb(menu_item*, void* data, uint8_t value) {
  auto* self = static_cast<wnd_save*>(data);
  const uint8_t n = kind_num(self->mode);
  // save_type is static and outlives the window, so it may come from a mode with more kinds. For
  // example, 6 left by a mode with seven kinds fails 6 < 5 in a mode with five and becomes 0. With
  // no kinds at all it is also 0, and the list and selectors are left alone.
  save_type = value < n ? value : 0;
  if (n == 0) return;
  self->save_type_select();
  self->save_func_select();
}

void wnd_save::save_type_select() {
  // The folder is fixed first and the disk is then matched to it, since kind_dir makes its own
  // choice of disk and the two lookups can disagree.
  const std::string dir = kind_dir(save_type);
  _dev_disk_t disk;
  if (auto u = dev_disk::get_udisk_writeable())
    disk = *u;
  else if (auto d = dev_disk::get_disk(0))
    disk = *d;
  // The USB disk may have failed its write test in between: the folder tells which disk it is on.
  if (dir.compare(0, disk.path.size(), disk.path) != 0) {
    // The folder does not start with the chosen disk's path, so it is on the local disk; the list
    // must get a disk and folder that belong together.
    if (auto d = dev_disk::get_disk(0)) disk = *d;
  }
  file_list->set_disk(disk, dir);
}

lv_obj_t* wnd_save::selector_add(int row, const std::string& label, const std::string& options) {
  lv_obj_t* l = lv_label_create(func_panel);
  lv_obj_set_style_text_font(l, window::font_second, 0);
  lv_label_set_text(l, label.c_str());
  lv_obj_set_grid_cell(l, LV_GRID_ALIGN_START, 0, 1, LV_GRID_ALIGN_CENTER, static_cast<uint8_t>(row), 1);
  lv_obj_t* d = lv_dropdown_create(func_panel);
  lv_obj_set_grid_cell(d, LV_GRID_ALIGN_STRETCH, 1, 1, LV_GRID_ALIGN_CENTER, static_cast<uint8_t>(row), 1);
  lv_obj_set_style_text_font(d, window::font_second, 0);
  // LVGL copies the option text, so passing a temporary string is fine here and in the other
  // drop-downs.
  lv_dropdown_set_options(d, options.c_str());
  lv_obj_add_event_cb(d, &window::dropdown_redraw_event_cb, LV_EVENT_READY, nullptr);
  return d;
}

void wnd_save::save_func_select() {
  lv_obj_clean(func_panel);
  // lv_obj_clean has just deleted the old drop-downs. Clearing the pointers keeps get_data_type
  // and get_tar_idx from reading freed objects when the new kind has fewer selectors.
  sel_list[0] = sel_list[1] = nullptr;

  filter_label = lv_label_create(func_panel);
  lv_obj_set_style_text_font(filter_label, window::font_second, 0);
  lv_label_set_text(filter_label, sv_name(LG_SV_PAGE, 1).c_str());
  lv_obj_set_grid_cell(filter_label, LV_GRID_ALIGN_START, 3, 1, LV_GRID_ALIGN_CENTER, 0, 1);
  filter_list = lv_dropdown_create(func_panel);
  lv_obj_set_grid_cell(filter_list, LV_GRID_ALIGN_STRETCH, 4, 1, LV_GRID_ALIGN_CENTER, 0, 1);
  lv_obj_set_style_text_font(filter_list, window::font_second, 0);
  lv_dropdown_set_options(filter_list, (std::string("All Files\n*") + kind_suffix(save_type)).c_str());
  lv_obj_add_event_cb(filter_list, &window::dropdown_redraw_event_cb, LV_EVENT_READY, nullptr);
  lv_obj_add_event_cb(filter_list, &wnd_save::filter_list_changed_event, LV_EVENT_VALUE_CHANGED, this);

  const std::string trace_opts = numbered(sv_sub(LG_SV_PAGE, 5, 0), trace_num());
  switch (save_type) {
    case KIND_TRACE_STATE:
      sel_list[0] = selector_add(0, sv_name(LG_SV_PAGE, 2), trace_opts);
      break;
    case KIND_MEASURE: {
      sel_list[0] = selector_add(0, sv_name(LG_SV_PAGE, 2), trace_opts);
      std::string types;
      // The entries follow the order of data_e, so the selected position is the data type itself:
      // in SA, trace, peak and marker are 0, 1 and 2. Other modes offer the trace only.
      const unsigned n = mode == SA ? 3 : 1;
      for (unsigned i = 0; i < n; i++) types += (i ? "\n" : "") + sv_sub(LG_SV_PAGE, 5, i);
      sel_list[1] = selector_add(1, sv_name(LG_SV_PAGE, 5), types);
      break;
    }
    case KIND_LIMIT:
      sel_list[0] = selector_add(0, sv_name(LG_SV_PAGE, 3), numbered(sv_sub(LG_SV_PAGE, 3, 0), limit_num()));
      break;
    case KIND_CORR:
      sel_list[0] = selector_add(0, sv_name(LG_SV_PAGE, 4), numbered(sv_sub(LG_SV_PAGE, 4, 0), corr_num()));
      break;
    default:
      break;
  }
}

void wnd_save::filter_list_changed_event(lv_event_t* e) {
  auto* self = static_cast<wnd_save*>(lv_event_get_user_data(e));
  char buf[51] = {};
  lv_dropdown_get_selected_str(self->filter_list, buf, sizeof buf);
  const std::string s = buf;
  // Stays 0, no restriction, when the text holds none of the suffixes, as with "All Files". An
  // entry such as "*.csv" matches ".csv" and selects FS_PART_CSV.
  fs_filter_t f = 0;
  const std::pair<const char*, fs_filter_t> table[] = {
      {".state", FS_PART_STATE}, {".trace", FS_PART_TRACE}, {".csv", FS_PART_CSV}, {".limit", FS_PART_LIMIT},
      {".corr", FS_PART_CORR},   {".scan", FS_PART_SCAN},   {".sig", FS_PART_SIG}};
  for (const auto& t : table)
    if (s.find(t.first) != std::string::npos) f = t.second;
  self->file_list->set_filter(f);
}

uint8_t wnd_save::get_data_type() const {
  // 255 stands for no data type. save_dialog_create refuses to open for measurement data in that
  // case; for the other kinds it is the normal value.
  if (save_type != KIND_MEASURE || !sel_list[1]) return 255;
  const uint16_t v = lv_dropdown_get_selected(sel_list[1]);
  return v < DATA_NUM ? static_cast<uint8_t>(v) : 255;
}

int wnd_save::get_tar_idx() const { return sel_list[0] ? lv_dropdown_get_selected(sel_list[0]) : -22; }

// ---- saving -----------------------------------------------------------------------------------------------

void wnd_save::save_btn_clicked_event(menu_item* item, void* data) {
  static_cast<wnd_save*>(data)->save_dialog_create(item ? item->get_title_str() : "Save");
}

void wnd_save::save_dialog_create(std::string title) {
  // Checks the kind against the mode again, since save_type is shared by all windows and this
  // method can be called from outside the menu.
  if (save_type >= KIND_NUM || save_type >= kind_num(mode)) return;
  if (save_type == KIND_MEASURE && get_data_type() == 255) return;
  const std::string name = default_name(save_type, get_data_type());
  auto* dlg = new dialog_text_edit(title + "/" + kind_name(save_type), name, &wnd_files::filename_insert_rule,
                                   &wnd_save::save_dialog_enter, this);
  dlg->set_text(name.c_str());
}

void wnd_save::save_dialog_enter(void* data, std::string name) {
  auto* self = static_cast<wnd_save*>(data);
  // The path joins the folder shown in the list, the typed name and the kind's suffix; the user
  // types no suffix. It is only used after the name has passed the check below.
  const std::string path = self->file_list->get_path() + "/" + name + kind_suffix(save_type);
  if (fs::name_valid(name.c_str()) != 0) {
    hint_file_name_inv(name.c_str());
    return;
  }
  // An existing file is never overwritten: the user gets a hint and has to choose another name.
  if (file_exist(path.c_str())) {
    hint_file_exist(name.c_str());
    return;
  }
  // The screen never waits for a save still running (a remote store to a disk that stopped answering):
  // this one is refused and says so.
  std::atomic<int>* pct = save_task_create(path, save_type, self->get_data_type(),
                                           static_cast<uint8_t>(self->get_tar_idx()), nullptr, 0);
  if (!pct) {
    hint_save_failed(kind_name(save_type).c_str());
    return;
  }
  // The task and its dialog can outlast the window, so the end callback first compares the bare
  // address with the open window and dereferences it only on a match.
  new dialog_progress_bar(
      msg_title(MSG_STATE_SAVING), pct,
      [](void* d) {
        // The window may have been closed while the task ran.
        if (wnd_desktop::get_misc_wnd() == d) static_cast<wnd_save*>(d)->file_list->set_path("");
      },
      self);
}

// ---- recalling --------------------------------------------------------------------------------------------

void wnd_save::load_btn_clicked_event(menu_item*, void* data) {
  // Reads the chosen file to tell its kind: not under the model's lock of the dispatch.
  parm_model_unlocked unlocked;
  auto* self = static_cast<wnd_save*>(data);
  if (fs_node_t* n = self->file_list->get_selected()) load_dialog_create(n, self);
}

void wnd_save::file_list_opened_cb(fs_node_t* file, void* data) { load_dialog_create(file, data); }

void wnd_save::load_dialog_create(fs_node_t* file, void*) {
  // The second parameter is unused, so the dialog does not need a save window and can be opened
  // from elsewhere too.
  if (!file || !file->path) return;
  const uint8_t kind = load_file_type(file);
  const MODE mode = current_mode();
  // Owned by the dialog from here on: the close callback frees it, also when the recall is refused
  // and there is no confirm handler.
  auto* ctx = new load_ctx_t{file->path, kind};
  auto close = [](dialog_confirm*, void* d) { delete static_cast<load_ctx_t*>(d); };
  const std::string recall = sv_name(LG_SV_MENU, 2);
  const std::string trace_opts = numbered(sv_sub(LG_SV_PAGE, 2, 0), trace_num());

  bool ok = true;
  std::string title = recall + " / " + kind_name(kind);
  std::string text;
  // Scan and signal tables can be recalled in EMI only, measurement data in SA only. The other
  // known kinds are accepted in any mode.
  if (kind == KIND_SCAN || kind == KIND_SIG) {
    if (mode != EMI) {
      title = sv_name(LG_ERR_DLG, 0);
      text = sv_sub(LG_ERR_DLG, 0, 0);
      ok = false;
    }
  } else if (kind == KIND_INVALID || kind >= KIND_NUM || (kind == KIND_MEASURE && mode != SA)) {
    text = "Invalid Recall File!";
    ok = false;
  }
  // A refused file gets a null confirm handler, so the dialog only shows the reason and cannot
  // start a task.
  auto* dlg = new dialog_confirm(title, close, ok ? &load_dialog_enter : nullptr, ctx);
  lv_obj_t* cont = dlg->get_cont();
  lv_obj_set_width(cont, 400);
  lv_obj_set_height(cont, LV_SIZE_CONTENT);
  lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_COLUMN);
  if (!ok) {
    dialog_label(cont, text);
    return;
  }
  // The order of the children is a contract with load_dialog_enter. An extra widget here would
  // break its count check, and the recall would silently go to index 0.
  switch (kind) {
    case KIND_TRACE_STATE:
      dialog_label(cont, sv_name(LG_SV_PAGE, 2));
      dialog_dropdown(cont, trace_opts);
      break;
    case KIND_MEASURE:
      dialog_label(cont, sv_name(LG_SV_PAGE, 2));
      dialog_dropdown(cont, trace_opts);
      dialog_label(cont, sv_name(LG_SV_PAGE, 5));
      // Only the trace type is offered for a recall, so position 0 is read back as DATA_TRACE.
      dialog_dropdown(cont, sv_sub(LG_SV_PAGE, 5, 0));
      break;
    case KIND_LIMIT:
      dialog_label(cont, sv_name(LG_SV_PAGE, 3));
      dialog_dropdown(cont, numbered(sv_sub(LG_SV_PAGE, 3, 0), limit_num()));
      break;
    case KIND_CORR:
      dialog_label(cont, sv_name(LG_SV_PAGE, 4));
      dialog_dropdown(cont, numbered(sv_sub(LG_SV_PAGE, 4, 0), corr_num()));
      break;
    default:
      // State, scan and signal files have no target to choose, so the dialog just names the file
      // to confirm.
      dialog_label(cont, fs::get_file_name(file->path));
      break;
  }
}
