// The spectrogram window.
#include "ui/base/wnd_mon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lvgl_additions/lv_draw_fast.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "ui/base/wnd_chart.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_spectrum.h"

namespace {

lv_color32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  lv_color32_t c;
  c.ch.red = r, c.ch.green = g, c.ch.blue = b, c.ch.alpha = 0xFF;
  return c;
}

lv_color32_t black() { return rgb(0, 0, 0); }

}  // namespace

void wnd_mon::bare(lv_obj_t* o) {
  lv_obj_set_style_border_width(o, 0, 0);
  lv_obj_set_style_pad_all(o, 0, 0);
  lv_obj_set_style_pad_gap(o, 0, 0);
  lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
}

lv_obj_t* wnd_mon::indicator_create(lv_obj_t* parent, lv_event_cb_t drag, void* user) {
  lv_obj_t* o = lv_obj_create(parent);
  bare(o);
  lv_obj_set_size(o, 16, 11);
  // The touch area grows by 60 pixels on each side, so the 16 x 11 symbol can be grabbed within
  // 136 x 131 pixels.
  lv_obj_set_ext_click_area(o, 60);
  lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
  lv_obj_set_pos(o, 0, 1);
  lv_obj_set_style_bg_img_src(o, LV_SYMBOL_PLAY, 0);
  lv_obj_set_style_text_font(o, &lv_font_montserrat_14, 0);
  lv_obj_set_style_text_align(o, LV_TEXT_ALIGN_CENTER, 0);
  // One callback receives all three events, so it has to tell them apart by code, as
  // indicator_drag() does.
  lv_obj_add_event_cb(o, drag, LV_EVENT_PRESSING, user);
  lv_obj_add_event_cb(o, drag, LV_EVENT_PRESS_LOST, user);
  lv_obj_add_event_cb(o, drag, LV_EVENT_RELEASED, user);
  return o;
}

// ---- palettes ----------------------------------------------------------------------------------------------

void wnd_mon::palette_build(lv_color32_t* tab, uint32_t len, float ref, int parts, bool reverse, float nonlinear) {
  if (!tab || len < 2 || parts <= 0) return;
  // S is the length of one hue segment in table entries and O the starting offset. Each entry's
  // position t is bent by a circular arc of radius R into y, then y and O together select the
  // segment and the place within it.
  const double S = (double)len / parts;
  const float O = (float)(len - 1) * ref;
  double K = std::fabs(nonlinear * 1.414) / 100;
  // A curvature of zero would make R infinite; this small value gives a radius of 10000,
  // practically a straight line.
  if (std::fabs(nonlinear) < 0.1) K = 0.0001;
  // The cap keeps 2 * R * R - 1 positive for the square root below: at 1.414 it is about 0.0003.
  if (K > 1.414) K = 1.414;
  const double R = 1 / K;
  bool up = nonlinear > 0;
  // A reversed table is filled from its far end, which mirrors the arc. Switching the bend as well
  // lets a positive non-linearity still run through the hues faster near index 0.
  if (reverse) up = !up;
  const double half = std::sqrt(2 * R * R - 1) / 2;
  // The arc's centre is (c, h), and while R is at least 1 the arc passes through (0, 0) and (1,
  // 1). A non-linearity of 50 gives R of about 1.414, c 1.366 and h -0.366, so the middle of the
  // table rises to about 0.75; -50 lowers it to about 0.25.
  const double c = up ? 0.5 + half : 0.5 - half;
  const double h = 1 - c;
  for (uint32_t i = 0; i < len; i++) {
    const double t = (double)i / (len - 1);
    const double root = std::sqrt(std::max(0.0, R * R - (c - t) * (c - t)));
    double y = up ? h + root : h - root;
    if (y < 0) y = 0;
    const uint32_t d = (uint32_t)((len - 1) * y + O);
    const uint32_t f = (uint32_t)(std::fmod((double)d, S) * 255 / S);
    uint32_t s = (uint32_t)(d / S);
    // One full turn of six segments comes off. With 256 entries, an offset of 3 and 2 parts, the
    // last d is 1020 and S is 128, so segment 7 becomes 1. Anything still above 5 takes the
    // default branch.
    if (s > 5) s -= 6;
    const uint8_t fb = (uint8_t)std::min<uint32_t>(f, 255);
    lv_color32_t col;
    switch (s) {
      case 0: col = rgb(0, fb, 255); break;
      case 1: col = rgb(0, 255, 255 - fb); break;
      case 2: col = rgb(fb, 255, 0); break;
      case 3: col = rgb(255, 255 - fb, 0); break;
      case 4: col = rgb(255, 0, fb); break;
      default: col = rgb(255 - fb, 0, 255); break;
    }
    tab[reverse ? len - 1 - i : i] = col;
  }
}

