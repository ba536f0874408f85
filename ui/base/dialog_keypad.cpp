/*
 * Shows a pop-up for typing one number or text and hands the result to a setter. Both constructors
 * store their setter and meet in constructor(), which closes the open keypad, picks the unit
 * table, works out the default unit and builds the widgets. ENTER and the unit keys lead to
 * keypad_enter, which converts by unit kind, calls the setter, runs the refresh callback and
 * closes. Setter and refresh may delete the keypad, so instance is compared with this before a
 * member is touched again.
 */
#include "ui/base/dialog_keypad.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "method/diag.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/language/lg_pack.h"

dialog_keypad* dialog_keypad::instance = nullptr;
lv_point_t dialog_keypad::pad_pos = {530, 100};

// The letter μ is U+03BC in every unit text.
const std::vector<_unit_attr_t> dialog_keypad::unit_dbm_tab = {
    {"dBm", 1}, {"-dBm", -1}, {"mV", 0.001}, {"\xCE\xBCV", 0.000001}};
const std::vector<_unit_attr_t> dialog_keypad::unit_dbmv_tab = {
    {"dBmV", 1}, {"-dBmV", -1}, {"mV", 0.001}, {"\xCE\xBCV", 0.000001}};
const std::vector<_unit_attr_t> dialog_keypad::unit_dbuv_tab = {
    {"dB\xCE\xBCV", 1}, {"-dB\xCE\xBCV", -1}, {"mV", 0.001}, {"\xCE\xBCV", 0.000001}};
// The fifth entry, here and in the watt table, gets no key, since the keypad has room for four. It
// still takes part in the search for the default unit, so a current value given in dBm keeps dBm
// for ENTER.
const std::vector<_unit_attr_t> dialog_keypad::unit_vol_tab = {
    {"V", 1}, {"mV", 0.001}, {"\xCE\xBCV", 0.000001}, {"nV", 0.000000001}, {"dBm", 1}};
const std::vector<_unit_attr_t> dialog_keypad::unit_watt_tab = {
    {"W", 1}, {"mW", 0.001}, {"\xCE\xBCW", 0.000001}, {"nW", 0.000000001}, {"dBm", 1}};
const std::vector<_unit_attr_t> dialog_keypad::unit_freq_tab = {{"GHz", 1e9}, {"MHz", 1e6}, {"kHz", 1000}, {"Hz", 1}};
const std::vector<_unit_attr_t> dialog_keypad::unit_freq_log_tab = {
    {"dBHz", 1}, {"-dBHz", -1}, {"kHz", 1000}, {"Hz", 1}};
const std::vector<_unit_attr_t> dialog_keypad::unit_time_tab = {
    {"s", 1}, {"ms", 0.001}, {"\xCE\xBCs", 0.000001}, {"ns", 0.000000001}};
const std::vector<_unit_attr_t> dialog_keypad::unit_mtime_tab = {
    {"ms", 0.001}, {"\xCE\xBCs", 0.000001}, {"ns", 0.000000001}, {"ps", 1e-12}};
const std::vector<_unit_attr_t> dialog_keypad::unit_db_tab = {{"dB", 1}, {"-dB", -1}};
const std::vector<_unit_attr_t> dialog_keypad::unit_pct_tab = {{"%", 0.01}, {"-%", -0.01}};
// The factors turn a percentage into a fraction before the logarithm is taken: 5 with "%" is 0.05,
// and 1 with "k%" is 1000 %, that is 10.
const std::vector<_unit_attr_t> dialog_keypad::unit_pct_log_tab = {
    {"dBam", 1}, {"-dBam", -1}, {"%", 0.01}, {"k%", 10}};
const std::vector<_unit_attr_t> dialog_keypad::unit_num_tab = {
    {"M", 1e6}, {"k", 1000}, {"m", 0.001}, {"\xCE\xBC", 0.000001}};
const std::vector<_unit_attr_t> dialog_keypad::unit_null_tab = {};

namespace {

constexpr int UNIT_KEYS = 4;
constexpr int CLAMPED = -169;
constexpr uint32_t HINT_CLIPPED = 5;  // "Invalid Parameter" / "was clipped to"

// btn_num_event_handler tells the keys apart by these texts, so a label changed here has to be
// changed there too.
const char* const key_map[15] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", ".", "0", "+/-",
                                 LV_SYMBOL_BACKSPACE, "CLEAR", "ENTER"};
