// The EMI top parameter bar: layout, read-outs, buttons and pop-ups.
#include "ui/emi/wnd_emi_top.h"

#include <mutex>

#include "lvgl_additions/lv_btnbox.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "measure/mtd_result.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_meas.h"
#include "parameter/emi/parm_emi_ampt.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode_top.h"
#include "ui/emi/wnd_emi.h"
#include "ui/language/lg_pack.h"

// The last entry is the fallback for an unknown value, so a new type goes before it and the limit
// in trace_ref_type() moves along. Case matters: "M" and "m" are different types.
const char* const wnd_emi_top_parameter::trace_type_strs[5] = {"W", "A", "M", "m", "?"};
// Built like the type letters, with "?" last; trace_ref_det() holds the matching limit. "P" and
// "p" are different detectors.
const char* const wnd_emi_top_parameter::trace_det_strs[6] = {"P", "Q", "E", "A", "p", "?"};
// These callbacks are shared by all instances and start out null. The pop-ups read them while they
// build their items, so an assignment takes effect at the next opening.
menu_item::item_sel_cb_t wnd_emi_top_parameter::scan_seq_selected_cb = nullptr;
menu_item::item_sync_cb_t wnd_emi_top_parameter::scan_list_sync_cb = nullptr;
menu_item::item_sel_cb_t wnd_emi_top_parameter::avg_type_selected_cb = nullptr;
menu_item::item_ckd_cb_t wnd_emi_top_parameter::meter_rbw_mode_cb = nullptr;
menu_item::item_clk_cb_t wnd_emi_top_parameter::meter_rbw_clicked_cb = nullptr;

namespace {

// The height the parameter columns get: the 64-pixel bar less the parts' bottom rule.
constexpr lv_coord_t BAR_H = 63;

parm_system* sys() { return window::parm_sys.load(); }
// Drops the const because the menu items take a pointer to a mutable string. The pointer is good
// only as long as the string behind s exists, so s must not be a temporary.
std::string* bind_str(const std::string& s) { return const_cast<std::string*>(&s); }

// EMI text units the bar reads.
constexpr size_t U_AMPT = 1, U_BW = 2, U_SW = 3, U_TRACE = 4, U_MEAS = 7, U_MEASSET = 8, U_AVG = 10, U_SCAN_TOP = 16,
                 U_METER_TOP = 17;
const lg_item_t* emi_item(size_t unit, size_t item) { return lg_get_item(LG_MOD_EMI, unit, item); }
std::string sub(size_t unit, size_t item, int64_t k) { return lg_sub_name_disp(emi_item(unit, item), k); }
// A missing unit, item or name gives an empty prefix, so the read-out still shows its value.
std::string name0(const lg_unit_t* u, size_t i) {
  return u && i < u->size() && !(*u)[i].name.empty() ? (*u)[i].name[0] : std::string();
}

// The empty-named text of the pop-up items.
const lg_item_t& empty_item() {
  static const lg_item_t e{{""}, {""}};
  return e;
}
// The trace selector's one empty option, repeated for the three traces.
const lg_item_t& trace_idx_name() {
  static const lg_item_t e{{}, {""}};
  return e;
}

// Removes the theme's styles, so padding, border and background are just what the caller sets
// afterwards.
lv_obj_t* plain(lv_obj_t* parent) {
  lv_obj_t* o = lv_obj_create(parent);
  lv_obj_remove_style_all(o);
  lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
  return o;
}

lv_obj_t* col_label(lv_obj_t* parent) {
  lv_obj_t* l = lv_label_create(parent);
  lv_obj_set_width(l, lv_pct(100));
  lv_obj_set_style_text_font(l, window::font_second, 0);
  lv_obj_set_style_text_line_space(l, 0, 0);
  lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_LEFT, 0);
  lv_label_set_text(l, "");
  return l;
}

