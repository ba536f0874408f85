/*
 * Turns the stored sweep history into a coloured waterfall and lets a drag pick one of its sweeps.
 * The constructor finds the record and the result buffer, allocates the pixels and the palette,
 * builds the widgets and then measures them. refresh only marks the monitor object dirty and
 * updates the text and the indicator; the pixels are composed later, in the draw event, from the
 * history into rgb_buf and from there to the screen. monitor_res is the stride of rgb_buf as well
 * as the drawn size, so each size change runs monitor_init again before the next drawing relies on
 * it.
 */
#include "ui/spectrum/wnd_spe_mon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "lvgl_additions/lv_draw_fast.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_meas.h"
#include "ui/base/wnd_mode.h"
#include "ui/base/wnd_mon.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_spectrum.h"

namespace {

lv_color_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  lv_color_t c;
  c.ch.red = r;
  c.ch.green = g;
  c.ch.blue = b;
  c.ch.alpha = 0xff;
  return c;
}

// The colour bar's pixels and its image, shared by every monitor (one is open at a time).
lv_color_t palette_px[20 * wnd_spe_mon::LINES];
// Static storage is needed because the bar's style keeps the address of this descriptor, and the
// descriptor that of the pixels, for as long as the bar exists.
lv_img_dsc_t palette_img;

}  // namespace

// ---- palette and lines -------------------------------------------------------------------------------------

void wnd_spe_mon::palette_build(lv_color_t* out, uint32_t len) {
  // Fewer than five colours give n = 0 and nothing is written, which also keeps the divisions
  // below from dividing by zero.
  const uint32_t n = len / 5;
  if (!out || n == 0) return;
  for (uint32_t i = 0; i < len; i++) {
    const uint32_t s = i / n;
    // t is the position within the segment scaled to a colour channel. With len = 300, n is 60; i
    // = 90 gives s = 1 and t = 30 * 255 / 60 = 127, so the colour is (0, 255, 128). The last step
    // of a segment reaches 250, and the next segment starts at the full value.
    const uint8_t t = uint8_t((i % n) * 255 / n);
    switch (s) {
      case 0: out[i] = rgb(0, t, 255); break;
      case 1: out[i] = rgb(0, 255, uint8_t(255 - t)); break;
      case 2: out[i] = rgb(t, 255, 0); break;
      case 3: out[i] = rgb(255, uint8_t(255 - t), 0); break;
      default: out[i] = rgb(255, 0, t); break;
    }
  }
}

lv_color_t* wnd_spe_mon::palette_buf_init() {
  auto* p = static_cast<lv_color_t*>(std::malloc(sizeof(lv_color_t) * LINES));
  if (!p) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: request buff for palette failed!\r\n", "palette_buf_init", __LINE__);
    std::exit(-12);
  }
  palette_build(p, LINES);
  return p;
}

void wnd_spe_mon::color_panel_buf_line(const amp_t* trace, uint32_t num, const amp_t* ref, lv_color_t* plt,
                                       lv_color_t* out, uint32_t w) {
  // The casts below reinterpret the colour arrays in place, so a build with another colour depth
  // has to stop here instead of misreading the pixels.
  static_assert(sizeof(lv_color_t) == sizeof(lv_color32_t), "32-bit colour");
  // The spectrogram's line rule is this window's: black for a row that starts non-finite, the colour of
  // each point stretched over its pixels or of the mean of each pixel's points.
  wnd_mon::color_panel_buf_line(trace, num, ref, reinterpret_cast<const lv_color32_t*>(plt),
                                reinterpret_cast<lv_color32_t*>(out), w, LINES);
}

// ---- construction ----------------------------------------------------------------------------------------

wnd_spe_mon::wnd_spe_mon(wnd_mode* parent) : window(parent ? parent->get_main_panel() : nullptr) {
  // Without application parameters these pointers stay null, and the methods that use them test
  // for that. meas_cls is also null when the current measurement object is of another class.
  parm_system* s = window::parm_sys.load();
  if (s && s->app_parm) {
    psa = &s->app_parm->parm_SA;
    meas_cls = dynamic_cast<parm_sa_meas*>(s->meas);
    meas_str = &rec(*psa).meas;
    trace_idx = &meas_str->amk.spemon.dis_trace;
  }
  // A buffer too small for the spectrum result is treated as none: mtd_rst stays null,
  // monitor_redraw draws nothing and the run time reads 0.
  if (parent && parent->mtd_rst_data && parent->mtd_rst_size >= sizeof(mtd_spec_result_t)) {
    mtd_rst = reinterpret_cast<mtd_spec_result_t*>(parent->mtd_rst_data);
    mtd_rst_meas = &mtd_rst->meas;
    // Black until the engine's history arrives with the next hand-over.
    std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
    auto& rows = mtd_rst_meas->spemon.trace;
    // The rows lie one after another in memory, so one fill covers the entire history. Minus
    // infinity is non-finite, which the line rule paints black.
    std::fill(&rows[0][0], &rows[0][0] + size_t(LINES) * MTD_TRACE_PTS_MAX, -std::numeric_limits<amp_t>::infinity());
  }
  // The size is fixed at 300 * 1280 * 4 bytes, so a resize never has to allocate again.
  rgb_buf = static_cast<lv_color_t*>(std::malloc(RGB_BYTES));
  if (!rgb_buf) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: request buff for RGB failed!\r\n", "wnd_spe_mon", __LINE__);
    std::exit(-12);
  }
  plt_buf = palette_buf_init();
  // build must come before monitor_init, which measures the monitor object created there. Called
  // from a constructor, it is this class's build that runs, not an override further down.
  build();
  monitor_init();
}