constexpr int KEY_ENTER_IDX = 14;
constexpr int KEY_BACKSPACE_IDX = 12;

// LVGL keeps a pointer to these arrays and does not copy them, so they must outlive the keypad.
// The zero-wide fourth column only doubles the gap between the digits and the unit keys in column
// 4.
const lv_coord_t col_units[] = {100, 100, 100, 0, 100, LV_GRID_TEMPLATE_LAST};
const lv_coord_t col_plain[] = {100, 100, 100, LV_GRID_TEMPLATE_LAST};
// Row 0 is the title, row 1 the entry line, rows 2 to 5 the digits and unit keys, and row 7 the
// bottom keys. Row 6 has no height and only widens the gap above the bottom keys.
const lv_coord_t rows[] = {70, 70, 80, 80, 80, 80, 0, 80, LV_GRID_TEMPLATE_LAST};

// The unit's name: a leading '-' only negates.
std::string unit_name(const char* unit) {
  std::string u = unit ? unit : "";
  if (!u.empty() && u[0] == '-') u.erase(0, 1);
  return u;
}

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

lv_obj_t* make_key(lv_obj_t* frame, const char* text, const lv_font_t* font, uint8_t col, uint8_t span,
                   uint8_t row) {
  lv_obj_t* b = lv_btn_create(frame);
  lv_obj_set_grid_cell(b, LV_GRID_ALIGN_STRETCH, col, span, LV_GRID_ALIGN_STRETCH, row, 1);
  // The text label must stay the button's first child: btn_num_event_handler reads child 0 to
  // learn which key was clicked. The unit under ENTER is therefore added afterwards, as a second
  // child.
  lv_obj_t* l = lv_label_create(b);
  lv_label_set_text(l, text);
  lv_obj_set_style_text_font(l, font, 0);
  lv_obj_center(l);
  return b;
}

// Keys never take the group focus from the entry line.
void key_unfocusable(lv_obj_t* b) { lv_obj_clear_flag(b, LV_OBJ_FLAG_CLICK_FOCUSABLE | LV_OBJ_FLAG_SCROLL_CHAIN_VER); }

}  // namespace

// ---- construction ----------------------------------------------------------------------------------

dialog_keypad::dialog_keypad(lv_obj_t* p, std::string title, std::string place, kp_unt_tp_t unit,
                             set_dlb_cb_t set_func, void* set_data, ta_insert_cb_t rule, lv_align_t align) {
  unit_type = unit;
  set_dbl_cb = set_func;
  set_func_usrdt = set_data;
  constructor(p, std::move(title), std::move(place), rule, align);
}

dialog_keypad::dialog_keypad(lv_obj_t* p, std::string title, std::string place, set_str_cb_t set_func,
                             void* set_data, ta_insert_cb_t rule, lv_align_t align) {
  unit_type = KEYPAD_UNIT_NONE;
  // A text setter that is set makes keypad_enter skip number parsing and unit conversion.
  set_str_cb = set_func;
  set_func_usrdt = set_data;
  constructor(p, std::move(title), std::move(place), rule, align);
}

dialog_keypad::~dialog_keypad() {
  // The top layer outlives the keypad, so a handler left on it would later be called with a
  // pointer to a deleted object. keypad_close removes it as well, but a keypad deleted in another
  // way passes only through here.
  lv_obj_remove_event_cb_with_user_data(lv_layer_top(), toplayer_release_event, this);
  if (instance == this) instance = nullptr;
}

void dialog_keypad::constructor(lv_obj_t* p, std::string title, std::string place, ta_insert_cb_t rule,
                                lv_align_t align) {
  call_obj = p;
  wnd_title = std::move(title);
  edit_back = std::move(place);
  insert_rule = rule;
  // The old keypad has to go while instance still points to it; after the next line nothing would
  // lead to it any more. Its opener does not get the focus back, because the new entry line takes
  // it in build().
  keypad_close(false);
  instance = this;
  // Comes before the unit search and build(), which both read unit_arrays.
  unit_srt_init(unit_type);
  // What is left of the current value without spaces, signs, points and digits is its unit: "-12.5
  // dBm" gives "dBm". As the minus is dropped, a negating unit such as "-dBm" never becomes the
  // default. A word that is not in the table leaves the default empty, and ENTER then takes the
  // number as it stands.
  std::string u;
  for (char c : edit_back)
    if (c != ' ' && c != '-' && c != '.' && !(c >= '0' && c <= '9')) u += c;
  bool known = false;
  for (const _unit_attr_t& a : *unit_arrays) known = known || a == u;
  default_unit = known ? u : "";
  build();
  if (p && align != LV_ALIGN_DEFAULT) place_at(p, align);
}

