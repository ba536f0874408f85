/*
 * Construction picks the text units for the stored mode, lays the title, run button and parameter
 * columns in one flex row and then refreshes them. A refresh compares the cached measurement and
 * sweep state with the settings inside the model lock's scope and repaints after that scope has
 * ended. Each parameter line joins a title from the language unit with a value from the virtual
 * param_table_set(). language_init() has to run before build() and title_str_set(), which use the
 * indices and the unit it sets.
 */
#include "ui/base/wnd_mode_top.h"

#include <mutex>

#include "lvgl_additions/lv_btnbox.h"
#include "method/diag.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode.h"
#include "ui/language/lg_pack.h"

namespace {

// Text module, parameter-title unit and measurement-name unit of each mode with a bar.
struct top_texts_t {
  MODE mode;
  uint32_t mod, top, meas;
};
// A mode without a row here gets a null title unit, and param_table_refresh() then logs and leaves
// the labels alone. The unit behind top must hold three titles per column, so a three-column bar
// needs nine.
constexpr top_texts_t top_texts[] = {
    {SA, LG_MOD_SA, 20, 8},
    {AD, LG_MOD_AD, 9, 6},
    {VSA, LG_MOD_VSA, 9, 7},
    {RTSA, LG_MOD_RTSA, 14, 8},
};

// Serves as the label's width and as the wrap width measured in show_title(); the two must agree
// for the font choice to be right.
constexpr lv_coord_t TITLE_W = 200;

parm_system* sys() { return window::parm_sys.load(); }

const void* run_icon(bool cont) { return window::img_dsc_single[cont ? 1 : 0]; }

void set_icon(lv_obj_t* btn, bool cont) {
  const void* img = run_icon(cont);
  if (img) lv_obj_set_style_bg_img_src(btn, img, 0);
}

}  // namespace

// With init zero no widget exists until build() is called. Virtual calls made here reach this
// class's versions, so values from a derived bar's param_table_set() appear only at a later
// refresh.
wnd_mode_top::wnd_mode_top(wnd_mode* mode_wnd, int cols, int init)
    : window(mode_wnd ? mode_wnd->get_main_panel() : nullptr) {
  // The sign is tested before the conversion to unsigned, where -1 would become a huge number: -1
  // gives 0 and 5 gives 3.
  param_col_num = cols < 0 ? 0 : (cols > int(COL_MAX) ? COL_MAX : uint32_t(cols));
  language_init();
  if (!init) return;
  build();
  window::lv_obj_child_recursion(get_wnd(), &window::lv_obj_set_bg_transform);
  if (get_wnd()) lv_obj_set_style_bg_opa(get_wnd(), LV_OPA_COVER, 0);
  refresh();
}

wnd_mode_top::~wnd_mode_top() {
  for (menu_item*& it : param_item) {
    delete it;
    it = nullptr;
  }
}

void wnd_mode_top::language_init() {
  // Cleared first, so a mode without a table row does not keep the units of the previous one.
  lg_mod_idx = lg_top_idx = lg_meas_idx = 0;
  lg_top_unit = nullptr;
  parm_system* s = sys();
  if (!s || !s->app_parm) return;
  for (const top_texts_t& t : top_texts) {
    if (t.mode != s->stored_mode()) continue;
    lg_mod_idx = t.mod;
    lg_top_idx = t.top;
    lg_meas_idx = t.meas;
    lg_top_unit = lg_get_unit(t.mod, t.top);
  }
}

void wnd_mode_top::language_transform() {
  // The unit is looked up again, but only the title is redrawn here; the parameter titles follow
  // at the next refresh.
  language_init();
  show_title(title_str_set());
}

std::string wnd_mode_top::title_str_set() {
  parm_system* s = sys();
  const MODE m = s && s->app_parm ? s->stored_mode() : NUM;
  const lg_item_t* modes = lg_get_item(LG_MOD_GEN, LG_GEN_MODE, 0);
  const lg_item_t* meas = lg_get_item(lg_mod_idx, lg_meas_idx, 0);
  return std::string(lg_sub_name_disp(modes, m)) + "\n" + lg_sub_name_disp(meas, meas_opt);
}