// Call this before setting a box's own look: it zeroes the border width, and scan_trace_build()
// then puts its one-pixel rule back on top.
void box_style(lv_obj_t* box, lv_align_t align) {
  lv_btnbox_set_align(box, align);
  lv_btnbox_set_symbol(box, nullptr);
  lv_obj_set_style_border_width(box, 0, 0);
  lv_obj_set_style_bg_opa(box, LV_OPA_TRANSP, 0);
  lv_obj_clear_flag(box, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_clear_flag(box, LV_OBJ_FLAG_CHECKABLE);
}

// Hooks a new item into its pop-up's item, which owns it from here on: close_popup() deletes it.
// The order of the calls fixes the index in child_items that the sync callbacks use, and
// parent_item is their way to the siblings.
template <typename T>
T* child(menu_item* parent, T* it) {
  it->parent_item = parent;
  parent->child_items.push_back(it);
  return it;
}

// The opened callbacks run for closing too, then with a null box. In that case the items made at
// opening are deleted and the list is emptied, so the next opening starts at index 0; true tells
// the caller to build nothing.
bool close_popup(menu_item* item, lv_obj_t* box) {
  if (box) return false;
  for (menu_item* c : item->child_items) delete c;
  item->child_items.clear();
  return true;
}

// data is the wnd_emi pointer handed to the menu items as void*, so it must have been exactly that
// type. Null without a window or a record, on which the callers give up.
emi_record_t* emi_of(void* data) {
  auto* w = static_cast<wnd_emi*>(data);
  return w && w->m_pEmiParm ? &rec(*w->m_pEmiParm) : nullptr;
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_emi_top_parameter::wnd_emi_top_parameter(wnd_emi* owner, std::vector<trace_info_t>* traces)
    : window(owner ? owner->get_main_panel() : nullptr), m_trace_s(traces), m_wnd(owner) {
  // The order of the last three calls is needed: panel_build() makes the labels,
  // language_transform() fetches the text units, and refresh() joins both with the record's
  // values. The trace list is kept as a pointer and must outlive the bar.
  parm_system* s = sys();
  m_meas = s ? dynamic_cast<parm_emi_measure*>(s->meas) : nullptr;
  if (owner) {
    emi_t = owner->m_pEmiParm;
    mtd_rst = owner->get_result();
  }
  panel_build();
  language_transform();
  refresh();
}

// Deletes the four menu items this class created with new: two scan columns, the trace legend and
// the meter column. Their pointers are cleared so that nothing can reach them afterwards.
wnd_emi_top_parameter::~wnd_emi_top_parameter() {
  for (menu_item*& it : scan_param_item) {
    delete it;
    it = nullptr;
  }
  delete scan_trace_item;
  scan_trace_item = nullptr;
  delete meter_parm_item;
  meter_parm_item = nullptr;
}

// Two parts side by side, scan and meter. Within a part the row flow places children in the order
// of creation, so the order of the build calls is the order on the screen: title, scan button,
// scan values and trace legend, then meter values and meter button.
void wnd_emi_top_parameter::panel_build() {
  m_parm_panel = get_wnd();
  if (!m_parm_panel) return;
  lv_obj_remove_style_all(m_parm_panel);
  lv_obj_set_size(m_parm_panel, lv_pct(100), 64);
  lv_obj_set_style_pad_all(m_parm_panel, 0, 0);
  lv_obj_set_style_pad_gap(m_parm_panel, 6, 0);
  lv_obj_set_flex_flow(m_parm_panel, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(m_parm_panel, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_clear_flag(m_parm_panel, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_style_border_width(m_parm_panel, 0, 0);
  for (int i = 0; i < 2; i++) {
    lv_obj_t* p = plain(m_parm_panel);
    lv_obj_set_height(p, lv_pct(100));
    lv_obj_set_flex_flow(p, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(p, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_gap(p, 0, 0);
    lv_obj_set_style_border_width(p, 1, 0);
    lv_obj_set_style_border_color(p, window::color_border, 0);
    // Each part draws the rule on the side facing the other part, and both draw the bottom rule
    // that BAR_H leaves room for.
    lv_obj_set_style_border_side(p, LV_BORDER_SIDE_BOTTOM | (i == 0 ? LV_BORDER_SIDE_RIGHT : LV_BORDER_SIDE_LEFT), 0);
    // The scan part gets three quarters of the free width and the meter part one quarter.
    lv_obj_set_flex_grow(p, i == 0 ? 3 : 1);
    m_parts[i] = p;
  }
  title_build(m_parts[0]);
  const bool scan_cont = sys() && sys()->sw && sys()->sw->sweep_continue;
  m_scan_icon = icon_build(m_parts[0], scan_cont, &parm_event<&cont_clicked_cb>,
                           lv_border_side_t(LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT));
  // Remembers which picture the button was built with; icon_refresh() compares against it, so it
  // has to match the state passed to icon_build().
  isScanCont = scan_cont;
  scan_param_build(m_parts[0]);
  scan_trace_build(m_parts[0]);
  meter_parm_build(m_parts[1]);
  parm_emi_sweep* sw = parm_emi_sweep::getInstance();
  isMeterCont = sw && sw->meter_sw_cont.load();
  m_meter_icon = icon_build(m_parts[1], isMeterCont, &parm_event<&meter_cont_clicked_cb>, LV_BORDER_SIDE_LEFT);
}

// A grid of two by two: mode name at the top left, standard at the top right, and the second
// line's text across both columns.
void wnd_emi_top_parameter::title_build(lv_obj_t* parent) {
  m_title = plain(parent);
  lv_obj_set_size(m_title, 190, lv_pct(100));
  lv_obj_set_style_text_color(m_title, lv_palette_main(LV_PALETTE_BLUE), 0);
  // Static because LVGL keeps the pointers to the grid arrays and does not copy them; arrays on
  // the stack would be gone at the next layout.
  static const lv_coord_t cols[] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  static const lv_coord_t rows[] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};
  lv_obj_set_grid_dsc_array(m_title, cols, rows);
  for (int i = 0; i < 3; i++) {
    lv_obj_t* l = lv_label_create(m_title);
    lv_obj_set_size(l, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_style_text_font(l, window::font_primary, 0);
    lv_label_set_text(l, "");
    m_title_labs[i] = l;
  }
  lv_obj_set_grid_cell(m_title_labs[0], LV_GRID_ALIGN_START, 0, 1, LV_GRID_ALIGN_CENTER, 0, 1);
  lv_obj_set_grid_cell(m_title_labs[1], LV_GRID_ALIGN_START, 0, 2, LV_GRID_ALIGN_CENTER, 1, 1);
  lv_obj_set_grid_cell(m_title_labs[2], LV_GRID_ALIGN_END, 1, 1, LV_GRID_ALIGN_CENTER, 0, 1);
}

// state picks the picture, 1 for continuous and 0 for single. The click handler gets this object
// as user data. A picture that is not loaded leaves the button plain.
lv_obj_t* wnd_emi_top_parameter::icon_build(lv_obj_t* parent, bool state, lv_event_cb_t cb, lv_border_side_t side) {
  lv_obj_t* b = lv_btn_create(parent);
  lv_obj_set_size(b, 60, lv_pct(100));
  lv_obj_set_style_bg_opa(b, LV_OPA_TRANSP, 0);
  lv_obj_set_style_shadow_width(b, 0, 0);
  lv_obj_set_style_radius(b, 0, 0);
  lv_obj_set_style_border_width(b, 1, 0);
  lv_obj_set_style_border_color(b, window::color_border, 0);
  lv_obj_set_style_border_side(b, side, 0);
  lv_obj_add_flag(b, LV_OBJ_FLAG_CLICKABLE);
  if (window::img_dsc_single[state ? 1 : 0]) lv_obj_set_style_bg_img_src(b, window::img_dsc_single[state ? 1 : 0], 0);
  lv_obj_add_event_cb(b, cb, LV_EVENT_CLICKED, this);
  return b;
}

// Each column is one menu item with its own pop-up, and its button box holds that column's three
// labels. scan_param_labs is indexed line first, then column.
void wnd_emi_top_parameter::scan_param_build(lv_obj_t* parent) {
  static const menu_item::item_opn_cb_t opened[2] = {&scan_item1_opened_cb, &scan_item2_opened_cb};
  for (int c = 0; c < 2; c++) {
    auto* it = new menu_item(parent, &empty_item(), opened[c], m_wnd);
    scan_param_item[c] = it;
    lv_obj_t* box = it->get_str_btn_obj();
    // Without a box the column's labels stay null, which scan_parm_refresh() and scan_text() check
    // for.
    if (!box) continue;
    box_style(box, LV_ALIGN_OUT_BOTTOM_LEFT);
    lv_obj_set_flex_grow(box, 1);
    lv_obj_set_height(box, lv_pct(100));
    lv_obj_set_style_pad_all(box, 5, 0);
    lv_obj_set_flex_flow(box, LV_FLEX_FLOW_COLUMN);
    wnd_mode_top::three_lines(box, BAR_H);
    for (int r = 0; r < 3; r++) scan_param_labs[r][c] = col_label(box);
  }
}

// The legend is a button as a whole: a click anywhere opens the trace pop-up.
void wnd_emi_top_parameter::scan_trace_build(lv_obj_t* parent) {
  scan_trace_item = new menu_item(parent, &empty_item(), &item_trace_opened_cb, m_wnd);
  lv_obj_t* box = scan_trace_item->get_str_btn_obj();
  if (!box) return;
  box_style(box, LV_ALIGN_OUT_BOTTOM_RIGHT);
  lv_obj_set_size(box, LV_SIZE_CONTENT, lv_pct(100));
  lv_obj_set_style_pad_all(box, 0, 0);
  lv_obj_set_style_pad_ver(box, 2, 0);
  lv_obj_set_style_pad_row(box, 1, 0);
  lv_obj_set_style_pad_column(box, 5, 0);
  lv_obj_set_style_border_width(box, 1, 0);
  lv_obj_set_style_border_side(box, LV_BORDER_SIDE_LEFT, 0);
  // The sizes fit the bar: three rows of 18 with two gaps of 1 need 56 pixels, and the 2 pixels of
  // padding above and below make 60 of the 63 available. Like the title's arrays, these must be
  // static.
  static const lv_coord_t cols[] = {60, 18, 18, 18, LV_GRID_TEMPLATE_LAST};
  static const lv_coord_t rows[] = {18, 18, 18, LV_GRID_TEMPLATE_LAST};
  lv_obj_set_layout(box, LV_LAYOUT_GRID);
  lv_obj_set_grid_dsc_array(box, cols, rows);
  static const char* const titles[3] = {"Trace: ", "Type: ", "Det: "};
  for (int r = 0; r < 3; r++) {
    lv_obj_t* l = lv_label_create(box);
    lv_obj_set_style_text_font(l, window::font_second, 0);
    lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_RIGHT, 0);
    lv_label_set_text(l, titles[r]);
    lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_CENTER, uint8_t(r), 1);
  }
  for (uint8_t t = 0; t < 3; t++) {
    // Maps the grid row to the member array, so one loop can fill the index, type and detector
    // labels of trace t. Grid column 0 holds the captions, hence t + 1 below.
    lv_obj_t** cells[3] = {&m_lab_idx[t], &m_lab_typ[t], &m_lab_det[t]};
    for (uint8_t r = 0; r < 3; r++) {
      lv_obj_t* l = lv_label_create(box);
      lv_obj_set_style_text_font(l, &ft_weimihei_unicode_18, 0);
      lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
      lv_obj_set_style_pad_all(l, 0, 0);
      lv_obj_set_style_text_letter_space(l, 0, 0);
      lv_obj_set_style_text_line_space(l, 0, 0);
      // The temporary string lives until the end of the statement, and the label copies the text,
      // so passing c_str() is fine. The trace numbers are written once here; trace_ref_obj() later
      // changes just their colours.
      lv_label_set_text(l, r == 0 ? std::to_string(t + 1).c_str() : "");
      // Label backgrounds are transparent by default; without this the background colour that
      // marks the selected trace would not show.
      if (r == 0) lv_obj_set_style_bg_opa(l, LV_OPA_COVER, 0);
      lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, t + 1, 1, LV_GRID_ALIGN_STRETCH, r, 1);
      *cells[r] = l;
    }
  }
}

// The counterpart of a scan column for the meter: one menu item, three lines in a single column,
// indexed by line alone.
void wnd_emi_top_parameter::meter_parm_build(lv_obj_t* parent) {
  meter_parm_item = new menu_item(parent, &empty_item(), &meter_item_opened_cb, m_wnd);
  lv_obj_t* box = meter_parm_item->get_str_btn_obj();
  if (!box) return;
  box_style(box, LV_ALIGN_OUT_BOTTOM_LEFT);
  lv_obj_set_flex_grow(box, 1);
  lv_obj_set_size(box, 200, lv_pct(100));
  lv_obj_set_style_pad_all(box, 0, 0);
  lv_obj_set_flex_flow(box, LV_FLEX_FLOW_COLUMN);
  wnd_mode_top::three_lines(box, BAR_H);
  for (int r = 0; r < 3; r++) meter_param_labs[r] = col_label(box);
}

// ---- texts -------------------------------------------------------------------------------------------

void wnd_emi_top_parameter::language_transform() {
  if (m_title_labs[0] && emi_t) {
    parm_system* s = sys();
    // Without a system or its record the name of mode 0 is shown.
    const uint8_t mode = s && s->app_parm ? static_cast<uint8_t>(s->stored_mode()) : 0;
    lv_label_set_text(m_title_labs[0], lg_sub_name_disp(lg_get_item(LG_MOD_GEN, LG_GEN_MODE, 0), mode));
  }
  if (m_title_labs[1]) lv_label_set_text(m_title_labs[1], sub(U_MEAS, 0, 0).c_str());
  // The read-outs' prefixes come from these two units. Only the pointers are fetched here; the
  // labels take on the new language at the next refresh().
  scan_top_str = lg_get_unit(LG_MOD_EMI, U_SCAN_TOP);
  meter_top_str = lg_get_unit(LG_MOD_EMI, U_METER_TOP);
}

// An inactive average shows "---". Otherwise it is count/number: 3 of 10 gives "3/10", and 10 of
// 10 gives "10/10" in a single sweep but ">10/10" in a continuous one, where sweeping goes on
// after the average is full.
std::string wnd_emi_top_parameter::avg_text(bool active, uint32_t cnt, uint32_t num, bool cont) {
  if (!active) return "---";
  return std::string(cont && cnt >= num ? ">" : "") + std::to_string(cnt) + "/" + std::to_string(num);
}

// ---- refresh -----------------------------------------------------------------------------------------

void wnd_emi_top_parameter::refresh() {
  if (!emi_t) return;
  {
    // Held while the read-outs are taken from the record, so that they fit together. The block
    // ends it before the menu items are refreshed, which therefore run without this guard.
    parm_model_dispatch model;
    title_refresh();
    parm_system* s = sys();
    icon_refresh(m_scan_icon, isScanCont, s && s->sw && s->sw->sweep_continue);
    scan_parm_refresh();
    scan_trace_refresh();
    meter_parm_refresh();
    parm_emi_sweep* sw = parm_emi_sweep::getInstance();
    icon_refresh(m_meter_icon, isMeterCont, sw && sw->meter_sw_cont.load());
  }
  for (menu_item* it : scan_param_item)
    if (it) it->refresh();
  if (scan_trace_item) scan_trace_item->refresh();
  if (meter_parm_item) meter_parm_item->refresh();
}

void wnd_emi_top_parameter::title_refresh() {
  // The label stays in place and is emptied when the setting is off, so the other title texts do
  // not move.
  if (m_title_labs[2]) lv_label_set_text(m_title_labs[2], rec(*emi_t).meas.emi.isCISPR ? "CISPR" : "");
}

// shown is the caller's memory of the picture on display (isScanCont or isMeterCont). Setting a
// style makes LVGL redraw the object, so nothing is done while the state is unchanged.
void wnd_emi_top_parameter::icon_refresh(lv_obj_t* icon, bool& shown, bool now) {
  if (!icon || shown == now) return;
  shown = now;
  if (window::img_dsc_single[now ? 1 : 0]) lv_obj_set_style_bg_img_src(icon, window::img_dsc_single[now ? 1 : 0], 0);
}

void wnd_emi_top_parameter::scan_parm_refresh() {
  const emi_record_t& e = rec(*emi_t);
  parm_system* s = sys();
  // v[i] belongs to line i / 2 and column i % 2, so v[3] is the second line on the right. The
  // prefix comes from item i of scan_top_str, so the values must keep the order of that unit.
  std::string v[6];
  v[0] = sub(U_MEASSET, 6, e.meas.emi.sequence);
  // The size test comes before the access, since the unit may be missing or shorter; the value
  // then stays empty.
  v[1] = scan_top_str && scan_top_str->size() > 1 ? lg_sub_name_disp(&(*scan_top_str)[1], e.meas.base.avg.type) : "";
  v[2] = sub(U_SW, 6, e.trigger.trigType);
  // The result's counts are read without the guard: two integers of the GUI thread's own copy.
  const mtd_info_t* info = mtd_rst ? &mtd_rst->data.info : nullptr;
  const bool cont = s && s->sw && s->sw->sweep_continue;
  // Also "---" when the window has no result object.
  v[3] = info ? avg_text(info->avg_hold_active, info->avg_hold_cnt, info->avg_hold_num, cont) : "---";
  v[4] = lg_sub_name_disp(lg_get_item(LG_MOD_GEN, 2, 1), parm_ampt::correction_is_ena() ? 1 : 0);
  v[5] = scan_top_str && scan_top_str->size() > 5
             ? lg_sub_name_disp(&(*scan_top_str)[5], parm_base::run_state.EXT_REF.load() ? 1 : 0)
             : "";
  for (int i = 0; i < 6; i++)
    if (lv_obj_t* l = scan_param_labs[i / 2][i % 2]) lv_label_set_text(l, (name0(scan_top_str, size_t(i)) + v[i]).c_str());
}

void wnd_emi_top_parameter::scan_trace_refresh() {
  const parm_trace_emi_t& t = rec(*emi_t).trace;
  trace_ref_obj(t.base.trace_idx);
  for (uint8_t i = 0; i < 3; i++) {
    trace_ref_type(i, t.trace[i].type);
    // The four setters touch different properties of the legend's labels (text, colour,
    // decoration), so their order within a trace does not matter.
    trace_ref_det(i, t.trace[i].det);
    trace_ref_update(i, t.trace[i].update);
    trace_ref_display(i, t.trace[i].display);
  }
}

void wnd_emi_top_parameter::meter_parm_refresh() {
  const emi_record_t& e = rec(*emi_t);
  parm_system* s = sys();
  // v[0] stays empty on purpose of the layout: the first line shows just its prefix, the heading
  // of the meter column.
  std::string v[3];
  v[1] = s && s->ampt ? s->ampt->get_att_str() : "";
  v[2] = parm_base::freq_to_str(e.bw.rbw, 4, 8);
  for (int i = 0; i < 3; i++) {
    std::string text = name0(meter_top_str, size_t(i)) + v[i];
    // A "#" in front of the whole line marks a bandwidth that is not in automatic mode; it applies
    // to the third line alone.
    if (i == 2 && e.bw.AutoRBW != 1) text = "#" + text;
    if (meter_param_labs[i]) lv_label_set_text(meter_param_labs[i], text.c_str());
  }
}

namespace {
// White stands in when there is no trace list or it is too short for t.
lv_color_t trace_colour(const std::vector<trace_info_t>* v, uint8_t t) {
  return v && t < v->size() ? (*v)[t].color : window::color_white;
}
}  // namespace

// The selected trace is shown inverted, black on its colour; the others are in their colour on
// black. A sel of 3 or more highlights none.
void wnd_emi_top_parameter::trace_ref_obj(uint8_t sel) {
  for (uint8_t t = 0; t < 3; t++) {
    lv_obj_t* l = m_lab_idx[t];
    if (!l) continue;
    const lv_color_t c = trace_colour(m_trace_s, t);
    if (t == sel) {
      lv_obj_set_style_bg_color(l, c, 0);
      lv_obj_set_style_text_color(l, window::color_black, 0);
    } else {
      lv_obj_set_style_bg_color(l, window::color_black, 0);
      // The trace colour is adjusted until it reads against what lies behind the label, so a dark
      // trace colour does not vanish on black. The background is set first because the fill enters
      // into this.
      lv_obj_set_style_text_color(l, lv_theme_kra_readable(c, window::fill_behind(l), LV_THEME_KRA_TEXT_CONTRAST), 0);
    }
  }
}

void wnd_emi_top_parameter::trace_ref_type(uint8_t t, uint8_t type) {
  // Types 0 to 3 have a letter; 4 and above show "?", so an odd value cannot index past the table.
  if (t < 3 && m_lab_typ[t]) lv_label_set_text(m_lab_typ[t], trace_type_strs[type < 4 ? type : 4]);
}

void wnd_emi_top_parameter::trace_ref_det(uint8_t t, uint8_t det) {
  // Detectors 0 to 4 have a letter, one more than the types; from 5 on "?" is shown.
  if (t < 3 && m_lab_det[t]) lv_label_set_text(m_lab_det[t], trace_det_strs[det <= 4 ? det : 5]);
}

void wnd_emi_top_parameter::trace_ref_update(uint8_t t, bool update) {
  // A frozen trace's type is dimmed to the border grey, as far as it still reads.
  if (t < 3 && m_lab_typ[t])
    lv_obj_set_style_text_color(m_lab_typ[t],
                                update ? window::color_white
                                       : lv_theme_kra_readable(window::color_border, window::fill_behind(m_lab_typ[t]),
                                                               LV_THEME_KRA_TEXT_CONTRAST),
                                0);
}

// Struck through when the trace is not displayed. This is separate from the dimming in
// trace_ref_update(), so a frozen and hidden trace shows both on the same letter.
void wnd_emi_top_parameter::trace_ref_display(uint8_t t, bool display) {
  if (t < 3 && m_lab_typ[t])
    lv_obj_set_style_text_decor(m_lab_typ[t], display ? LV_TEXT_DECOR_NONE : LV_TEXT_DECOR_STRIKETHROUGH, 0);
}

// LVGL leaves hidden children out of the layout, so the part that remains grows to the full width
// of the bar. An idx other than 0 or 1 is ignored.
void wnd_emi_top_parameter::set_child_hide(uint8_t idx, bool hide) {
  if (!m_parm_panel || idx >= 2 || !m_parts[idx]) return;
  if (hide) lv_obj_add_flag(m_parts[idx], LV_OBJ_FLAG_HIDDEN);
  else lv_obj_clear_flag(m_parts[idx], LV_OBJ_FLAG_HIDDEN);
}

// This and the next two return what the labels show at present, and an empty text for an index out
// of range or a label that was not built.
std::string wnd_emi_top_parameter::title_text(int i) const {
  return i >= 0 && i < 3 && m_title_labs[i] ? lv_label_get_text(m_title_labs[i]) : "";
}
std::string wnd_emi_top_parameter::scan_text(int line, int col) const {
  return line >= 0 && line < 3 && col >= 0 && col < 2 && scan_param_labs[line][col]
             ? lv_label_get_text(scan_param_labs[line][col])
             : "";
}
std::string wnd_emi_top_parameter::meter_text(int line) const {
  return line >= 0 && line < 3 && meter_param_labs[line] ? lv_label_get_text(meter_param_labs[line]) : "";
}
// row is 0 for the number, 1 for the type and 2 for the detector; anything else gives null.
lv_obj_t* wnd_emi_top_parameter::legend_cell(int row, int t) const {
  if (t < 0 || t > 2) return nullptr;
  return row == 0 ? m_lab_idx[t] : row == 1 ? m_lab_typ[t] : row == 2 ? m_lab_det[t] : nullptr;
}
lv_obj_t* wnd_emi_top_parameter::part(int idx) const { return idx >= 0 && idx < 2 ? m_parts[idx] : nullptr; }

// ---- buttons -------------------------------------------------------------------------------------------

void wnd_emi_top_parameter::cont_clicked_cb(lv_event_t*) {
  parm_system* s = sys();
  if (!s || !s->sw) return;
  (void)s->sw->set_continue(-1);
}

// Works like the scan button, but on the meter's own flag, so scan and meter run continuously or
// singly independent of each other.
void wnd_emi_top_parameter::meter_cont_clicked_cb(lv_event_t*) {
  parm_emi_sweep* sw = parm_emi_sweep::getInstance();
  if (!sw) return;
  (void)sw->meter_continue(-1);
}

// ---- pop-ups -------------------------------------------------------------------------------------------

void wnd_emi_top_parameter::scan_item1_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item || close_popup(item, box)) return;
  emi_record_t* e = emi_of(data);
  if (!e) return;
  menu_item* seq = child(item, new menu_item(box, emi_item(U_MEASSET, 6), scan_seq_selected_cb, data,
                                             &e->meas.emi.sequence, 0, 0, {}));
  parm_emi_sweep* sw = parm_emi_sweep::getInstance();
  // The sequence cannot be changed during a scan. The state is tested once, at opening.
  seq->set_enable(!(sw && sw->isScan.load()));
  if (scan_list_sync_cb) seq->set_sync_cb(scan_list_sync_cb);
  child(item, new menu_item(box, emi_item(U_SW, 6), &wnd_mode::item_trig_type_selected_cb, data, &e->trigger.trigType, 0,
                            0, {}));
  child(item, new menu_item(box, emi_item(U_AMPT, 4), &wnd_mode::item_ampt_load_checked_cb, data, &e->ampt.load));
}

// The items are, by index: average type 0, average number 1, correction selection 2, its switch 3
// and the closing item 4. item_corr_sel_sync() reaches for index 3, so nothing may be inserted
// before the switch without changing it there.
void wnd_emi_top_parameter::scan_item2_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item || close_popup(item, box)) return;
  emi_record_t* e = emi_of(data);
  parm_system* s = sys();
  if (!e || !s) return;
  child(item, new menu_item(box, emi_item(U_AVG, 1), avg_type_selected_cb, data, &e->meas.base.avg.type, 0, 0, {}));
  child(item, new menu_item(box, emi_item(U_AVG, 0), &wnd_mode::item_meas_avg_num_clicked_cb, data,
                            s->meas ? bind_str(s->meas->get_avg_num_str()) : nullptr));
  menu_item* sel = child(item, new menu_item(box, lg_get_item(LG_MOD_GEN, 2, 0), &wnd_mode::item_ampt_corr_selected_cb,
                                             data, &e->ampt.corr_idx, 0, e->ampt.corr_num, {}));
  sel->set_sync_cb(&item_corr_sel_sync);
  // Holds the index within the first ten corrections; 12, say, would bind the switch to correction
  // 0.
  const uint8_t k = e->ampt.corr_idx < 10 ? e->ampt.corr_idx : 0;
  child(item, new menu_item(box, lg_get_item(LG_MOD_GEN, 2, 1), &wnd_mode::item_ampt_corr_ena_checked_cb, data,
                            &e->ampt.corr[k].ena));
  // The cast selects the constructor that takes a string, as a bare nullptr would not say which
  // pointer is meant. This item has no value to show.
  child(item, new menu_item(box, lg_get_item(LG_MOD_GEN, 2, 2), &wnd_mode::item_ampt_corr_close_clicked_cb, data,
                            static_cast<std::string*>(nullptr)));
}