void dialog_keypad::unit_srt_init(kp_unt_tp_t unit) {
  switch (unit) {
    case KEYPAD_UNIT_dBm: unit_arrays = &unit_dbm_tab; break;
    case KEYPAD_UNIT_dBmV: unit_arrays = &unit_dbmv_tab; break;
    case KEYPAD_UNIT_dBuV: unit_arrays = &unit_dbuv_tab; break;
    case KEYPAD_UNIT_V:
    case KEYPAD_UNIT_VOL: unit_arrays = &unit_vol_tab; break;
    case KEYPAD_UNIT_W:
    case KEYPAD_UNIT_WATT: unit_arrays = &unit_watt_tab; break;
    case KEYPAD_UNIT_FREQ: unit_arrays = &unit_freq_tab; break;
    case KEYPAD_UNIT_FREQ_LOG: unit_arrays = &unit_freq_log_tab; break;
    case KEYPAD_UNIT_TIME: unit_arrays = &unit_time_tab; break;
    case KEYPAD_UNIT_UTIME: unit_arrays = &unit_mtime_tab; break;
    case KEYPAD_UNIT_dB: unit_arrays = &unit_db_tab; break;
    case KEYPAD_UNIT_PCT: unit_arrays = &unit_pct_tab; break;
    case KEYPAD_UNIT_PCT_LOG: unit_arrays = &unit_pct_log_tab; break;
    case KEYPAD_UNIT_NUM: unit_arrays = &unit_num_tab; break;
    // Kinds without a table, such as KEYPAD_UNIT_IP and KEYPAD_UNIT_NONE, get the empty one, which
    // also makes build() choose the three-column layout.
    default: unit_arrays = &unit_null_tab; break;
  }
}

