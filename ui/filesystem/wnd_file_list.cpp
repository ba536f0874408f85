// The file list widget.
#include "ui/filesystem/wnd_file_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "method/diag.h"
#include "method/fs.h"

namespace {

// The title bar and the rows share one height. In the address bar a text is 60 to 100 wide, and 40
// is held back for the button that stands for the folders left out.
constexpr lv_coord_t ROW_H = 36;
constexpr lv_coord_t ADDR_MIN = 60;
constexpr lv_coord_t ADDR_MAX = 100;
constexpr lv_coord_t ADDR_MORE = 40;

lv_color_t folder_colour() { return lv_palette_darken(LV_PALETTE_YELLOW, 3); }

// Name column weight: 10, less 2 for each of the size and date columns.
uint8_t name_grow(list_prop_t prop) {
  // With both extra columns the weights are 6, 2 and 2, with one of them 8 and 2. Title and rows
  // both take the name's weight from here, which keeps their columns in line.
  uint8_t g = 10;
  if (prop & LIST_PROP_SIZE) g -= 2;
  if (prop & LIST_PROP_DATE) g -= 2;
  return g;
}

lv_obj_t* symbol_btn(lv_obj_t* parent, const char* symbol, lv_event_cb_t cb, void* data) {
  lv_obj_t* b = lv_btn_create(parent);
  lv_obj_set_size(b, 48, 48);
  lv_obj_set_style_bg_img_src(b, symbol, 0);
  // LVGL draws a symbol used as a background image in the object's text font, so this sets the
  // size of the icon.
  lv_obj_set_style_text_font(b, &lv_font_montserrat_24, 0);
  lv_obj_add_event_cb(b, cb, LV_EVENT_CLICKED, data);
  return b;
}

// A disk can still be listed while its folder is gone, so the folder itself is tested too.
bool disk_folder_ok(const _dev_disk_t& d) { return !d.path.empty() && is_dir(d.path); }

}  // namespace