// The switch is bound to the field of one correction. When the selection moves, it has to be
// pointed at the new one, or it would go on showing and changing the former.
void wnd_emi_top_parameter::item_corr_sel_sync(menu_item* item, void* data) {
  emi_record_t* e = emi_of(data);
  menu_item* p = item ? item->parent_item : nullptr;
  // With fewer than four children the switch does not exist, so there is nothing to rebind.
  if (!e || !p || p->child_items.size() < 4) return;
  const uint8_t k = e->ampt.corr_idx < 10 ? e->ampt.corr_idx : 0;
  p->child_items[3]->set_value_p(&e->ampt.corr[k].ena);
}

// The captions and the gap are plain labels in the box and not in child_items, so the indices
// count the menu items alone: selection 0, type 1, detector 2, update 3, display 4.
// item_trace_sel_sync() depends on this order.
void wnd_emi_top_parameter::item_trace_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item || close_popup(item, box)) return;
  emi_record_t* e = emi_of(data);
  if (!e) return;
  // Two detector choices a row: "EMI Durchschnitt" keeps its words whole on two lines.
  lv_obj_set_width(box, 264);
  auto caption = [&](const char* text) {
    lv_obj_t* l = lv_label_create(box);
    lv_obj_set_style_text_font(l, window::font_third, 0);
    lv_label_set_text(l, text);
  };
  const lg_item_t* sel_name = emi_item(U_TRACE, 0);
  // Falls back to a fixed English word when the language pack has no name for the item.
  caption(sel_name && !sel_name->name.empty() ? sel_name->name[0].c_str() : "Select");
  menu_item* sel = child(item, new menu_item(box, &trace_idx_name(), &wnd_mode::item_trace_obj_selected_cb, data,
                                             &e->trace.base.trace_idx, 3, 3, {}));
  sel->set_sync_cb(&item_trace_sel_sync);
  // The remainder keeps the index within the three traces: a stored 3 gives trace 0. The items
  // below are bound to this trace's fields until the selection changes.
  parm_trace_obj& t = e->trace.trace[e->trace.base.trace_idx % 3];
  caption("Type");
  // The cast hands the field over as a single byte, so it must stay one byte wide; the same goes
  // for the detector.
  child(item, new menu_item(box, emi_item(U_TRACE, 1), &wnd_mode::item_trace_type_selected_cb, data, reinterpret_cast<uint8_t*>(&t.type), 2, 0, {}));
  caption("Detector");
  child(item, new menu_item(box, emi_item(U_TRACE, 2), &wnd_mode::item_trace_det_selected_cb, data, reinterpret_cast<uint8_t*>(&t.det), 2, 0, {}));
  // An empty label of fixed height sets the two switches apart from the choices above.
  lv_obj_t* gap = lv_label_create(box);
  lv_obj_set_height(gap, 10);
  lv_label_set_text(gap, "");
  child(item, new menu_item(box, emi_item(U_TRACE, 4), &wnd_mode::item_trace_update_checked_cb, data, &t.update));
  child(item, new menu_item(box, emi_item(U_TRACE, 5), &wnd_mode::item_trace_display_checked_cb, data, &t.display));
}

