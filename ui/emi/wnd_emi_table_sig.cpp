// The EMI signal table.
#include "ui/emi/wnd_emi_table_sig.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "parameter/emi/parm_emi_ampt.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"

namespace {

// Column widths in per cent: box, number, trace, frequency, three levels, three deltas.
constexpr lv_coord_t col_width[wnd_emi_table_sig::COLS] = {3, 5, 5, 14, 12, 12, 12, 12, 12, 12};
const lv_color_t row_border = lv_color_hex(0x323232);

// The index in det_names is the detector kind's number, so a new kind goes in at its own index,
// and the "< 5" tests in this file have to grow with the table.
struct det_names_t {
  const char* amp;
  const char* delta;  // one "%hhu": the limit line, 1-based
};
// The second string of a pair is handed to snprintf as its format with one argument, so each entry
// must keep exactly one "%hhu" and no other conversion.
const det_names_t det_names[5] = {
    {"Peak Amp", "Peak Limit%hhu\xce\x94"}, {"QP Amp", "QP Limit%hhu\xce\x94"},
    {"EAvg Amp", "EAvg Limit%hhu\xce\x94"}, {"Avg Amp", "Avg Limit%hhu\xce\x94"},
    {"Neg Amp", "Neg Limit%hhu\xce\x94"},
};

// The slots' detectors and limit lines and the level unit: settings a remote command writes under the
// model's lock, so the table reads a copy taken under it.
struct shown_t {
  // Stays below 5, because shown_settings replaces larger values; the header texts and the
  // per-detector values of a signal are looked up with it.
  uint8_t kind[EMI_DET_NUM] = {};
  uint8_t limit[EMI_DET_NUM] = {};
  uint8_t unit = 0;
};

shown_t shown_settings(const parm_emi_re_meas* m, const parm_emi_ampt* a) {
  shown_t s;
  parm_model_dispatch model;
  if (m && m->m_meas_det_t) {
    for (uint8_t slot = 0; slot < EMI_DET_NUM; slot++) {
      const uint8_t k = m->m_meas_det_t->det[slot].detType;
      // A kind without an entry in det_names falls back to 0: a stored 7 is headed "Peak Amp",
      // while 4 stays "Neg Amp".
      s.kind[slot] = k < 5 ? k : 0;
      s.limit[slot] = m->m_meas_det_t->det[slot].limit;
    }
  }
  if (a && a->ampt) s.unit = a->ampt->unit[0];
  return s;
}

}  // namespace

// The signal list and final measurement of the measurement object are preferred, with the
// singletons as fallback. The order of the last calls counts: build() makes the head and content
// that the refresh calls write into, and refresh_header() is called on its own because
// refresh_content() rewrites the header only when the detector settings report a change.
wnd_emi_table_sig::wnd_emi_table_sig(lv_obj_t* obj) : window(nullptr) {
  parm_system* sys = window::parm_sys.load();
  parm_emi_measure* meas = parm_emi_measure::getInstance();
  m_sig = meas && meas->m_signal ? meas->m_signal : parm_emi_signal::getInstance();
  m_re_meas = meas && meas->m_meas ? meas->m_meas : parm_emi_re_meas::getInstance();
  // Null when the system's amplitude object is of another type; the unit then stays 0 and the
  // deltas are formatted accordingly.
  m_ampt = sys ? dynamic_cast<parm_emi_ampt*>(sys->ampt) : nullptr;
  m_freq = parm_emi_freq::getInstance();
  m_panel = lv_obj_create(obj);
  add_wnd(m_panel);
  build();
  refresh_header();
  refresh_content();
}

wnd_emi_table_sig::~wnd_emi_table_sig() = default;

