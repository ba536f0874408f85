// Every text on the screen fits the box it is drawn in and reads on the fill behind it: each soft-key page,
// the top bar and title of every mode, the auxiliary windows (the file manager also with a folder and a file
// selected) and the save/recall kinds, in each language, and the longest values a menu item can show; and
// every dialog and table a user can open there: the keypad of every value item (soft keys, pop-ups, the EMI
// scan table's cells, the point editors' cells), the point editors, the confirmations, name editors and file
// choosers (the EMI limit-standard chooser among them), the recall dialogs, the measurement windows of every
// SA measurement and RTSA view, the marker and peak tables, the EMI marker window, meter and scan table, the
// settings' dialogs, the message box and the power-off bar. A text is measured with its own font the way its
// widget draws it (wrapped at the width it gets) against the area it is drawn into and against what its
// ancestors let through, and where it wraps it must break between words, never inside one; its colour, as
// drawn in its state, against the nearest opaque fill drawn behind it (its own, then its parents', the
// translucent ones blended over it): at least 4.5:1, or 3:1 for a disabled item. What is not text, an icon or
// a check box's box, needs 3:1, and a check box's box lies whole inside what shows it. Some of the screens are
// kept as PNG files beside the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "lvgl_additions/lv_btnbox.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "method/img_enc.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_rec.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/sa/parm_sa_meas_rec.h"
#include "probes.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/base/wnd_pts_table.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_table_scan.h"
#include "ui/filesystem/wnd_file_list.h"
#include "ui/filesystem/wnd_files.h"
#include "ui/filesystem/wnd_save.h"
#include "ui/language/lg_pack.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/setting/wnd_system.h"

