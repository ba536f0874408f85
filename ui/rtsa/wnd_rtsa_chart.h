// The charts of the RTSA mode window: the spectrum chart and the power-versus-time (PvT) chart, and the
// base of the density chart (wnd_rtsa_density.h).
//
// A chart binds the generic chart to the RTSA record (frequency axis, or the PvT time axis; the spectrum
// or PvT reference and scale), writes its label texts and the marker read-out, draws its traces with the
// current one on top, then the indicators (waiting for trigger, correction, limit lines, peak numbers,
// markers with their N dB and band marks, trigger and display lines). Its three bottom items open pop-up
// panels that edit what their labels show. The root object carries the checked state while the chart is
// the focused view, drawn as an outline.
//
// GUI thread only. It reads the window's result buffer when drawing (written by the GUI thread alone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "ui/base/wnd_chart.h"

class wnd_rtsa;
class parm_rtsa_freq;
class parm_rtsa_ampt;
class parm_rtsa_sw;
class parm_rtsa_bw;
class parm_rtsa_trace;
struct param_RTSA_t;

class wnd_rtsa_chart : public wndow_chart {
 public:
  // buf/pts: the chart's own trace (the PvT record); the spectrum and density charts take the window's
  // trace list instead.
  wnd_rtsa_chart(wnd_rtsa* mode, lv_obj_t* parent, bool density_trace, bool pvt_trace, float* buf, uint32_t pts);
  ~wnd_rtsa_chart() override;

  void refresh() override;
  void mrk_refresh() override;
  void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_marker_extra(lv_obj_t* obj, const lv_area_t* area, lv_obj_t* mrk_obj, uint8_t idx,
                         lv_color_t color) override;

  static void item_param1_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_param2_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_param3_opened_cb(menu_item* item, void* data, lv_obj_t* box);

  // The order in which t traces are drawn: all but the current one upwards, the current one last (none
  // extra when it is t or beyond).
  static std::vector<uint8_t> draw_order(int t, uint8_t current);
  // The label texts as shown.
  std::string top_text(int col, int line) const;
  std::string bot_text(int col, int line) const;
  std::string mrk_text(int i) const;
  menu_item* bottom_item(int c) const { return c >= 0 && c < 3 ? bot_item[c] : nullptr; }
  // The traces drawn by the last drawing pass, in drawing order (slot numbers).
  const std::vector<uint8_t>& last_drawn() const { return drawn; }

  // Where the plot lies in the chart: its distance from the chart's outer left edge as the columns left of
  // it need it (the tick labels as they read now; it ends inset_right() from the outer right edge).
  virtual lv_coord_t plot_left() const;
  // Places the plot left pixels from the chart's outer left edge (the tick column, its labels beside the
  // plot, takes what is left; never less than plot_left()) and right pixels from its outer right edge, so
  // that stacked charts share their columns.
  void set_plot_insets(lv_coord_t left, lv_coord_t right);

  static lv_style_t chart_checked_style;

  param_RTSA_t* prtsa = nullptr;
  parm_rtsa_freq* freq_cls = nullptr;
  parm_rtsa_ampt* ampt_cls = nullptr;
  parm_rtsa_sw* swep_cls = nullptr;
  parm_rtsa_bw* bw_cls = nullptr;
  parm_rtsa_trace* trace_cls = nullptr;
  mtd_rtsa_result_t* rtsa_rst = nullptr;
  bool pvt_trace = false;
  bool density_trace = false;
  lv_obj_t* display_line_obj = nullptr;
  lv_obj_t* trigger_line_obj = nullptr;

 protected:
  // The waiting text, corrections, limits, peak numbers, markers and the two level lines.
  void draw_common_indicator(lv_obj_t* obj, const lv_area_t* area);
  // The width the tick labels take as they read now.
  lv_coord_t tick_width() const;
  // Makes the columns left of the plot gutter pixels wide (never narrower than the ticks), the tick labels
  // beside the plot.
  virtual void tick_column(lv_coord_t gutter);

 private:
  std::string acq_bw_str;  // the PvT chart's "Acq BW" value
  std::vector<uint8_t> drawn;
  // The root's column template: the tick column and the plot.
  lv_coord_t plot_cols[3] = {LV_GRID_CONTENT, LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
};