// Builds the list first and the button panel second, then fills both through set_path(). The panel
// is a second child of parent, beside the list and not inside it.
wnd_file_list::wnd_file_list(lv_obj_t* parent, _dev_disk_t* disk, std::string path, bool title, list_prop_t prop)
    : window(nullptr), list_obj_prop(prop) {
  // Without a disk, or with one that is not listed, the first disk is taken and the given path is
  // ignored, since it belonged to the other disk.
  if (!disk || dev_disk::is_valid(disk->path) < 0) {
    if (auto d = dev_disk::get_disk(0)) cur_disk = *d;
    path = cur_disk.path;
  } else {
    cur_disk = *disk;
    // A folder that no longer exists is replaced by the root of its disk.
    if (!file_exist(path.c_str())) path = cur_disk.path;
  }
  cur_path = path;
  cur_node = new fs_node(path, 0);

  lv_obj_t* cont = lv_obj_create(parent);
  if (title) {
    lv_obj_set_size(cont, lv_pct(100), lv_pct(100));
    lv_obj_set_style_pad_all(cont, 0, 0);
    lv_obj_set_style_pad_gap(cont, 0, 0);
    lv_obj_set_style_border_width(cont, 1, 0);
    lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_COLUMN);

    lv_obj_t* t = lv_obj_create(cont);
    lv_obj_set_size(t, lv_pct(100), ROW_H);
    lv_obj_set_flex_flow(t, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(t, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_bg_color(t, window::color_item_bg, 0);
    lv_obj_set_style_bg_opa(t, LV_OPA_COVER, 0);
    lv_obj_set_style_border_width(t, 0, 0);
    lv_obj_set_style_pad_all(t, 4, 0);
    lv_obj_clear_flag(t, LV_OBJ_FLAG_SCROLLABLE);
    all_sel = lv_checkbox_create(t);
    lv_checkbox_set_text(all_sel, "");
    // Hidden until set_multi_choice() turns on the tick boxes.
    lv_obj_add_flag(all_sel, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_event_cb(all_sel, &wnd_file_list::all_sel_event, LV_EVENT_VALUE_CHANGED, this);
    // Makes one column heading; grow must match the weight that row_create() gives the same
    // column.
    auto head = [t](const char* text, uint8_t grow, bool centre) {
      lv_obj_t* l = lv_label_create(t);
      lv_label_set_text(l, text);
      lv_obj_set_style_text_font(l, window::font_second, 0);
      lv_obj_set_style_text_color(l, lv_color_hex(0xCCCCCC), 0);
      if (centre) lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
      lv_obj_set_flex_grow(l, grow);
    };
    head("Files", name_grow(prop), false);
    if (prop & LIST_PROP_SIZE) head("Size", 2, true);
    if (prop & LIST_PROP_DATE) head("Date", 2, true);

    lv_list = lv_list_create(cont);
    lv_obj_set_width(lv_list, lv_pct(100));
    lv_obj_set_flex_grow(lv_list, 1);
    lv_obj_set_style_border_width(lv_list, 0, 0);
  } else {
    // Without a title the list is the widget's own object.
    lv_obj_del(cont);
    cont = lv_list = lv_list_create(parent);
    lv_obj_set_size(lv_list, lv_pct(100), lv_pct(100));
    lv_obj_set_style_border_width(lv_list, 1, 0);
  }
  lv_obj_set_style_pad_all(lv_list, 2, 0);
  lv_obj_set_style_pad_gap(lv_list, 2, 0);
  lv_obj_set_flex_flow(lv_list, LV_FLEX_FLOW_COLUMN);

  add_wnd(cont);
  // Comes after the list and cur_node, because building the panel can already switch disks and
  // rebuild the rows.
  func_panel_build(parent);
  add_wnd(func_panel);
  // An empty path stands for cur_path, so this makes the first rows and address buttons.
  set_path("");
  // Polls the disks every 100 ms. Started last, when all that the callback touches exists.
  timer = lv_timer_create(&wnd_file_list::timer_cb, 100, this);
}

wnd_file_list::~wnd_file_list() {
  LOG_DBG("Detele file list %p\r\n", static_cast<void*>(this));
  // The timer holds a pointer to this object and must stop before the object goes.
  if (timer) lv_timer_del(timer);
  // LVGL does not free user data, so the path strings on the address buttons are deleted here,
  // while the buttons can still be reached.
  addr_btns_free();
  delete cur_node;
}

void wnd_file_list::func_panel_build(lv_obj_t* parent) {
  func_panel = lv_obj_create(parent);
  lv_obj_set_size(func_panel, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_flex_flow(func_panel, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(func_panel, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_pad_all(func_panel, 0, 0);
  lv_obj_set_style_border_width(func_panel, 0, 0);
  lv_obj_clear_flag(func_panel, LV_OBJ_FLAG_SCROLLABLE);

  disk_list = lv_dropdown_create(func_panel);
  lv_obj_set_size(disk_list, 160, 48);
  lv_obj_set_style_pad_left(disk_list, 6, 0);
  lv_obj_set_style_pad_right(disk_list, 0, 0);
  lv_obj_set_style_text_font(disk_list, window::font_primary, 0);
  lv_obj_set_style_text_align(disk_list, LV_TEXT_ALIGN_LEFT, 0);
  lv_dropdown_set_dir(disk_list, LV_DIR_BOTTOM);
  lv_dropdown_set_symbol(disk_list, window::img_dsc_arrow);
  lv_dropdown_set_selected_highlight(disk_list, true);
  lv_obj_add_event_cb(disk_list, &window::dropdown_redraw_event_cb, LV_EVENT_READY, nullptr);
  lv_obj_add_event_cb(disk_list, &wnd_file_list::disk_changed_event, LV_EVENT_VALUE_CHANGED, this);

  addr_btns = lv_obj_create(func_panel);
  lv_obj_set_height(addr_btns, 48);
  lv_obj_set_flex_grow(addr_btns, 1);
  lv_obj_set_style_pad_all(addr_btns, 0, 0);
  lv_obj_set_style_border_width(addr_btns, 0, 0);
  lv_obj_clear_flag(addr_btns, LV_OBJ_FLAG_SCROLLABLE);
  // In reverse order the first button made sits at the right end. addr_btns_update() relies on
  // this, as it starts with the deepest folder.
  lv_obj_set_flex_flow(addr_btns, LV_FLEX_FLOW_ROW_REVERSE);
  lv_obj_set_flex_align(addr_btns, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);

  symbol_btn(func_panel, LV_SYMBOL_REFRESH, &wnd_file_list::btn_refresh_event, this);
  symbol_btn(func_panel, LV_SYMBOL_HOME, &wnd_file_list::btn_home_event, this);
  symbol_btn(func_panel, LV_SYMBOL_LEFT, &wnd_file_list::btn_up_event, this);
  // Last, since a missing disk makes this rebuild the rows and the address bar, which must exist
  // by then.
  addr_disk_update();
}

// ---- folder and disk ------------------------------------------------------------------------------------

int wnd_file_list::set_disk(_dev_disk_t disk, std::string path) {
  // An unknown disk is replaced by the first one, if there is one.
  if (dev_disk::is_valid(disk.path) < 0) {
    if (auto d = dev_disk::get_disk(0)) disk = *d;
  }
  cur_disk = disk;
  // Shows the disk in the dropdown. If its folder is missing, this already moves cur_disk to the
  // first disk, and set_path() then falls back to that one's root.
  addr_disk_update();
  set_path(std::move(path));
  return 0;
}

// The way into a folder for the buttons, the rows and the callers alike. An empty path re-reads
// the current folder, and one that does not exist leads to the root of the disk.
int wnd_file_list::set_path(std::string path) {
  if (path.empty()) path = cur_path;
  if (!file_exist(path.c_str())) path = cur_disk.path;
  const int rc = cur_node->reset_path(path);
  // On failure cur_path and the rows stay as they were, so both change only after a successful
  // read.
  if (rc != 0) return rc;
  cur_path = path;
  rows_rebuild();
  return 0;
}

int wnd_file_list::go_parent_dir() {
  // The root of the disk is the top: going up from there does nothing and still returns 0.
  if (cur_path == cur_disk.path) return 0;
  const std::string up = fs::get_file_folder(cur_path);
  if (up.empty()) return 0;
  return set_path(up);
}

int wnd_file_list::go_root_dir() { return set_path(cur_disk.path); }

void wnd_file_list::set_disk_ena(bool ena) {
  if (!disk_list) return;
  if (ena) {
    lv_obj_clear_state(disk_list, LV_STATE_DISABLED);
  } else {
    // Closed first, or an open list would stay on the screen of a control that is disabled.
    lv_dropdown_close(disk_list);
    lv_obj_add_state(disk_list, LV_STATE_DISABLED);
  }
}

void wnd_file_list::set_filter(fs_filter_t filter) {
  cur_node->reset_filter(filter);
  // The rows point at nodes of the old selection, so they are made anew. This also runs the path
  // callback, although the folder is the same.
  rows_rebuild();
}

void wnd_file_list::set_path_changed_cb(ui_event_cb cb, void* data) {
  path_change_cb = cb;
  path_change_data = cb ? data : nullptr;
}

void wnd_file_list::set_disk_changed_cb(ui_event_cb cb, void* data) {
  disk_change_cb = cb;
  disk_change_data = cb ? data : nullptr;
}

void wnd_file_list::set_opened_cb(uint32_t type, obj_event_cb cb, void* data) {
  // The type of a file is the index into the callback arrays; a type outside them is ignored.
  if (type >= OPEN_TYPES) return;
  opened_cb[type] = cb;
  opened_cb_data[type] = data;
}

// Refills the dropdown from the disk list and selects cur_disk. If that disk is gone, it moves to
// the root of the first one, runs the disk callback and returns -1; otherwise it returns 0 and
// leaves the folder alone.
int wnd_file_list::addr_disk_update() {
  std::string opts;
  const size_t n = dev_disk::get_disk_num();
  for (size_t i = 0; i < n; i++) {
    auto d = dev_disk::get_disk(i);
    if (!d) continue;
    // LVGL takes the options as one string with a newline between entries.
    if (!opts.empty()) opts += "\n";
    opts += d->label;
  }
  int idx = dev_disk::is_valid(cur_disk.path);
  bool reset = false;
  if (idx < 0 || !disk_folder_ok(cur_disk)) {
    if (auto d = dev_disk::get_disk(0)) cur_disk = *d;
    idx = 0;
    reset = true;
  }
  // An open list would still show the old options, so it is closed before they are replaced.
  lv_dropdown_close(disk_list);
  lv_dropdown_set_options(disk_list, opts.c_str());
  lv_obj_invalidate(disk_list);
  lv_dropdown_set_selected(disk_list, static_cast<uint16_t>(idx));
  if (reset) {
    // Done after the dropdown is up to date, so the callbacks see the new disk selected.
    go_root_dir();
    if (disk_change_cb) disk_change_cb(disk_change_data);
    return -1;
  }
  return 0;
}

void wnd_file_list::timer_cb(lv_timer_t* t) {
  auto* self = static_cast<wnd_file_list*>(t->user_data);
  if (!self || !self->disk_list) return;
  // Compares counts only, which is cheap enough for each tick; equal counts end the check here.
  const size_t shown = lv_dropdown_get_option_cnt(self->disk_list);
  const size_t num = dev_disk::get_disk_num();
  if (shown == num) return;
  // A hot-plug is seen on several ticks before the list settles: act on the third mismatch.
  if (++self->disk_cmp_cnt > 2) {
    self->disk_cmp_cnt = 0;
    self->addr_disk_update();
    LOG_DBG("disk list: %p, num: %zu, %zu\r\n", static_cast<void*>(self->disk_list), shown, num);
  }
}

void wnd_file_list::disk_changed_event(lv_event_t* e) {
  auto* self = static_cast<wnd_file_list*>(lv_event_get_user_data(e));
  auto d = dev_disk::get_disk(lv_dropdown_get_selected(self->disk_list));
  // The entry can refer to a disk that was removed after the list was filled; the list is then
  // refreshed instead.
  if (!d) {
    self->addr_disk_update();
    return;
  }
  // With no folder behind the chosen disk, the current disk and its rows are kept.
  if (!is_dir(d->path)) return;
  // Must precede go_root_dir(), which takes its path from cur_disk.
  self->cur_disk = *d;
  self->go_root_dir();
  if (self->disk_change_cb) self->disk_change_cb(self->disk_change_data);
}

// ---- rows ----------------------------------------------------------------------------------------------

void wnd_file_list::rows_rebuild() {
  // Cleaning the list deletes the focused row, so the pointer is cleared first; focus_set() would
  // otherwise change a deleted object.
  focus_obj = nullptr;
  lv_obj_clean(lv_list);
  fs_node_t* root = cur_node->get_node();
  if (!root) {
    symbol_show(LV_SYMBOL_CLOSE, "Invalid Disk");
    // Leaves before the address bar and the path callback, so both run only when the folder could
    // be read.
    return;
  }
  uint32_t made = 0;
  if (root->child) {
    // The child array ends with a null pointer, and the array itself can be null.
    for (fs_node_t** c = root->child; *c; c++) {
      row_fill(row_create(), *c);
      made++;
    }
  }
  if (!made) symbol_show(LV_SYMBOL_DIRECTORY, "Folder is Empty");
  // The new rows start without ticks, so the select-all box must not stay ticked. An untitled list
  // has no such box.
  if (all_sel) lv_obj_clear_state(all_sel, LV_STATE_CHECKED);
  addr_btns_update();
  if (path_change_cb) path_change_cb(path_change_data);
}

// Fills the list with one large symbol and a text. The object carries no user data, which is how
// rows() tells it from a file row.
void wnd_file_list::symbol_show(const char* symbol, const char* text) {
  lv_obj_t* c = lv_obj_create(lv_list);
  lv_obj_set_size(c, lv_pct(100), lv_pct(100));
  lv_obj_set_style_border_width(c, 0, 0);
  lv_obj_set_flex_flow(c, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(c, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_t* img = lv_img_create(c);
  lv_img_set_src(img, symbol);
  lv_obj_set_style_text_font(img, &lv_font_montserrat_48, 0);
  lv_obj_t* l = lv_label_create(c);
  lv_obj_set_style_text_font(l, window::font_primary, 0);
  lv_label_set_text(l, text);
}

// Builds a row without content. Its children are 0 the tick box, 1 the icon, 2 the name, then size
// and date if enabled; row_fill(), focus_set() and the selection code rely on these indexes.
lv_obj_t* wnd_file_list::row_create() {
  lv_obj_t* row = lv_obj_create(lv_list);
  lv_obj_set_size(row, lv_pct(100), ROW_H);
  lv_obj_set_style_pad_all(row, 4, 0);
  lv_obj_set_style_pad_gap(row, 2, 0);
  lv_obj_set_style_border_width(row, 0, 0);
  // The background becomes visible only in the checked state, which focus_set() puts on the
  // selected row.
  lv_obj_set_style_bg_opa(row, LV_OPA_TRANSP, 0);
  lv_obj_set_style_bg_opa(row, LV_OPA_COVER, LV_STATE_CHECKED);
  window::selected_look(row);
  lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(row, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_clear_flag(row, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_add_event_cb(row, &wnd_file_list::row_clicked_event, LV_EVENT_CLICKED, this);

  lv_obj_t* ck = lv_checkbox_create(row);
  lv_checkbox_set_text(ck, "");
  // The box takes no clicks of its own, so a tap on it reaches the row, whose handler does the
  // ticking.
  lv_obj_clear_flag(ck, LV_OBJ_FLAG_CLICKABLE);
  lv_obj_add_flag(ck, LV_OBJ_FLAG_EVENT_BUBBLE);
  lv_img_create(row);
  lv_obj_t* name = lv_label_create(row);
  lv_label_set_long_mode(name, LV_LABEL_LONG_CLIP);
  lv_obj_set_style_text_font(name, window::font_second, 0);
  lv_obj_set_style_text_align(name, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_flex_grow(name, name_grow(list_obj_prop));
  if (list_obj_prop & LIST_PROP_SIZE) {
    lv_obj_t* l = lv_label_create(row);
    lv_obj_set_style_text_font(l, window::font_second, 0);
    lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_set_flex_grow(l, 2);
  }
  if (list_obj_prop & LIST_PROP_DATE) {
    lv_obj_t* l = lv_label_create(row);
    lv_obj_set_style_text_font(l, window::font_third, 0);
    lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_set_flex_grow(l, 2);
  }
  return row;
}

void wnd_file_list::row_fill(lv_obj_t* row, fs_node_t* node) {
  lv_obj_t* ck = lv_obj_get_child(row, 0);
  lv_obj_t* img = lv_obj_get_child(row, 1);
  lv_obj_t* name = lv_obj_get_child(row, 2);
  if (check_show)
    lv_obj_clear_flag(ck, LV_OBJ_FLAG_HIDDEN);
  else
    lv_obj_add_flag(ck, LV_OBJ_FLAG_HIDDEN);
  lv_label_set_text(name, node->name ? node->name : "");
  if (node->type == FILE_TYPE_DIR) {
    lv_img_set_src(img, LV_SYMBOL_DIRECTORY);
    // A folder is marked by its colour, except on the selected row, whose texts are all white.
    for (lv_obj_t* o : {img, name}) {
      lv_obj_set_style_text_color(o, folder_colour(), 0);
      lv_obj_set_style_text_color(o, window::color_white, LV_STATE_CHECKED);
    }
  } else if (node->type >= FILE_TYPE_BMP && node->type <= FILE_TYPE_JPG) {
    lv_img_set_src(img, LV_SYMBOL_IMAGE);
  } else {
    lv_img_set_src(img, LV_SYMBOL_FILE);
  }
  // Columns after the name shift when one is switched off: the date is child 4 with a size column
  // and child 3 without.
  int32_t col = 3;
  if (list_obj_prop & LIST_PROP_SIZE) {
    lv_obj_t* l = lv_obj_get_child(row, col++);
    lv_label_set_text(l, node->type == FILE_TYPE_DIR ? "" : fs::get_size(static_cast<uint64_t>(node->size)).c_str());
  }
  if (list_obj_prop & LIST_PROP_DATE) {
    lv_obj_t* l = lv_obj_get_child(row, col++);
    char buf[32] = {};
    struct tm t {};
    time_t m = node->mtime;
    // If the time cannot be converted, buf stays empty and so does the column.
    if (localtime_r(&m, &t)) strftime(buf, sizeof buf, "%y/%m/%d %H:%M", &t);
    lv_label_set_text(l, buf);
  }
  // Marks this as a real row for rows() and gives the click handler its node. The pointer is valid
  // until the node tree is read again, which is why the rows are rebuilt then.
  lv_obj_set_user_data(row, node);
}

// Returns the file rows in the order shown; the message for an empty folder has no node and is
// left out.
std::vector<lv_obj_t*> wnd_file_list::rows() const {
  std::vector<lv_obj_t*> v;
  const uint32_t n = lv_obj_get_child_cnt(lv_list);
  for (uint32_t i = 0; i < n; i++) {
    lv_obj_t* r = lv_obj_get_child(lv_list, static_cast<int32_t>(i));
    if (lv_obj_get_user_data(r)) v.push_back(r);
  }
  return v;
}

void wnd_file_list::focus_set(lv_obj_t* row) {
  // The row's icon and name follow its state: a folder's colour gives way to the selected look.
  auto mark = [](lv_obj_t* r, bool on) {
    for (lv_obj_t* o : {r, lv_obj_get_child(r, 1), lv_obj_get_child(r, 2)})
      window::lv_obj_state_set(o, LV_STATE_CHECKED, on);
  };
  // The old row is unmarked first, so at most one row looks selected; null leaves none.
  if (focus_obj) mark(focus_obj, false);
  focus_obj = row;
  if (focus_obj) mark(focus_obj, true);
}

// In multi-choice mode a click ticks or unticks the row. Otherwise the first click selects it and
// a further click on the same row opens it: a folder is entered, a file goes to the callback for
// its type.
void wnd_file_list::row_clicked_event(lv_event_t* e) {
  auto* self = static_cast<wnd_file_list*>(lv_event_get_user_data(e));
  lv_obj_t* row = lv_event_get_current_target(e);
  auto* node = static_cast<fs_node_t*>(lv_obj_get_user_data(row));
  if (!node) return;
  if (self->check_show) {
    lv_obj_t* ck = lv_obj_get_child(row, 0);
    if (lv_obj_has_state(ck, LV_STATE_CHECKED))
      lv_obj_clear_state(ck, LV_STATE_CHECKED);
    else
      lv_obj_add_state(ck, LV_STATE_CHECKED);
    return;
  }
  if (self->focus_obj != row) {
    self->focus_set(row);
    return;
  }
  if (node->type == FILE_TYPE_DIR) {
    // The row and its entry go with the re-read.
    self->set_path(node->path);
    return;
  }
  // Type 0 and types beyond the callback arrays are not opened.
  if (node->type >= 1 && node->type < OPEN_TYPES && self->opened_cb[node->type])
    self->opened_cb[node->type](node, self->opened_cb_data[node->type]);
}

void wnd_file_list::all_sel_event(lv_event_t* e) {
  auto* self = static_cast<wnd_file_list*>(lv_event_get_user_data(e));
  const bool on = lv_obj_has_state(self->all_sel, LV_STATE_CHECKED);
  // Sets every box to the state of the select-all box, whatever it was before.
  for (lv_obj_t* r : self->rows()) {
    lv_obj_t* ck = lv_obj_get_child(r, 0);
    if (on)
      lv_obj_add_state(ck, LV_STATE_CHECKED);
    else
      lv_obj_clear_state(ck, LV_STATE_CHECKED);
  }
}

// Shows or hides the tick boxes. Ticks and the single selection are cleared in either direction,
// so nothing chosen in one mode carries over into the other.
void wnd_file_list::set_multi_choice(bool ena) {
  // Also read by row_fill(), so rows made later follow the same mode.
  check_show = ena;
  if (all_sel) {
    lv_obj_clear_state(all_sel, LV_STATE_CHECKED);
    if (ena)
      lv_obj_clear_flag(all_sel, LV_OBJ_FLAG_HIDDEN);
    else
      lv_obj_add_flag(all_sel, LV_OBJ_FLAG_HIDDEN);
  }
  for (lv_obj_t* r : rows()) {
    lv_obj_t* ck = lv_obj_get_child(r, 0);
    lv_obj_clear_state(ck, LV_STATE_CHECKED);
    if (ena)
      lv_obj_clear_flag(ck, LV_OBJ_FLAG_HIDDEN);
    else
      lv_obj_add_flag(ck, LV_OBJ_FLAG_HIDDEN);
  }
  focus_set(nullptr);
}

// Selects the row whose path matches exactly and scrolls to it. Without a match the old selection
// is removed and null is returned.
lv_obj_t* wnd_file_list::set_selected(const std::string& path) {
  for (lv_obj_t* r : rows()) {
    auto* node = static_cast<fs_node_t*>(lv_obj_get_user_data(r));
    if (node->path && path == node->path) {
      focus_set(r);
      lv_obj_scroll_to_view(r, LV_ANIM_OFF);
      return r;
    }
  }
  focus_set(nullptr);
  return nullptr;
}

fs_node_t* wnd_file_list::get_selected() {
  // The node belongs to the current listing, so the pointer must not be kept across a change of
  // folder or a refresh.
  return focus_obj ? static_cast<fs_node_t*>(lv_obj_get_user_data(focus_obj)) : nullptr;
}

// Collects paths according to the mode: the ticked rows in multi-choice, otherwise the selected
// row if there is one. The strings are copies and stay valid after the list is rebuilt.
size_t wnd_file_list::get_selected(std::vector<std::string>& out) {
  out.clear();
  if (check_show) {
    for (lv_obj_t* r : rows()) {
      auto* node = static_cast<fs_node_t*>(lv_obj_get_user_data(r));
      if (lv_obj_has_state(lv_obj_get_child(r, 0), LV_STATE_CHECKED) && node->path) out.emplace_back(node->path);
    }
  } else if (fs_node_t* n = get_selected()) {
    if (n->path) out.emplace_back(n->path);
  }
  return out.size();
}

size_t wnd_file_list::get_selected_num() {
  // Counts by the same rule: the selected row outside multi-choice mode, the ticked ones in it.
  if (!check_show) return focus_obj ? 1 : 0;
  size_t n = 0;
  for (lv_obj_t* r : rows())
    if (lv_obj_has_state(lv_obj_get_child(r, 0), LV_STATE_CHECKED)) n++;
  return n;
}

// ---- buttons and address bar -------------------------------------------------------------------------

void wnd_file_list::btn_refresh_event(lv_event_t* e) {
  auto* self = static_cast<wnd_file_list*>(lv_event_get_user_data(e));
  // Multi-choice ends before the re-read, so the new rows are made with their boxes hidden.
  self->set_multi_choice(false);
  self->set_path("");
}

void wnd_file_list::btn_home_event(lv_event_t* e) {
  auto* self = static_cast<wnd_file_list*>(lv_event_get_user_data(e));
  self->set_multi_choice(false);
  self->go_root_dir();
}

void wnd_file_list::btn_up_event(lv_event_t* e) {
  auto* self = static_cast<wnd_file_list*>(lv_event_get_user_data(e));
  self->set_multi_choice(false);
  // At the root this changes no folder, yet multi-choice mode has already ended.
  self->go_parent_dir();
}

void wnd_file_list::addr_btn_event(lv_event_t* e) {
  auto* self = static_cast<wnd_file_list*>(lv_event_get_user_data(e));
  auto* target = static_cast<std::string*>(lv_obj_get_user_data(lv_event_get_current_target(e)));
  if (!target) return;
  const std::string path = *target;  // the bar is rebuilt under the handler
  self->set_multi_choice(false);
  self->set_path(path);
}

void wnd_file_list::addr_btns_free() {
  if (!addr_btns) return;
  const uint32_t n = lv_obj_get_child_cnt(addr_btns);
  for (uint32_t i = 0; i < n; i++) {
    // The buttons themselves stay; the caller or LVGL deletes them. Clearing the pointer keeps a
    // second call from freeing the same string again.
    lv_obj_t* b = lv_obj_get_child(addr_btns, static_cast<int32_t>(i));
    delete static_cast<std::string*>(lv_obj_get_user_data(b));
    lv_obj_set_user_data(b, nullptr);
  }
}

// Rebuilds the path as buttons, from the deepest folder up. With the disk at /mnt/usb and the path
// /mnt/usb/a/b, the parts are /mnt/usb, a and b; b leads to /mnt/usb/a/b and a to /mnt/usb/a. The
// root gets no button here.
void wnd_file_list::addr_btns_update() {
  // The width is only right once the pending layout is done; ADDR_MORE then reserves room for the
  // dots.
  lv_obj_update_layout(addr_btns);
  const lv_coord_t avail = lv_obj_get_width(addr_btns) - ADDR_MORE;
  // The strings go before the buttons, as they can be reached only through them.
  addr_btns_free();
  lv_obj_clean(addr_btns);

  // The disk root is one element, whatever slashes its mount path holds.
  std::vector<std::string> parts;
  std::string rest = cur_path;
  if (!cur_disk.path.empty() && rest.compare(0, cur_disk.path.size(), cur_disk.path) == 0) {
    parts.push_back(cur_disk.path);
    rest = rest.substr(cur_disk.path.size());
  }
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t next = rest.find('/', pos);
    if (next == std::string::npos) next = rest.size();
    // Skips the empty pieces that a leading or doubled slash would give: /a/b yields a and b.
    if (next > pos) parts.push_back(rest.substr(pos, next - pos));
    pos = next + 1;
  }
  // Also protects the loop below, where size() - 1 on an empty vector would wrap around to a huge
  // index.
  if (parts.empty()) return;

  lv_coord_t sum = 0;
  // Ends before index 0, so at the root of the disk, with a single part, no button is made.
  for (size_t i = parts.size() - 1; i >= 1; i--) {
    std::string target = parts[0];
    for (size_t k = 1; k <= i; k++) target += "/" + parts[k];
    lv_obj_t* b = lv_btn_create(addr_btns);
    lv_obj_set_size(b, LV_SIZE_CONTENT, lv_pct(100));
    lv_obj_set_style_pad_all(b, 0, 0);
    // The button owns this copy until addr_btns_free() deletes it.
    lv_obj_set_user_data(b, new std::string(target));
    lv_obj_add_event_cb(b, &wnd_file_list::addr_btn_event, LV_EVENT_CLICKED, this);
    lv_obj_t* l = lv_label_create(b);
    lv_obj_set_style_text_font(l, window::font_second, 0);
    lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_center(l);
    lv_label_set_text(l, parts[i].c_str());
    lv_point_t size{};
    // Measured as one unbroken line, since the width decides between the limits 60 and 100: a text
    // of 30 gets 60, one of 150 gets 100 and dots.
    lv_txt_get_size(&size, parts[i].c_str(), window::font_second, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    lv_coord_t w = size.x;
    if (w > ADDR_MAX) {
      w = ADDR_MAX;
      // Cut with dots on its one line (a content-high label would wrap it inside the word instead).
      lv_label_set_long_mode(l, LV_LABEL_LONG_DOT);
      lv_obj_set_height(l, lv_font_get_line_height(window::font_second));
    } else if (w < ADDR_MIN) {
      w = ADDR_MIN;
    }
    sum += w;
    // The button that no longer fits becomes the dots, but still leads to its own folder. In a bar
    // 400 wide, avail is 360; with four names of 100 the sum reaches 400 at the fourth, so three
    // names and the dots take 300 + 40 = 340, gaps aside.
    if (sum > avail) {
      lv_label_set_long_mode(l, LV_LABEL_LONG_CLIP);
      lv_label_set_text(l, "......");
      lv_obj_set_width(l, ADDR_MORE);
      break;
    }
    lv_obj_set_width(l, w);
  }
  lv_obj_update_layout(addr_btns);
}