// Repeats the binding of item_trace_opened_cb() for the newly selected trace. All four fields must
// follow together, or a change would land partly on the trace selected before.
void wnd_emi_top_parameter::item_trace_sel_sync(menu_item* item, void* data) {
  emi_record_t* e = emi_of(data);
  menu_item* p = item ? item->parent_item : nullptr;
  // Index 4 is used below, so all five items have to be there.
  if (!e || !p || p->child_items.size() < 5) return;
  parm_trace_obj& t = e->trace.trace[e->trace.base.trace_idx % 3];
  p->child_items[1]->set_value_p(reinterpret_cast<uint8_t*>(&t.type));
  p->child_items[2]->set_value_p(reinterpret_cast<uint8_t*>(&t.det));
  p->child_items[3]->set_value_p(&t.update);
  p->child_items[4]->set_value_p(&t.display);
}

void wnd_emi_top_parameter::meter_item_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  if (!item || close_popup(item, box)) return;
  emi_record_t* e = emi_of(data);
  parm_system* s = sys();
  if (!e || !s) return;
  child(item, new menu_item(box, emi_item(U_AMPT, 1), &wnd_mode::item_ampt_att_clicked_cb, data,
                            s->ampt ? bind_str(s->ampt->get_att_str()) : nullptr));
  // Null when the bandwidth object is of another type; the item is then made without a text to
  // show.
  auto* bw = dynamic_cast<parm_emi_bw*>(s->bw);
  // One item with two callbacks: the mode callback goes with the AutoRBW field and the click
  // callback with the bandwidth text.
  child(item, new menu_item(box, emi_item(U_BW, 0), meter_rbw_mode_cb, meter_rbw_clicked_cb, data, &e->bw.AutoRBW,
                            bw ? bind_str(bw->get_meter_rbw_str()) : nullptr));
}