namespace test_desk_label_fit {
namespace {

struct fit_fault_t {
  std::string where;
  std::string text;
  std::string why;
};

std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n') c = '|';
  return s;
}

bool hidden_chain(lv_obj_t* o) {
  for (; o; o = lv_obj_get_parent(o))
    if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return true;
  return false;
}

// What the ancestors let through of an object: the parents clip their children to their own area, up
// to the nearest one that scrolls, whose hidden part (and all that lies in it) the user can scroll into
// view. Without such a parent the screen clips too.
bool visible_area(lv_obj_t* o, lv_area_t* out) {
  lv_area_t a = {-LV_COORD_MAX / 2, -LV_COORD_MAX / 2, LV_COORD_MAX / 2, LV_COORD_MAX / 2};
  for (lv_obj_t* p = lv_obj_get_parent(o); p; p = lv_obj_get_parent(p)) {
    if (lv_obj_has_flag(p, LV_OBJ_FLAG_OVERFLOW_VISIBLE)) continue;
    if (lv_obj_has_flag(p, LV_OBJ_FLAG_SCROLLABLE) &&
        (lv_obj_get_scroll_top(p) > 0 || lv_obj_get_scroll_bottom(p) > 0 || lv_obj_get_scroll_left(p) > 0 ||
         lv_obj_get_scroll_right(p) > 0)) {
      *out = a;
      return true;
    }
    if (!_lv_area_intersect(&a, &a, &p->coords)) return false;
  }
  if (!_lv_area_intersect(&a, &a, &lv_obj_get_screen(o)->coords)) return false;
  *out = a;
  return true;
}

struct text_box_t {
  lv_area_t area;  // where the text is laid out
  lv_area_t clip;  // what the widget itself lets through
  const lv_font_t* font;
  lv_coord_t letter_space, line_space;
  lv_text_align_t align;
  bool centred_v;  // vertically centred in the area (else from its top)
  bool expand;     // not wrapped
  bool dotted;     // cut with an ellipsis when too long
};

// The ink of a text laid out as the widgets draw it: the union of its glyphs' boxes (a line's empty
// ascent or descent may be covered without hiding anything). False for a text without ink.
bool ink_area(const char* txt, const text_box_t& b, lv_coord_t y0, lv_area_t* ink) {
  const lv_font_t* f = b.font;
  const lv_coord_t w = b.expand ? LV_COORD_MAX : lv_area_get_width(&b.area);
  bool any = false;
  lv_coord_t y = y0;
  uint32_t i = 0;
  while (txt[i] != '\0') {
    const uint32_t n = _lv_txt_get_next_line(&txt[i], f, b.letter_space, w, LV_TEXT_FLAG_NONE);
    if (n == 0) break;
    const lv_coord_t lw = lv_txt_get_width(&txt[i], n, f, b.letter_space, LV_TEXT_FLAG_NONE);
    lv_coord_t x = b.area.x1;
    if (b.align == LV_TEXT_ALIGN_CENTER) x += (lv_area_get_width(&b.area) - lw) / 2;
    else if (b.align == LV_TEXT_ALIGN_RIGHT) x += lv_area_get_width(&b.area) - lw;
    uint32_t k = i;
    while (k < i + n && txt[k] != '\0') {
      const uint32_t ch = _lv_txt_encoded_next(txt, &k);
      if (ch == '\n' || ch == '\r') continue;
      lv_font_glyph_dsc_t g;
      if (lv_font_get_glyph_dsc(f, &g, ch, 0) && g.box_w > 0 && g.box_h > 0) {
        lv_area_t a;
        a.x1 = x + g.ofs_x;
        a.y1 = y + (f->line_height - f->base_line) - g.box_h - g.ofs_y;
        a.x2 = a.x1 + g.box_w - 1;
        a.y2 = a.y1 + g.box_h - 1;
        if (!any) *ink = a;
        else _lv_area_join(ink, ink, &a);
        any = true;
      }
      x += lv_font_get_glyph_width(f, ch, 0) + b.letter_space;
    }
    y += f->line_height + b.line_space;
    i += n;
  }
  return any;
}

// Where a text object's ink lies; false when it has none.
bool text_ink(const char* txt, const text_box_t& b, lv_area_t* ink) {
  if (!txt || !txt[0] || !b.font) return false;
  lv_point_t s;
  lv_txt_get_size(&s, txt, b.font, b.letter_space, b.line_space, b.expand ? LV_COORD_MAX : lv_area_get_width(&b.area),
                  LV_TEXT_FLAG_NONE);
  const lv_coord_t y0 = b.centred_v ? b.area.y1 + (lv_area_get_height(&b.area) - s.y) / 2 : b.area.y1;
  return ink_area(txt, b, y0, ink);
}

// A letter or digit of a word: not a space or a mark, and not a CJK character (CJK text breaks between
// any two of them).
bool word_char(uint32_t c) {
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) != 0;
  const bool cjk = (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
  return !cjk && c != 0xA0 && !(c >= 0x2000 && c <= 0x2BFF);  // no space, punctuation, arrows or symbols
}

// Where a text wrapped in its box breaks a line inside a word ("Num|mer", "standard_d|ata") or a number
// ("3.|5 GHz"): the text with "|" at that break; empty when every break falls between words.
// Only breaks between lines that are shown count: a text cut with an ellipsis shows the lines its box holds.
std::string broken_word(const char* txt, const text_box_t& b) {
  if (b.expand || !txt || !b.font) return "";
  const lv_coord_t w = lv_area_get_width(&b.area);
  size_t shown = SIZE_MAX;
  if (b.dotted) {
    const lv_coord_t lh = lv_font_get_line_height(b.font) + b.line_space;
    shown = size_t(std::max<lv_coord_t>(1, (lv_area_get_height(&b.area) + b.line_space) / lh));
  }
  uint32_t i = 0;
  for (size_t line = 0; txt[i] != '\0' && line + 1 < shown; line++) {
    const uint32_t n = _lv_txt_get_next_line(&txt[i], b.font, b.letter_space, w, LV_TEXT_FLAG_NONE);
    if (n == 0) break;
    const uint32_t end = i + n;
    if (txt[end] == '\0') break;
    // The last letter of this line and the first of the next; a line that a new-line or a space ends
    // breaks between words.
    uint32_t k = i, last = 0, before_last = 0;
    while (k < end) {
      before_last = last;
      last = _lv_txt_encoded_next(txt, &k);
    }
    uint32_t j = end;
    const uint32_t next = _lv_txt_encoded_next(txt, &j);
    const bool in_word = word_char(last) && word_char(next);
    auto digit = [](uint32_t c) { return c >= '0' && c <= '9'; };
    const bool in_number = (last == '.' || last == ',') && digit(before_last) && digit(next);
    if (in_word || in_number) return one_line(std::string(txt, end)) + "|" + one_line(std::string(txt + end));
    i = end;
  }
  return "";
}

// A text in its box: its ink lies inside what the widget and its ancestors let through, or it is cut
// with an ellipsis; and where it wraps, it breaks between words.
void check_text(lv_obj_t* o, const std::string& where, const char* txt, const text_box_t& b,
                std::vector<fit_fault_t>& out) {
  if (lv_area_get_width(&b.area) > 0 && txt && txt[0]) {
    const std::string broken = broken_word(txt, b);
    if (!broken.empty()) out.push_back({where, one_line(txt), "breaks a line inside a word: \"" + broken + "\""});
  }
  if (b.dotted || lv_area_get_width(&b.area) <= 0 || lv_area_get_height(&b.area) <= 0) return;
  lv_area_t ink;
  if (!text_ink(txt, b, &ink)) return;
  lv_area_t v;
  if (!visible_area(o, &v)) return;  // scrolled out of view
  lv_area_t shown;
  if (!_lv_area_intersect(&shown, &v, &b.clip)) return;
  lv_area_t seen;
  if (!_lv_area_intersect(&seen, &ink, &v)) return;  // entirely out of view: scrolled away
  // A glyph box's outermost row and column are at most partly covered: one pixel of them may be lost.
  lv_area_increase(&shown, 1, 1);
  std::ostringstream why;
  const lv_coord_t lh = lv_font_get_line_height(b.font) + b.line_space;
  if (ink.y1 < shown.y1 || ink.y2 > shown.y2)
    why << "is cut at the top or bottom: its " << (ink.y2 - ink.y1 + 1 + b.line_space + lh - 1) / lh
        << " line(s) of ink span " << ink.y1 << ".." << ink.y2 << ", shown " << shown.y1 << ".." << shown.y2;
  else if (ink.x1 < shown.x1 || ink.x2 > shown.x2)
    why << "is cut at a side: its ink spans " << ink.x1 << ".." << ink.x2 << ", shown " << shown.x1 << ".."
        << shown.x2;
  if (!why.str().empty()) out.push_back({where, one_line(txt), why.str()});
}

// A label's lines keep their whole height inside what its ancestors show: a label taller than its bar
// (a title wrapping into more lines than the bar holds) has its first or last line at the bar's edge.
void check_lines_shown(lv_obj_t* o, const std::string& where, const char* txt, std::vector<fit_fault_t>& out) {
  if (!txt || !txt[0] || lv_label_get_long_mode(o) == LV_LABEL_LONG_DOT) return;
  lv_area_t c, v;
  lv_obj_get_content_coords(o, &c);
  if (lv_area_get_height(&c) <= 0 || !visible_area(o, &v)) return;
  lv_area_t seen;
  if (!_lv_area_intersect(&seen, &c, &v)) return;  // scrolled away
  if (c.y1 < v.y1 - 1 || c.y2 > v.y2 + 1) {  // one pixel, as for the ink
    std::ostringstream why;
    why << "has lines " << c.y1 << ".." << c.y2 << " reaching past what its container shows, " << v.y1 << ".."
        << v.y2;
    out.push_back({where, one_line(txt), why.str()});
  }
}

text_box_t main_box(lv_obj_t* o, lv_part_t part = LV_PART_MAIN) {
  text_box_t b{};
  lv_obj_get_content_coords(o, &b.area);
  b.clip = b.area;
  b.font = lv_obj_get_style_text_font(o, part);
  b.letter_space = lv_obj_get_style_text_letter_space(o, part);
  b.line_space = lv_obj_get_style_text_line_space(o, part);
  b.align = lv_obj_get_style_text_align(o, part);
  return b;
}

// The ink of a label or a check box's text, for the overlap check; false for none.
bool obj_ink(lv_obj_t* o, lv_area_t* ink);
std::string first_text_of(lv_obj_t* o);

// Texts laid out side by side must not run into their neighbours: the ink of one against the ink of a
// neighbouring text or the area of any other neighbour.
void check_overlap(lv_obj_t* o, const std::string& where, const char* txt, std::vector<fit_fault_t>& out) {
  lv_obj_t* p = lv_obj_get_parent(o);
  if (!p || lv_obj_get_style_layout(p, LV_PART_MAIN) == 0 || lv_obj_has_flag(o, LV_OBJ_FLAG_FLOATING)) return;
  lv_area_t mine;
  if (!obj_ink(o, &mine)) return;
  for (uint32_t i = 0; i < lv_obj_get_child_cnt(p); i++) {
    lv_obj_t* s = lv_obj_get_child(p, i);
    if (s == o || lv_obj_has_flag(s, LV_OBJ_FLAG_HIDDEN) || lv_obj_has_flag(s, LV_OBJ_FLAG_FLOATING) ||
        lv_obj_has_flag(s, LV_OBJ_FLAG_IGNORE_LAYOUT))
      continue;
    lv_area_t other = s->coords;
    if (lv_obj_check_type(s, &lv_label_class) && !obj_ink(s, &other)) continue;
    lv_area_t x;
    if (_lv_area_intersect(&x, &mine, &other) && lv_area_get_width(&x) > 1 && lv_area_get_height(&x) > 1) {
      std::ostringstream why;
      why << "runs into its neighbour " << i << " \"" << one_line(first_text_of(s)) << "\" by "
          << lv_area_get_width(&x) << " x " << lv_area_get_height(&x) << " px";
      out.push_back({where, one_line(txt), why.str()});
      return;
    }
  }
}

// The chart's marker glyphs stand on the chart's edge by design (an arrow at the edge points at a marker
// outside the view): they are symbols, not texts.
bool marker_glyph(const char* t) {
  static const std::set<std::string> glyphs = {"\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x90", "\xE2\x86\x92",
                                               "\xE2\x99\xA6", "\xE2\x99\xA2", "\xE2\x9C\x95"};
  return t && glyphs.count(t) > 0;
}

text_box_t label_box(lv_obj_t* o) {
  text_box_t b = main_box(o);
  // A label sized by its text is drawn unwrapped, however wide the layout made it.
  b.expand = lv_obj_get_style_width(o, LV_PART_MAIN) == LV_SIZE_CONTENT;
  b.dotted = lv_label_get_long_mode(o) == LV_LABEL_LONG_DOT;
  return b;
}

text_box_t checkbox_box(lv_obj_t* o) {
  text_box_t b = main_box(o);
  // The text starts after the tick's box (font-sized, with the indicator's padding); the object's area clips.
  const lv_coord_t m = lv_font_get_line_height(b.font) + lv_obj_get_style_pad_left(o, LV_PART_INDICATOR) +
                       lv_obj_get_style_pad_right(o, LV_PART_INDICATOR);
  b.area.x1 += m + lv_obj_get_style_pad_column(o, LV_PART_MAIN);
  b.clip = o->coords;
  b.expand = true;
  b.align = LV_TEXT_ALIGN_LEFT;
  return b;
}

bool obj_ink(lv_obj_t* o, lv_area_t* ink) {
  if (lv_obj_check_type(o, &lv_label_class)) return text_ink(lv_label_get_text(o), label_box(o), ink);
  if (lv_obj_check_type(o, &lv_checkbox_class)) return text_ink(lv_checkbox_get_text(o), checkbox_box(o), ink);
  return false;
}

// ---- contrast -----------------------------------------------------------------------------------------

// WCAG 2 relative luminance of an sRGB colour.
double luminance(lv_color_t c) {
  auto lin = [](uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.ch.red) + 0.7152 * lin(c.ch.green) + 0.0722 * lin(c.ch.blue);
}

double contrast_ratio(lv_color_t a, lv_color_t b) {
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

std::string hex(lv_color_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%02x%02x%02x", c.ch.red, c.ch.green, c.ch.blue);
  return b;
}

// The styles of a part as the widget draws it in state s (a button matrix draws each button in its own
// state); the object's state is put back afterwards.
struct state_swap_t {
  lv_obj_t* obj;
  lv_state_t saved;
  state_swap_t(lv_obj_t* o, lv_state_t s) : obj(o), saved(o->state) { o->state = s; }
  ~state_swap_t() { obj->state = saved; }
};

// A fill layer: its colour (after the colour filter) and the opacity it is drawn with.
struct fill_t {
  lv_color_t color;
  lv_opa_t opa;
};

fill_t part_fill(lv_obj_t* o, lv_part_t part, lv_state_t s) {
  state_swap_t swap(o, s);
  lv_draw_rect_dsc_t d;
  lv_draw_rect_dsc_init(&d);
  lv_obj_init_draw_rect_dsc(o, part, &d);
  return {d.bg_color, d.bg_opa};
}

// The colour behind a text of o: first the given fill (a button matrix's button, or o's own background),
// then the backgrounds of o's parents, up to the nearest opaque one, blended down through the translucent
// ones above it. A pop-up layer without an opaque fill lies over the active screen.
lv_color_t fill_behind(lv_obj_t* o, fill_t own) {
  std::vector<fill_t> layers{own};
  for (lv_obj_t* p = lv_obj_get_parent(o); p && layers.back().opa < LV_OPA_MAX; p = lv_obj_get_parent(p))
    layers.push_back(part_fill(p, LV_PART_MAIN, p->state));
  lv_obj_t* scr = lv_scr_act();
  if (layers.back().opa < LV_OPA_MAX && lv_obj_get_screen(o) != scr)
    layers.push_back(part_fill(scr, LV_PART_MAIN, scr->state));
  lv_color_t c = layers.back().opa < LV_OPA_MAX ? lv_color_black() : layers.back().color;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it)
    if (it->opa > LV_OPA_MIN) c = lv_color_mix(it->color, c, it->opa);
  return c;
}

// A text's item is disabled: the object itself or one of its parents is.
bool disabled_chain(lv_obj_t* o) {
  for (; o; o = lv_obj_get_parent(o))
    if (lv_obj_has_state(o, LV_STATE_DISABLED)) return true;
  return false;
}

bool parent_is_btn(lv_obj_t* o) {
  lv_obj_t* p = lv_obj_get_parent(o);
  return p && lv_obj_check_type(p, &lv_btn_class);
}

constexpr double MIN_RATIO = 4.5, MIN_RATIO_DISABLED = 3.0;

// A text of o, drawn with part in state s over fill own, reads against what lies behind it: at least
// 4.5:1, or 3:1 for a disabled item.
void check_contrast(lv_obj_t* o, const std::string& where, const char* txt, lv_part_t part, lv_state_t s, fill_t own,
                    bool disabled, std::vector<fit_fault_t>& out) {
  if (!txt || !txt[0]) return;
  lv_area_t v;
  if (!visible_area(o, &v)) return;  // scrolled out of view
  lv_draw_label_dsc_t d;
  lv_draw_label_dsc_init(&d);
  {
    state_swap_t swap(o, s);
    lv_obj_init_draw_label_dsc(o, part, &d);
  }
  if (d.opa <= LV_OPA_MIN) return;  // not drawn
  const lv_color_t bg = fill_behind(o, own);
  const lv_color_t fg = lv_color_mix(d.color, bg, d.opa);
  const double r = contrast_ratio(fg, bg), need = disabled ? MIN_RATIO_DISABLED : MIN_RATIO;
  if (r >= need) return;
  std::ostringstream why;
  why.setf(std::ios::fixed);
  why.precision(2);
  why << "reads at " << r << ":1, " << hex(fg) << " on " << hex(bg) << " (needs " << need << ":1"
      << (disabled ? ", disabled" : "") << ")";
  out.push_back({where, one_line(txt), why.str()});
}

// A text drawn by o's main part over its own background.
void check_main_contrast(lv_obj_t* o, const std::string& where, const char* txt, std::vector<fit_fault_t>& out) {
  check_contrast(o, where, txt, LV_PART_MAIN, o->state, part_fill(o, LV_PART_MAIN, o->state), disabled_chain(o), out);
}

// ---- icons and check boxes ----------------------------------------------------------------------------

// What is not text (an icon, a check box's box) needs 3:1 against what lies behind it.
constexpr double MIN_RATIO_ICON = 3.0;

// The colour an image draws most of its visible pixels in, after the recolouring of d; false for a
// symbol, an unknown source or an image without opaque pixels.
bool image_colour(const void* src, const lv_draw_img_dsc_t& d, lv_color_t* out) {
  if (!src) return false;
  const lv_img_src_t type = lv_img_src_get_type(src);
  const lv_img_dsc_t* img = nullptr;
  lv_img_dsc_t opened{};
  lv_img_decoder_dsc_t dd{};
  bool close = false;
  if (type == LV_IMG_SRC_VARIABLE) {
    img = static_cast<const lv_img_dsc_t*>(src);
  } else if (type == LV_IMG_SRC_FILE) {
    if (lv_img_decoder_open(&dd, src, d.recolor, 0) != LV_RES_OK || !dd.img_data) return false;
    close = true;
    opened.header = dd.header;
    opened.data = dd.img_data;
    img = &opened;
  }
  bool found = false;
  if (img && img->data) {
    std::map<uint32_t, size_t> seen;
    const size_t n = size_t(img->header.w) * img->header.h;
    for (size_t i = 0; i < n; i++) {
      uint32_t c;
      if (img->header.cf == LV_IMG_CF_ALPHA_8BIT) {
        if (img->data[i] < LV_OPA_50) continue;
        c = d.recolor.full & 0xFFFFFF;
      } else {
        std::memcpy(&c, img->data + i * 4, 4);
        if (img->header.cf == LV_IMG_CF_TRUE_COLOR_ALPHA && (c >> 24) < LV_OPA_50) continue;
        c &= 0xFFFFFF;
      }
      seen[c]++;
    }
    // An icon is drawn in one colour (its edges blended); a picture of many colours (a colour scale) is
    // not an icon.
    size_t most = 0, all = 0;
    for (const auto& [c, k] : seen) {
      all += k;
      if (k > most) {
        most = k;
        out->full = c | 0xFF000000u;
      }
    }
    found = most > 0 && most * 3 >= all;
    if (found && img->header.cf != LV_IMG_CF_ALPHA_8BIT && d.recolor_opa > LV_OPA_MIN)
      *out = lv_color_mix(d.recolor, *out, d.recolor_opa);
  }
  if (close) lv_img_decoder_close(&dd);
  return found;
}

// An icon of o in colour c, drawn with opacity opa over the fill own (o's own background, or a part's),
// against what lies behind it.
void check_icon(lv_obj_t* o, const std::string& where, const std::string& what, lv_color_t c, lv_opa_t opa, fill_t own,
                std::vector<fit_fault_t>& out) {
  if (opa <= LV_OPA_MIN) return;
  lv_area_t v;
  if (!visible_area(o, &v)) return;
  lv_area_t seen;
  if (!_lv_area_intersect(&seen, &v, &o->coords)) return;  // scrolled out of view
  const lv_color_t bg = fill_behind(o, own);
  const lv_color_t fg = lv_color_mix(c, bg, opa);
  const double r = contrast_ratio(fg, bg);
  if (r >= MIN_RATIO_ICON) return;
  std::ostringstream why;
  why.setf(std::ios::fixed);
  why.precision(2);
  why << "(" << what << ") reads at " << r << ":1, " << hex(fg) << " on " << hex(bg) << " (needs "
      << MIN_RATIO_ICON << ":1 for an icon)";
  out.push_back({where, what, why.str()});
}

// An image source drawn by o's part with the image descriptor d (a symbol in the text colour tc).
void check_image(lv_obj_t* o, const std::string& where, const std::string& what, const void* src,
                 const lv_draw_img_dsc_t& d, lv_color_t tc, fill_t own, std::vector<fit_fault_t>& out) {
  if (!src) return;
  if (lv_img_src_get_type(src) == LV_IMG_SRC_SYMBOL) {
    check_icon(o, where, what, tc, d.opa, own, out);
    return;
  }
  lv_color_t c;
  if (image_colour(src, d, &c)) check_icon(o, where, what, c, d.opa, own, out);
}

// The images an object draws: an image object's picture, a background picture, a drop-down's or a button
// box's symbol.
void check_images(lv_obj_t* o, const std::string& where, std::vector<fit_fault_t>& out) {
  const fill_t own = part_fill(o, LV_PART_MAIN, o->state);
  lv_draw_label_dsc_t ld;
  lv_draw_label_dsc_init(&ld);
  if (lv_obj_check_type(o, &lv_img_class)) {
    lv_draw_img_dsc_t d;
    lv_draw_img_dsc_init(&d);
    lv_obj_init_draw_img_dsc(o, LV_PART_MAIN, &d);
    lv_obj_init_draw_label_dsc(o, LV_PART_MAIN, &ld);
    d.opa = lv_obj_get_style_img_opa(o, LV_PART_MAIN);
    check_image(o, where, "image", lv_img_get_src(o), d, ld.color, own, out);
  }
  lv_draw_rect_dsc_t r;
  lv_draw_rect_dsc_init(&r);
  lv_obj_init_draw_rect_dsc(o, LV_PART_MAIN, &r);
  if (r.bg_img_src) {
    lv_draw_img_dsc_t d;
    lv_draw_img_dsc_init(&d);
    d.opa = r.bg_img_opa;
    d.recolor = r.bg_img_recolor;
    d.recolor_opa = r.bg_img_recolor_opa;
    check_image(o, where, "background image", r.bg_img_src, d, r.bg_img_recolor, own, out);
  }
  const void* sym = nullptr;
  if (lv_obj_check_type(o, &lv_dropdown_class)) sym = reinterpret_cast<lv_dropdown_t*>(o)->symbol;
  else if (lv_obj_check_type(o, &lv_btnbox_class)) sym = reinterpret_cast<lv_btnbox_t*>(o)->symbol;
  if (sym) {
    lv_draw_img_dsc_t d;
    lv_draw_img_dsc_init(&d);
    lv_obj_init_draw_img_dsc(o, LV_PART_INDICATOR, &d);
    lv_obj_init_draw_label_dsc(o, LV_PART_INDICATOR, &ld);
    check_image(o, where, "symbol", sym, d, ld.color, own, out);
  }
}

// A check box's box lies wholly in view (its four edges drawn) and stands out from what is behind it: its
// border, or its fill when it has one; a ticked box's tick reads on the box.
void check_checkbox_box(lv_obj_t* o, const std::string& where, std::vector<fit_fault_t>& out) {
  lv_area_t c;
  lv_obj_get_content_coords(o, &c);
  const lv_coord_t m = lv_font_get_line_height(lv_obj_get_style_text_font(o, LV_PART_MAIN));
  lv_area_t box = {c.x1, c.y1, c.x1 + m - 1, c.y1 + m - 1};
  box.x2 += lv_obj_get_style_pad_left(o, LV_PART_INDICATOR) + lv_obj_get_style_pad_right(o, LV_PART_INDICATOR);
  box.y2 += lv_obj_get_style_pad_top(o, LV_PART_INDICATOR) + lv_obj_get_style_pad_bottom(o, LV_PART_INDICATOR);
  lv_area_t v;
  if (!visible_area(o, &v)) return;
  lv_area_t shown, seen;
  if (!_lv_area_intersect(&shown, &v, &o->coords) || !_lv_area_intersect(&seen, &shown, &box)) return;
  if (box.x1 < shown.x1 || box.y1 < shown.y1 || box.x2 > shown.x2 || box.y2 > shown.y2) {
    std::ostringstream why;
    why << "has its box " << box.x1 << "," << box.y1 << ".." << box.x2 << "," << box.y2 << " cut by what shows it, "
        << shown.x1 << "," << shown.y1 << ".." << shown.x2 << "," << shown.y2;
    out.push_back({where, "check box", why.str()});
  }
  lv_draw_rect_dsc_t r;
  lv_draw_rect_dsc_init(&r);
  lv_obj_init_draw_rect_dsc(o, LV_PART_INDICATOR, &r);
  const fill_t own = part_fill(o, LV_PART_MAIN, o->state);
  if (r.border_width > 0 && r.border_opa > LV_OPA_MIN && r.border_side != LV_BORDER_SIDE_NONE)
    check_icon(o, where, "check box border", r.border_color, r.border_opa, own, out);
  else
    check_icon(o, where, "check box fill", r.bg_color, r.bg_opa, own, out);
  if (lv_obj_has_state(o, LV_STATE_CHECKED)) {
    lv_draw_label_dsc_t ld;
    lv_draw_label_dsc_init(&ld);
    lv_obj_init_draw_label_dsc(o, LV_PART_INDICATOR, &ld);
    const lv_color_t under = fill_behind(o, own);
    const lv_color_t boxc = r.bg_opa > LV_OPA_MIN ? lv_color_mix(r.bg_color, under, r.bg_opa) : under;
    check_icon(o, where, "check box tick", ld.color, ld.opa, {boxc, LV_OPA_COVER}, out);
  }
}

// One object (not its children).
void check_obj(lv_obj_t* o, const std::string& where, std::vector<fit_fault_t>& out) {
  check_images(o, where, out);
  if (lv_obj_check_type(o, &lv_checkbox_class)) check_checkbox_box(o, where, out);
  if (lv_obj_check_type(o, &lv_label_class)) {
    const char* t = lv_label_get_text(o);
    if (marker_glyph(t)) return;
    check_text(o, where, t, label_box(o), out);
    check_lines_shown(o, where, t, out);
    if (t && t[0]) check_overlap(o, where, t, out);
    check_main_contrast(o, where, t, out);
  } else if (lv_obj_check_type(o, &lv_checkbox_class)) {
    const char* t = lv_checkbox_get_text(o);
    check_text(o, where, t, checkbox_box(o), out);
    if (t && t[0]) check_overlap(o, where, t, out);
    check_main_contrast(o, where, t, out);
  } else if (lv_obj_check_type(o, &lv_dropdown_class)) {
    auto* d = reinterpret_cast<lv_dropdown_t*>(o);
    char buf[512];
    const char* t = d->text;
    if (!t) {
      lv_dropdown_get_shown_text(o, buf, sizeof buf);
      t = buf;
    }
    text_box_t b = main_box(o);
    b.centred_v = true;
    if (d->symbol) {
      lv_coord_t sw = 0;
      if (lv_img_src_get_type(d->symbol) == LV_IMG_SRC_SYMBOL) {
        lv_point_t s;
        lv_txt_get_size(&s, static_cast<const char*>(d->symbol), lv_obj_get_style_text_font(o, LV_PART_INDICATOR), 0,
                        0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
        sw = s.x;
      } else {
        lv_img_header_t h;
        if (lv_img_decoder_get_info(d->symbol, &h) == LV_RES_OK) sw = h.w;
      }
      sw += lv_obj_get_style_pad_column(o, LV_PART_MAIN);
      if (d->dir == LV_DIR_LEFT) b.area.x1 += sw;
      else b.area.x2 -= sw;
    }
    b.clip = b.area;
    check_text(o, where, t, b, out);
    check_main_contrast(o, where, t, out);
  } else if (lv_obj_check_type(o, &lv_btnmatrix_class)) {
    auto* m = reinterpret_cast<lv_btnmatrix_t*>(o);
    if (!m->map_p) return;
    uint16_t id = 0;
    for (const char** p = m->map_p; p[0][0] != 0; p++) {
      if (std::string(p[0]) == "\n") continue;
      if (id < m->btn_cnt && !(m->ctrl_bits[id] & LV_BTNMATRIX_CTRL_HIDDEN)) {
        text_box_t b = main_box(o, LV_PART_ITEMS);
        b.area = m->button_areas[id];
        lv_area_move(&b.area, o->coords.x1, o->coords.y1);
        b.clip = b.area;
        b.centred_v = true;
        b.align = LV_TEXT_ALIGN_CENTER;
        check_text(o, where, p[0], b, out);
        // Each button in the state the matrix draws it with.
        const lv_btnmatrix_ctrl_t c = m->ctrl_bits[id];
        lv_state_t s = o->state & ~(LV_STATE_PRESSED | LV_STATE_CHECKED | LV_STATE_FOCUS_KEY | LV_STATE_FOCUSED |
                                    LV_STATE_EDITED);
        if (c & LV_BTNMATRIX_CTRL_DISABLED) s |= LV_STATE_DISABLED;
        if (c & LV_BTNMATRIX_CTRL_CHECKED) s |= LV_STATE_CHECKED;
        // A matrix that stands for a switch inside a button is always disabled (the button takes the
        // presses): its buttons count as disabled when they are, or when the switch is switched off.
        const bool off = (c & LV_BTNMATRIX_CTRL_DISABLED) || lv_obj_has_state(o, LV_THEME_KRA_SWITCH_OFF) ||
                         disabled_chain(lv_obj_get_parent(o)) ||
                         (lv_obj_has_state(o, LV_STATE_DISABLED) && !parent_is_btn(o));
        check_contrast(o, where, p[0], LV_PART_ITEMS, s, part_fill(o, LV_PART_ITEMS, s), off, out);
      }
      id++;
    }
  } else if (lv_obj_check_type(o, &lv_textarea_class)) {
    // The hint an empty entry shows (its typed text is a label of its own).
    auto* ta = reinterpret_cast<lv_textarea_t*>(o);
    const char* t = ta->placeholder_txt;
    if (t && t[0] && !lv_textarea_get_text(o)[0]) {
      text_box_t b = main_box(o, LV_PART_TEXTAREA_PLACEHOLDER);
      b.expand = ta->one_line;
      check_text(o, where, t, b, out);
      check_contrast(o, where, t, LV_PART_TEXTAREA_PLACEHOLDER, o->state, part_fill(o, LV_PART_MAIN, o->state),
                     disabled_chain(o), out);
    }
  } else if (lv_obj_check_type(o, &lv_btnbox_class)) {
    auto* bb = reinterpret_cast<lv_btnbox_t*>(o);
    std::string t = bb->title && bb->title[0] ? bb->title : "";
    if (bb->text) t = t.empty() ? bb->text : t + "\n" + bb->text;
    text_box_t b = main_box(o);
    b.clip = o->coords;
    b.centred_v = true;
    if (b.align != LV_TEXT_ALIGN_LEFT && b.align != LV_TEXT_ALIGN_RIGHT) b.align = LV_TEXT_ALIGN_CENTER;
    check_text(o, where, t.c_str(), b, out);
    check_main_contrast(o, where, t.c_str(), out);
  }
}

// Depth first over the shown objects under root; name gives each object's place.
template <typename N>
void walk(lv_obj_t* root, N name, std::vector<fit_fault_t>& out) {
  if (lv_obj_has_flag(root, LV_OBJ_FLAG_HIDDEN)) return;
  check_obj(root, name(root), out);
  for (uint32_t i = 0; i < lv_obj_get_child_cnt(root); i++) walk(lv_obj_get_child(root, i), name, out);
}

const char* const LANG[] = {"Chinese", "English", "German"};
const MODE MODES[] = {SA, RTSA, VSA, AD, EMI};
const char* mode_name(MODE m) {
  switch (m) {
    case SA: return "SA";
    case RTSA: return "RTSA";
    case VSA: return "VSA";
    case AD: return "AD";
    case EMI: return "EMI";
    default: return "?";
  }
}

// The first text under o (a menu item's title), for naming it.
std::string first_text_of(lv_obj_t* o) {
  if (lv_obj_check_type(o, &lv_label_class)) {
    const char* t = lv_label_get_text(o);
    if (t && t[0]) return t;
  }
  if (lv_obj_check_type(o, &lv_dropdown_class)) {
    char buf[256];
    lv_dropdown_get_shown_text(o, buf, sizeof buf);
    if (buf[0]) return buf;
  }
  if (lv_obj_check_type(o, &lv_btnbox_class)) {
    auto* bb = reinterpret_cast<lv_btnbox_t*>(o);
    if (bb->title && bb->title[0]) return bb->title;
    if (bb->text && bb->text[0]) return bb->text;
  }
  for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++) {
    std::string s = first_text_of(lv_obj_get_child(o, i));
    if (!s.empty()) return s;
  }
  return "";
}

bool under(lv_obj_t* o, lv_obj_t* anc) {
  for (; o; o = lv_obj_get_parent(o))
    if (o == anc) return true;
  return false;
}

class LabelFit : public deskt::desk_t {
 protected:
  void TearDown() override {
    wnd_save::save_type = 0;  // the kind the walk chose last is the window's remembered one
    deskt::desk_t::TearDown();
  }