// With no bend, WARM runs from blue at index 0 through cyan, green and yellow to red, COOL is that
// ramp with its ends swapped, and FROST covers just blue to cyan.
void wnd_mon::set_palette_type(lv_color32_t* tab, uint32_t len, palette_type_t type, double nonlinear) {
  const float q = (float)nonlinear;
  switch (type) {
    case PALETTE_TYPE_COOL: palette_build(tab, len, 0, 4, true, q); break;
    case PALETTE_TYPE_WARM: palette_build(tab, len, 0, 4, false, q); break;
    // Offset 2 times 2 parts starts four segments along, so the ramp goes from red through magenta
    // to blue.
    case PALETTE_TYPE_RADAR: palette_build(tab, len, 2, 2, false, q); break;
    // Offset 3 times 2 parts is one full turn, which starts at blue again; reversed, blue lies at
    // the last index and green at index 0.
    case PALETTE_TYPE_FIRE: palette_build(tab, len, 3, 2, true, q); break;
    case PALETTE_TYPE_FROST: palette_build(tab, len, 0, 1, false, q); break;
    default: break;
  }
}

void wnd_mon::color_panel_buf_line(const float* vals, uint32_t n, const float range[2], const lv_color32_t* plt,
                                   lv_color32_t* row, uint32_t w, uint32_t h) {
  if (!row || w == 0) return;
  // Only the first value is tested. init() fills the ring with -INFINITY, so lines that have not
  // been recorded yet come out black here.
  if (!vals || n == 0 || !plt || h == 0 || !std::isfinite(vals[0])) {
    // Opaque, as every palette colour: a row of zero alpha would leave the waterfall see-through in
    // screenshots and pictures, which show what lies behind it instead of black.
    for (uint32_t j = 0; j < w; j++) row[j] = black();
    return;
  }
  const float top = range[0], bottom = range[1];
  // Palette entries per amplitude unit. For a range of 0 down to -100 and 400 colours the ratio is
  // 4, and a value of -30 lands on entry 280.
  const float ratio = (float)h / (top - bottom);
  auto colour = [&](double v) {
    const double k = ratio * (v - bottom);
    uint32_t idx;
    if (!(k >= 0)) {
      idx = 0;  // below the range (and NaN)
    } else if (k >= h) {
      idx = h - 1;
    } else {
      idx = (uint32_t)k;
    }
    return plt[std::min(idx, h - 1)];
  };
  // More values than pixels: each pixel takes the mean of its group. Group ends are computed from
  // the start of the row, so fractions do not add up: 5 values on 2 pixels form groups of 2 and 3.
  if (w < n) {
    const double per = (double)n / w;
    uint32_t taken = 0;
    for (uint32_t j = 0; j < w; j++) {
      uint32_t k = (uint32_t)(per * (j + 1)) - taken;
      // Rounding must not let the last group read beyond the n values.
      if (taken + k > n) k = n - taken;
      double sum = 0;
      for (uint32_t i = 0; i < k; i++) sum += vals[taken + i];
      row[j] = k ? colour(sum / k) : row[j > 0 ? j - 1 : 0];
      taken += k;
    }
  } else {
    // At least as many pixels as values: each value is repeated over a run. 2 values on 5 pixels
    // cover 2 and 3 pixels.
    const double per = (double)w / n;
    uint32_t done = 0;
    for (uint32_t i = 0; i < n && done < w; i++) {
      uint32_t k = (uint32_t)(per * (i + 1)) - done;
      if (done + k > w) k = w - done;
      const lv_color32_t c = colour(vals[i]);
      for (uint32_t j = 0; j < k; j++) row[done + j] = c;
      done += k;
    }
    // Rounding may leave the row a pixel short; the last colour is repeated so that no old pixel
    // remains.
    for (; done < w; done++) row[done] = row[done > 0 ? done - 1 : 0];
  }
}

