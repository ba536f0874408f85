// The EMI scan table editor.
#include "ui/emi/wnd_emi_table_scan.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "parameter/base/parm_base.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/wnd_base.h"
#include "ui/base/wnd_mode.h"
#include "ui/emi/wnd_emi.h"
#include "ui/language/lg_emi.h"
#include "ui/language/lg_pack.h"

namespace {

// Scan times above this read ">4 ks": the cell is too narrow for the formatted time.
constexpr double TIME_CELL_MAX = 4000;

// Both cells of this grid span the two columns, so the visible division comes from the rows: 48
// pixels of title bar and the remainder for the table. LVGL keeps pointers to these arrays instead
// of copying them, so they need static lifetime and the closing LV_GRID_TEMPLATE_LAST.
constexpr lv_coord_t grid_col[] = {LV_GRID_FR(1), 40, LV_GRID_TEMPLATE_LAST};
constexpr lv_coord_t grid_row[] = {48, LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};

// Keypad unit and setter of value columns 1 to 6.
struct column_t {
  // Unit family the keypad offers for the column.
  dialog_keypad::kp_unt_tp_t unit;
  // Called on the scan object, without a row, so the row being edited must be the current range
  // first.
  set_dlb_cb_t set;
};
// Indexed by column - 1, so the order has to match the value cases of load_table and the handlers
// in key_cb_exec. Column 3, for example, takes entry 2, the RBW setter.
const column_t columns[6] = {
    {dialog_keypad::KEYPAD_UNIT_FREQ, &parm_emi_scan::setStartFreq},
    {dialog_keypad::KEYPAD_UNIT_FREQ, &parm_emi_scan::setStopFreq},
    {dialog_keypad::KEYPAD_UNIT_FREQ, &parm_emi_scan::setRbw},
    {dialog_keypad::KEYPAD_UNIT_TIME, &parm_emi_scan::setScanTime},
    {dialog_keypad::KEYPAD_UNIT_NONE, &parm_emi_scan::setScanPoints},
    {dialog_keypad::KEYPAD_UNIT_dB, &parm_emi_scan::setAttenuation},
};

// Strips the border, padding and gap a theme may give a container. LVGL takes percent sizes from
// the parent's content area, so leftover padding would shrink the rows and cells and shift them
// against the headings.
void no_border(lv_obj_t* o) {
  lv_obj_set_style_border_width(o, 0, 0);
  lv_obj_set_style_pad_all(o, 0, 0);
  lv_obj_set_style_pad_gap(o, 0, 0);
}

}  // namespace

// Shows the measurement's own scan object when there is one, otherwise the shared instance. The
// order matters: build() ends by loading the values through m_scan, and language_transform()
// writes into labels that build() creates.
wnd_emi_table_scan::wnd_emi_table_scan(wnd_emi* parent, lv_obj_t* obj) : window(nullptr), wnd_emi_p(parent) {
  parm_emi_measure* meas = parm_emi_measure::getInstance();
  m_scan = meas && meas->m_scan ? meas->m_scan : parm_emi_scan::getInstance();
  m_panel = lv_obj_create(obj);
  add_wnd(m_panel);
  build();
  language_transform();
}

wnd_emi_table_scan::~wnd_emi_table_scan() = default;

