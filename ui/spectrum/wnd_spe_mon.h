// The spectrum monitor under the SA chart: a waterfall of the engine's 300-sweep history (newest at the
// bottom) coloured through a 300-colour palette from the reference level (magenta end) down ten divisions
// (blue end), the palette bar beside it, a draggable indicator that selects the sweep shown as trace 0,
// and a line with the selected sweep's number and the monitor's run time.
//
// GUI thread only; the history is the SA window's result buffer.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "ui/base/window.h"
#include "ui/language/lg_def.h"

class wnd_mode;
class parm_sa_meas;
struct param_SA_t;
struct parm_sa_meas_t;

class wnd_spe_mon : public window {
 public:
  static constexpr uint32_t LINES = SPEMON_TRACE_NUM;  // history rows, waterfall lines, palette colours
  static constexpr uint32_t RGB_BYTES = 1536000;       // 300 lines of 1280 32-bit pixels

  // Exits the program with -12 when the pixel buffer or the palette cannot be had.
  explicit wnd_spe_mon(wnd_mode* parent);
  ~wnd_spe_mon() override;

  void build() override;
  void refresh() override;
  void language_transform() override;

  // The waterfall clipped to ref_area.
  void monitor_redraw(const lv_area_t* ref_area);
  // The waterfall size anew, the pixel buffer cleared.
  void monitor_init();
  // The indicator at y = 301 - trace in its track.
  void set_indicator_pos(int trace);

  static void monitor_redraw(lv_event_t* e);
  static void monitor_resize(lv_event_t* e);
  static void indicator_drag(lv_event_t* e);

  // len colours from blue through cyan, green, yellow and red to magenta, in five equal segments.
  static void palette_build(lv_color_t* rgb, uint32_t len);
  // A new palette of LINES colours (released with free).
  static lv_color_t* palette_buf_init();
  // One history row of num points as one pixel line of w pixels over the range ref (top, bottom).
  static void color_panel_buf_line(const amp_t* trace, uint32_t num, const amp_t* ref, lv_color_t* plt,
                                   lv_color_t* rgb, uint32_t w);

  lv_obj_t* get_monitor() const { return monitor_obj; }
  lv_obj_t* get_indicator() const { return indicator_obj; }
  lv_obj_t* get_attr() const { return attr; }
  lv_point_t get_res() const { return monitor_res; }
  const lv_color_t* get_palette() const { return plt_buf; }
  const lv_color_t* get_rgb() const { return rgb_buf; }

 protected:
  lv_obj_t* attr = nullptr;
  lv_obj_t* monitor_obj = nullptr;
  lv_obj_t* indicator_obj = nullptr;
  lv_point_t monitor_res{0, 0};
  lv_color_t* rgb_buf = nullptr;
  lv_color_t* plt_buf = nullptr;
  param_SA_t* psa = nullptr;
  parm_sa_meas* meas_cls = nullptr;
  parm_sa_meas_t* meas_str = nullptr;
  mtd_spec_result_t* mtd_rst = nullptr;
  amk_result_t* mtd_rst_meas = nullptr;
  int32_t* trace_idx = nullptr;
  const lg_unit_t* dis_str = nullptr;
  lv_obj_t* title = nullptr;
};
