// The density chart of the RTSA mode window: the spectrum chart's frame and trace over a bitmap of the
// density result (each cell coloured by its hit ratio, faded by its persistence) on a 10 x 10 grid, a
// colour card left of the ticks, and the frequency masks of the mask trigger.
//
// The bitmaps follow the plot size: they are made again whenever the plot grows or shrinks (the enlarged
// view), so a render never writes past them. The grid is drawn once per size, the image once per
// pre-processed density result.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "lvgl.h"
#include "ui/rtsa/wnd_rtsa_chart.h"

class parm_rtsa_meas;
struct parm_rtsa_meas_t;

class wnd_rtsa_density : public wnd_rtsa_chart {
 public:
  // Exits the program with -12 when the palette cannot be allocated.
  wnd_rtsa_density(wnd_rtsa* mode, lv_obj_t* parent);
  ~wnd_rtsa_density() override;

  // Renders the density image of the buffer's density result when it was pre-processed and is new, or
  // when the plot size changed.
  void set_series_data(mtd_result_t* rst) override;
  void tick_refresh() override;
  void draw_chart_div_line(lv_obj_t* obj, const lv_area_t* area, uint8_t scale_x) override;
  void draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) override;
  // The colour card stands left of the tick column.
  lv_coord_t plot_left() const override;

  // Rebuilds the palette over the plot height and repaints the colour card.
  void palette_update();
  // The next set_series_data draws a new image (the window pre-processed a result).
  void image_new() { image_pending = true; }
  // The division grid into a w x h ARGB bitmap.
  static void draw_density_div_line(lv_img_dsc_t* img, uint32_t w, uint32_t h);
  void draw_FMT(lv_obj_t* obj, const lv_area_t* area, mtd_ll_t* list, bool edited, lv_color_t color);
  void get_crds_by_FMT_pts(lv_obj_t* obj, mtd_ll_t* list, std::vector<lv_point_t>& pts, double start,
                           double stop) const;
  static void draw_FMT_lines(const std::vector<lv_point_t>& pts, lv_point_t ofs, const lv_area_t* area,
                             const lv_draw_line_dsc_t* dsc);

  // Images rendered since construction (for the once-per-image tests).
  uint32_t renders = 0;
  // The masks drawn by the last drawing pass: colour and whether circles marked it as edited.
  struct mask_drawn_t {
    lv_color_t color;
    bool edited;
    std::vector<lv_point_t> pts;
  };
  std::vector<mask_drawn_t> masks_drawn;

  lv_obj_t* dpx_bk_obj = nullptr;
  lv_obj_t* dpx_obj = nullptr;
  lv_obj_t* dpx_up_mask_obj = nullptr;
  lv_obj_t* dpx_down_mask_obj = nullptr;
  lv_img_dsc_t* pdpx_bk_img = nullptr;
  lv_img_dsc_t* pdpx_img = nullptr;
  lv_obj_t* attr = nullptr;
  lv_color_t* plt_buf = nullptr;
  lv_obj_t* color_card = nullptr;
  lv_color_t color_card_buf[70400] = {};
  lv_img_dsc_t color_card_img{};
  parm_rtsa_meas* meas_cls = nullptr;
  parm_rtsa_meas_t* meas_str = nullptr;
  mtd_rtsa_result_t* mtd_rst = nullptr;
  uint8_t trace_idx = 0;

  static lv_coord_t grid_col_dsc[4];
  static lv_coord_t grid_row_dsc[5];

 protected:
  void tick_column(lv_coord_t gutter) override;

 private:
  // Makes both bitmaps w x h (zero-filled) unless they already are; false without memory.
  bool bitmaps_fit(uint32_t w, uint32_t h);
  static lv_img_dsc_t* bitmap_new(uint32_t w, uint32_t h);
  static void bitmap_free(lv_img_dsc_t*& img);

  // The size the grid was last drawn for.
  uint32_t grid_w = 0, grid_h = 0;
  // The frame whose missing pre-processing was last reported.
  uint64_t err_uuid = ~0ull;
  int64_t err_sec = -1, err_usec = -1;
  bool image_pending = false;
  uint32_t plt_n = 0;
  // The density column each image column shows.
  std::vector<uint32_t> column_of;
};