  // The open mode window's screen: its region, and for soft-key items the page and item; note ends it.
  std::string where_in_mode(lv_obj_t* o, const std::string& head, wnd_mode* w, int page, const std::string& note) {
    std::string region = "screen";
    if (under(o, desk->menu_panel_obj())) region = "soft keys";
    else if (w && under(o, w->get_main_panel())) region = "main panel";
    else if (under(o, desk->sta_panel)) region = "status panel";
    else if (lv_obj_get_screen(o) == lv_layer_top()) region = "pop-up";
    std::string s = head + " / " + region;
    if (w && page >= 0 && region == "soft keys") {
      s = head + " / page " + std::to_string(page) + " / " + region;
      mune_page_t* pg = w->menu_page_get(static_cast<uint8_t>(page));
      for (size_t k = 0; k < pg->items.size(); k++) {
        menu_item* it = pg->items[k];
        if (it && it->get_wnd() && under(o, it->get_wnd())) {
          s += " / item " + std::to_string(k) + " \"" + one_line(first_text_of(it->get_wnd())) + "\"";
          break;
        }
      }
    }
    return s + note;
  }

  void walk_screen(const std::string& head, wnd_mode* w, int page) {
    lv_obj_update_layout(lv_scr_act());
    lv_obj_update_layout(lv_layer_top());
    auto name = [&](lv_obj_t* o) { return where_in_mode(o, head, w, page, ""); };
    walk(lv_scr_act(), name, faults);
    walk(lv_layer_top(), name, faults);
  }