wnd_spe_mon::~wnd_spe_mon() {
  // The window is closed before the buffers are freed, because the draw callback reads both of
  // them.
  close();
  std::free(rgb_buf);
  std::free(plt_buf);
}

void wnd_spe_mon::build() {
  lv_obj_t* root = get_wnd();
  if (!root) return;
  lv_obj_set_size(root, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_border_width(root, 1, 0);
  lv_obj_set_style_border_side(root, LV_BORDER_SIDE_TOP, 0);
  lv_obj_set_style_pad_all(root, 2, 0);
  lv_obj_set_style_pad_gap(root, 0, 0);
  // Title and attribute line are each 100% wide and so take a row of their own; the bar, the track
  // and the monitor share the next one, where the monitor grows into the remaining width.
  lv_obj_set_flex_flow(root, LV_FLEX_FLOW_ROW_WRAP);
  lv_obj_set_flex_align(root, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_START);

  title = lv_label_create(root);
  lv_obj_set_size(title, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_text_align(title, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_text_font(title, window::font_primary, 0);

  attr = lv_label_create(root);
  lv_label_set_text(attr, "");
  lv_obj_set_size(attr, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_text_align(attr, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_text_font(attr, window::font_second, 0);

  // The bar: the lowest colour at the bottom, the highest at the top.
  lv_color_t pal[LINES];
  // The same function fills plt_buf, so the bar and the waterfall cannot differ in their colours.
  palette_build(pal, LINES);
  for (uint32_t i = 0; i < LINES; i++)
    for (uint32_t x = 0; x < 20; x++) palette_px[(LINES - 1 - i) * 20 + x] = pal[i];
  palette_img.header.always_zero = 0;
  palette_img.header.cf = LV_IMG_CF_TRUE_COLOR;
  palette_img.header.w = 20;
  palette_img.header.h = LINES;
  palette_img.data_size = sizeof(palette_px);
  palette_img.data = reinterpret_cast<const uint8_t*>(palette_px);
  lv_obj_t* bar = lv_obj_create(root);
  wnd_mon::bare(bar);
  lv_obj_set_size(bar, 20, LINES);
  lv_obj_set_style_radius(bar, 0, 0);
  lv_obj_set_style_bg_img_src(bar, &palette_img, 0);

  lv_obj_t* track = lv_obj_create(root);
  wnd_mon::bare(track);
  lv_obj_set_size(track, LV_SIZE_CONTENT, 311);
  lv_obj_set_style_bg_opa(track, LV_OPA_TRANSP, 0);

  indicator_obj = wnd_mon::indicator_create<&wnd_spe_mon::indicator_drag>(track, this);

  monitor_obj = lv_obj_create(root);
  wnd_mon::bare(monitor_obj);
  lv_obj_set_height(monitor_obj, LINES);
  lv_obj_set_flex_grow(monitor_obj, 1);
  lv_obj_clear_flag(monitor_obj, LV_OBJ_FLAG_CLICKABLE);

  // The monitor's width comes from flex growth and is known only after a layout pass. Without this
  // call the constructor's monitor_init would measure a stale size.
  lv_obj_update_layout(root);
  // At this event the object's own drawing is over, so the waterfall lands on top of its
  // background.
  lv_obj_add_event_cb(monitor_obj, monitor_redraw, LV_EVENT_DRAW_POST_END, this);
  lv_obj_add_event_cb(monitor_obj, monitor_resize, LV_EVENT_SIZE_CHANGED, this);
  language_transform();
}

void wnd_spe_mon::language_transform() {
  dis_str = lg_get_unit(LG_MOD_SA, LG_SA_MON);
  // When no name is found, the title keeps the text it has.
  if (title && dis_str && !dis_str->empty() && !(*dis_str)[0].name.empty())
    lv_label_set_text(title, (*dis_str)[0].name[0].c_str());
}

void wnd_spe_mon::monitor_init() {
  if (!monitor_obj) return;
  // Never wider than the screen, so the 300 lines always fit the buffer.
  monitor_res.x = std::clamp<lv_coord_t>(lv_obj_get_content_width(monitor_obj), 0, lv_coord_t(window::SCR_W));
  // The lower bound of 0 matters too: the sizes are cast to unsigned when drawing, where a
  // negative one would become huge. A zero size makes monitor_redraw return early.
  monitor_res.y = std::clamp<lv_coord_t>(lv_obj_get_content_height(monitor_obj), 0, lv_coord_t(LINES));
  if (rgb_buf) std::fill_n(rgb_buf, RGB_BYTES / sizeof(lv_color_t), lv_color_black());
}

// ---- refresh and drawing --------------------------------------------------------------------------------

void wnd_spe_mon::refresh() {
  if (monitor_obj) lv_obj_invalidate(monitor_obj);
  if (!trace_idx) return;
  const lg_item_t* it = lg_get_item(LG_MOD_SA, LG_SA_MEAS_SET, 16);
  const char* name = it && !it->name.empty() ? it->name[0].c_str() : "";
  const double sec = mtd_rst_meas ? double(mtd_rst_meas->spemon.run_ms) / 1000.0 : 0.0;
  char buf[160];
  // The index counts from 0 and the text from 1: index 4 with a run time of 1234 ms ends in "5;
  // 1.234s".
  std::snprintf(buf, sizeof buf, "%s : %d; %.3lfs", name, int(*trace_idx) + 1, sec);
  if (attr) lv_label_set_text(attr, buf);
  set_indicator_pos(*trace_idx);
}

void wnd_spe_mon::set_indicator_pos(int trace) {
  // Screen y grows downwards, so higher trace numbers sit higher up, as in the waterfall: trace 0
  // is at y = 301 and trace 299 at y = 2.
  if (indicator_obj) lv_obj_set_y(indicator_obj, lv_coord_t(301 - trace));
}

void wnd_spe_mon::monitor_redraw(lv_event_t* e) {
  auto* w = static_cast<wnd_spe_mon*>(lv_event_get_user_data(e));
  const lv_area_t* clip = lv_event_get_clip_area(e);
  if (w && clip) w->monitor_redraw(clip);
}

void wnd_spe_mon::monitor_redraw(const lv_area_t* ref_area) {
  if (!ref_area || !monitor_obj || !rgb_buf || !plt_buf || !mtd_rst || !psa) return;
  const uint32_t W = uint32_t(monitor_res.x), H = uint32_t(monitor_res.y);
  if (W == 0 || H == 0) return;
  lv_obj_t* o = monitor_obj;
  // The origin is the corner of the content box, inside border and padding, to match the content
  // size that monitor_init measured.
  const lv_coord_t x0 = o->coords.x1 + lv_obj_get_style_border_width(o, 0) + lv_obj_get_style_pad_left(o, 0);
  const lv_coord_t y0 = o->coords.y1 + lv_obj_get_style_border_width(o, 0) + lv_obj_get_style_pad_top(o, 0);
  const amp_ref_t& y = rec(*psa).ampt.base.y_attr;
  // Top first, then bottom: a reference of 0 with 10 per division gives the range 0 to -100.
  const amp_t range[2] = {amp_t(y.ref), amp_t(y.ref - 10 * y.div)};
  // The cap keeps the reading within one history row even if the result reports more points than a
  // row holds.
  const uint32_t pts = std::min(mtd_rst->data.info.set.sweep.points, MTD_TRACE_PTS_MAX);
  // Row 0, the newest sweep, is the bottom line.
  for (uint32_t k = 0; k < LINES && k < H; k++)
    color_panel_buf_line(mtd_rst->meas.spemon.trace[k], pts, range, plt_buf, rgb_buf + size_t(H - 1 - k) * W, W);
  // Area corners are inclusive, hence the - 1: x0 = 10 and W = 100 cover columns 10 to 109.
  const lv_area_t a{x0, y0, lv_coord_t(x0 + W - 1), lv_coord_t(y0 + H - 1)};
  lv_draw_fill_area(&a, rgb_buf, ref_area);
}

void wnd_spe_mon::monitor_resize(lv_event_t* e) {
  auto* w = static_cast<wnd_spe_mon*>(lv_event_get_user_data(e));
  if (w) w->monitor_init();
}

void wnd_spe_mon::indicator_drag(lv_event_t* e) {
  // This event repeats for as long as the press lasts, so the selection follows the pointer.
  if (lv_event_get_code(e) != LV_EVENT_PRESSING) return;
  auto* w = static_cast<wnd_spe_mon*>(lv_event_get_user_data(e));
  lv_indev_t* indev = lv_indev_get_act();
  if (!w || !indev || !w->indicator_obj) return;
  lv_point_t p;
  lv_indev_get_point(indev, &p);
  lv_obj_t* track = lv_obj_get_parent(w->indicator_obj);
  int32_t y = p.y - track->coords.y1 - 5;
  // A pointer beyond either end of the track is held at the end. One 105 pixels below the track's
  // top gives y = 100, and 200 is passed on.
  y = std::clamp<int32_t>(y, 0, int32_t(LINES) - 1);
  if (w->meas_cls) (void)w->meas_cls->set_mon_trace(double(300 - y));
  w->set_indicator_pos(300 - y);
}