// Lays out the title bar in grid row 0 and the table in grid row 1.
void wnd_emi_table_scan::build() {
  lv_obj_t* p = m_panel;
  lv_obj_set_size(p, lv_pct(100), lv_pct(100));
  lv_obj_set_style_border_side(p, LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_BOTTOM, 0);
  lv_obj_set_style_border_width(p, 1, 0);
  lv_obj_set_style_pad_all(p, 0, 0);
  lv_obj_set_style_pad_gap(p, 0, 0);
  lv_obj_clear_flag(p, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_grid_dsc_array(p, grid_col, grid_row);

  lv_obj_t* top = lv_obj_create(p);
  lv_obj_set_grid_cell(top, LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 0, 1);
  no_border(top);
  lv_obj_clear_flag(top, LV_OBJ_FLAG_SCROLLABLE);
  m_title = lv_label_create(top);
  lv_obj_set_style_text_font(m_title, window::font_primary, 0);
  lv_obj_center(m_title);
  lv_obj_t* close = lv_btn_create(top);
  lv_obj_set_size(close, 40, 40);
  lv_obj_set_style_bg_img_src(close, LV_SYMBOL_CLOSE, 0);
  lv_obj_align(close, LV_ALIGN_RIGHT_MID, -5, 5);
  // The window travels as the user data of this and the other callbacks, where owner_of casts it
  // back, so it must outlive the widgets.
  lv_obj_add_event_cb(close, btn_close_clicked_cb, LV_EVENT_CLICKED, this);

  lv_obj_t* table = lv_obj_create(p);
  lv_obj_set_grid_cell(table, LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 1, 1);
  no_border(table);
  build_table(table);
}

// Stacks the three parts in creation order. Their heights are 2, 5 and 90 percent, 97 in total, so
// the column fits without scrolling; a taller part has to take its share from another.
void wnd_emi_table_scan::build_table(lv_obj_t* p) {
  lv_obj_clear_flag(p, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_flex_flow(p, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(p, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  build_gap(p);
  build_head(p);
  build_content(p);
}

// Transparent spacer that keeps the headings off the title bar.
void wnd_emi_table_scan::build_gap(lv_obj_t* p) {
  lv_obj_t* g = lv_obj_create(p);
  lv_obj_set_size(g, lv_pct(100), lv_pct(2));
  no_border(g);
  lv_obj_set_style_bg_opa(g, LV_OPA_TRANSP, 0);
}

// The width of 12 percent must equal that of cell_create, since headings and cells sit in separate
// centred rows and line up through equal widths alone.
lv_obj_t* wnd_emi_table_scan::build_head_item(lv_obj_t* p) {
  lv_obj_t* l = lv_label_create(p);
  lv_obj_set_size(l, lv_pct(12), lv_pct(100));
  lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_set_style_text_font(l, window::font_second, 0);
  lv_obj_set_style_border_width(l, 0, 0);
  lv_label_set_text(l, "");
  return l;
}

// Creates eight headings for the eight cells of a row.
void wnd_emi_table_scan::build_head(lv_obj_t* p) {
  lv_obj_t* row = lv_obj_create(p);
  lv_obj_set_size(row, lv_pct(100), lv_pct(5));
  no_border(row);
  lv_obj_clear_flag(row, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(row, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  (void)build_head_item(row);
  // The blank heading before this loop stands over the range column and is not kept, so m_head[0]
  // belongs to column 1 and m_head[6] to the preamplifier in column 7.
  for (lv_obj_t*& h : m_head) h = build_head_item(row);
}

// Creates the cells row by row, which is what lets the rest of the class turn a list index into a
// row and a column and back.
void wnd_emi_table_scan::build_content(lv_obj_t* p) {
  lv_obj_t* c = lv_obj_create(p);
  lv_obj_set_size(c, lv_pct(100), lv_pct(90));
  no_border(c);
  lv_obj_clear_flag(c, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_flex_flow(c, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(c, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  // Entries left from an earlier build would shift the position of each new cell.
  m_items_sequence.clear();
  m_items_sequence.reserve(size_t(ROWS) * COLS);
  for (uint8_t r = 0; r < ROWS; r++) build_content_row(c, r);
  // Arrow key handlers by column - 1, in the same order as the columns table. Each is called with
  // the scan object and the key.
  key_cb_exec[0] = &parm_dirkey<&parm_emi_scan::OnKey_startFreq>;
  key_cb_exec[1] = &parm_dirkey<&parm_emi_scan::OnKey_stopFreq>;
  key_cb_exec[2] = &parm_dirkey<&parm_emi_scan::set_rbw_dirkey>;
  key_cb_exec[3] = &parm_dirkey<&parm_emi_scan::OnKey_scanTime>;
  key_cb_exec[4] = &wnd_mode::item_sw_pts_dirkey;
  key_cb_exec[5] = &parm_dirkey<&parm_emi_scan::set_att_dirkey>;
  // Fills the new cells at once; refresh() would leave them blank until the update flag is set.
  load_table();
}

namespace {

// Common base of the eight cells of a row: 8 times 12 percent takes 96 percent of the width.
lv_obj_t* cell_create(lv_obj_t* row) {
  lv_obj_t* c = lv_btn_create(row);
  lv_obj_set_size(c, lv_pct(12), lv_pct(100));
  lv_obj_set_style_border_width(c, 2, 0);
  lv_obj_set_style_radius(c, 0, 0);
  lv_obj_set_style_pad_all(c, 0, 0);
  lv_obj_set_style_bg_color(c, window::color_black, 0);
  window::selected_look(c);
  // A checkable button would toggle its checked state on release, before the click event.
  // table_item_clicked_event_cb uses that state to tell a first click from a second, so the first
  // click would already open the keypad.
  lv_obj_clear_flag(c, LV_OBJ_FLAG_CHECKABLE);
  // The cell keeps the keys while it has the focus (the menus do not take them back).
  lv_obj_add_flag(c, LV_OBJ_FLAG_USER_4);
  lv_obj_add_flag(c, LV_OBJ_FLAG_CLICK_FOCUSABLE);
  if (lv_group_t* g = lv_group_get_default()) lv_group_add_obj(g, c);
  return c;
}

}  // namespace

// Appends exactly eight cells in column order: range, six values, preamplifier. COLS must agree
// with that number, and child 0 of each cell must be the widget that shows its value, because
// load_table and the accessors fetch it by that position.
void wnd_emi_table_scan::build_content_row(lv_obj_t* p, uint8_t r) {
  lv_obj_t* row = lv_obj_create(p);
  lv_obj_set_size(row, lv_pct(100), lv_pct(9));
  no_border(row);
  lv_obj_clear_flag(row, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(row, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);

  lv_obj_t* range = cell_create(row);
  lv_obj_set_flex_flow(range, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(range, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_CENTER);
  // Created before the name label so that it becomes child 0 of the cell.
  lv_obj_t* box = lv_checkbox_create(range);
  lv_checkbox_set_text(box, "");
  lv_obj_set_size(box, lv_pct(25), lv_pct(50));
  // The box is as large as a line of the check box's font: in the label's smaller font it fits the cell
  // whole (in the item font its right and bottom edges fall outside).
  lv_obj_set_style_text_font(box, window::font_third, 0);
  // LVGL events do not bubble by default, so a click on the box runs this handler and not also the
  // one of the cell around it, which would toggle the range a second time.
  lv_obj_add_event_cb(box, &parm_event<&wnd_emi_table_scan::checkbox_clicked_event_cb>, LV_EVENT_CLICKED, this);
  lv_obj_t* name = lv_label_create(range);
  lv_obj_set_size(name, lv_pct(70), lv_pct(45));
  lv_obj_set_style_text_font(name, window::font_third, 0);
  lv_obj_set_style_text_align(name, LV_TEXT_ALIGN_LEFT, 0);
  char text[16];
  // Rows count from 0 and names from 1: row 0 reads "Range1".
  std::snprintf(text, sizeof text, "Range%u", unsigned(r + 1));
  lv_label_set_text(name, text);
  lv_obj_add_event_cb(range, &parm_event<&wnd_emi_table_scan::frame_clicked_event_cb>, LV_EVENT_CLICKED, this);
  m_items_sequence.push_back(range);

  for (uint8_t c = 1; c <= 6; c++) m_items_sequence.push_back(build_content_item(row));

  lv_obj_t* pre = cell_create(row);
  lv_obj_t* sw = lv_btnmatrix_create(pre);
  lv_obj_set_size(sw, lv_pct(100), lv_pct(100));
  lv_obj_set_style_text_font(sw, window::font_third, 0);
  // LVGL keeps the pointer to the map, so the map must live as long as the widget. It is set
  // before the control bits because those apply to the buttons the map defines.
  lv_btnmatrix_set_map(sw, m_btn_map);
  lv_btnmatrix_set_btn_ctrl_all(sw, LV_BTNMATRIX_CTRL_CHECKABLE);
  lv_btnmatrix_set_one_checked(sw, true);
  lv_obj_add_state(sw, LV_STATE_DISABLED);
  // The switch is a pure display. Not being clickable, it lets the press through to the cell,
  // whose handler changes the preamplifier.
  lv_obj_clear_flag(sw, LV_OBJ_FLAG_CLICKABLE);
  lv_obj_add_event_cb(pre, &parm_event<&wnd_emi_table_scan::frame_clicked_event_cb>, LV_EVENT_CLICKED, this);
  m_items_sequence.push_back(pre);
}

// The cell does not store its position; the click and key handlers recover it with locate(). The
// label is child 0, where load_table writes the value.
lv_obj_t* wnd_emi_table_scan::build_content_item(lv_obj_t* p) {
  lv_obj_t* c = cell_create(p);
  lv_obj_set_flex_flow(c, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(c, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_t* l = lv_label_create(c);
  lv_obj_set_size(l, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_text_font(l, window::font_third, 0);
  lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
  lv_label_set_text(l, "");
  lv_obj_add_event_cb(c, &parm_event<&wnd_emi_table_scan::table_item_clicked_event_cb>, LV_EVENT_CLICKED, this);
  lv_obj_add_event_cb(c, item_get_stdkey_event_cb, LV_EVENT_KEY, this);
  return c;
}

// Item k + 1 of the text unit heads column k + 1, so m_head[0] takes item 1. A missing unit, item
// or name gives an empty text. The unit is remembered so that refresh() can notice a language
// change by comparing pointers.
void wnd_emi_table_scan::language_transform() {
  const lg_unit_t* u = lg_get_unit(LG_MOD_EMI, LG_EMI_SCAN_TITLE);
  shown_unit = u;
  auto name = [u](size_t k) -> const char* {
    return u && k < u->size() && !(*u)[k].name.empty() ? (*u)[k].name[0].c_str() : "";
  };
  if (m_title) lv_label_set_text(m_title, name(EMI_SCAN_TAB_T));
  for (size_t k = 0; k < 7; k++)
    if (m_head[k]) lv_label_set_text(m_head[k], name(k + 1));
}

// The language check comes before the early return, because a language switch must show even when
// no parameter has changed.
void wnd_emi_table_scan::refresh() {
  if (shown_unit != lg_get_unit(LG_MOD_EMI, LG_EMI_SCAN_TITLE)) language_transform();
  if (parm_emi_scan::m_update.load() == 0) return;
  load_table();
  parm_emi_scan::m_update.store(0);
}

// Replaces the first blank with a line break, so "30 MHz" becomes "30" over "MHz"; a text without
// a blank stays as it is. table_item_clicked_event_cb reverses this for the keypad.
std::string wnd_emi_table_scan::freq_text(double hz) {
  std::string s = parm_base::freq_to_str(hz, -1, 8);
  // Number and unit on two lines: the cells are narrow.
  const size_t blank = s.find(' ');
  if (blank != std::string::npos) s[blank] = '\n';
  return s;
}

// The limit itself is still formatted: 4000 s goes through time_to_str, 4001 s reads ">4 ks".
std::string wnd_emi_table_scan::time_text(double sec) {
  return sec > TIME_CELL_MAX ? std::string(">4 ks") : parm_base::time_to_str(sec, 3);
}

// Rewrites the whole table from the scan object. The lock is confined to the copying block, so no
// widget work is done while holding it.
void wnd_emi_table_scan::load_table() {
  if (!m_scan) return;
  // The ranges are settings a remote command writes under the model lock: copied under it, shown after.
  scan_range_data_t ranges[ROWS];
  {
    parm_model_dispatch model;
    for (uint8_t r = 0; r < ROWS; r++) ranges[r] = m_scan->range(r);
  }
  for (size_t k = 0; k < m_items_sequence.size(); k++) {
    // With eight cells to a row, k = 19 gives row 2, column 3, the RBW of the third range.
    const uint8_t r = uint8_t(k / COLS), c = uint8_t(k % COLS);
    // Keeps the index inside the local ranges array.
    if (r >= ROWS) break;
    const scan_range_data_t& d = ranges[r];
    lv_obj_t* child = lv_obj_get_child(m_items_sequence[k], 0);
    if (!child) return;
    char text[24];
    switch (c) {
      case 0:
        if (d.rangeEnable)
          lv_obj_add_state(child, LV_STATE_CHECKED);
        else
          lv_obj_clear_state(child, LV_STATE_CHECKED);
        break;
      case 1: lv_label_set_text(child, freq_text(d.startFreq).c_str()); break;
      case 2: lv_label_set_text(child, freq_text(d.stopFreq).c_str()); break;
      case 3: lv_label_set_text(child, freq_text(d.rbw).c_str()); break;
      case 4: lv_label_set_text(child, time_text(d.scanTimes).c_str()); break;
      case 5:
        std::snprintf(text, sizeof text, "%u", unsigned(d.scanPoints));
        lv_label_set_text(child, text);
        break;
      case 6:
        // The format reads as %hhu followed by the literal "dB", so 10 shows as "10dB".
        std::snprintf(text, sizeof text, "%hhudB", d.att);
        lv_label_set_text(child, text);
        break;
      default:
        // Button 0 stands for off and button 1 for on. An enabled preamplifier clears 0 and checks
        // 1, which leaves one of the two checked.
        lv_btnmatrix_clear_btn_ctrl(child, d.preampEnable ? 0 : 1, LV_BTNMATRIX_CTRL_CHECKED);
        lv_btnmatrix_set_btn_ctrl(child, d.preampEnable ? 1 : 0, LV_BTNMATRIX_CTRL_CHECKED);
        break;
    }
  }
}

// Inverse of locate(): row 2, column 3 is index 2 * 8 + 3 = 19. Gives nullptr outside the table or
// before the cells exist, and the three accessors below pass that on.
lv_obj_t* wnd_emi_table_scan::cell(uint8_t row, uint8_t col) const {
  const size_t k = size_t(row) * COLS + col;
  return row < ROWS && col < COLS && k < m_items_sequence.size() ? m_items_sequence[k] : nullptr;
}
lv_obj_t* wnd_emi_table_scan::range_box(uint8_t row) const {
  lv_obj_t* c = cell(row, 0);
  return c ? lv_obj_get_child(c, 0) : nullptr;
}
lv_obj_t* wnd_emi_table_scan::preamp_switch(uint8_t row) const {
  lv_obj_t* c = cell(row, 7);
  return c ? lv_obj_get_child(c, 0) : nullptr;
}
// Columns 0 and 7 are refused because their first child is a check box or a button matrix, not a
// label.
lv_obj_t* wnd_emi_table_scan::value_label(uint8_t row, uint8_t col) const {
  lv_obj_t* c = col >= 1 && col <= 6 ? cell(row, col) : nullptr;
  return c ? lv_obj_get_child(c, 0) : nullptr;
}

// Searches the list for the cell; row and col are written only when it is found.
bool wnd_emi_table_scan::locate(lv_obj_t* obj, uint8_t& row, uint8_t& col) const {
  for (size_t k = 0; k < m_items_sequence.size(); k++)
    if (m_items_sequence[k] == obj) {
      row = uint8_t(k / COLS);
      col = uint8_t(k % COLS);
      return true;
    }
  return false;
}

// Clears both marks, since value cells are marked as checked and the range and preamplifier cells
// as focused.
void wnd_emi_table_scan::unmark_all() {
  for (lv_obj_t* c : m_items_sequence) lv_obj_clear_state(c, LV_STATE_CHECKED | LV_STATE_FOCUSED);
}

wnd_emi_table_scan* wnd_emi_table_scan::owner_of(lv_event_t* e) {
  return static_cast<wnd_emi_table_scan*>(lv_event_get_user_data(e));
}

// Works in two steps: a click on an unmarked cell marks it and makes its row the current range,
// and a click on the marked cell opens the keypad. The setter gets no row, so the selection has to
// come first.
void wnd_emi_table_scan::table_item_clicked_event_cb(lv_event_t* e) {
  wnd_emi_table_scan* t = owner_of(e);
  lv_obj_t* c = lv_event_get_current_target(e);
  uint8_t r = 0, col = 0;
  if (!t || !t->m_scan || !t->locate(c, r, col) || col < 1 || col > 6) return;
  lv_group_focus_obj(c);
  if (!lv_obj_has_state(c, LV_STATE_CHECKED)) {
    t->unmark_all();
    lv_obj_add_state(c, LV_STATE_CHECKED);
    t->m_scan->sel_cur_range(r);
    return;
  }
  // Value columns start at 1, while columns and m_head start at 0.
  const column_t& k = columns[col - 1];
  const char* title = t->m_head[col - 1] ? lv_label_get_text(t->m_head[col - 1]) : "";
  lv_obj_t* l = lv_obj_get_child(c, 0);
  // The cell shows its value over its unit; the keypad's one-line hint (and its unit word) takes them
  // side by side.
  std::string value = l ? lv_label_get_text(l) : "";
  std::replace(value.begin(), value.end(), '\n', ' ');
  auto* pad = new dialog_keypad(c, title, value, k.unit, k.set, t->m_scan,
                                wnd_base::item_str_set_rule, LV_ALIGN_OUT_BOTTOM_MID);
  // The remote scan-table commands write the ranges under the model's lock.
  pad->set_model_dispatch();
}

// Serves the range and preamplifier cells. As with the value cells, the first click on another row
// just selects it, but here the test is the current range and not the cell's mark.
void wnd_emi_table_scan::frame_clicked_event_cb(lv_event_t* e) {
  wnd_emi_table_scan* t = owner_of(e);
  lv_obj_t* c = lv_event_get_current_target(e);
  uint8_t r = 0, col = 0;
  if (!t || !t->m_scan || !t->locate(c, r, col)) return;
  // A click acts on its own row: a row that is not the current range is selected first, so the toggle
  // never reaches another range that happened to be current.
  const bool selected = t->m_scan->cur_index() == r;
  lv_group_focus_obj(c);
  if (!selected) {
    t->unmark_all();
    lv_obj_add_state(c, LV_STATE_FOCUSED);
    t->m_scan->sel_cur_range(r);
    return;
  }
  lv_obj_t* w = lv_obj_get_child(c, 0);
  if (col == 0 && w) {
    // The click landed on the cell, so the box still shows the old state and the new one is its
    // opposite.
    const bool on = !lv_obj_has_state(w, LV_STATE_CHECKED);
    (void)t->m_scan->ena_scan_range(on, -1);
    // Shows what the scan object now holds, whatever the call made of the request.
    t->load_table();
  } else if (col == 7 && w) {
    // Button 1 is the on side: if it is not checked, the preamplifier is to be switched on.
    const bool on = !lv_btnmatrix_has_btn_ctrl(w, 1, LV_BTNMATRIX_CTRL_CHECKED);
    lv_btnmatrix_clear_btn_ctrl(w, on ? 0 : 1, LV_BTNMATRIX_CTRL_CHECKED);
    lv_btnmatrix_set_btn_ctrl(w, on ? 1 : 0, LV_BTNMATRIX_CTRL_CHECKED);
    (void)t->m_scan->en_preamp(on, -1);
  }
}

// Unlike a click on the cell around it, a click on the box selects the row and switches it in one
// step. LVGL has toggled the box before this event arrives, so its state is already the wanted one
// and must not be inverted.
void wnd_emi_table_scan::checkbox_clicked_event_cb(lv_event_t* e) {
  wnd_emi_table_scan* t = owner_of(e);
  lv_obj_t* box = lv_event_get_current_target(e);
  if (!t || !t->m_scan) return;
  uint8_t r = 0;
  for (uint8_t k = 0; k < ROWS; k++)
    if (t->range_box(k) == box) r = k;
  // The row has to be current before the range is switched.
  if (t->m_scan->cur_index() != r) t->m_scan->sel_cur_range(r);
  (void)t->m_scan->ena_scan_range(lv_obj_has_state(box, LV_STATE_CHECKED), -1);
  t->load_table();
}

// Arrow keys step the value through the column's handler; digits, minus and point start keypad
// entry. Other keys are ignored.
void wnd_emi_table_scan::item_get_stdkey_event_cb(lv_event_t* e) {
  wnd_emi_table_scan* t = owner_of(e);
  lv_obj_t* c = lv_event_get_current_target(e);
  uint8_t r = 0, col = 0;
  if (!t || !t->m_scan || !t->locate(c, r, col) || col < 1 || col > 6) return;
  if (lv_obj_has_state(c, LV_STATE_DISABLED) || lv_obj_has_flag(c, LV_OBJ_FLAG_HIDDEN)) return;
  const uint32_t key = lv_event_get_key(e);
  // LVGL numbers up, down, right and left consecutively from 17 to 20, so this range covers the
  // four arrows.
  if (key >= LV_KEY_UP && key <= LV_KEY_LEFT) {
    if (t->key_cb_exec[col - 1]) t->key_cb_exec[col - 1](t->m_scan, key);
    return;
  }
  if ((key >= '0' && key <= '9') || key == '-' || key == '.') {
    // The event is handled before lv_event_send returns, so on a marked cell the keypad is open by
    // the time the typed character is added to its text line.
    lv_event_send(c, LV_EVENT_CLICKED, nullptr);
    dialog_keypad::text_line_add(char(key));
  }
}

// Inside an EMI window the parent closes the editor; without a parent the editor just hides
// itself.
void wnd_emi_table_scan::btn_close_clicked_cb(lv_event_t* e) {
  wnd_emi_table_scan* t = owner_of(e);
  if (!t) return;
  if (t->wnd_emi_p)
    t->wnd_emi_p->outWndScan();
  else
    t->set_hidden(true);
}