  // Every page of the open mode window; then, on each page, every value a selection can show and the
  // longest value text in every value box.
  void walk_mode(const std::string& head) {
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    ASSERT_NE(w, nullptr);
    for (int p = 0; p < MENU_PAGE_NUM; p++) {
      mune_page_t* pg = w->menu_page_get(static_cast<uint8_t>(p));
      if (pg->invalid || !pg->panel) continue;
      w->menu_page_set(static_cast<uint8_t>(p));
      walk_screen(head, w, p);
      // The first page (the top bar, the trace table, a focused value), the sweep page (switches, disabled
      // items) and the mode list (a checked option) are kept for a person to look at.
      if (p == MENU_PAGE_FREQ || p == MENU_PAGE_SWEEP || p == MENU_PAGE_MODE) keep(head + " page " + std::to_string(p));
      for (menu_item* it : pg->items) {
        if (!it || !it->get_wnd()) continue;
        walk_values(it, head, w, p);
      }
      walk_popups(lv_scr_act(), head, w, p);
      walk_entries([pg] { return pg->panel; }, head + " / page " + std::to_string(p), w);
    }
    opened.clear();
  }

  // The pop-up of every shown button box (the top bars' parameter boxes, the soft keys' widgets), opened
  // once each, and the pop-ups opened from inside them.
  void walk_popups(lv_obj_t* root, const std::string& head, wnd_mode* w, int page) {
    std::vector<lv_obj_t*> boxes;
    find_btnboxes(root, boxes);
    for (lv_obj_t* b : boxes) {
      if (!opened.insert(b).second) continue;
      const std::string name = one_line(first_text_of(b));
      lv_btnbox_open_box(b);
      lv_obj_t* box = reinterpret_cast<lv_btnbox_t*>(b)->box;
      if (!box) continue;
      lv_obj_update_layout(lv_layer_top());
      if (opened.size() == 1) keep(head + " first pop-up");
      auto namer = [&](lv_obj_t* o) {
        return where_in_mode(o, head, w, page, "") + " of box " + std::to_string(opened.size()) + " \"" + name + "\"";
      };
      walk(box, namer, faults);
      walk_options(box, namer);
      walk_popups(box, head, w, page);
      // The entries of the box's items; a box on the screen is opened again when an entry closed it, one
      // inside another box is left when it goes.
      const bool reopen = root == lv_scr_act();
      walk_entries(
          [b, reopen]() -> lv_obj_t* {
            if (!lv_obj_is_valid(b)) return nullptr;
            auto* bb = reinterpret_cast<lv_btnbox_t*>(b);
            if (!bb->box && reopen) lv_btnbox_open_box(b);
            if (bb->box) lv_obj_update_layout(lv_layer_top());
            return bb->box;
          },
          head + " / box \"" + name + "\"", w);
      if (lv_obj_is_valid(b) && reinterpret_cast<lv_btnbox_t*>(b)->box) lv_btnbox_close_box(b);
    }
  }