// ---- construction ------------------------------------------------------------------------------------------

wnd_mon::wnd_mon(window* parent_wnd, lv_obj_t* parent, amp_ref_t* amp, spemon_buff_t* buf) : window(parent) {
  (void)parent_wnd;
  parm_meas_spectrogram_t* spec = nullptr;
  parm_system* sys = window::parm_sys.load(std::memory_order_acquire);
  // The cast gives null for another mode's measurement, and init() then falls back to own_spec. It
  // also guards the reinterpretation of meas_str, which holds only for the RTSA object's record.
  if (sys)
    if (auto* m = dynamic_cast<parm_rtsa_meas*>(sys->meas))
      spec = &reinterpret_cast<parm_rtsa_meas_t*>(m->meas_str)->spectrogram;
  init(parent, amp, buf, spec);
}

wnd_mon::wnd_mon(window* parent_wnd, lv_obj_t* parent, amp_ref_t* amp, spemon_buff_t* buf,
                 parm_meas_spectrogram_t* spec)
    : window(parent) {
  (void)parent_wnd;
  init(parent, amp, buf, spec);
}

void wnd_mon::init(lv_obj_t* parent, amp_ref_t* amp, spemon_buff_t* buf, parm_meas_spectrogram_t* spec) {
  (void)parent;
  // The defaults spread the palette over the whole amplitude range, from 0 to 100 percent.
  if (!spec) {
    own_spec.ref_hue = 0;
    own_spec.ref_hue_pos = 100;
    own_spec.bottom_hue_pos = 0;
    spec = &own_spec;
  }
  // These three pointers are borrowed and read again at later redraws and palette rebuilds, so
  // their targets must outlive the window.
  pspectrogram = spec;
  pAmp = amp;
  pMon_buf = buf;
  monitor_res = {100, 100};
  lv_style_init(&label_style);
  lv_style_set_text_font(&label_style, window::font_second);
  lv_style_set_text_align(&label_style, LV_TEXT_ALIGN_LEFT);
  if (pMon_buf) {
    const uint32_t pts = std::min<uint32_t>(pMon_buf->points, RT_POINTS);
    for (uint32_t i = 0; i < pts; i++) pMon_buf->trace[0].data[i] = -INFINITY;
    pMon_buf->trace[0].record_ms = 0;
    for (uint32_t l = 1; l < LINES; l++) pMon_buf->trace[l] = pMon_buf->trace[0];
  }
  // Comes last because build() ends in reinit_pallete(), which reads pspectrogram without a null
  // test.
  build();
}

wnd_mon::~wnd_mon() {
  // The objects go first (the window's close), so the strip never shows released pixels.
  close();
  // LVGL objects hold pointers to their styles, so the styles are released only after the objects
  // are gone.
  lv_style_reset(&label_style);
  lv_style_reset(&checked_style);
}