void dialog_keypad::build() {
  lv_obj_t* frame = lv_obj_create(lv_layer_top());
  add_wnd(frame);
  lv_obj_add_flag(frame, LV_OBJ_FLAG_GESTURE_BUBBLE);
  lv_obj_set_style_pad_gap(frame, 4, 0);
  lv_obj_set_style_pad_all(frame, 4, 0);
  lv_obj_set_style_border_width(frame, 2, 0);
  lv_obj_set_style_border_color(frame, color_lv_grey, 0);
  lv_obj_set_size(frame, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_pos(frame, pad_pos.x, pad_pos.y);
  const bool units = !unit_arrays->empty();
  const uint8_t n = units ? 5 : 3;
  lv_obj_set_grid_dsc_array(frame, units ? col_units : col_plain, rows);

  lv_obj_t* title = lv_label_create(frame);
  lv_obj_set_grid_cell(title, LV_GRID_ALIGN_STRETCH, 0, n - 1, LV_GRID_ALIGN_CENTER, 0, 1);
  lv_label_set_text(title, wnd_title.c_str());
  lv_label_set_long_mode(title, LV_LABEL_LONG_WRAP);
  lv_obj_set_style_text_color(title, lv_theme_get_color_secondary(frame), 0);
  // The title wraps in the columns left of the close button; a long one takes the first smaller font of
  // the theme in which it breaks between words and fits the row.
  const lv_coord_t* cols = units ? col_units : col_plain;
  // Adds up the columns left of the close button and the gaps between them: 100 + 100 + 100 + 0 +
  // 3 * 4 = 312 with unit keys, 100 + 100 + 4 = 204 without.
  lv_coord_t title_w = 0;
  for (uint8_t c = 0; c + 1 < n; c++) title_w += cols[c] + (c > 0 ? lv_obj_get_style_pad_column(frame, 0) : 0);
  lv_obj_set_width(title, title_w);
  const lv_font_t* title_font = font_large;
  // If no font fits, the last one that is not null stays chosen and the title wraps in that.
  for (const lv_font_t* f : {font_large, font_primary, font_second, font_third}) {
    if (!f) continue;
    title_font = f;
    lv_point_t s;
    lv_txt_get_size(&s, wnd_title.c_str(), f, 0, 0, title_w, LV_TEXT_FLAG_NONE);
    if (s.y <= rows[0] && words_fit(wnd_title.c_str(), f, title_w)) break;
  }
  lv_obj_set_style_text_font(title, title_font, 0);
  lv_obj_set_style_text_align(title, LV_TEXT_ALIGN_LEFT, 0);

  lv_obj_t* close = lv_btn_create(frame);
  lv_obj_set_grid_cell(close, LV_GRID_ALIGN_STRETCH, n - 1, 1, LV_GRID_ALIGN_STRETCH, 0, 1);
  lv_obj_set_style_bg_img_src(close, LV_SYMBOL_CLOSE, 0);
  lv_obj_set_style_text_font(close, &lv_font_montserrat_32, 0);
  key_unfocusable(close);
  lv_obj_add_event_cb(close, btn_close_event_handler, LV_EVENT_CLICKED, this);

  text_line = lv_textarea_create(frame);
  lv_obj_set_grid_cell(text_line, LV_GRID_ALIGN_STRETCH, 0, n, LV_GRID_ALIGN_STRETCH, 1, 1);
  lv_textarea_set_one_line(text_line, true);
  lv_textarea_set_placeholder_text(text_line, edit_back.c_str());
  lv_textarea_set_accepted_chars(text_line, "0123456789.+-");
  lv_textarea_set_max_length(text_line, 20);
  lv_obj_set_style_text_font(text_line, &ft_weimihei_unicode_30, 0);
  lv_obj_set_style_text_align(text_line, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_border_width(text_line, 1, 0);
  lv_obj_clear_flag(text_line, LV_OBJ_FLAG_SCROLL_CHAIN_VER);

  for (int i = 0; i < 15; i++) {
    const lv_font_t* font = i == KEY_BACKSPACE_IDX ? &lv_font_montserrat_24 : &ft_weimihei_unicode_30;
    // The first twelve keys fill rows 2 to 5; the last three skip the spacer row: key 11 gives 11
    // / 3 + 2 = 5, key 12 gives 12 / 3 + 2 + 1 = 7.
    uint8_t row = (uint8_t)(i / 3 + 2 + (i >= 12 ? 1 : 0));
    uint8_t col = (uint8_t)(i % 3), span = 1;
    // ENTER starts in column 2 and runs to the right edge: three columns with unit keys, one
    // without.
    if (i == KEY_ENTER_IDX) span = (uint8_t)(n - 2);
    lv_obj_t* b = make_key(frame, key_map[i], font, col, span, row);
    if (i == KEY_ENTER_IDX && !default_unit.empty()) {
      lv_obj_set_flex_flow(b, LV_FLEX_FLOW_COLUMN);
      lv_obj_set_flex_align(b, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
      lv_obj_t* u = lv_label_create(b);
      lv_label_set_text(u, ("(" + default_unit + ")").c_str());
      lv_obj_set_style_text_font(u, &ft_weimihei_unicode_18, 0);
    }
    key_unfocusable(b);
    lv_obj_add_event_cb(b, btn_num_event_handler, LV_EVENT_CLICKED, this);
  }
  for (size_t u = 0; u < unit_arrays->size() && u < UNIT_KEYS; u++) {
    lv_obj_t* b = make_key(frame, (*unit_arrays)[u].str.c_str(), &ft_weimihei_unicode_30, n - 1, 1, (uint8_t)(u + 2));
    key_unfocusable(b);
    lv_obj_add_event_cb(b, btn_num_event_handler, LV_EVENT_CLICKED, this);
  }

  lv_group_focus_obj(text_line);
  // The handler sits on the frame alone. A press on a key does not move the keypad, while one on
  // the title does, since a label is not clickable and the press falls through to the frame.
  lv_obj_add_event_cb(frame, pad_drag_event_handler, LV_EVENT_PRESSING, this);
  lv_obj_add_event_cb(text_line, edit_event_handler, LV_EVENT_KEY, this);
  lv_obj_add_event_cb(text_line, window::textarea_insert_event, LV_EVENT_INSERT, (void*)insert_rule);
  lv_obj_add_event_cb(lv_layer_top(), toplayer_release_event, LV_EVENT_RELEASED, this);
}

void dialog_keypad::place_at(lv_obj_t* p, lv_align_t align) {
  lv_obj_t* frame = get_wnd();
  lv_obj_align_to(frame, p, align, 0, 0);
  // The frame is sized by its content, so its real width and height are known only after a layout
  // pass.
  lv_obj_update_layout(frame);
  lv_area_t a;
  lv_obj_get_coords(frame, &a);
  const lv_coord_t w = lv_area_get_width(&a), h = lv_area_get_height(&a);
  lv_coord_t x = a.x1, y = a.y1;
  // Each axis is corrected separately: a left edge at -30 becomes 0, and a right edge beyond SCR_W
  // puts x at SCR_W - w. The corrected position is also stored as the place for the next keypad.
  if (a.x1 < 0) x = 0;
  else if (a.x2 > (lv_coord_t)SCR_W) x = (lv_coord_t)SCR_W - w;
  if (a.y1 < 0) y = 0;
  else if (a.y2 > (lv_coord_t)SCR_H) y = (lv_coord_t)SCR_H - h;
  lv_obj_set_pos(frame, x, y);
  pad_pos = {x, y};
}

// ---- static operations -------------------------------------------------------------------------------

void dialog_keypad::text_line_add(char c) {
  const char s[2] = {c, 0};
  set_text(s);
}

void dialog_keypad::set_text(const char* text) {
  if (instance && instance->text_line && text) lv_textarea_set_text(instance->text_line, text);
}

void dialog_keypad::add_ui_callback(ui_ref_cb_t cb, void* p) {
  if (!instance) return;
  instance->ui_ref_cb = cb;
  instance->ui_ref_usrdt = p;
}

// Deletes the open keypad, so a member function that calls this must not use its object
// afterwards.
void dialog_keypad::keypad_close(bool reset_focuse) {
  dialog_keypad* k = instance;
  if (!k) return;
  lv_obj_remove_event_cb_with_user_data(lv_layer_top(), toplayer_release_event, k);
  // The opener may have gone with its window already; a stale pointer is never touched.
  if (reset_focuse && k->call_obj && lv_obj_is_valid(k->call_obj)) {
    // The focus moves before the deletion, so the group does not have to pick a new object when
    // the focused entry line disappears. After a touch, LVGL focuses without the key-focus state,
    // so that state is added by hand.
    lv_group_focus_obj(k->call_obj);
    lv_obj_add_state(k->call_obj, LV_STATE_FOCUS_KEY);
  }
  delete k;
}

void dialog_keypad::keypad_hidden() {
  if (instance) instance->set_hidden(true);
}

// atof reads the number at the start of the text and ignores the rest; where there is none, as
// with a lone "-", the result is 0.
double dialog_keypad::str_to_double(std::string text) { return std::atof(text.c_str()); }

// ---- entering a value ----------------------------------------------------------------------------------

void dialog_keypad::keypad_enter(std::string text, const char* unit) {
  // ENTER or a unit key on an empty line does nothing and leaves the keypad open; the grey hint
  // does not count as an entry.
  if (text.empty()) return;
  std::string u = unit ? unit : default_unit;
  // Held for the unit conversion too, which reads settings (the load impedance) the setter's owners write.
  std::optional<parm_model_dispatch> model;
  if (model_dispatch_) model.emplace();
  if (set_str_cb) {
    set_str_cb(set_func_usrdt, text);
    if (instance != this) return;
  } else {
    double v = str_to_double(text);
    switch (unit_type) {
      case KEYPAD_UNIT_PCT_LOG: v = pct_log_arg_handle(v, u.c_str()); break;
      case KEYPAD_UNIT_dBm:
      case KEYPAD_UNIT_dBmV:
      case KEYPAD_UNIT_dBuV:
      case KEYPAD_UNIT_V:
      case KEYPAD_UNIT_W: v = power_arg_handle(v, u.c_str()); break;
      case KEYPAD_UNIT_FREQ_LOG: v = freq_log_arg_handle(v, u.c_str()); break;
      default: v = normal_arg_handle(v, u.c_str()); break;
    }
    // Frequencies reach the setter as whole hertz: 1.2345678912 GHz is 1234567891.2 and becomes
    // 1234567891.
    if (unit_type == KEYPAD_UNIT_FREQ) v = std::round(v);
    // A logarithm of a negative number ends here, for example -1 kHz with KEYPAD_UNIT_FREQ_LOG.
    // The setter is not called, but the keypad still closes.
    if (std::isnan(v)) {
      LOG_ERR("Input value is NAN\r\n");
    } else if (set_dbl_cb) {
      std::string out;
      int r = set_dbl_cb(set_func_usrdt, v, &out);
      // The setter may have closed this keypad (a window it refreshed went away).
      if (instance != this) return;
      // Only the clamped code produces a message, built from title, phrase and the setter's text,
      // as in "Span was clipped to 1 GHz". Other codes close the keypad silently.
      if (r == CLAMPED) {
        const lg_item_t& msg = lg_get_msg_item(HINT_CLIPPED);
        std::string what = msg.sub_name.empty() ? "" : msg.sub_name[0];
        std::string cont = wnd_title + " " + what + " " + out;
        (void)sys_msg_add(msg.name.empty() ? nullptr : msg.name[0].c_str(), cont.c_str());
      }
    }
  }
  // The lock is given up before the refresh callback runs. On the early returns above, the local
  // optional releases it, even though the keypad itself is gone by then.
  model.reset();
  if (ui_ref_cb) {
    ui_ref_cb(ui_ref_usrdt);
    if (instance != this) return;
  }
  keypad_close(true);
}

// Multiplies by the factor of the matching table entry: 2.5 with "MHz" gives 2500000, and 50 with
// "-%" gives -0.5. An empty or unlisted unit leaves the number unchanged.
double dialog_keypad::normal_arg_handle(double value, const char* unit) {
  std::string u = unit ? unit : "";
  for (const _unit_attr_t& a : *unit_arrays)
    if (a == u) return value * a.ratio;
  return value;
}

// Brings a level in any unit of its table to dBm. The factor, and with it the sign of a unit such
// as "-dBm", is applied first; the name without its minus then selects the formula. KEYPAD_UNIT_V
// and KEYPAD_UNIT_W come through here, whereas KEYPAD_UNIT_VOL and KEYPAD_UNIT_WATT share their
// tables but get only the factor.
double dialog_keypad::power_arg_handle(double value, const char* unit) {
  value = normal_arg_handle(value, unit);
  const std::string u = unit_name(unit);
  if (u.empty() || u == "dBm") return value;
  // Of the remaining dB units only dBmV contains the letter m. The μ of dBμV is a different
  // character, so that unit falls to the next line, which takes off another 60 dB.
  if (has(u, "dB") && has(u, "m")) return value - parm_ampt::dBmTodBmV_f();
  if (has(u, "dB")) return value - parm_ampt::dBmTodBmV_f() - 60;
  // Voltages and powers below zero count as zero, which has no finite level and becomes minus
  // infinity. This also keeps a negative voltage from turning positive when it is squared.
  if (value < 0) value = 0;
  if (value == 0) return -std::numeric_limits<double>::infinity();
  // With a 50 ohm load, 1 V gives 10 * log10(1 / 50) + 30, about 13 dBm. The line below turns 1 mW
  // into 10 * log10(0.001) + 30 = 0 dBm.
  if (has(u, "V")) return 10 * std::log10(value * value / parm_ampt::loadZ()) + 30;
  return 10 * std::log10(value) + 30;
}

// Gives dB relative to 1 Hz: 1 kHz becomes 20 * log10(1000) = 60. Entries in dBHz, or without a
// unit, already are the result.
double dialog_keypad::freq_log_arg_handle(double value, const char* unit) {
  value = normal_arg_handle(value, unit);
  const std::string u = unit_name(unit);
  if (u.empty() || has(u, "dB")) return value;
  return 20 * std::log10(value);
}

// The 40 makes 1 % the zero point: 0.01 gives -40 + 40 = 0, and 100 % gives 40.
double dialog_keypad::pct_log_arg_handle(double value, const char* unit) {
  value = normal_arg_handle(value, unit);
  const std::string u = unit_name(unit);
  if (u.empty() || has(u, "dB")) return value;
  return 20 * std::log10(value) + 40;
}

// ---- event handlers ----------------------------------------------------------------------------------

void dialog_keypad::pad_drag_event_handler(lv_event_t* e) {
  auto* k = static_cast<dialog_keypad*>(lv_event_get_user_data(e));
  lv_indev_t* indev = lv_indev_get_act();
  if (!k || !indev || lv_indev_get_type(indev) != LV_INDEV_TYPE_POINTER) return;
  indev->proc.types.pointer.last_pressed = k->text_line;
  lv_obj_t* frame = k->get_wnd();
  // The position set by the last step is laid out only at the next refresh.
  lv_obj_update_layout(frame);
  lv_point_t v;
  lv_indev_get_vect(indev, &v);
  // A step that would leave the permitted area is dropped whole, in both directions. A keypad 400
  // pixels wide can go left as far as x = -350, which leaves 50 pixels visible.
  const lv_coord_t x = lv_obj_get_x(frame) + v.x, y = lv_obj_get_y(frame) + v.y;
  const lv_coord_t w = lv_obj_get_width(frame), h = lv_obj_get_height(frame);
  lv_disp_t* d = lv_obj_get_disp(frame);
  const lv_coord_t hor = lv_disp_get_hor_res(d), ver = lv_disp_get_ver_res(d);
  // At least 50 pixels of the keypad stay on the screen on every side.
  if (x < 50 - w || x >= hor - 49 || y < 50 - h || y >= ver - 49) return;
  pad_pos = {x, y};
  lv_obj_set_pos(frame, x, y);
}

void dialog_keypad::btn_close_event_handler(lv_event_t* e) { keypad_close(true); }

void dialog_keypad::btn_num_event_handler(lv_event_t* e) {
  auto* k = static_cast<dialog_keypad*>(lv_event_get_user_data(e));
  lv_obj_t* label = lv_obj_get_child(lv_event_get_target(e), 0);
  if (!k || !label) return;
  const std::string key = lv_label_get_text(label);
  lv_obj_t* ta = k->text_line;
  if (key == LV_SYMBOL_BACKSPACE) {
    lv_textarea_del_char(ta);
  } else if (key == "CLEAR") {
    lv_textarea_set_text(ta, "");
  } else if (key == "ENTER") {
    // keypad_enter may delete the keypad, so nothing below may use k or the entry line after it.
    k->keypad_enter(lv_textarea_get_text(ta), nullptr);
  } else if (key == "+/-") {
    // Goes in like a typed character, so the entry line's insert rule gets to see it too.
    lv_textarea_add_text(ta, "-");
  } else if (key == "." || (key.size() == 1 && key[0] >= '0' && key[0] <= '9')) {
    lv_textarea_add_text(ta, key.c_str());
  } else {
    // Every other label is a unit, and its text is the search word for the unit table.
    k->keypad_enter(lv_textarea_get_text(ta), key.c_str());
  }
}

void dialog_keypad::edit_event_handler(lv_event_t* e) {
  auto* k = static_cast<dialog_keypad*>(lv_event_get_user_data(e));
  const uint32_t key = lv_event_get_key(e);
  if (!k) return;
  if (key == LV_KEY_ENTER) {
    // The entry line goes with the keypad: the input layer must not touch the event's object again, and
    // the key's release must not reach whatever holds the focus next.
    e->deleted = 1;
    if (lv_indev_t* indev = lv_indev_get_act()) lv_indev_wait_release(indev);
    k->keypad_enter(lv_textarea_get_text(k->text_line), nullptr);
  } else if (key == LV_KEY_ESC || key == LV_KEY_UP || key == LV_KEY_DOWN) {
    // Leaves without entering: neither the setter nor the refresh callback runs.
    e->deleted = 1;
    keypad_close(true);
  }
}

void dialog_keypad::toplayer_release_event(lv_event_t* e) {
  auto* k = static_cast<dialog_keypad*>(lv_event_get_user_data(e));
  if (!k || k != instance) return;
  auto* released = static_cast<lv_obj_t*>(lv_event_get_param(e));
  lv_obj_t* frame = k->get_wnd();
  // Walks up from the released object, so a touch on a key, its label or the entry line counts as
  // inside the keypad. Anything else closes it without giving the focus back to the opener.
  for (lv_obj_t* o = released; o; o = lv_obj_get_parent(o))
    if (o == frame) return;
  keypad_close(false);
}