void wnd_mode_top::build() {
  lv_obj_t* o = get_wnd();
  if (!o) return;
  lv_obj_set_style_border_width(o, 0, 0);
  lv_obj_set_style_pad_ver(o, 0, 0);
  lv_obj_set_style_pad_gap(o, 6, 0);
  lv_obj_set_size(o, lv_pct(100), 64);
  lv_obj_set_flex_flow(o, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(o, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);

  title_lab = lv_label_create(o);
  lv_obj_set_size(title_lab, TITLE_W, LV_SIZE_CONTENT);
  lv_obj_set_style_text_font(title_lab, window::font_primary, 0);
  lv_obj_set_style_text_align(title_lab, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_text_color(title_lab, window::color_lv_blue, 0);
  lv_label_set_text(title_lab, "");

  // Read before the icon is chosen, so the button starts with the right image and refresh() swaps
  // it only on a change.
  if (sys() && sys()->sw) cont_state = sys()->sw->sweep_continue;
  cont_icon = lv_btn_create(o);
  lv_obj_set_size(cont_icon, 64, lv_pct(100));
  lv_obj_set_style_border_width(cont_icon, 1, 0);
  lv_obj_set_style_border_side(cont_icon, LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT, 0);
  lv_obj_set_style_bg_opa(cont_icon, LV_OPA_TRANSP, 0);
  set_icon(cont_icon, cont_state);
  lv_obj_add_flag(cont_icon, LV_OBJ_FLAG_CLICKABLE);
  lv_obj_add_event_cb(cont_icon, &parm_event<&wnd_mode_top::cont_clicked_cb>, LV_EVENT_CLICKED, this);
  param_table_build();
}

void wnd_mode_top::three_lines(lv_obj_t* box, lv_coord_t bar_h) {
  // Three lines of the second font fill the bar: each line keeps its whole height, so no ascender or
  // descender is cut. Where three line heights exceed the bar, neighbouring lines share their outermost
  // rows (the empty top of a line's ascent under the last row of the line above).
  const lv_coord_t over = 3 * lv_font_get_line_height(window::font_second) - bar_h;
  lv_obj_set_style_pad_ver(box, 0, 0);
  lv_obj_set_style_pad_gap(box, 0, 0);
  // The excess is split over the two gaps and rounded up. With 24-pixel lines in a 64-pixel bar,
  // over is 8 and each gap is -4; an excess of 7 also gives -4.
  lv_obj_set_style_pad_row(box, over > 0 ? lv_coord_t(-(over + 1) / 2) : 0, 0);
  lv_obj_set_flex_align(box, over > 0 ? LV_FLEX_ALIGN_START : LV_FLEX_ALIGN_SPACE_EVENLY, LV_FLEX_ALIGN_START,
                        LV_FLEX_ALIGN_START);
}

void wnd_mode_top::show_title(const std::string& text) {
  if (!title_lab) return;
  // The mode's name and the measurement's: in the first font while they fit the bar in two lines, else
  // in the third, whose three lines fit it.
  lv_point_t s;
  // Measured without extra spacing, so the height is a multiple of the line height. With 30-pixel
  // lines, two lines give 60 and keep the first font; a name that wraps gives 90 and takes the
  // third.
  lv_txt_get_size(&s, text.c_str(), window::font_primary, 0, 0, TITLE_W, LV_TEXT_FLAG_NONE);
  const lv_font_t* f = s.y > 2 * lv_font_get_line_height(window::font_primary) ? window::font_third : window::font_primary;
  lv_obj_set_style_text_font(title_lab, f, 0);
  lv_label_set_text(title_lab, text.c_str());
}

void wnd_mode_top::param_table_build() {
  static const lg_item_t param_item_name{{""}, {}};

  for (uint32_t c = 0; c < COL_MAX; c++) {
    // Unused columns are nulled so that the refresh loops and the destructor can pass over them.
    if (c >= param_col_num) {
      param_item[c] = nullptr;
      for (lv_obj_t*& l : param_labs[c]) l = nullptr;
      continue;
    }
    auto* it = new menu_item(get_wnd(), &param_item_name, static_cast<menu_item::item_opn_cb_t>(nullptr), this);
    param_item[c] = it;
    it->set_clickable(false);
    lv_obj_t* box = it->get_wnd();
    lv_btnbox_set_align(box, lv_align_t(13));
    lv_btnbox_set_symbol(box, nullptr);
    lv_btnbox_set_text(box, "");
    lv_obj_set_flex_grow(box, 1);
    lv_obj_set_height(box, lv_pct(100));
    lv_obj_set_style_pad_all(box, 0, 0);
    lv_obj_set_style_border_width(box, 0, 0);
    lv_obj_set_style_bg_opa(box, LV_OPA_TRANSP, 0);
    lv_obj_clear_flag(box, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_clear_flag(box, LV_OBJ_FLAG_CHECKABLE);
    lv_obj_set_flex_flow(box, LV_FLEX_FLOW_COLUMN);
    three_lines(box, 64);
    for (uint32_t r = 0; r < ROW_NUM; r++) {
      lv_obj_t* l = lv_label_create(box);
      lv_obj_set_width(l, lv_pct(100));
      lv_obj_set_style_text_font(l, window::font_second, 0);
      lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_LEFT, 0);
      lv_obj_set_style_text_line_space(l, 0, 0);
      lv_label_set_text(l, "");
      param_labs[c][r] = l;
    }
  }
  param_table_refresh();
}

void wnd_mode_top::param_table_refresh() {
  std::string rows[COL_MAX][ROW_NUM];
  if (!lg_top_unit || lg_top_unit->size() != param_col_num * ROW_NUM) {
    LOG_ERR("parameter title num err\r\n");
    return;
  }
  {
    // The rows are parameter texts that remote setters rewrite under the model lock.
    parm_model_dispatch model;
    // Fills local strings, so the labels below can be set after the lock's scope has ended.
    param_table_set(rows, param_col_num);
  }
  for (uint32_t c = 0; c < param_col_num; c++) {
    for (uint32_t r = 0; r < ROW_NUM; r++) {
      if (!param_labs[c][r]) continue;
      // Titles are stored column by column: column 1, row 2 is entry 5.
      const lg_item_t& t = (*lg_top_unit)[c * ROW_NUM + r];
      const std::string title = t.name.empty() ? std::string() : t.name[0];
      const std::string& v = rows[c][r];
      // The mark moves in front of the title: "RBW " with "#10 kHz" becomes "#RBW 10 kHz".
      const std::string text = !v.empty() && v[0] == '#' ? "#" + title + v.substr(1) : title + v;
      lv_label_set_text(param_labs[c][r], text.c_str());
    }
  }
}

void wnd_mode_top::refresh() {
  parm_system* s = sys();
  bool meas_changed = false, cont_changed = false;
  {
    // The measurement and the continuous-sweep switch are settings remote setters write under the model
    // lock.
    parm_model_dispatch model;
    // The cache starts at 255, so a first refresh with any other value shows the title. Before
    // build() there is no label and the cache stays as it is, which keeps the change pending.
    if (s && s->meas && title_lab && meas_opt != s->meas->meas_str->meas_opt) {
      meas_opt = s->meas->meas_str->meas_opt;
      meas_changed = true;
    }
    if (s && s->sw && cont_icon && cont_state != s->sw->sweep_continue) {
      cont_state = s->sw->sweep_continue;
      cont_changed = true;
    }
  }
  if (meas_changed) show_title(title_str_set());
  if (cont_changed) set_icon(cont_icon, cont_state);
  for (menu_item* it : param_item)
    if (it) it->refresh();
  if (title_lab) param_table_refresh();
}

void wnd_mode_top::cont_clicked_cb(lv_event_t*) {
  // The icon is not touched here; refresh() swaps it once sweep_continue differs from cont_state.
  if (sys() && sys()->sw) (void)sys()->sw->set_continue(-1);
}