void wnd_mon::build() {
  lv_obj_t* root = get_wnd();
  if (!root) return;
  lv_obj_set_flex_grow(root, 1);
  lv_obj_set_size(root, lv_pct(100), lv_pct(100));
  lv_obj_set_style_border_width(root, 2, 0);
  lv_obj_set_style_pad_all(root, 2, 0);
  lv_obj_set_style_pad_gap(root, 0, 0);
  // Columns are strip, indicator and waterfall; rows are title, read-out and plot. LVGL keeps the
  // pointer to a grid template instead of copying it, so the values go into member arrays.
  const lv_coord_t cols[4] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  const lv_coord_t rows[4] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  std::copy(cols, cols + 4, grid_col_dsc);
  std::copy(rows, rows + 4, grid_row_dsc);
  lv_obj_set_grid_dsc_array(root, grid_col_dsc, grid_row_dsc);

  title = lv_label_create(root);
  lv_obj_set_size(title, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_text_align(title, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_text_font(title, window::font_primary, 0);
  lv_obj_set_grid_cell(title, LV_GRID_ALIGN_STRETCH, 0, 3, LV_GRID_ALIGN_CENTER, 0, 1);
  attr = lv_label_create(root);
  lv_obj_set_size(attr, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_text_align(attr, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_text_font(attr, window::font_third, 0);
  lv_label_set_text(attr, "");
  lv_obj_set_grid_cell(attr, LV_GRID_ALIGN_STRETCH, 0, 3, LV_GRID_ALIGN_CENTER, 1, 1);

  pallete_main = lv_obj_create(root);
  bare(pallete_main);
  lv_obj_set_size(pallete_main, LV_SIZE_CONTENT, lv_pct(100));
  lv_obj_set_flex_flow(pallete_main, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(pallete_main, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_grid_cell(pallete_main, LV_GRID_ALIGN_CENTER, 0, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  pallete_obj = lv_obj_create(pallete_main);
  bare(pallete_obj);
  // Must equal the 20-pixel row length that reinit_pallete() uses for the strip image.
  lv_obj_set_width(pallete_obj, 20);

  indicator_col = lv_obj_create(root);
  bare(indicator_col);
  lv_obj_set_width(indicator_col, LV_SIZE_CONTENT);
  lv_obj_set_grid_cell(indicator_col, LV_GRID_ALIGN_START, 1, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  indicator_obj = indicator_create<&wnd_mon::indicator_drag>(indicator_col, this);

  monitor_main = lv_obj_create(root);
  bare(monitor_main);
  lv_obj_set_size(monitor_main, lv_pct(100), lv_pct(100));
  lv_obj_set_flex_flow(monitor_main, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(monitor_main, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_add_flag(monitor_main, LV_OBJ_FLAG_CLICKABLE);
  lv_obj_set_grid_cell(monitor_main, LV_GRID_ALIGN_STRETCH, 2, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  monitor_obj = lv_obj_create(monitor_main);
  bare(monitor_obj);
  lv_obj_set_width(monitor_obj, lv_pct(100));
  // Presses on the waterfall fall through to monitor_main, which is clickable.
  lv_obj_clear_flag(monitor_obj, LV_OBJ_FLAG_CLICKABLE);
  lv_obj_set_flex_align(monitor_obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START);
  lv_obj_add_event_cb(monitor_obj, monitor_redraw, LV_EVENT_DRAW_POST, this);
  lv_obj_add_event_cb(monitor_obj, pallete_resize, LV_EVENT_SIZE_CHANGED, this);
  // The strip and the waterfall have fixed heights taken from their column, so the column's own size
  // changes (the window resized) must reach them too.
  lv_obj_add_event_cb(pallete_main, pallete_resize, LV_EVENT_SIZE_CHANGED, this);

  // Heights are valid only after a layout pass, and the next lines derive the plot height from the
  // column's.
  lv_obj_update_layout(root);
  // The 11 pixels taken off match the indicator's height. Centred in its column, the waterfall
  // starts 5 pixels down, so an indicator at y = curidx has its middle beside pixel row curidx.
  const lv_coord_t hh = std::max<lv_coord_t>(lv_obj_get_height(pallete_main) - 11, 1);
  lv_obj_set_height(pallete_obj, hh);
  lv_obj_set_height(monitor_obj, hh);

  lv_style_init(&checked_style);
  lv_style_set_outline_width(&checked_style, 2);
  // A negative pad draws the outline inside the window, from 3 pixels to 1 pixel within its edge.
  lv_style_set_outline_pad(&checked_style, -3);
  lv_style_set_outline_color(&checked_style, lv_theme_get_color_primary(root));
  lv_obj_add_style(root, &checked_style, LV_STATE_CHECKED);
  lv_obj_add_flag(root, LV_OBJ_FLAG_CLICKABLE);
  lv_obj_clear_state(root, LV_STATE_CHECKED);

  parm_system* sys = window::parm_sys.load(std::memory_order_acquire);
  if (sys && sys->marker) mrk_obj_create(monitor_obj, sys->marker->mrk_list, sys->marker->get_mrk_num());
  language_transform();
  // The title's text may have changed the row heights, so the layout is settled again before the
  // pixel buffers are sized.
  lv_obj_update_layout(root);
  reinit_size();
}

lv_coord_t wnd_mon::plot_left() const {
  if (!get_wnd() || !pallete_main || !indicator_col) return 0;
  // Uses widths from the last layout pass, so the result is meaningful only once the window has
  // been laid out.
  return inset_left() + lv_obj_get_width(pallete_main) + lv_obj_get_width(indicator_col);
}

void wnd_mon::set_plot_insets(lv_coord_t left, lv_coord_t right) {
  lv_obj_t* root = get_wnd();
  if (!root || !pallete_main || !indicator_col) return;
  const lv_coord_t before = inset_left() + lv_obj_get_width(pallete_main);
  // With an inset_left() of 4 and a 20-pixel strip, left = 80 gives the indicator column 56
  // pixels; left = 30 would give 6 and is raised to the indicator column's own width.
  grid_col_dsc[1] = std::max<lv_coord_t>(left - before, lv_obj_get_width(indicator_col));
  lv_obj_set_grid_cell(indicator_col, LV_GRID_ALIGN_END, 1, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  set_inset_right(right);
  // The template is changed in place: the layout must be told.
  lv_obj_set_grid_dsc_array(root, grid_col_dsc, grid_row_dsc);
  lv_obj_mark_layout_as_dirty(root);
}

void wnd_mon::language_transform() {
  dis_str = lg_get_unit(LG_MOD_SA, LG_SA_MON);
  // A missing or empty unit leaves the title as it was.
  if (title && dis_str && !dis_str->empty() && !(*dis_str)[0].name.empty())
    lv_label_set_text(title, (*dis_str)[0].name[0].c_str());
}

// ---- markers -----------------------------------------------------------------------------------------------

void wnd_mon::mrk_obj_create(lv_obj_t* parent, MkSetData_t* list, uint8_t num) {
  if (!parent || !list) return;
  // Capped at the size of mrk_objs.
  mrk_num = std::min<uint8_t>(num, 10);
  for (uint8_t i = 0; i < mrk_num; i++) {
    lv_obj_t* o = lv_obj_create(parent);
    lv_obj_set_size(o, 22, 24);
    lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    bare(o);
    lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
    lv_obj_set_ext_click_area(o, 10);
    lv_obj_t* l = lv_label_create(o);
    lv_obj_center(l);
    lv_obj_set_style_text_font(l, &lv_font_montserrat_30, 0);
    lv_obj_set_style_text_line_space(l, 0, 0);
    lv_obj_set_style_text_letter_space(l, 0, 0);
    lv_label_set_text(l, "");
    // Each object carries the address of its record, so the list must stay in place as long as the
    // objects exist.
    lv_obj_set_user_data(o, &list[i]);
    mrk_objs[i] = o;
  }
}

// The placeholders are built like the chart's marker objects and share their helpers.
void wnd_mon::mrk_set_enable(lv_obj_t* mrk, bool on) { wndow_chart::mrk_set_enable(mrk, on); }
void wnd_mon::mrk_set_focused(lv_obj_t* mrk, bool on) { wndow_chart::mrk_set_focused(mrk, on); }
void wnd_mon::mrk_set_text(lv_obj_t* mrk, const char* text) { wndow_chart::mrk_set_text(mrk, text); }

// ---- size and palette --------------------------------------------------------------------------------------

void wnd_mon::pallete_resize(lv_event_t* e) {
  auto* w = static_cast<wnd_mon*>(lv_event_get_user_data(e));
  if (w) w->reinit_size();
}

void wnd_mon::reinit_size() {
  if (!monitor_obj || !pallete_main) return;
  const lv_coord_t hh = std::max<lv_coord_t>(lv_obj_get_height(pallete_main) - 11, 1);
  // A new height raises LV_EVENT_SIZE_CHANGED, which leads back here through pallete_resize().
  // Setting it only when it differs ends that cycle.
  if (lv_obj_get_height(pallete_obj) != hh) lv_obj_set_height(pallete_obj, hh);
  if (lv_obj_get_height(monitor_obj) != hh) lv_obj_set_height(monitor_obj, hh);
  lv_obj_update_layout(monitor_obj);
  // The buffer is at least 100 x 100 even while the object is smaller or not yet laid out; drawing
  // is clipped anyway.
  monitor_res.x = std::max<lv_coord_t>(lv_obj_get_width(monitor_obj), 100);
  monitor_res.y = std::max<lv_coord_t>(lv_obj_get_height(monitor_obj), 100);
  try {
    rgb_buf.assign((size_t)monitor_res.x * monitor_res.y, black());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: request buff for RGB failed!\r\n", "reinit_size", __LINE__);
    std::exit(-12);
  }
  // The palette has one entry per pixel row, so it must follow every change of monitor_res.y.
  reinit_pallete();
}

void wnd_mon::reinit_pallete() {
  const uint32_t n = (uint32_t)monitor_res.y;
  try {
    plt_buf.assign(n, black());
    strip_px.assign((size_t)20 * n, black());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: request buff for palette failed!\r\n", "reinit_pallete", __LINE__);
    std::exit(-12);
  }
  // The top is held within 10 to 100 and the bottom at least 10 below it: 50 and 45 become 50 and
  // 40. The lower limit on top also keeps top - 10 from wrapping below zero.
  uint32_t top = std::min<uint32_t>(pspectrogram->ref_hue_pos, 100);
  if (top < 10) top = 10;
  uint32_t bottom = std::min<uint32_t>(pspectrogram->bottom_hue_pos, top - 10);
  // Percentages become table indices, rounded to nearest. With 401 entries, 75 and 25 give 300 and
  // 100, so 201 entries are coloured and those outside stay black.
  const uint32_t start = (uint32_t)std::floor(top / 100.0 * (n - 1) + 0.5);
  const uint32_t stop = (uint32_t)std::floor(bottom / 100.0 * (n - 1) + 0.5);
  if (start >= stop && start < n) palette_build(&plt_buf[stop], start - stop + 1, pspectrogram->ref_hue / 360, 4, false, 0);
  // Entry 0 belongs to the lowest amplitude, so it goes to the strip's bottom row.
  for (uint32_t i = 0; i < n; i++)
    for (uint32_t x = 0; x < 20; x++) strip_px[(size_t)(n - 1 - i) * 20 + x] = plt_buf[i];
  strip_dsc.header.cf = LV_IMG_CF_TRUE_COLOR;
  strip_dsc.header.w = 20;
  strip_dsc.header.h = n;
  strip_dsc.data_size = (uint32_t)(strip_px.size() * sizeof(lv_color32_t));
  // The descriptor points into strip_px, whose storage may have moved in assign(), so it is set
  // anew on each rebuild.
  strip_dsc.data = reinterpret_cast<const uint8_t*>(strip_px.data());
  if (pallete_obj) {
    lv_obj_set_style_bg_img_src(pallete_obj, &strip_dsc, 0);
    lv_obj_invalidate(pallete_obj);
  }
}

// ---- drawing and read-out ------------------------------------------------------------------------------------

uint32_t wnd_mon::newest() const { return pMon_buf && pMon_buf->updateidx < LINES ? pMon_buf->updateidx : 0; }

void wnd_mon::monitor_redraw(lv_event_t* e) {
  auto* w = static_cast<wnd_mon*>(lv_event_get_user_data(e));
  const lv_area_t* clip = lv_event_get_clip_area(e);
  if (!w || !clip || !w->pMon_buf || !w->pAmp || w->rgb_buf.empty()) return;
  lv_obj_t* o = w->monitor_obj;
  const lv_coord_t x0 = o->coords.x1 + lv_obj_get_style_border_width(o, 0) + lv_obj_get_style_pad_left(o, 0);
  const lv_coord_t y0 = o->coords.y1 + lv_obj_get_style_border_width(o, 0) + lv_obj_get_style_pad_top(o, 0);
  const uint32_t W = (uint32_t)w->monitor_res.x, H = (uint32_t)w->monitor_res.y;
  const float range[2] = {(float)w->pAmp->ref, (float)(w->pAmp->ref - 10 * w->pAmp->div)};
  const uint32_t pts = std::min<uint32_t>(w->pMon_buf->points, RT_POINTS);
  // Walks back through the ring from the newest line: with updateidx 2 the rows show 2, 1, 0 and
  // then LINES - 1.
  uint32_t line = w->newest();
  for (uint32_t y = 0; y < H; y++) {
    // All rows are recomputed at each redraw. Passing H as the palette size relies on plt_buf
    // having been built for the same monitor_res.y.
    color_panel_buf_line(w->pMon_buf->trace[line].data, pts, range, w->plt_buf.data(), &w->rgb_buf[(size_t)y * W], W,
                         H);
    line = line == 0 ? LINES - 1 : line - 1;
  }
  // The white selection row exists only in the pixel buffer, so the next redraw replaces it and
  // the ring keeps its values.
  const uint32_t sel = std::min<uint32_t>(w->pMon_buf->curidx, H - 1);
  for (uint32_t x = 0; x < W; x++) w->rgb_buf[(size_t)sel * W + x] = rgb(255, 255, 255);
  // LVGL areas include their end coordinates, hence the -1.
  const lv_area_t a{x0, y0, x0 + (lv_coord_t)W - 1, y0 + (lv_coord_t)H - 1};
  lv_draw_fill_area(&a, w->rgb_buf.data(), clip);
}

void wnd_mon::refresh() {
  if (!pMon_buf) return;
  const uint32_t cur = pMon_buf->curidx % LINES;
  uint32_t k = newest();
  // Adding LINES keeps the unsigned difference from wrapping: newest 2 and selection 5 give ring
  // line LINES - 3.
  if (k < cur) k += LINES;
  const uint32_t line = (k - cur) % LINES;
  const uint64_t at = pMon_buf->trace[line].record_ms;
  // A line not yet recorded has record_ms 0 and reads as 0 seconds.
  const double sec = at > pMon_buf->start_ms ? (double)(at - pMon_buf->start_ms) / 1000.0 : 0.0;
  char buf[96];
  std::snprintf(buf, sizeof buf, "Total:%u,cur:%d, %.3f s", pMon_buf->total, (int)(pMon_buf->curidx + 1), sec);
  info_str = buf;
  if (attr) lv_label_set_text(attr, buf);
  // This leads LVGL to call monitor_redraw(), which paints the new lines.
  if (monitor_obj) lv_obj_invalidate(monitor_obj);
}

const float* wnd_mon::get_indicator_trace() const {
  if (!pMon_buf) return nullptr;
  // Signed arithmetic here, with the same mapping as in refresh(). The returned pointer leads into
  // the ring itself, so its values change when that line is overwritten.
  int64_t i = (int64_t)(pMon_buf->updateidx < LINES ? pMon_buf->updateidx : 0) - (int64_t)pMon_buf->curidx;
  if (i < 0) i += LINES;
  if (i < 0 || i >= (int64_t)LINES) i = 0;
  return pMon_buf->trace[i].data;
}

void wnd_mon::set_indicator_pos(uint32_t n) {
  if (!pMon_buf) return;
  const uint32_t h = (uint32_t)monitor_res.y;
  if (n > LINES) n = std::min(h, LINES);
  // curidx counts from 0 and n from 1, so n = 1 and n = 0 both select the newest line. The
  // read-out text follows at the next refresh().
  pMon_buf->curidx = n == 0 ? 0 : n - 1;
  if (indicator_obj) lv_obj_set_y(indicator_obj, (lv_coord_t)std::min(h, pMon_buf->curidx));
}

void wnd_mon::indicator_drag(lv_event_t* e) {
  if (lv_event_get_code(e) != LV_EVENT_PRESSING) return;
  auto* w = static_cast<wnd_mon*>(lv_event_get_user_data(e));
  lv_indev_t* indev = lv_indev_get_act();
  if (!w || !indev || !w->pMon_buf) return;
  lv_point_t p;
  lv_indev_get_point(indev, &p);
  lv_obj_t* col = lv_obj_get_parent(w->indicator_obj);
  const int32_t h = lv_obj_get_height(w->monitor_obj);
  // The 5 pixels are the waterfall's offset in its column, so r is the pixel row under the
  // pointer, then limited to the waterfall's height.
  int32_t r = p.y - (col->coords.y1 + 5);
  r = std::max(0, std::min(r, h - 1));
  const int32_t y0 = lv_obj_get_y(w->indicator_obj);
  const uint32_t cur = w->pMon_buf->curidx;
  // The selected line follows the indicator pixel for pixel: n is the new line's number (curidx + 1).
  uint32_t n;
  if (r > y0) {
    // With curidx and the indicator both at 10, a pointer at row 14 gives n = 15 and thus curidx
    // 14.
    n = cur + (uint32_t)(r - y0) + 1;
    if (n > LINES) n -= LINES;
  } else if (r < y0) {
    // From 10 up to row 7 gives n = 8, curidx 7; a move of cur rows or more stops at the newest
    // line instead of wrapping below zero.
    n = (uint32_t)(y0 - r) < cur ? cur - (uint32_t)(y0 - r) + 1 : 1;
  } else {
    return;
  }
  w->set_indicator_pos(n);
}