// Head and content share the panel's height 20 to 80 per cent, hence the zero gap. The column flow
// places children in the order of creation, so the head has to be built first.
void wnd_emi_table_sig::build() {
  lv_obj_t* p = m_panel;
  lv_obj_set_size(p, lv_pct(100), lv_pct(25));
  lv_obj_set_flex_flow(p, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(p, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_pad_all(p, 4, 0);
  lv_obj_set_style_pad_gap(p, 0, 0);
  lv_obj_set_style_border_width(p, 0, 0);
  build_head(p);
  build_content(p);
}

void wnd_emi_table_sig::build_head(lv_obj_t* p) {
  m_head = lv_obj_create(p);
  lv_obj_set_size(m_head, lv_pct(100), lv_pct(20));
  lv_obj_set_style_border_width(m_head, 1, 0);
  lv_obj_set_style_pad_all(m_head, 0, 0);
  lv_obj_set_style_pad_gap(m_head, 0, 0);
  lv_obj_clear_flag(m_head, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_flex_flow(m_head, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(m_head, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  // An empty label takes the place of the mark box column, so a child's index in the head equals
  // its column number; refresh_header() and cell_text() rely on that.
  lv_obj_t* first = lv_label_create(m_head);
  lv_obj_set_width(first, lv_pct(col_width[0]));
  lv_label_set_text(first, "");
  static const char* const fixed[3] = {"Sig", "Trc", "Freq"};
  for (uint8_t c = 1; c < COLS; c++) {
    lv_obj_t* cell = lv_obj_create(m_head);
    // Head and rows take their widths from the same table, which keeps the columns aligned. The
    // widths add up to 99 per cent (3 + 5 + 5 + 14 + 6 * 12), so a line does not overflow.
    lv_obj_set_size(cell, lv_pct(col_width[c]), lv_pct(100));
    lv_obj_set_style_border_side(cell, LV_BORDER_SIDE_LEFT, 0);
    lv_obj_set_style_border_width(cell, 1, 0);
    lv_obj_set_style_pad_all(cell, 0, 0);
    lv_obj_clear_flag(cell, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_t* l = lv_label_create(cell);
    lv_obj_set_style_text_font(l, window::font_third, 0);
    lv_obj_center(l);
    // Columns 4 to 9 start blank, since their texts depend on the slots' settings;
    // refresh_header() fills them in.
    lv_label_set_text(l, c <= 3 ? fixed[c - 1] : "");
  }
}

void wnd_emi_table_sig::build_content(lv_obj_t* p) {
  m_content = lv_obj_create(p);
  lv_obj_set_size(m_content, lv_pct(100), lv_pct(80));
  lv_obj_set_flex_flow(m_content, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(m_content, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_pad_all(m_content, 0, 0);
  lv_obj_set_style_pad_gap(m_content, 0, 0);
  lv_obj_set_style_border_width(m_content, 0, 0);
}

lv_obj_t* wnd_emi_table_sig::initTabelItem(lv_obj_t* row, uint8_t col) {
  lv_obj_t* l = lv_label_create(row);
  lv_obj_set_size(l, lv_pct(col_width[col]), lv_pct(100));
  lv_obj_set_style_border_side(l, LV_BORDER_SIDE_LEFT, 0);
  lv_obj_set_style_border_width(l, 1, 0);
  lv_obj_set_style_border_color(l, row_border, 0);
  lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_set_style_text_font(l, window::font_third, 0);
  lv_label_set_text(l, "--");
  return l;
}

// The order of creation is the addressing scheme: the box becomes child 0 and the labels children
// 1 to 9, so fill_row() and cell_text() can use the column number as the child index. Anything
// added to the row must come after them.
lv_obj_t* wnd_emi_table_sig::build_content_row(lv_obj_t* p) {
  lv_obj_t* r = lv_btn_create(p);
  lv_obj_set_size(r, lv_pct(100), 25);
  lv_obj_set_flex_flow(r, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(r, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_pad_all(r, 0, 0);
  lv_obj_set_style_pad_gap(r, 0, 0);
  lv_obj_set_style_radius(r, 0, 0);
  lv_obj_set_style_border_side(r, LV_BORDER_SIDE_BOTTOM | LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT, 0);
  lv_obj_set_style_border_width(r, 1, 0);
  lv_obj_set_style_border_color(r, row_border, 0);
  lv_obj_set_style_bg_color(r, window::color_black, 0);
  window::selected_look(r);
  lv_obj_clear_flag(r, LV_OBJ_FLAG_SCROLLABLE);
  // Without this flag LVGL does not toggle the checked state on a click by itself, so the state
  // can stand for "current signal" and is left to select_row().
  lv_obj_clear_flag(r, LV_OBJ_FLAG_CHECKABLE);
  // The row keeps the arrow keys while it has the focus.
  lv_obj_add_flag(r, LV_OBJ_FLAG_USER_4);
  lv_obj_t* box = lv_checkbox_create(r);
  lv_checkbox_set_text(box, "");
  lv_obj_set_width(box, lv_pct(col_width[0]));
  lv_obj_add_event_cb(box, &parm_event<&wnd_emi_table_sig::checkbox_clicked_event_cb>, LV_EVENT_CLICKED, this);
  for (uint8_t c = 1; c < COLS; c++) (void)initTabelItem(r, c);
  lv_obj_add_event_cb(r, &parm_event<&wnd_emi_table_sig::item_key_event_cb>, LV_EVENT_KEY, this);
  lv_obj_add_event_cb(r, &parm_event<&wnd_emi_table_sig::item_clicked_event_cb>, LV_EVENT_CLICKED, this);
  return r;
}

lv_obj_t* wnd_emi_table_sig::insert_table_item() { return m_content ? build_content_row(m_content) : nullptr; }

// Deleting the container deletes its rows too, so m_curItem must be dropped with it. The new
// container becomes the panel's last child and so lands below the head again.
void wnd_emi_table_sig::clear_content() {
  if (!m_content || !m_panel) return;
  lv_obj_del(m_content);
  m_content = nullptr;
  m_curItem = nullptr;
  build_content(m_panel);
}

uint32_t wnd_emi_table_sig::row_count() const { return m_content ? lv_obj_get_child_cnt(m_content) : 0; }
// The range check matters because LVGL counts negative child indices from the end: an index past
// the rows must give null, not some other row.
lv_obj_t* wnd_emi_table_sig::row(uint32_t i) const {
  return i < row_count() ? lv_obj_get_child(m_content, int32_t(i)) : nullptr;
}
// Gives -1 for null and for an object that is not a direct child of the current content, which the
// event handlers take as "do nothing".
int32_t wnd_emi_table_sig::index_of(lv_obj_t* r) const {
  return r && m_content && lv_obj_get_parent(r) == m_content ? int32_t(lv_obj_get_index(r)) : -1;
}

// Any negative i reads the header. Column 0 gives an empty text, as it holds the mark box and not
// a label with a value; a row that does not exist gives an empty text as well.
std::string wnd_emi_table_sig::cell_text(int32_t i, uint8_t col) const {
  if (col < 1 || col >= COLS) return "";
  if (i < 0) {
    lv_obj_t* cell = m_head ? lv_obj_get_child(m_head, col) : nullptr;
    lv_obj_t* l = cell ? lv_obj_get_child(cell, 0) : nullptr;
    return l ? lv_label_get_text(l) : "";
  }
  lv_obj_t* r = row(uint32_t(i));
  lv_obj_t* l = r ? lv_obj_get_child(r, col) : nullptr;
  return l ? lv_label_get_text(l) : "";
}

const char* wnd_emi_table_sig::amp_header(uint8_t det) { return det_names[det < 5 ? det : 0].amp; }

// The limit line is stored from 0 and shown from 1: kind 1 with lim 0 gives "QP Limit1" followed
// by the delta sign. An unknown kind uses the texts of kind 0, as in amp_header().
std::string wnd_emi_table_sig::delta_header(uint8_t det, uint8_t lim) {
  char text[32];
  std::snprintf(text, sizeof text, det_names[det < 5 ? det : 0].delta, uint8_t(lim + 1));
  return text;
}

void wnd_emi_table_sig::refresh_header() {
  if (!m_head) return;
  const shown_t shown = shown_settings(m_re_meas, m_ampt);
  for (uint8_t s = 0; s < EMI_DET_NUM; s++) {
    const uint8_t k = shown.kind[s];
    const uint8_t lim = shown.limit[s];
    // The label sits inside a bordered cell, hence the two steps down. Slot s owns columns 4 + s
    // and 7 + s, so slot 2 writes columns 6 and 9.
    lv_obj_t* a = lv_obj_get_child(lv_obj_get_child(m_head, 4 + s), 0);
    lv_obj_t* d = lv_obj_get_child(lv_obj_get_child(m_head, 7 + s), 0);
    if (a) lv_label_set_text(a, amp_header(k));
    if (d) lv_label_set_text(d, delta_header(k, lim).c_str());
  }
}

// NaN and infinity have no level to print and show as "--", the same text an unfilled cell has.
std::string wnd_emi_table_sig::level_text(float dbm) {
  return std::isfinite(dbm) ? parm_ampt::power_to_string(dbm, -1) : std::string("--");
}

// Units other than W and V show the difference in dB with two decimals; for W and V the dB value
// goes through the ratio formatters instead.
std::string wnd_emi_table_sig::delta_text(float db, uint8_t unit) {
  if (!std::isfinite(db)) return "--";
  if (unit == AMPT_UNIT_W) return parm_emi_ampt::relativeWatt_to_string(db, 2);
  if (unit == AMPT_UNIT_V) return parm_emi_ampt::relativeVolt_to_string(db, 2);
  return parm_base::log_to_str(db, "dB", 2);
}

// Expects a row fresh from build_content_row(): the box is only ever checked here, not unchecked,
// so reusing a row could leave an old mark. The row and trace numbers count from 0 in the data and
// from 1 in the text.
void wnd_emi_table_sig::fill_row(lv_obj_t* r, uint32_t i, const signal_data_t& s, const uint8_t* kinds,
                                 uint8_t unit) {
  lv_obj_t* box = lv_obj_get_child(r, 0);
  if (s.attr.isMarked) lv_obj_add_state(box, LV_STATE_CHECKED);
  char text[16];
  std::snprintf(text, sizeof text, "%u", unsigned(i + 1));
  lv_label_set_text(lv_obj_get_child(r, 1), text);
  std::snprintf(text, sizeof text, "%u", unsigned(s.attr.traceNum + 1));
  lv_label_set_text(lv_obj_get_child(r, 2), text);
  lv_label_set_text(lv_obj_get_child(r, 3), parm_base::freq_to_str(s.attr.freq, 4, 8).c_str());
  for (uint8_t slot = 0; slot < EMI_DET_NUM; slot++) {
    const uint8_t k = kinds[slot];
    const float level = s.data[slot].base.at(k);
    const float delta = s.data[slot].delta.at(k);
    lv_label_set_text(lv_obj_get_child(r, 4 + slot), level_text(level).c_str());
    lv_obj_t* d = lv_obj_get_child(r, 7 + slot);
    // Red means above the limit. A delta of exactly 0 stays white, and so does NaN, which compares
    // false and is printed as "--".
    lv_obj_set_style_text_color(d, delta > 0 ? window::color_red : window::color_white, 0);
    lv_label_set_text(d, delta_text(delta, unit).c_str());
  }
}

// Without a reported change the rows are left alone, which keeps their scroll position and key
// focus; a rebuild loses both.
void wnd_emi_table_sig::refresh() {
  if (!m_sig) return;
  const bool det_changed = m_re_meas && m_re_meas->m_update.load() != 0;
  if (m_sig->get_update() > 0 || det_changed) refresh_content();
}

// Rebuilds the table from scratch. The rows go even when there is no signal object, so the table
// is then left empty.
void wnd_emi_table_sig::refresh_content() {
  if (m_re_meas && m_re_meas->m_update.load() != 0) {
    refresh_header();
    m_re_meas->m_update.store(0);
  }
  clear_content();
  if (!m_sig) return;
  // One copy under the list lock: the search thread may change the list meanwhile.
  const std::vector<signal_data_t> list = m_sig->snapshot();
  const shown_t shown = shown_settings(m_re_meas, m_ampt);
  // At most EMI_SIG_MAX rows are made, however long the copied list is.
  const uint32_t n = uint32_t(list.size() < EMI_SIG_MAX ? list.size() : EMI_SIG_MAX);
  for (uint32_t i = 0; i < n; i++) {
    lv_obj_t* r = insert_table_item();
    if (!r) break;
    fill_row(r, i, list[i], shown.kind, shown.unit);
  }
  // A row is marked only when the list says that a signal is selected. The index is read after the
  // copy was taken, so it may lie beyond the copied rows and is held to the last one: index 7 with
  // 5 rows marks row 4.
  if (n > 0 && m_sig->m_sig_t && m_sig->m_sig_t->desSig != 0) {
    const uint32_t cur = m_sig->cur_index();
    select_row(cur < n ? cur : n - 1, true);
  }
  m_sig->set_update(0);
}

// Unmarks before it looks the row up, so an index out of range leaves no row marked. That keeps at
// most one row checked.
void wnd_emi_table_sig::select_row(uint32_t i, bool scroll) {
  const uint32_t n = row_count();
  for (uint32_t k = 0; k < n; k++) lv_obj_clear_state(row(k), LV_STATE_CHECKED);
  lv_obj_t* r = row(i);
  if (!r) return;
  if (scroll) lv_obj_scroll_to_view(r, LV_ANIM_ON);
  lv_obj_add_state(r, LV_STATE_CHECKED);
}

void wnd_emi_table_sig::item_clicked_event_cb(lv_event_t* e) {
  auto* t = static_cast<wnd_emi_table_sig*>(lv_event_get_user_data(e));
  lv_obj_t* r = lv_event_get_current_target(e);
  if (!t) return;
  const int32_t i = t->index_of(r);
  if (i < 0) return;
  t->setCurTabItem(r);
  // LVGL sends keys to the focused object of a group, so the row has to join the default group
  // before the arrow keys can reach item_key_event_cb().
  if (lv_group_t* g = lv_group_get_default()) {
    lv_group_add_obj(g, r);
    lv_group_focus_obj(r);
  }
  // A click on the current row only takes the focus; the signal list is not told again. For
  // another row no scrolling is needed, since it was visible enough to be clicked.
  if (lv_obj_has_state(r, LV_STATE_CHECKED)) return;
  if (t->m_sig) (void)t->m_sig->sel_cur_signal(uint32_t(i));
  t->select_row(uint32_t(i), false);
}

void wnd_emi_table_sig::item_key_event_cb(lv_event_t* e) {
  auto* t = static_cast<wnd_emi_table_sig*>(lv_event_get_user_data(e));
  lv_obj_t* r = lv_event_get_current_target(e);
  if (!t || !t->m_sig) return;
  const uint32_t n = t->row_count();
  const int32_t i = t->index_of(r);
  // Keys count only on the row that is both checked and the list's current signal, so a row that
  // kept the focus after the selection moved elsewhere cannot move it. With fewer than two rows
  // there is nowhere to go.
  if (n < 2 || i < 0 || !lv_obj_has_state(r, LV_STATE_CHECKED) || uint32_t(i) != t->m_sig->cur_index()) return;
  const uint32_t key = lv_event_get_key(e);
  // Signed and wider than the index, so the step up from row 0 is seen as -1.
  int64_t next = i;
  if (key == LV_KEY_UP || key == LV_KEY_RIGHT)
    next = i - 1;
  else if (key == LV_KEY_DOWN || key == LV_KEY_LEFT)
    next = i + 1;
  else
    return;
  // The selection wraps round: with 5 rows, up from row 0 goes to row 4 and down from row 4 goes
  // to row 0.
  if (next < 0) next = n - 1;
  if (next >= int64_t(n)) next = 0;
  lv_obj_clear_state(r, LV_STATE_CHECKED);
  (void)t->m_sig->sel_cur_signal(uint32_t(next));
  t->select_row(uint32_t(next), true);
  // The selection moves the key focus along, so the next key reaches the new row.
  lv_obj_t* nr = t->row(uint32_t(next));
  t->setCurTabItem(nr);
  if (lv_group_t* g = lv_group_get_default()) {
    lv_group_add_obj(g, nr);
    lv_group_focus_obj(nr);
  }
}

void wnd_emi_table_sig::checkbox_clicked_event_cb(lv_event_t* e) {
  auto* t = static_cast<wnd_emi_table_sig*>(lv_event_get_user_data(e));
  lv_obj_t* box = lv_event_get_current_target(e);
  if (!t || !t->m_sig) return;
  const int32_t i = t->index_of(lv_obj_get_parent(box));
  if (i < 0) return;
  // LVGL toggles a check box before it sends the click, so the state read here is already the new
  // one. The mark goes straight to the signal list under the row's index, which is the index of
  // the list entry.
  t->m_sig->markSingleSig(uint32_t(i), lv_obj_has_state(box, LV_STATE_CHECKED));
}
