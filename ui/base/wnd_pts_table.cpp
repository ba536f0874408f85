// The point-table editor.
#include "ui/base/wnd_pts_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_meas.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/rtsa/parm_rtsa_trigger.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/menu_item.h"
#include "ui/base/wnd_base.h"
#include "ui/language/lg_general.h"
#include "ui/language/lg_pack.h"

// The registered editor, or null when none is open. bind_common() stores it and the destructor
// takes it out; the static is_..._edit() queries and the close button reach the editor through it.
std::atomic<wnd_pts_table*> wnd_pts_table::instance{nullptr};

namespace {

// Limits v to -lim..lim. NaN needs its own test because it fails both comparisons and would
// otherwise be returned unchanged.
double clamp(double v, double lim) {
  if (std::isnan(v)) return 0;
  return v < -lim ? -lim : v > lim ? lim : v;
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------------

void wnd_pts_table::bind_common(lv_obj_t* parent) {
  (void)parent;
  // The shared tail of the three constructors. They must set tab_type, the owner pointer,
  // pt_ll_arr and pt_ll_num first, since owner_idx() switches on tab_type. An index beyond the
  // last table falls back to table 0. pt_ll has to be valid before build(), which fills the rows
  // from it.
  pt_ll_idx = owner_idx();
  if (pt_ll_idx >= pt_ll_num) pt_ll_idx = 0;
  pt_ll = &pt_ll_arr[pt_ll_idx];
  instance.store(this, std::memory_order_release);
  go_row_num = 0;
  go_row_str = "0";
  build();
}

wnd_pts_table::wnd_pts_table(lv_obj_t* parent, parm_ampt* owner) : window(parent) {
  ampt_cls = owner;
  tab_type = PTS_TAB_CORR;
  // The lists stay with the owner; the editor only points into them. The owner must be non-null
  // here and must outlive the editor, because the destructor still saves from pt_ll.
  pt_ll_arr = owner->corr_pt_ll;
  pt_ll_num = owner->get_corr_num();
  save_file = owner->get_corr_save_name();
  bind_common(parent);
}

wnd_pts_table::wnd_pts_table(lv_obj_t* parent, parm_meas* owner) : window(parent) {
  meas_cls = owner;
  tab_type = PTS_TAB_LIMIT;
  pt_ll_arr = owner->limit_pt_ll;
  pt_ll_num = owner->get_limit_num();
  save_file = owner->get_limit_save_name();
  bind_common(parent);
}

wnd_pts_table::wnd_pts_table(lv_obj_t* parent, parm_rtsa_trigger* owner) : window(parent) {
  trig_cls = owner;
  tab_type = PTS_TAB_FMT;
  pt_ll_arr = owner->FMT_pt_ll;
  pt_ll_num = FMT_MASK_NUM;
  save_file = owner->get_FMT_save_name();
  bind_common(parent);
}

wnd_pts_table::~wnd_pts_table() {
  // Closing posts the current list once more, while pt_ll and pt_ll_idx still name the table on
  // screen.
  if (!save_file.empty()) save();
  for (menu_item*& it : item_vec) {
    delete it;
    it = nullptr;
  }
  // Unregisters only if instance still points here, so a newer editor that has registered itself
  // in the meantime stays registered. The local copy is needed because a failed exchange writes
  // the value it found into its first argument.
  wnd_pts_table* self = this;
  instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

// The table index that the owner holds as selected. refresh() compares it with pt_ll_idx to notice
// a selection made outside this editor. Each case uses the owner pointer that the matching
// constructor has set.
uint8_t wnd_pts_table::owner_idx() const {
  switch (tab_type) {
    case PTS_TAB_CORR: return ampt_cls->ampt->corr_idx;
    case PTS_TAB_LIMIT: return meas_cls->meas_str->limit_idx;
    case PTS_TAB_FMT: return trig_cls->get_FMT_idx();
    default: return 0;
  }
}

bool wnd_pts_table::is_corr_edit() {
  wnd_pts_table* e = get_instance();
  return e && e->tab_type == PTS_TAB_CORR;
}
bool wnd_pts_table::is_limit_edit() {
  wnd_pts_table* e = get_instance();
  return e && e->tab_type == PTS_TAB_LIMIT;
}
bool wnd_pts_table::is_FMT_edit() {
  wnd_pts_table* e = get_instance();
  return e && e->tab_type == PTS_TAB_FMT;
}

// ---- layout ------------------------------------------------------------------------------------------------

void wnd_pts_table::language_init() {
  // Only looks up strings and touches no widget, so build() can call it before the title label
  // exists. Without a page entry the title is empty.
  items_name = lg_get_unit(LG_MOD_GEN, LG_GEN_PTSTAB_MENU);
  const lg_item_t* t = lg_get_item(LG_MOD_GEN, LG_GEN_PTSTAB_PAGE, tab_type);
  title_name = t && !t->name.empty() ? t->name[0] : std::string();
}

void wnd_pts_table::language_transform() {
  language_init();
  // A slot number is also the index of its texts in the language unit, so the order of the
  // PTS_TAB_ slots and of the unit must match. Slots that this table type does not use are null
  // and are skipped.
  for (size_t i = 0; i < item_vec.size(); i++)
    if (item_vec[i] && items_name && i < items_name->size()) item_vec[i]->set_string(&(*items_name)[i]);
  // The delete-all item has one name per table type, so tab_type serves as the name index.
  if (item_vec.size() > PTS_TAB_DEL && item_vec[PTS_TAB_DEL]) item_vec[PTS_TAB_DEL]->set_name_str_idx(tab_type);
  if (title_obj) lv_label_set_text(title_obj, title_name.c_str());
}

namespace {

lv_obj_t* bare(lv_obj_t* parent) {
  lv_obj_t* o = lv_obj_create(parent);
  lv_obj_set_style_pad_all(o, 0, 0);
  lv_obj_set_style_pad_gap(o, 0, 0);
  lv_obj_set_style_border_width(o, 0, 0);
  return o;
}

}  // namespace

void wnd_pts_table::build() {
  language_init();
  lv_obj_t* root = get_wnd();
  if (!root) return;
  lv_obj_set_size(root, 380, lv_pct(100));
  lv_obj_set_style_border_width(root, 1, 0);
  lv_obj_set_style_pad_all(root, 0, 0);
  lv_obj_set_style_pad_gap(root, 0, 0);
  // Static because LVGL stores the pointers and reads the arrays again at each layout. The fixed
  // menu column takes 140 of the 380 pixels and leaves the rest to the list.
  static const lv_coord_t cols[] = {LV_GRID_FR(1), 140, LV_GRID_TEMPLATE_LAST};
  static const lv_coord_t rows[] = {48, LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  lv_obj_set_grid_dsc_array(root, cols, rows);

  lv_obj_t* title = bare(root);
  lv_obj_set_grid_cell(title, LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 0, 1);
  title_obj = lv_label_create(title);
  lv_obj_set_style_text_font(title_obj, window::font_primary, 0);
  lv_label_set_text(title_obj, title_name.c_str());
  lv_obj_center(title_obj);
  lv_obj_t* close = lv_btn_create(title);
  lv_obj_set_size(close, 40, 40);
  lv_obj_align(close, LV_ALIGN_RIGHT_MID, -10, 0);
  lv_obj_t* cl = lv_label_create(close);
  lv_label_set_text(cl, LV_SYMBOL_CLOSE);
  lv_obj_center(cl);
  lv_obj_add_event_cb(close, btn_close_clicked_cb, LV_EVENT_CLICKED, this);

  lv_obj_t* func = bare(root);
  lv_obj_set_grid_cell(func, LV_GRID_ALIGN_STRETCH, 1, 1, LV_GRID_ALIGN_STRETCH, 1, 1);
  menu_panel_build(func);

  lv_obj_t* lp = bare(root);
  lv_obj_set_grid_cell(lp, LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_STRETCH, 1, 1);
  lv_obj_set_flex_flow(lp, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(lp, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  // The heading reuses the row builder so that its columns line up with the data. It has no point,
  // and its parent carries no user data, so editor_of() yields null and the row handlers do
  // nothing for it. It also sits outside list_cont and is therefore not counted by row_count().
  lv_obj_t* head = list_item_create(lp, nullptr);
  lv_label_set_text(lv_obj_get_child(head, 0), "");
  lv_label_set_text(lv_obj_get_child(head, 1), "Freq");
  lv_label_set_text(lv_obj_get_child(head, 2), "Ampt");
  for (int i = 0; i < 3; i++) lv_obj_clear_flag(lv_obj_get_child(head, i), LV_OBJ_FLAG_CLICKABLE);
  lv_obj_set_style_text_align(lv_obj_get_child(head, 1), LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_set_style_text_align(lv_obj_get_child(head, 2), LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_clear_flag(head, LV_OBJ_FLAG_CLICKABLE);
  list_cont = lv_list_create(lp);
  lv_obj_set_width(list_cont, lv_pct(100));
  lv_obj_set_flex_grow(list_cont, 1);
  lv_obj_set_style_pad_all(list_cont, 0, 0);
  lv_obj_set_style_pad_gap(list_cont, 0, 0);
  lv_obj_set_style_border_width(list_cont, 0, 0);
  // Row callbacks and point setters receive only a row or one of its labels; editor_of() finds the
  // editor through this pointer.
  lv_obj_set_user_data(list_cont, this);
  list_item_fill();
}

void wnd_pts_table::menu_panel_build(lv_obj_t* p) {
  lv_obj_set_flex_flow(p, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(p, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  // Every slot starts out null and only those for this table type are filled, so code that walks
  // item_vec has to test each entry.
  item_vec.assign(PTS_TAB_SLOTS, nullptr);
  auto text = [this](uint8_t slot) -> const lg_item_t* {
    return items_name && slot < items_name->size() ? &(*items_name)[slot] : nullptr;
  };
  const uint8_t sel = tab_type == PTS_TAB_LIMIT ? PTS_TAB_SELLMT : tab_type == PTS_TAB_CORR ? PTS_TAB_SELCOR : PTS_TAB_SELFMT;
  item_vec[sel] = new menu_item(p, text(sel), item_data_selected_cb, this, &pt_ll_idx, 0, pt_ll_num, {});
  if (tab_type == PTS_TAB_LIMIT || tab_type == PTS_TAB_FMT) {
    // Only the limit constructor sets meas_cls, so in this branch a null meas_cls means that
    // trig_cls is set. The items are handed the address of the owner's own strings, which is why
    // refresh() locks the model around them.
    std::string* xs = const_cast<std::string*>(meas_cls ? &meas_cls->get_limit_x_ofs_str() : &trig_cls->get_FMT_x_ofs_str());
    std::string* ys = const_cast<std::string*>(meas_cls ? &meas_cls->get_limit_y_ofs_str() : &trig_cls->get_FMT_y_ofs_str());
    item_vec[PTS_TAB_XOFS] = new menu_item(p, text(PTS_TAB_XOFS), item_x_ofs_clicked_cb, this, xs);
    item_vec[PTS_TAB_YOFS] = new menu_item(p, text(PTS_TAB_YOFS), item_y_ofs_clicked_cb, this, ys);
    if (meas_cls) {
      item_vec[PTS_TAB_XOFS]->add_key_event(&parm_dirkey<&parm_meas::limit_set_x_ofs_dirkey>, meas_cls);
      item_vec[PTS_TAB_YOFS]->add_key_event(&parm_dirkey<&parm_meas::limit_set_y_ofs_dirkey>, meas_cls);
    } else {
      item_vec[PTS_TAB_XOFS]->add_key_event(&parm_dirkey<&parm_rtsa_trigger::FMT_set_x_ofs_dirkey>, trig_cls);
      item_vec[PTS_TAB_YOFS]->add_key_event(&parm_dirkey<&parm_rtsa_trigger::FMT_set_y_ofs_dirkey>, trig_cls);
    }
    item_vec[PTS_TAB_APPLY] = new menu_item(p, text(PTS_TAB_APPLY), item_apply_ofs_clicked_cb, this, nullptr);
  }
  item_vec[PTS_TAB_GO] = new menu_item(p, text(PTS_TAB_GO), item_go_row_clicked_cb, this, &go_row_str);
  // The lambda drops the int result, as the key hook takes a function without one. The item passes
  // the editor as data, which set_row_dirkey() expects.
  item_vec[PTS_TAB_GO]->add_key_event([](void* d, uint32_t k) { (void)set_row_dirkey(d, k); }, this);
  item_vec[PTS_TAB_INSER] = new menu_item(p, text(PTS_TAB_INSER), item_ins_row_clicked_cb, this, nullptr);
  item_vec[PTS_TAB_DELROW] = new menu_item(p, text(PTS_TAB_DELROW), item_del_row_clicked_cb, this, nullptr);
  item_vec[PTS_TAB_DEL] = new menu_item(p, text(PTS_TAB_DEL), item_del_all_clicked_cb, this, nullptr);
  item_vec[PTS_TAB_DEL]->set_name_str_idx(tab_type);
  // build() has not created list_cont yet at this point; list_item_fill() copes with that by
  // returning on a null list.
  refresh();
}

// Builds one row with three labels whose child order is fixed: 0 number, 1 frequency, 2 amplitude.
// Setters and key handlers rely on these positions. pt is stored as user data without a copy, so a
// row must not be used for its point after that point is freed.
lv_obj_t* wnd_pts_table::list_item_create(lv_obj_t* list, sa_pt_t* pt) {
  lv_obj_t* row = lv_obj_create(list);
  lv_obj_set_size(row, lv_pct(100), 40);
  lv_obj_set_style_pad_all(row, 1, 0);
  lv_obj_set_style_pad_gap(row, 0, 0);
  lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(row, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_border_side(row, LV_BORDER_SIDE_FULL, 0);
  lv_obj_set_style_border_width(row, 1, 0);
  lv_obj_set_style_outline_width(row, 0, 0);
  window::selected_look(row);
  lv_obj_clear_flag(row, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_user_data(row, pt);
  lv_obj_t* idx = lv_label_create(row);
  lv_obj_set_size(idx, 36, LV_SIZE_CONTENT);
  lv_obj_set_style_text_align(idx, LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_set_style_text_font(idx, window::font_third, 0);
  lv_label_set_long_mode(idx, LV_LABEL_LONG_WRAP);
  lv_group_t* g = lv_group_get_default();
  for (int i = 0; i < 2; i++) {
    lv_obj_t* v = lv_label_create(row);
    lv_obj_set_height(v, lv_pct(100));
    lv_obj_set_flex_grow(v, 4);
    lv_obj_set_style_border_color(v, window::color_lv_grey, 0);
    lv_obj_set_style_border_width(v, 1, 0);
    lv_obj_set_style_border_side(v, i == 0 ? (LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT) : LV_BORDER_SIDE_NONE, 0);
    lv_obj_set_style_text_align(v, LV_TEXT_ALIGN_RIGHT, 0);
    lv_obj_set_style_text_font(v, window::font_third, 0);
    // Removes the styles already present for the key-focus state. It has to come before the three
    // settings below, since it would take those away as well.
    lv_obj_remove_style(v, nullptr, LV_STATE_FOCUS_KEY);
    // The focused value is red on a black fill of its own: its row is the selected one, whose blue red does
    // not read on.
    lv_obj_set_style_text_color(v, window::color_red, LV_STATE_FOCUS_KEY);
    lv_obj_set_style_bg_color(v, window::color_black, LV_STATE_FOCUS_KEY);
    lv_obj_set_style_bg_opa(v, LV_OPA_COVER, LV_STATE_FOCUS_KEY);
    // Both values join the group ahead of their row, so key navigation visits frequency, amplitude
    // and then the row. Without a default group the row still works by touch.
    if (g) lv_group_add_obj(g, v);
    // LVGL labels are not clickable by default, and without this flag list_var_clicked() would not
    // be called for a touch.
    lv_obj_add_flag(v, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_add_flag(v, LV_OBJ_FLAG_CLICK_FOCUSABLE);
    lv_obj_add_flag(v, LV_OBJ_FLAG_USER_4);
    lv_obj_add_event_cb(v, list_var_clicked, LV_EVENT_CLICKED, nullptr);
    lv_obj_add_event_cb(v, list_var_key, LV_EVENT_KEY, nullptr);
  }
  if (g) lv_group_add_obj(g, row);
  lv_obj_add_flag(row, LV_OBJ_FLAG_CLICKABLE);
  lv_obj_add_flag(row, LV_OBJ_FLAG_CLICK_FOCUSABLE);
  lv_obj_add_flag(row, LV_OBJ_FLAG_USER_4);
  lv_obj_add_event_cb(row, list_item_key, LV_EVENT_KEY, nullptr);
  lv_obj_add_event_cb(row, list_item_clicked, LV_EVENT_CLICKED, nullptr);
  return row;
}

// The text for a point's amplitude. set_pt_dbm() and set_pt_db() format with the same calls, so a
// change here belongs there too, or a value would look different after an edit than after a
// refill.
std::string wnd_pts_table::ampt_text(const sa_pt_t* pt) const {
  switch (tab_type) {
    case PTS_TAB_LIMIT:
    case PTS_TAB_FMT: return parm_ampt::power_to_string(pt->amp, -1);
    case PTS_TAB_CORR: return parm_base::log_to_str(pt->amp, "dB", 2);
    default: return "---";
  }
}

// idx is the number shown, counted from 1. With a null pt only the number is written.
void wnd_pts_table::list_item_set(lv_obj_t* row, uint32_t idx, const sa_pt_t* pt) {
  lv_label_set_text(lv_obj_get_child(row, 0), std::to_string(idx).c_str());
  if (!pt) return;
  lv_label_set_text(lv_obj_get_child(row, 1), parm_base::freq_to_str(pt->freq, 4, 8).c_str());
  lv_label_set_text(lv_obj_get_child(row, 2), ampt_text(pt).c_str());
}

void wnd_pts_table::list_item_fill() {
  if (!list_cont) return;
  // Held for the whole walk, so the list cannot change under the model lock elsewhere while p
  // steps through it. lv_obj_clean() deletes the old rows, so list_focus is cleared along with
  // them.
  parm_model_dispatch model;
  lv_obj_clean(list_cont);
  list_focus = nullptr;
  uint32_t i = 1;
  for (void* p = mtd_ll_get_head(pt_ll); p; p = mtd_ll_get_next(pt_ll, p)) {
    lv_obj_t* row = list_item_create(list_cont, static_cast<sa_pt_t*>(p));
    list_item_set(row, i++, static_cast<sa_pt_t*>(p));
  }
}

void wnd_pts_table::list_idx_update() {
  // Needed after a row is moved, inserted or deleted: the numbers are plain label text and do not
  // follow the row's position.
  const uint32_t n = row_count();
  for (uint32_t i = 0; i < n; i++) lv_label_set_text(lv_obj_get_child(get_row(i), 0), std::to_string(i + 1).c_str());
}

uint32_t wnd_pts_table::row_count() const { return list_cont ? lv_obj_get_child_cnt(list_cont) : 0; }

// Takes an index from 0, while go_row_num counts from 1. Beyond the last row it returns null,
// which list_focus_set() accepts as no selection.
lv_obj_t* wnd_pts_table::get_row(uint32_t idx) const {
  return idx < row_count() ? lv_obj_get_child(list_cont, (int32_t)idx) : nullptr;
}

// Keeps at most one row checked by clearing the previous one first. That touches the old row, so
// whoever deletes rows has to null list_focus before the next call. A null row just removes the
// selection.
void wnd_pts_table::list_focus_set(lv_obj_t* row, bool scroll) {
  if (list_focus) lv_obj_clear_state(list_focus, LV_STATE_CHECKED);
  list_focus = row;
  if (!row) return;
  lv_obj_add_state(row, LV_STATE_CHECKED);
  if (scroll) lv_obj_scroll_to_view(row, LV_ANIM_ON);
}

// Goes from a row to its list and reads the editor from the list's user data. Null for a null row
// and for the heading.
wnd_pts_table* wnd_pts_table::editor_of(lv_obj_t* row) {
  lv_obj_t* list = row ? lv_obj_get_parent(row) : nullptr;
  return list ? static_cast<wnd_pts_table*>(lv_obj_get_user_data(list)) : nullptr;
}

// ---- saving -------------------------------------------------------------------------------------------------

void wnd_pts_table::save() {
  if (!pt_ll || save_file.empty()) return;
  // Copied under the model's lock and written by the disk writer. The old file stays whole (the list is
  // written to a temporary file first); the user learns of a failure from the log.
  parm_model_dispatch model;
  // The path depends on pt_ll_idx, so each table of an owner has its own file.
  pt_file_post(pt_ll, pt_file_path(save_file, pt_ll_idx));
}

void wnd_pts_table::save_and_new(uint8_t idx) {
  // An index outside the owner's tables changes nothing, and the current list stays on screen.
  if (pt_ll_idx >= pt_ll_num || idx >= pt_ll_num) return;
  // Has to run before the two assignments below, because save() takes both the list and the file
  // index from the members. Afterwards the old list would no longer be posted.
  save();
  pt_ll_idx = idx;
  pt_ll = &pt_ll_arr[idx];
  list_item_fill();
  list_focus = nullptr;
  go_row_num = 0;
  go_row_str = "0";
}

// Hands an edit to the hardware only for a correction table, and only while correction is enabled.
// Edits of the other two table types stop here.
void wnd_pts_table::corr_update() const {
  if (tab_type == PTS_TAB_CORR && parm_ampt::correction_is_ena()) parm_base::update_fpga();
}

void wnd_pts_table::refresh() {
  {
    // The items show texts of the record that a remote command rewrites under the model lock.
    parm_model_dispatch model;
    for (menu_item* it : item_vec)
      if (it) it->refresh();
  }
  // Follows a selection made in the owner without this editor. After item_data_selected_cb() both
  // indices agree, so nothing is reloaded here.
  if (owner_idx() != pt_ll_idx) save_and_new(owner_idx());
  // Reads and clears the request in one step. A request stored while the rows are being refilled
  // is thus kept for the next refresh and not wiped by a later reset.
  if (is_apply_ofs.exchange(false, std::memory_order_acq_rel)) {
    list_focus = nullptr;
    list_item_fill();
  }
}

// ---- point setters -------------------------------------------------------------------------------------------

int wnd_pts_table::set_pt_freq(void* data, double v, std::string* out) {
  (void)out;
  auto* row = static_cast<lv_obj_t*>(data);
  wnd_pts_table* e = editor_of(row);
  auto* pt = row ? static_cast<sa_pt_t*>(lv_obj_get_user_data(row)) : nullptr;
  if (!e || !pt) return 0;
  uint32_t pos = 0;
  int moved;
  {
    parm_model_dispatch model;
    pt->freq = clamp(v, FREQ_LIMIT);
    // A nonzero result means the point has a new place in the list, with pos as its index. The row
    // must follow, or row order and list order would part. If pos is 2, the row becomes the third
    // and list_idx_update() numbers it 3.
    moved = pt_idx_check(e->pt_ll, pt, &pos);
  }
  lv_label_set_text(lv_obj_get_child(row, 1), parm_base::freq_to_str(pt->freq, 4, 8).c_str());
  if (moved != 0) {
    std::fprintf(stderr, "[INF][f: %s(),l:%d]: pt move to %u\r\n", "set_pt_freq", __LINE__, pos);
    lv_obj_move_to_index(row, (int32_t)pos);
    lv_obj_scroll_to_view(row, LV_ANIM_ON);
    e->list_idx_update();
  }
  e->corr_update();
  e->save();
  return 0;
}

int wnd_pts_table::set_pt_dbm(void* data, double v, std::string* out) {
  (void)out;
  auto* row = static_cast<lv_obj_t*>(data);
  wnd_pts_table* e = editor_of(row);
  auto* pt = row ? static_cast<sa_pt_t*>(lv_obj_get_user_data(row)) : nullptr;
  if (!e || !pt) return 0;
  {
    parm_model_dispatch model;
    // No corr_update() follows in this setter: list_var_clicked() and list_var_key() use it only
    // for limit and FMT tables, and correction tables go through set_pt_db().
    pt->amp = (amp_t)clamp(v, AMPT_LIMIT);
  }
  lv_label_set_text(lv_obj_get_child(row, 2), parm_ampt::power_to_string(pt->amp, -1).c_str());
  e->save();
  return 0;
}

int wnd_pts_table::set_pt_db(void* data, double v, std::string* out) {
  (void)out;
  auto* row = static_cast<lv_obj_t*>(data);
  wnd_pts_table* e = editor_of(row);
  auto* pt = row ? static_cast<sa_pt_t*>(lv_obj_get_user_data(row)) : nullptr;
  if (!e || !pt) return 0;
  {
    parm_model_dispatch model;
    pt->amp = (amp_t)clamp(v, AMPT_LIMIT);
  }
  lv_label_set_text(lv_obj_get_child(row, 2), parm_base::log_to_str(pt->amp, "dB", 2).c_str());
  e->corr_update();
  e->save();
  return 0;
}

int wnd_pts_table::set_freq_dirkey(void* row, uint32_t key) {
  auto* pt = row ? static_cast<sa_pt_t*>(lv_obj_get_user_data(static_cast<lv_obj_t*>(row))) : nullptr;
  if (!pt) return 0;
  // The key rule only computes the new value. Going through set_pt_freq() gives a key step the
  // same clamping, reordering and saving as a typed value.
  return set_pt_freq(row, parm_freq::freq_dirkey_span_rule(pt->freq, key), nullptr);
}

int wnd_pts_table::set_dbm_dirkey(void* row, uint32_t key) {
  auto* pt = row ? static_cast<sa_pt_t*>(lv_obj_get_user_data(static_cast<lv_obj_t*>(row))) : nullptr;
  if (!pt) return 0;
  return set_pt_dbm(row, parm_ampt::dbm_dirkey_rule(pt->amp, key), nullptr);
}

int wnd_pts_table::set_db_dirkey(void* row, uint32_t key) {
  auto* pt = row ? static_cast<sa_pt_t*>(lv_obj_get_user_data(static_cast<lv_obj_t*>(row))) : nullptr;
  if (!pt) return 0;
  // One key press is a step of 1: from 3, up or right gives 4, down or left gives 2. The limit is
  // applied in set_pt_db().
  double v = pt->amp;
  if (key == LV_KEY_UP || key == LV_KEY_RIGHT) v += 1;
  if (key == LV_KEY_DOWN || key == LV_KEY_LEFT) v -= 1;
  return set_pt_db(row, v, nullptr);
}

// ---- rows ---------------------------------------------------------------------------------------------------

int wnd_pts_table::set_cur_row(void* data, double v, std::string* out) {
  auto* e = static_cast<wnd_pts_table*>(data);
  if (!e) return 0;
  const uint32_t n = e->row_count();
  int ret = 0;
  // Cuts off fractions and treats NaN and negatives as 0, which means no row. With 5 rows, 2.9
  // selects row 2, while 9 selects row 5, returns -169 and puts "5" into out.
  double r = std::isnan(v) ? 0 : std::trunc(v);
  if (r < 0) r = 0;
  if (r > n) {
    r = n;
    ret = -169;
    if (out) *out = std::to_string(n);
  }
  const uint32_t row = (uint32_t)r;
  if (row == 0) {
    e->list_focus_set(nullptr, false);
  } else {
    e->list_focus_set(e->get_row(row - 1), true);
  }
  e->go_row_num = row;
  e->go_row_str = std::to_string(row);
  // Comes after go_row_str is set, so that the menu item shows the new number.
  e->refresh();
  return ret;
}

int wnd_pts_table::set_row_dirkey(void* editor, uint32_t key) {
  auto* e = static_cast<wnd_pts_table*>(editor);
  const uint32_t n = e ? e->row_count() : 0;
  if (!e || !e->list_focus || n < 2) return 0;
  // Signed and 64 bits wide so that a step up from 0 gives -1 and not a huge number. Both ends
  // wrap: with 5 rows, up from 1 gives 0 and becomes 5, down from 5 gives 6 and becomes 1.
  int64_t r = e->go_row_num;
  if (key == LV_KEY_UP || key == LV_KEY_RIGHT) r--;
  if (key == LV_KEY_DOWN || key == LV_KEY_LEFT) r++;
  if (r <= 0) r = n;
  if (r > (int64_t)n) r = 1;
  e->go_row_num = (uint32_t)r;
  e->go_row_str = std::to_string(r);
  e->list_focus_set(e->get_row((uint32_t)r - 1), true);
  return 0;
}

void wnd_pts_table::list_item_clicked(lv_event_t* e) {
  lv_obj_t* row = lv_event_get_target(e);
  if (wnd_pts_table* ed = editor_of(row)) ed->list_focus_set(row, false);
}

void wnd_pts_table::list_item_key(lv_event_t* e) {
  lv_obj_t* row = lv_event_get_target(e);
  wnd_pts_table* ed = editor_of(row);
  const uint32_t n = ed ? ed->row_count() : 0;
  if (!ed || n < 2) return;
  const uint32_t key = lv_event_get_key(e);
  int64_t i = lv_obj_get_index(row);
  if (key == LV_KEY_UP || key == LV_KEY_RIGHT) {
    // Indices count from 0 here and wrap at both ends: with 4 rows, up from 0 leads to 3 and down
    // from 3 leads to 0.
    i = i == 0 ? n - 1 : i - 1;
  } else if (key == LV_KEY_DOWN || key == LV_KEY_LEFT) {
    i = i + 1 >= (int64_t)n ? 0 : i + 1;
  } else {
    return;
  }
  ed->list_focus_set(ed->get_row((uint32_t)i), true);
}

void wnd_pts_table::list_var_clicked(lv_event_t* e) {
  lv_obj_t* v = lv_event_get_target(e);
  lv_obj_t* row = lv_obj_get_parent(v);
  wnd_pts_table* ed = editor_of(row);
  if (!ed) return;
  ed->list_focus_set(row, false);
  // The first click only gives the value key focus; a click on a value that already has it opens
  // the keypad. The state is added by hand after focusing, because LVGL sets it on its own only
  // for focus from a keypad or encoder, not from a touch.
  if (!lv_obj_has_state(v, LV_STATE_FOCUS_KEY)) {
    lv_group_focus_obj(v);
    lv_obj_add_state(v, LV_STATE_FOCUS_KEY);
    return;
  }
  const bool freq = lv_obj_get_index(v) == 1;
  dialog_keypad::kp_unt_tp_t unit;
  // Unit and setter are chosen as a pair. Correction points use dB with set_pt_db(), the other
  // tables use the current power unit with set_pt_dbm(), and frequency is the same for all three.
  set_dlb_cb_t set;
  if (freq) {
    unit = dialog_keypad::KEYPAD_UNIT_FREQ;
    set = set_pt_freq;
  } else if (ed->tab_type == PTS_TAB_CORR) {
    unit = dialog_keypad::KEYPAD_UNIT_dB;
    set = set_pt_db;
  } else {
    unit = (dialog_keypad::kp_unt_tp_t)parm_ampt::get_unit_type();
    set = set_pt_dbm;
  }
  // The setter is given the row and not the label, since it finds both the point and the editor
  // through the row.
  new dialog_keypad(v, freq ? "Freq" : "Ampt", lv_label_get_text(v), unit, set, row, wnd_base::item_str_set_rule,
                    LV_ALIGN_OUT_LEFT_TOP);
}

void wnd_pts_table::list_var_key(lv_event_t* e) {
  lv_obj_t* v = lv_event_get_target(e);
  lv_obj_t* row = lv_obj_get_parent(v);
  wnd_pts_table* ed = editor_of(row);
  if (!ed) return;
  const uint32_t key = lv_event_get_key(e);
  if (key == LV_KEY_UP || key == LV_KEY_DOWN || key == LV_KEY_LEFT || key == LV_KEY_RIGHT) {
    if (lv_obj_get_index(v) == 1) {
      (void)set_freq_dirkey(row, key);
    } else if (ed->tab_type == PTS_TAB_CORR) {
      (void)set_db_dirkey(row, key);
    } else {
      (void)set_dbm_dirkey(row, key);
    }
    return;
  }
  if ((key >= '0' && key <= '9') || key == '-' || key == '.') {
    // Typing a digit, minus or point starts an edit. lv_event_send() runs list_var_clicked()
    // before it returns, so for a value with key focus the keypad exists by the time the typed
    // character is added to its line.
    lv_event_send(v, LV_EVENT_CLICKED, nullptr);
    dialog_keypad::text_line_add((char)key);
  }
}

// ---- menu ------------------------------------------------------------------------------------------------------

void wnd_pts_table::item_data_selected_cb(menu_item* item, void* data, uint8_t idx) {
  (void)item;
  auto* e = static_cast<wnd_pts_table*>(data);
  if (!e) return;
  // Saves and switches the editor first, then tells the owner. Exactly one of the three owner
  // pointers is set, so one select call runs.
  e->save_and_new(idx);
  if (e->meas_cls) e->meas_cls->limit_select(idx);
  if (e->trig_cls) e->trig_cls->FMT_select(idx);
  if (e->ampt_cls) e->ampt_cls->corr_select(idx);
}

void wnd_pts_table::item_go_row_clicked_cb(menu_item* item, void* data) {
  wnd_base::item_call_keypad_num(item, set_cur_row, data);
}

void wnd_pts_table::item_x_ofs_clicked_cb(menu_item* item, void* data) {
  auto* e = static_cast<wnd_pts_table*>(data);
  if (!e) return;
  if (e->meas_cls) wnd_base::item_call_keypad_freq(item, parm_meas::limit_set_x_ofs, e->meas_cls);
  if (e->trig_cls) wnd_base::item_call_keypad_freq(item, parm_rtsa_trigger::FMT_set_x_ofs, e->trig_cls);
}

void wnd_pts_table::item_y_ofs_clicked_cb(menu_item* item, void* data) {
  auto* e = static_cast<wnd_pts_table*>(data);
  if (!e) return;
  if (e->meas_cls) wnd_base::item_call_keypad_dB(item, parm_meas::limit_set_y_ofs, e->meas_cls);
  if (e->trig_cls) wnd_base::item_call_keypad_dB(item, parm_rtsa_trigger::FMT_set_y_ofs, e->trig_cls);
}

void wnd_pts_table::item_apply_ofs_clicked_cb(menu_item* item, void* data) {
  (void)item;
  // Falls back to the registered editor when the caller passes no data.
  auto* e = data ? static_cast<wnd_pts_table*>(data) : get_instance();
  if (!e) return;
  {
    parm_model_dispatch model;
    if (e->meas_cls) e->meas_cls->limit_apply_ofs(-1);
    if (e->trig_cls) e->trig_cls->FMT_apply_ofs(-1);
  }
  // The rows still show the old values. The refill is left to refresh(), which picks up this flag.
  e->is_apply_ofs.store(true, std::memory_order_release);
}

void wnd_pts_table::item_ins_row_clicked_cb(menu_item* item, void* data) {
  (void)item;
  auto* e = static_cast<wnd_pts_table*>(data);
  if (!e || !e->list_cont) return;
  sa_pt_t* added;
  uint32_t pos;
  {
    parm_model_dispatch model;
    // The length test and the insertion share one lock, so the list cannot grow between them and
    // exceed PT_LL_MAX.
    if (mtd_ll_get_len(e->pt_ll) >= PT_LL_MAX) return;
    sa_pt_t* from;
    if (e->list_focus) {
      // The new point goes behind the selected row, or to the end without a selection, and copies
      // its neighbour. With row index 2 selected, pos is 3 and the new row shows 4. An empty list
      // has no neighbour and gets a point of zeros.
      pos = lv_obj_get_index(e->list_focus) + 1;
      from = static_cast<sa_pt_t*>(lv_obj_get_user_data(e->list_focus));
    } else {
      pos = e->row_count();
      from = static_cast<sa_pt_t*>(mtd_ll_get_tail(e->pt_ll));
    }
    added = from ? pt_ll_add_next(e->pt_ll, from, *from) : pt_ll_add_tail(e->pt_ll, sa_pt_t{0, 0});
  }
  if (!added) return;
  e->save();
  // New rows are created at the end of list_cont, so one inserted in the middle has to be moved to
  // pos, and the rows behind it are renumbered below.
  lv_obj_t* row = e->list_item_create(e->list_cont, added);
  e->list_item_set(row, pos + 1, added);
  if (pos > 0) {
    lv_obj_move_to_index(row, (int32_t)pos);
    lv_obj_scroll_to_view(row, LV_ANIM_ON);
    lv_group_focus_obj(row);
  }
  e->list_focus_set(row, false);
  e->list_idx_update();
  std::fprintf(stderr, "[INF][f: %s(),l:%d]: current node: %d\r\n", "item_ins_row_clicked_cb", __LINE__,
               (int)mtd_ll_get_len(e->pt_ll));
}

void wnd_pts_table::item_del_row_clicked_cb(menu_item* item, void* data) {
  (void)item;
  auto* e = static_cast<wnd_pts_table*>(data);
  if (!e) return;
  if (e->list_focus) {
    {
      parm_model_dispatch model;
      auto* pt = static_cast<sa_pt_t*>(lv_obj_get_user_data(e->list_focus));
      if (pt) {
        // Removing only unlinks the point; its memory is released separately. From then on the
        // row's user data is stale, so the row is only deleted and no longer read for its point.
        mtd_ll_remove(e->pt_ll, pt);
        std::free(pt);
      }
    }
    e->save();
    lv_obj_del(e->list_focus);
    // list_focus_set() would otherwise clear a state on the deleted row at the next selection.
    e->list_focus = nullptr;
    e->list_idx_update();
    std::fprintf(stderr, "[INF][f: %s(),l:%d]: current node: %d\r\n", "item_del_row_clicked_cb", __LINE__,
                 (int)mtd_ll_get_len(e->pt_ll));
  }
  e->corr_update();
}

void wnd_pts_table::item_del_all_clicked_cb(menu_item* item, void* data) {
  (void)item;
  auto* e = static_cast<wnd_pts_table*>(data);
  if (!e) return;
  {
    parm_model_dispatch model;
    // Empties the list but keeps pt_ll itself, so rows can be inserted again. The save that
    // follows posts the empty list, and the rows go because their points no longer exist.
    pt_ll_clear(e->pt_ll);
  }
  e->save();
  if (e->list_cont) lv_obj_clean(e->list_cont);
  e->list_focus = nullptr;
  std::fprintf(stderr, "[INF][f: %s(),l:%d]: current node: %d\r\n", "item_del_all_clicked_cb", __LINE__,
               (int)mtd_ll_get_len(e->pt_ll));
  e->corr_update();
}

void wnd_pts_table::btn_close_clicked_cb(lv_event_t* e) {
  (void)e;
  // The destructor saves the list and unregisters the editor. If none is registered, deleting null
  // does nothing.
  delete get_instance();
}