  // ---- dialogs ----------------------------------------------------------------------------------------

  // Closes every dialog an entry opened: the keypad, a text editor, a confirmation (and a chooser or a
  // viewer built on it).
  static void close_dialogs() {
    dialog_keypad::keypad_close(false);
    delete dialog_text_edit::get_instance();
    delete dialog_confirm::get_instance();
  }

  // The top layer's children now.
  static std::set<lv_obj_t*> top_children() {
    std::set<lv_obj_t*> v;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(lv_layer_top()); i++) v.insert(lv_obj_get_child(lv_layer_top(), i));
    return v;
  }

  // What an action opened on the top layer (the children that were not in before; the action may have
  // closed a pop-up), walked under the name where.
  void walk_opened(const std::set<lv_obj_t*>& before, const std::string& where) {
    lv_obj_t* top = lv_layer_top();
    lv_obj_update_layout(top);
    auto name = [&](lv_obj_t*) { return where; };
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(top); i++) {
      lv_obj_t* d = lv_obj_get_child(top, i);
      if (before.count(d)) continue;
      walk(d, name, faults);
      walk_options(d, name);
      dialogs++;
    }
  }

  // The shown objects under o that handle a click with cb.
  static void find_handlers(lv_obj_t* o, lv_event_cb_t cb, std::vector<lv_obj_t*>& v) {
    if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return;
    if (lv_obj_get_event_user_data(o, cb)) v.push_back(o);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++) find_handlers(lv_obj_get_child(o, i), cb, v);
  }

  // The plain items whose click opens a dialog or an editor (the others act at once, and are not clicked).
  static bool opens_dialog(menu_item* it) {
    const menu_item::item_clk_cb_t c = menu_item_probe::clicked(it);
    return c == &wnd_mode::item_ampt_corr_delall_clicked_cb || c == &wnd_mode::item_meas_limit_delall_clicked_cb ||
           c == &wnd_mode::item_ampt_corr_edit_clicked_cb || c == &wnd_mode::item_meas_limit_edit_clicked_cb ||
           c == &wnd_emi::item_meas_limit_load_clicked_cb || c == &wnd_files::new_btn_clicked_event ||
           c == &wnd_files::move_btn_clicked_event || c == &wnd_files::delete_btn_clicked_event ||
           c == &wnd_files::rename_btn_clicked_event || c == &wnd_save::save_btn_clicked_event ||
           c == &wnd_save::load_btn_clicked_event;
  }

  // Every entry of the items under root(): the keypad (or the dialog) a value item's second tap opens, and
  // the dialogs and editors the plain items in opens_dialog open; each walked, then closed. root is asked
  // again for each entry (an entry may close a pop-up); null ends the walk.
  template <typename R>
  void walk_entries(R root, const std::string& where, wnd_mode* w) {
    for (lv_event_cb_t cb : {&menu_item::item_str_btn_clicked_event, &menu_item::item_simple_btn_clicked_event}) {
      for (size_t n = 0;; n++) {
        lv_obj_t* r = root();
        if (!r) break;
        std::vector<lv_obj_t*> btns;
        find_handlers(r, cb, btns);
        if (n >= btns.size()) break;
        lv_obj_t* b = btns[n];
        auto* it = static_cast<menu_item*>(lv_obj_get_event_user_data(b, cb));
        if (disabled_chain(b) || (cb == &menu_item::item_simple_btn_clicked_event && !opens_dialog(it))) continue;
        const std::string title = one_line(it->get_title_str());  // the click may delete the item
        const std::string name = where + " / entry \"" + title + "\"";
        const std::set<lv_obj_t*> before = top_children();
        if (cb == &menu_item::item_str_btn_clicked_event) it->set_focus(true);  // the first tap
        lv_event_send(b, LV_EVENT_CLICKED, nullptr);
        walk_opened(before, name);
        if (dialog_keypad::instance) keep_once(name, "keypad");
        else if (dialog_text_edit::get_instance()) keep_once(name, "text editor");
        else if (dialog_confirm::get_instance()) keep_once(name, "dialog " + title);
        if (w && wnd_pts_table::get_instance()) walk_pts_editor(name, w);
        close_dialogs();
        if (w) w->close_pts_edit();
      }
    }
  }

  // The open point editor: as it opens, then with a row, whose two value cells open their keypads.
  void walk_pts_editor(const std::string& where, wnd_mode* w) {
    wnd_pts_table* ed = wnd_pts_table::get_instance();
    walk_screen(where + " / editor", w, -1);
    wnd_pts_table::item_ins_row_clicked_cb(ed->get_item(PTS_TAB_INSER), ed);
    passes(2);
    ASSERT_GT(ed->row_count(), 0u);
    walk_screen(where + " / editor with a row", w, -1);
    keep_once(where, std::string("editor ") + mode_name(w->wnd_mode_type) + " " + std::to_string(int(ed->get_type())));
    std::vector<lv_obj_t*> cells;
    find_handlers(ed->get_row(0), &wnd_pts_table::list_var_clicked, cells);
    for (lv_obj_t* c : cells) {
      const std::set<lv_obj_t*> before = top_children();
      lv_event_send(c, LV_EVENT_CLICKED, nullptr);  // the first click focuses, the second opens
      lv_event_send(c, LV_EVENT_CLICKED, nullptr);
      walk_opened(before, where + " / editor / cell keypad");
      close_dialogs();
    }
    // The editor's own value items (the row to go to, the offsets).
    walk_entries([ed] { return wnd_pts_table::get_instance() == ed ? ed->get_wnd() : nullptr; }, where + " / editor", nullptr);
  }

  // A screen kept once per kind of view (the first language and mode that shows it).
  void keep_once(const std::string& where, const std::string& kind) {
    if (!kept.insert(kind).second) return;
    std::string k = kind;
    for (char& c : k)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    keep(where.substr(0, where.find(" / ")) + " " + k);
  }

  // ---- views and tables -------------------------------------------------------------------------------

  // Changes the model as a remote setter does.
  static void model(const std::function<void()>& f) {
    std::lock_guard<parm_model_mutex> g(parm_model_lock());
    f();
  }
  // The screen after the windows followed a change of the model (on their refresh timer).
  void walk_view(const std::string& where, const std::string& kind) {
    passes(40);
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    walk_screen(where, w, -1);
    keep_once(where, kind);
  }

  // Each measurement's window or view of the open mode, its marker and peak tables, and the editors and
  // tables that open beside the charts.
  void walk_views(MODE m, const std::string& head) {
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    ASSERT_NE(w, nullptr);
    std::vector<uint8_t> measures;
    if (m == SA) measures = {MEASURE_CHPWR, MEASURE_TPWR, MEASURE_OBW, MEASURE_TOI, MEASURE_ACP, MEASURE_SPEC_MNT,
                             MEASURE_CNR, MEASURE_HARMONICS};
    else if (m == RTSA) measures = {MEASURE_RTSA_DENSITY, MEASURE_RTSA_SPECTROGRAM, MEASURE_RTSA_DENSITY_SPECTROGRAM,
                                    MEASURE_RTSA_PVT, MEASURE_RTSA_PVT_SPECTRUM, MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM};
    else if (m == AD) measures = {AD_MEAS_FM};
    if (sys->meas) {
      const uint8_t was = sys->meas->meas_str->meas_opt;
      for (uint8_t k : measures) {
        model([&] { sys->meas->measure_select(k); });
        walk_view(head + " / measurement " + std::to_string(k), mode_name(m) + std::string(" measurement ") + std::to_string(k));
      }
      model([&] { sys->meas->measure_select(was); });
    }
    if (m != VSA && sys->marker) {
      // A normal and a delta marker in the marker table, then the peak table.
      model([&] {
        sys->marker->set_type(MARKER_TYPE_NORMAL, 0);
        sys->marker->set_type(MARKER_TYPE_DELTA, 1);
        sys->marker->set_mkTable(true);
      });
      walk_view(head + " / marker table", mode_name(m) + std::string(" marker table"));
      if (sys->peak) {
        model([&] {
          sys->marker->set_mkTable(false);
          sys->peak->set_pkTable(true);
        });
        walk_view(head + " / peak table", mode_name(m) + std::string(" peak table"));
        model([&] { sys->peak->set_pkTable(false); });
      }
      model([&] {
        sys->marker->set_mkTable(false);
        sys->marker->set_close_all();
      });
    }
    if (m == RTSA) {
      passes(40);
      w->open_pts_edit(PTS_TAB_FMT);
      passes(40);
      if (wnd_pts_table::get_instance()) walk_pts_editor(head + " / mask", w);
      close_dialogs();
      w->close_pts_edit();
    }
    if (m == EMI) {
      auto* e = dynamic_cast<wnd_emi*>(w);
      ASSERT_NE(e, nullptr);
      // The marker window, over the scan and in the marker run mode.
      model([&] { e->m_marker->set_meas_wnd(true); });
      walk_view(head + " / marker window", "EMI marker window");
      model([&] { sys->sw->set_mode_type(SW_EMI_METER); });
      walk_view(head + " / meter", "EMI meter");
      model([&] { sys->sw->set_mode_type(SW_EMI_SCAN); });
      model([&] { e->m_marker->set_meas_wnd(false); });
      passes(40);
      // The scan table, and the keypad of each value column (a first click selects the cell, the second
      // edits it).
      e->intoWndScan();
      passes(2);
      walk_screen(head + " / scan table", w, -1);
      keep_once(head, "EMI scan table");
      wnd_emi_table_scan* t = e->get_scan_table();
      ASSERT_NE(t, nullptr);
      for (uint8_t col = 1; col <= 6; col++) {
        lv_obj_t* c = t->cell(0, col);
        if (!c) continue;
        const std::set<lv_obj_t*> before = top_children();
        lv_event_send(c, LV_EVENT_CLICKED, nullptr);
        lv_event_send(c, LV_EVENT_CLICKED, nullptr);
        walk_opened(before, head + " / scan table / column " + std::to_string(col) + " keypad");
        close_dialogs();
      }
      e->outWndScan();
      passes(2);
    }
  }
  // Bad input in pop-ups and windows: every option each shown drop-down can show, measured with the
  // drop-down's neighbours (a taller drop-down pushes them).
  template <typename N>
  void walk_options(lv_obj_t* root, N name) {
    std::vector<lv_obj_t*> dds;
    find_class(root, &lv_dropdown_class, dds);
    for (lv_obj_t* dd : dds) {
      if (reinterpret_cast<lv_dropdown_t*>(dd)->text) continue;
      const uint16_t was = lv_dropdown_get_selected(dd);
      for (uint16_t i = 0; i < lv_dropdown_get_option_cnt(dd); i++) {
        if (i == was) continue;
        lv_dropdown_set_selected(dd, i);
        lv_obj_update_layout(lv_obj_get_screen(dd));
        walk(lv_obj_get_parent(dd), [&](lv_obj_t* o) { return name(o) + " (showing option " + std::to_string(i) + ")"; },
             faults);
      }
      lv_dropdown_set_selected(dd, was);
    }
  }
  static void find_class(lv_obj_t* o, const lv_obj_class_t* c, std::vector<lv_obj_t*>& v) {
    if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return;
    if (lv_obj_check_type(o, c)) v.push_back(o);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++) find_class(lv_obj_get_child(o, i), c, v);
  }
  static void find_btnboxes(lv_obj_t* o, std::vector<lv_obj_t*>& v) {
    if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return;
    if (lv_obj_check_type(o, &lv_btnbox_class)) v.push_back(o);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++) find_btnboxes(lv_obj_get_child(o, i), v);
  }

  // Bad input: the longest texts an item's value can take.
  void walk_values(menu_item* it, const std::string& head, wnd_mode* w, int page) {
    lv_obj_t* lab = menu_item_probe::label_value(it);
    if (lab && !hidden_chain(lab)) {
      const std::string was = lv_label_get_text(lab);
      lv_label_set_text(lab, LONG_FREQ);
      walk_item(it, head, w, page, " (showing a 12-digit frequency)");
      lv_label_set_text(lab, was.c_str());
    }
    lv_obj_t* dd = menu_item_probe::list(it);
    if (dd && !hidden_chain(dd) && !reinterpret_cast<lv_dropdown_t*>(dd)->text) {
      const uint16_t was = lv_dropdown_get_selected(dd);
      for (uint16_t i = 0; i < lv_dropdown_get_option_cnt(dd); i++) {
        if (i == was) continue;
        lv_dropdown_set_selected(dd, i);
        walk_item(it, head, w, page, " (showing option " + std::to_string(i) + ")");
      }
      lv_dropdown_set_selected(dd, was);
    }
  }
  void walk_item(menu_item* it, const std::string& head, wnd_mode* w, int page, const std::string& note) {
    lv_obj_update_layout(lv_scr_act());
    auto name = [&](lv_obj_t* o) { return where_in_mode(o, head, w, page, note); };
    walk(it->get_wnd(), name, faults);
  }

  // Closes the auxiliary window and lets the bottom bar's button lose its checked look (150 ms).
  void close_misc() {
    desk->wnd_misc_close();
    passes(35);
  }

  // The auxiliary window open now, each of its tab pages.
  void walk_misc(const std::string& head) {
    passes(35);  // the bottom bar's button takes its checked look over 150 ms
    wnd_base* m = wnd_desktop::get_misc_wnd();
    ASSERT_NE(m, nullptr);
    std::vector<lv_obj_t*> tabviews;
    find_tabviews(m->get_main_panel(), tabviews);
    lv_obj_t* panel = m->get_main_panel();
    if (tabviews.empty()) {
      walk_screen(head, nullptr, -1);
      walk_options(panel, [&](lv_obj_t* o) { return where_in_mode(o, head, nullptr, -1, ""); });
      walk_misc_dialogs(panel, head);
    }
    for (lv_obj_t* tv : tabviews) {
      const uint32_t n = lv_obj_get_child_cnt(lv_tabview_get_content(tv));
      const uint16_t was = lv_tabview_get_tab_act(tv);
      for (uint32_t t = 0; t < n; t++) {
        lv_tabview_set_act(tv, t, LV_ANIM_OFF);
        walk_screen(head + " / tab " + std::to_string(t), nullptr, -1);
        const std::string th = head + " / tab " + std::to_string(t);
        lv_obj_t* page = lv_obj_get_child(lv_tabview_get_content(tv), t);
        walk_options(page, [&](lv_obj_t* o) { return where_in_mode(o, th, nullptr, -1, ""); });
        walk_misc_dialogs(page, th);
      }
      lv_tabview_set_act(tv, was, LV_ANIM_OFF);
    }
  }

  // The dialogs of an auxiliary window's buttons and items under root: the settings' keypads, date and
  // preset dialogs and reset confirmations, the file manager's and the save window's name editors, choosers
  // and confirmations.
  void walk_misc_dialogs(lv_obj_t* root, const std::string& where) {
    walk_entries([root] { return lv_obj_is_valid(root) ? root : nullptr; }, where, nullptr);
    lv_obj_t* menu = desk->menu_panel_obj();  // the window's own soft keys
    walk_entries([menu] { return lv_obj_is_valid(menu) ? menu : nullptr; }, where + " / soft keys", nullptr);
    const lv_event_cb_t openers[] = {&wnd_system::timeset_btn_clicked_cb, &wnd_system::preset_btn_clicked_cb,
                                     &wnd_system::ifaddr_btn_clicked_cb,  &wnd_system::netmask_btn_clicked_cb,
                                     &wnd_system::gateway_btn_clicked_cb, &wnd_system::reset_btn_clicked_cb};
    for (size_t k = 0; k < sizeof openers / sizeof openers[0]; k++) {
      std::vector<lv_obj_t*> btns;
      find_handlers(root, openers[k], btns);
      for (size_t i = 0; i < btns.size(); i++) {
        lv_obj_t* b = btns[i];
        if (disabled_chain(b)) continue;
        const std::set<lv_obj_t*> before = top_children();
        const std::string name = where + " / button \"" + one_line(first_text_of(b)) + "\"";
        lv_event_send(b, LV_EVENT_CLICKED, nullptr);
        walk_opened(before, name);
        if (dialog_confirm::get_instance()) keep_once(name, "settings " + std::to_string(k) + " " + std::to_string(i));
        close_dialogs();
      }
    }
  }

  // The recall dialog of each kind of file, as a file of the list opens it in the open mode.
  void walk_recall(const std::string& head) {
    const std::string dir = dev_disk::get_disk(0)->path;
    for (fs_type_t t : {FILE_TYPE_STATE, FILE_TYPE_TRACE, FILE_TYPE_SCAN, FILE_TYPE_SIG, FILE_TYPE_CSV}) {
      std::string path = dir + "/recall.file";
      fs_node_t n{};
      n.path = &path[0];
      n.type = t;
      const std::set<lv_obj_t*> before = top_children();
      wnd_save::load_dialog_create(&n, nullptr);
      walk_opened(before, head + " / recall of file type " + std::to_string(int(t)));
      keep_once(head, "recall " + std::to_string(int(t)));
      close_dialogs();
    }
  }

  // The desktop's own pop-ups: a message box and the power-off bar.
  void walk_desktop_popups(const std::string& head) {
    const lg_item_t& msg = lg_get_msg_item(MSG_LOAD_RST);
    const uint32_t sys_before = lv_obj_get_child_cnt(lv_layer_sys());
    wnd_desktop::msgbox_build(msg.name.empty() ? "" : msg.name[0], msg.sub_name.empty() ? "x" : msg.sub_name[0], 0);
    lv_obj_update_layout(lv_layer_sys());
    for (uint32_t i = sys_before; i < lv_obj_get_child_cnt(lv_layer_sys()); i++) {
      lv_obj_t* box = lv_obj_get_child(lv_layer_sys(), i);
      walk(box, [&](lv_obj_t*) { return head + " / message box"; }, faults);
      keep_once(head, "message box");
      lv_event_send(box, LV_EVENT_VALUE_CHANGED, nullptr);  // its button closes it
      break;
    }
    sys->app_parm->sys.power_off_confirm = 1;
    const std::set<lv_obj_t*> before = top_children();
    wnd_desktop::power_off_confirm();
    walk_opened(before, head + " / power-off bar");
    keep_once(head, "power off");
    wnd_desktop::power_off_cancel_clicked(nullptr);
  }
  static void find_tabviews(lv_obj_t* o, std::vector<lv_obj_t*>& v) {
    if (lv_obj_check_type(o, &lv_tabview_class)) v.push_back(o);
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++) find_tabviews(lv_obj_get_child(o, i), v);
  }

  // The screen as drawn now, kept as a PNG beside the test for a person to look at.
  void keep(std::string name) {
    for (const std::string sep : {" / ", " "})
      for (size_t at; (at = name.find(sep)) != std::string::npos;) name.replace(at, sep.size(), "_");
    sync();
    uint32_t size = 0;
    uint8_t* png = img_encode_png(32, 1280, 800, 0, reinterpret_cast<const uint8_t*>(frame.data()), nullptr, &size);
    ASSERT_NE(png, nullptr);
    std::ofstream("label_fit_" + name + ".png", std::ios::binary).write(reinterpret_cast<const char*>(png), size);
    std::free(png);
  }

  // The file manager over a folder holding a folder and a file: as it opens, then with the folder and then
  // the file selected in its list (the folder highlighted in the tree too).
  void walk_files(const std::string& head) {
    const std::string disk = dev_disk::get_disk(0)->path, home = disk + "/" + parm_base::model() + "/files";
    std::filesystem::create_directories(home + "/Folder");
    std::ofstream(home + "/file.txt") << "x";
    desk->wnd_files_open(disk, home);
    walk_misc(head);
    auto* f = dynamic_cast<wnd_files*>(wnd_desktop::get_misc_wnd());
    ASSERT_NE(f, nullptr);
    for (const bool dir : {true, false}) {
      bool found = false;
      for (lv_obj_t* r : f->file_list->rows()) {
        auto* n = static_cast<fs_node_t*>(lv_obj_get_user_data(r));
        if (!n || !n->path || (n->type == FILE_TYPE_DIR) != dir) continue;
        ASSERT_NE(f->file_list->set_selected(n->path), nullptr);
        if (dir) f->dir_tree->set_focus_path(n->path);
        walk_misc(head + (dir ? " / folder selected" : " / file selected"));
        keep(head + (dir ? " folder" : " file"));
        found = true;
        break;
      }
      EXPECT_TRUE(found) << (dir ? "a folder" : "a file") << " in the list";
    }
    // The folder last in the tree, chosen there: it is highlighted in the tree.
    lv_obj_t* tree = f->dir_tree->get_list_obj();
    const uint32_t n = lv_obj_get_child_cnt(tree);
    ASSERT_GT(n, 0u);
    lv_event_send(lv_obj_get_child(lv_obj_get_child(tree, int32_t(n - 1)), 2), LV_EVENT_CLICKED, nullptr);
    passes(40);  // the button's look moves to the checked one over 150 ms
    ASSERT_NE(f->dir_tree->get_focus_obj(), nullptr);
    walk_misc(head + " / folder chosen in the tree");
    keep(head + " tree");
  }

  void switch_mode(MODE m) {
    sys->mode_switch(m);
    passes(1);
    ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 20000));
    passes(20);
    ASSERT_NE(wnd_desktop::get_mode_wnd(), nullptr);
  }

  static constexpr const char* LONG_FREQ = "3.59999999999 GHz";
  std::vector<fit_fault_t> faults;
  std::set<lv_obj_t*> opened;  // the button boxes whose pop-up was walked in this mode and language
  std::set<std::string> kept;   // the kinds of view kept as a picture
  size_t dialogs = 0;           // dialogs walked
};

