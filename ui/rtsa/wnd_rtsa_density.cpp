// The RTSA density chart: colour card, density bitmap over its grid, and the frequency masks.
#include "ui/rtsa/wnd_rtsa_density.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lvgl_additions/lv_draw_fast.h"
#include "method/diag.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "parameter/rtsa/parm_rtsa_trigger.h"
#include "ui/base/wnd_pts_table.h"
#include "ui/rtsa/rtsa_colour.h"
#include "ui/rtsa/wnd_rtsa.h"

// The plot takes the width of the chart's frame, as the plots of the other views do, so that a chart stacked
// with it shows a frequency in the same column; the density columns are spread over it.
lv_coord_t wnd_rtsa_density::grid_col_dsc[4] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_FR(1),
                                                LV_GRID_TEMPLATE_LAST};
// Rows run title, top strip, plot, bottom strip. The plot row takes the height that the
// content-sized rows leave over.
lv_coord_t wnd_rtsa_density::grid_row_dsc[5] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_FR(1), LV_GRID_CONTENT,
                                                LV_GRID_TEMPLATE_LAST};

namespace {

// Can be null, so callers keep the result in a local: the pointer they test is then the pointer
// they use.
parm_system* sys() { return window::parm_sys.load(); }

constexpr uint32_t PX = sizeof(lv_color_t);  // bytes per ARGB pixel

// The points of a mask list in list order.
std::vector<sa_pt_t> list_points(mtd_ll_t* list) {
  std::vector<sa_pt_t> v;
  if (!list) return v;
  // The walk ends at PT_LL_MAX points even if the list is longer.
  for (void* p = mtd_ll_get_head(list); p && v.size() < PT_LL_MAX; p = mtd_ll_get_next(list, p))
    v.push_back(*static_cast<sa_pt_t*>(p));
  return v;
}

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_rtsa_density::wnd_rtsa_density(wnd_rtsa* mode, lv_obj_t* parent)
    : wnd_rtsa_chart(mode, parent, true, false, nullptr, 0) {
  parm_system* s = sys();
  // The cast gives null when the measurement object is not the RTSA one; palette_update then falls
  // back to palette 0 without non-linearity.
  meas_cls = s ? dynamic_cast<parm_rtsa_meas*>(s->meas) : nullptr;
  meas_str = meas_cls ? meas_cls->pdata : nullptr;
  mtd_rst = rtsa_rst;

  // Allocated at full size whatever the plot height, because set_series_data may index any entry
  // below PALETTE_MAX. Entries not yet filled read as zero.
  plt_buf = static_cast<lv_color_t*>(std::calloc(rtsa_colour::PALETTE_MAX, sizeof(lv_color_t)));
  if (!plt_buf) {
    LOG_ERR("malloc RTSA density palette error\r\n");
    std::exit(-12);
  }
  lv_obj_t* root = get_wnd();
  // Leaving here means there is no colour card and no background object; palette_update and
  // set_series_data test for these and then do nothing.
  if (!root || !tick_cont || !wave_panel) return;
  lv_obj_update_layout(root);
  color_card = lv_obj_create(root);
  lv_obj_clear_flag(color_card, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_clear_flag(color_card, LV_OBJ_FLAG_CLICKABLE);
  lv_obj_set_style_border_width(color_card, 0, 0);
  lv_obj_set_style_pad_all(color_card, 0, 0);
  lv_obj_set_style_radius(color_card, 0, 0);
  lv_obj_set_width(color_card, rtsa_colour::CARD_W);
  color_card_img.header.cf = LV_IMG_CF_TRUE_COLOR;
  color_card_img.header.w = rtsa_colour::CARD_W;
  // The descriptor points straight at the member array, so palette_update only has to rewrite the
  // pixels and invalidate the card.
  color_card_img.data = reinterpret_cast<const uint8_t*>(color_card_buf);

  dpx_bk_obj = wave_bg;
  if (dpx_bk_obj) {
    lv_obj_clear_flag(dpx_bk_obj, LV_OBJ_FLAG_CLICKABLE);
    for (lv_obj_t** o : {&dpx_obj, &dpx_up_mask_obj, &dpx_down_mask_obj}) {
      *o = lv_img_create(dpx_bk_obj);
      lv_obj_set_size(*o, lv_pct(100), lv_pct(100));
      lv_obj_clear_flag(*o, LV_OBJ_FLAG_CLICKABLE);
    }
  }
  // Column 0 is the colour card, column 1 the ticks, column 2 the plot. Title, top and bottom
  // strips span all three.
  lv_obj_set_grid_dsc_array(root, grid_col_dsc, grid_row_dsc);
  if (wnd_title) lv_obj_set_grid_cell(wnd_title, LV_GRID_ALIGN_STRETCH, 0, 3, LV_GRID_ALIGN_STRETCH, 0, 1);
  if (top_cont) lv_obj_set_grid_cell(top_cont, LV_GRID_ALIGN_STRETCH, 0, 3, LV_GRID_ALIGN_STRETCH, 1, 1);
  lv_obj_set_grid_cell(color_card, LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  lv_obj_set_grid_cell(tick_cont, LV_GRID_ALIGN_SPACE_AROUND, 1, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  if (dpx_bk_obj) lv_obj_set_grid_cell(dpx_bk_obj, LV_GRID_ALIGN_STRETCH, 2, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  // The wave panel shares the background's cell, so the trace and the density image cover the same
  // area.
  lv_obj_set_grid_cell(wave_panel, LV_GRID_ALIGN_STRETCH, 2, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  if (bot_cont) lv_obj_set_grid_cell(bot_cont, LV_GRID_ALIGN_STRETCH, 0, 3, LV_GRID_ALIGN_STRETCH, 3, 1);
  lv_obj_update_layout(root);
  // The wave panel draws over the image: it must lie above it.
  lv_obj_move_foreground(wave_panel);

  // The tick column's height is known only after the layout update above. The clamp keeps the
  // image within the card's row limit, and a negative height becomes 0.
  color_card_img.header.h = uint32_t(std::min<int32_t>(std::max<int32_t>(lv_obj_get_height(tick_cont), 0),
                                                       int32_t(rtsa_colour::CARD_ROWS_MAX)));
  color_card_img.data_size = color_card_img.header.w * color_card_img.header.h * PX;
  lv_obj_set_style_bg_img_src(color_card, &color_card_img, 0);
  // Each side is at least 1, since calloc of zero bytes may return null, which bitmap_new would
  // take for lack of memory.
  if (dpx_bk_obj) (void)bitmaps_fit(uint32_t(std::max<int32_t>(lv_obj_get_width(dpx_bk_obj), 1)),
                                    uint32_t(std::max<int32_t>(lv_obj_get_height(dpx_bk_obj), 1)));
  if (trace_num > 0) trace_ll[0].color = window::color_white;
  // Runs last because it reads the card object, the tick height and the card image height set
  // above.
  palette_update();
}

wnd_rtsa_density::~wnd_rtsa_density() {
  // The image objects still point at the bitmaps: they are detached before the memory goes.
  if (dpx_bk_obj) lv_img_set_src(dpx_bk_obj, nullptr);
  if (dpx_obj) lv_img_set_src(dpx_obj, nullptr);
  bitmap_free(pdpx_bk_img);
  bitmap_free(pdpx_img);
  std::free(plt_buf);
  plt_buf = nullptr;
}

// A bitmap is two heap blocks, descriptor and pixels, owned by the caller until bitmap_free. The
// zero fill makes it fully transparent. Both allocations are tried before the test; freeing a null
// pointer does nothing, so one failure releases the other block.
lv_img_dsc_t* wnd_rtsa_density::bitmap_new(uint32_t w, uint32_t h) {
  auto* d = static_cast<lv_img_dsc_t*>(std::calloc(1, sizeof(lv_img_dsc_t)));
  uint8_t* px = static_cast<uint8_t*>(std::calloc(size_t(w) * h, PX));
  if (!d || !px) {
    std::free(d);
    std::free(px);
    return nullptr;
  }
  d->header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
  d->header.w = w;
  d->header.h = h;
  d->data_size = w * h * PX;
  d->data = px;
  return d;
}

// Takes the pointer by reference and clears it, so a second call does nothing. Image objects that
// use the bitmap have to be detached first.
void wnd_rtsa_density::bitmap_free(lv_img_dsc_t*& img) {
  if (!img) return;
  std::free(const_cast<uint8_t*>(img->data));
  std::free(img);
  img = nullptr;
}

// Returns at once when both bitmaps already have the size, so each render can call it. Otherwise
// the image objects are detached before the old pixels are freed, and the pair is made anew.
bool wnd_rtsa_density::bitmaps_fit(uint32_t w, uint32_t h) {
  // The descriptor's header holds 11 bits per side.
  w = std::min<uint32_t>(w, 2047);
  // Clamped before the comparison below: a plot 2500 wide asks for 2047 each time and matches the
  // existing bitmap instead of reallocating on every call.
  h = std::min<uint32_t>(h, 2047);
  if (pdpx_bk_img && pdpx_img && pdpx_bk_img->header.w == w && pdpx_bk_img->header.h == h) return true;
  if (dpx_bk_obj) lv_img_set_src(dpx_bk_obj, nullptr);
  if (dpx_obj) lv_img_set_src(dpx_obj, nullptr);
  bitmap_free(pdpx_bk_img);
  bitmap_free(pdpx_img);
  pdpx_bk_img = bitmap_new(w, h);
  pdpx_img = bitmap_new(w, h);
  // A new grid bitmap holds no grid yet.
  grid_w = grid_h = 0;
  // Both or none: with one bitmap missing the other is released too, and the next call tries
  // again.
  if (!pdpx_bk_img || !pdpx_img) {
    bitmap_free(pdpx_bk_img);
    bitmap_free(pdpx_img);
    return false;
  }
  if (dpx_bk_obj) lv_img_set_src(dpx_bk_obj, pdpx_bk_img);
  if (dpx_obj) lv_img_set_src(dpx_obj, pdpx_img);
  return true;
}

// ---- palette -----------------------------------------------------------------------------------------

void wnd_rtsa_density::palette_update() {
  if (!color_card || !plt_buf || !tick_cont) return;
  // The height is read afresh because the plot may have been resized; it sets the number of
  // entries asked of palette_fill.
  const uint32_t h = uint32_t(std::max<int32_t>(lv_obj_get_height(tick_cont), 0));
  uint8_t type = 0;
  double nonlinear = 0;
  {
    // The settings are copied inside this scope, so the pixel work below runs after the guard has
    // ended.
    parm_model_dispatch model;
    if (meas_str) type = meas_str->density.palettes, nonlinear = meas_str->density.hue_nonlinear;
  }
  plt_n = rtsa_colour::palette_fill(plt_buf, h, type, nonlinear);
  // The card image keeps the height it got at construction. With 600 palette entries and an image
  // of 400 rows, only 400 are passed.
  rtsa_colour::card_fill(color_card_buf, plt_buf, std::min(plt_n, uint32_t(color_card_img.header.h)));
  lv_obj_invalidate(color_card);
}

// The qualified call goes straight to wndow_chart and passes over an override in wnd_rtsa_chart,
// should there be one.
void wnd_rtsa_density::tick_refresh() { wndow_chart::tick_refresh(); }

lv_coord_t wnd_rtsa_density::plot_left() const { return wnd_rtsa_chart::plot_left() + lv_coord_t(rtsa_colour::CARD_W); }

// Gives the tick column what the gutter leaves beside the card, but no less than the ticks need.
// With a card 20 wide and ticks 50 wide, a gutter of 90 gives 70, while a gutter of 60 gives 50
// rather than 40. The template is static, so the change is shared by all density charts.
void wnd_rtsa_density::tick_column(lv_coord_t gutter) {
  // The colour card keeps its width; the tick column takes the rest. The template is changed in place: it is
  // set again so that the layout sees the change.
  grid_col_dsc[1] = std::max<lv_coord_t>(gutter - lv_coord_t(rtsa_colour::CARD_W), tick_width());
  lv_obj_set_grid_dsc_array(get_wnd(), grid_col_dsc, grid_row_dsc);
  lv_obj_set_grid_cell(tick_cont, LV_GRID_ALIGN_END, 1, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
}

// ---- rendering ---------------------------------------------------------------------------------------

void wnd_rtsa_density::draw_density_div_line(lv_img_dsc_t* img, uint32_t w, uint32_t h) {
  if (!img || !img->data || w == 0 || h == 0) return;
  // The lines are clipped to the bitmap, while rows are stepped by its full width, the stride.
  w = std::min<uint32_t>(w, img->header.w);
  h = std::min<uint32_t>(h, img->header.h);
  auto* px = reinterpret_cast<lv_color_t*>(const_cast<uint8_t*>(img->data));
  const uint32_t stride = img->header.w;
  const lv_color_t grey = window::color_lv_grey;
  for (uint32_t i = 0; i <= 10; i++) {
    const uint32_t row = i == 10 ? h - 1 : uint32_t(std::lround(double(i) * (h - 1) / 10));
    const uint32_t col = i == 10 ? w - 1 : uint32_t(std::lround(double(i) * (w - 1) / 10));
    for (uint32_t x = 0; x < w; x++) px[row * stride + x] = grey;
    for (uint32_t y = 0; y < h; y++) px[y * stride + col] = grey;
  }
}

void wnd_rtsa_density::set_series_data(mtd_result_t* rst) {
  if (!rst || !dpx_bk_obj) return;
  auto* r = reinterpret_cast<mtd_rtsa_result_t*>(rst);
  const density_t& d = r->meas.density;
  if (!d.data_pre_deal) {
    // Reported once per frame: an image that was not pre-processed would be drawn with hit ratios for
    // palette indices.
    const mtd_info_t& i = r->data.info;
    if (i.uuid != err_uuid || i.status.time.tv_sec != err_sec || i.status.time.tv_usec != err_usec) {
      err_uuid = i.uuid, err_sec = i.status.time.tv_sec, err_usec = i.status.time.tv_usec;
      LOG_DBG("density error data not deal!!\r\n");
    }
    return;
  }
  const int32_t h = lv_obj_get_height(dpx_bk_obj), w = lv_obj_get_width(dpx_bk_obj);
  // image_pending is still set here, so the image is drawn by a later call once the plot has a
  // size.
  if (h <= 0 || w <= 0) return;
  const bool resized = uint32_t(h) != grid_h || uint32_t(w) != grid_w;
  if (!image_pending && !resized) return;
  // Cleared before the allocation can fail. After a failure grid_w and grid_h are 0, so the next
  // call counts as resized and the render is tried again.
  image_pending = false;
  if (!bitmaps_fit(uint32_t(w), uint32_t(h))) return;
  const uint32_t stride = pdpx_img->header.w;
  const uint32_t rows = std::min<uint32_t>(uint32_t(h), pdpx_bk_img->header.h);
  const uint32_t cols = std::min<uint32_t>(uint32_t(w), pdpx_bk_img->header.w);
  // Tested again instead of using resized, because bitmaps_fit sets both values to 0 when it makes
  // new bitmaps.
  if (uint32_t(h) != grid_h || uint32_t(w) != grid_w) {
    grid_h = uint32_t(h), grid_w = uint32_t(w);
    std::memset(const_cast<uint8_t*>(pdpx_bk_img->data), 0, size_t(stride) * pdpx_bk_img->header.h * PX);
    draw_density_div_line(pdpx_bk_img, cols, rows);
    lv_obj_invalidate(dpx_bk_obj);
  }
  auto* px = reinterpret_cast<lv_color_t*>(const_cast<uint8_t*>(pdpx_img->data));
  // Cleared first, so a result without cells leaves a transparent image and the plain grid.
  std::memset(px, 0, size_t(stride) * pdpx_img->header.h * PX);
  // The density columns spread over the image columns as the spectrogram spreads its points, so both show
  // a frequency in the same column; the cells are read only up to the result's own row length.
  const uint32_t height = std::min<uint32_t>(d.height, RT_DENSITY_HEIGHT);
  const uint32_t points = std::min<uint32_t>(d.points, RT_POINTS);
  if (height > 0 && points > 0 && uint64_t(height) * points <= RT_DENSITY_CELLS) {
    // The column map is worked out once per render, not per pixel: 800 calls for an 800 x 400 plot
    // instead of 320000.
    column_of.resize(cols);
    for (uint32_t x = 0; x < cols; x++) column_of[x] = rtsa_colour::source_column(x, cols, points);
    for (uint32_t row = 0; row < rows; row++) {
      const uint32_t s = rtsa_colour::source_row(row, rows, height);
      for (uint32_t c = 0; c < cols; c++) {
        // Cells lie row after row, points to a row: with 801 points, row 2 and column 10 give cell
        // 1612.
        const uint32_t k = s * points + column_of[c];
        const float v = d.data[k];
        // A negative, NaN or too large value takes entry 0; converting it straight to an integer
        // could be undefined or read past the palette.
        const uint32_t idx = v >= 0 && v < float(rtsa_colour::PALETTE_MAX) ? uint32_t(v) : 0;
        lv_color_t p = plt_buf[idx];
        // density_pre_deal has replaced the hit counter by an alpha value. A cell without hits has
        // 0 and lets the grid show through.
        p.ch.alpha = uint8_t(d.aftercount[k] & 0xff);
        px[row * stride + c] = p;
      }
    }
  }
  renders++;
  lv_obj_invalidate(dpx_bk_obj);
}

void wnd_rtsa_density::draw_chart_div_line(lv_obj_t* obj, const lv_area_t* area, uint8_t scale_x) {
  // The grid is part of the background bitmap.
  (void)obj, (void)area, (void)scale_x;
}

// ---- masks ---------------------------------------------------------------------------------------------

void wnd_rtsa_density::get_crds_by_FMT_pts(lv_obj_t* obj, mtd_ll_t* list, std::vector<lv_point_t>& pts, double start,
                                           double stop) const {
  lv_area_t oc;
  lv_obj_get_coords(obj, &oc);
  // The width passed is that of the last column, since LVGL areas include both ends: x from 100 to
  // 899 gives 799. The points are relative to the object; draw_FMT adds its origin.
  pts = rtsa_colour::mask_coords(
      list_points(list), start, stop, oc.x2 - oc.x1, [this](double f) { return get_x_crd_by_val(f); },
      [this](double a) { return get_y_crd_by_val(a); });
}

void wnd_rtsa_density::draw_FMT_lines(const std::vector<lv_point_t>& pts, lv_point_t ofs, const lv_area_t* area,
                                      const lv_draw_line_dsc_t* dsc) {
  // Starts at the second point, so an empty or one-point mask draws no line.
  for (size_t i = 1; i < pts.size(); i++) {
    const lv_point_t p{pts[i - 1].x + ofs.x, pts[i - 1].y + ofs.y}, q{pts[i].x + ofs.x, pts[i].y + ofs.y};
    lv_draw_line_fast(&p, &q, area, dsc);
  }
}

void wnd_rtsa_density::draw_FMT(lv_obj_t* obj, const lv_area_t* area, mtd_ll_t* list, bool edited, lv_color_t color) {
  std::vector<lv_point_t> pts;
  get_crds_by_FMT_pts(obj, list, pts, get_x_min(), get_x_max());
  const lv_point_t ofs{obj->coords.x1, obj->coords.y1};
  // The line style outlives this call, so the colour has to be set for each mask.
  line_dsc_w_1px.color = color;
  draw_FMT_lines(pts, ofs, area, &line_dsc_w_1px);
  if (edited) {
    lv_draw_rect_dsc_t dot;
    lv_draw_rect_dsc_init(&dot);
    dot.radius = 50;
    dot.border_width = 1;
    for (const lv_point_t& p : pts) {
      // Both ends count, so the mark is 9 x 9 pixels: a point at x = 100 covers 96 to 104. The
      // radius of 50 exceeds half of that, which makes it a circle.
      const lv_area_t a{p.x + ofs.x - 4, p.y + ofs.y - 4, p.x + ofs.x + 4, p.y + ofs.y + 4};
      lv_draw_rect(&a, area, &dot);
    }
  }
  masks_drawn.push_back({color, edited, pts});
}

void wnd_rtsa_density::draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) {
  // Emptied before the early returns, so a pass without masks leaves an empty list.
  masks_drawn.clear();
  draw_common_indicator(obj, area);
  parm_system* s = sys();
  if (!prtsa || !s || !s->trigger) return;
  auto* trig = dynamic_cast<parm_rtsa_trigger*>(s->trigger);
  if (!trig) return;
  uint8_t type, fmt;
  {
    parm_model_dispatch model;
    const rtsa_record_t& r = rec(*prtsa);
    type = r.trig.base.trigType;
    fmt = r.trig.fmt_type;
  }
  // Type 3 is the mask trigger, the same value that shows the mask item on the sweep page.
  if (type != 3) return;
  const bool e = wnd_pts_table::is_FMT_edit();
  // Each mask is left out only when the other one is chosen alone, so the setting for both draws
  // both. Circles go to the mask that the points table is editing.
  if (fmt != FMT_MASK_LOWER)
    draw_FMT(obj, area, &trig->FMT_pt_ll[FMT_MASK_UPPER], e && trig->get_FMT_idx() == FMT_MASK_UPPER, window::color_red);
  if (fmt != FMT_MASK_UPPER)
    draw_FMT(obj, area, &trig->FMT_pt_ll[FMT_MASK_LOWER], e && trig->get_FMT_idx() == FMT_MASK_LOWER,
             window::color_green);
}