TEST_F(LabelFit, EveryTextFitsItsBoxAndReadsOnItsFillInEveryModeAndLanguage) {
  open_mode();
  for (MODE m : MODES) {
    switch_mode(m);
    if (HasFatalFailure()) return;
    for (uint8_t lg : {LG_ENGLISH, LG_CHINESE, LG_GERMAN}) {
      ASSERT_EQ(wnd_desktop::set_language(lg), 0);
      passes(3);
      const std::string head = std::string(mode_name(m)) + " / " + LANG[lg];
      walk_mode(head);
      walk_views(m, head);
      if (HasFatalFailure()) return;
      desk->wnd_save_open();
      wnd_save* sv = dynamic_cast<wnd_save*>(wnd_desktop::get_misc_wnd());
      ASSERT_NE(sv, nullptr);
      for (uint8_t k = 0; k < wnd_save::kind_num(m); k++) {
        wnd_save::type_selected_cb(nullptr, sv, k);
        walk_misc(head + " / save-recall kind " + std::to_string(k));
      }
      if (wnd_save::kind_num(m) == 0) walk_misc(head + " / save-recall");
      close_misc();
      walk_recall(head);
      if (m == SA) {
        desk->wnd_system_open();
        walk_misc(head + " / settings");
        walk_files(head + " / files");
        desk->wnd_log_open();
        walk_misc(head + " / log");
        desk->wnd_help_open();
        walk_misc(head + " / help");
        close_misc();
        walk_desktop_popups(head);
      }
      passes(2);
    }
    ASSERT_EQ(wnd_desktop::set_language(LG_ENGLISH), 0);
  }
  std::set<std::string> seen;
  std::ostringstream report;
  size_t n = 0;
  for (const fit_fault_t& f : faults) {
    const std::string line = f.where + ": \"" + f.text + "\" " + f.why;
    if (!seen.insert(line).second) continue;
    report << line << "\n";
    n++;
  }
  EXPECT_EQ(n, 0u) << report.str();
  // The walk reached the dialogs and tables (a walk that opens nothing finds nothing).
  for (const char* kind : {"keypad", "text editor", "editor SA 0", "editor SA 1", "editor RTSA 2", "editor EMI 0",
                           "EMI scan table", "EMI marker window", "dialog Load Standard File", "SA measurement 7",
                           "RTSA peak table", "recall 4", "message box", "power off"})
    EXPECT_EQ(kept.count(kind), 1u) << kind;
  EXPECT_GT(dialogs, 300u);
}

}  // namespace
}  // namespace test_desk_label_fit
