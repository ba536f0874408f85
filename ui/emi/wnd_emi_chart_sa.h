// The EMI scan chart: the three EMI traces of a scan over up to ten ranges, each with its own point
// count, on one frequency axis (linear or logarithmic) from the EMI start to stop frequency, with the
// meter-frequency line, limit lines interpolated as the measure setup asks, signals, markers, the
// correction curve while it is edited, peak and trigger lines, the scan-progress caret and the subrange
// ticks.
//
// A trace buffer holds the ranges' points one range after the other in scan order. On a linear axis a
// range with more points than pixel columns is drawn as one vertical line per column; on a logarithmic
// axis each point is a step, and the steps of points sharing a column are drawn as one vertical run, so
// the line count stays bounded by the plot width in both cases.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "parameter/emi/parm_emi_rec.h"
#include "ui/base/wnd_chart.h"

class wnd_mode;
class parm_emi_ampt;
class parm_emi_bw;
class parm_emi_freq;
class parm_emi_marker;
class parm_emi_peak;
class parm_emi_scan;
class parm_emi_signal;
class parm_emi_measure;
struct parm_trace_emi_t;
struct mtd_ll_t;

// The top and bottom of a range's first and last drawn column (screen coordinates), for the joins.
struct emi_span_link_t {
  lv_point_t maxp_0, minp_0;
  lv_point_t maxp_1, minp_1;
};

// Per position of the enabled ranges: the part inside the axis and where its points start in a trace.
struct emi_chart_draw_info_t {
  double start[EMI_RANGE_NUM];
  double stop[EMI_RANGE_NUM];
  int32_t points[EMI_RANGE_NUM];
  int32_t ofs[EMI_RANGE_NUM];
  emi_span_link_t link[EMI_RANGE_NUM];
};

class wnd_emi_chart_sa : public wndow_chart {
 public:
  wnd_emi_chart_sa(wnd_mode* owner, lv_obj_t* parent);
  ~wnd_emi_chart_sa() override;

  void refresh() override;
  void set_series_data(mtd_result_t* rst) override;
  void mrk_refresh() override;
  void draw_chart(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_limit_lines(lv_obj_t* obj, const lv_area_t* area, mtd_ll_t* list, std::vector<lv_point_t>& pts,
                        std::vector<lv_point_t>& margin, const parm_limit_t* lim) override;
  // The marker-measurement window while it is shown.
  bool verdict_cover(lv_area_t* out) const override;

  // The visible part of the range at position i, whose points start at ofs in a trace.
  void cal_chart_draw_info(uint8_t i, int32_t ofs);
  void draw_all_ranges(lv_obj_t* obj, const lv_area_t* area, const float* data, lv_color_t color);
  void draw_one_range(lv_obj_t* obj, const lv_area_t* area, const float* data, lv_color_t color, uint8_t i);
  void draw_range_gap(lv_obj_t* obj, const lv_area_t* area, const float* data, lv_color_t color);
  void draw_meter_line(lv_obj_t* obj, const lv_area_t* area);
  void draw_indicator(lv_obj_t* obj, const lv_area_t* area);
  void draw_signals(lv_obj_t* obj, const lv_area_t* area);
  void draw_one_signal(lv_obj_t* obj, const lv_area_t* area, double freq, float ampt, bool current);
  void draw_split_line(lv_obj_t* obj, const lv_area_t* area);
  // One frequency per point that get_crds_by_limit_pts makes for the same window [s, e], in its order
  // (margin: per point of its margin line).
  static void get_limit_crd_freq(mtd_ll_t* list, double s, double e, double f_ofs, std::vector<double>& out,
                                 bool margin = false);
  void draw_limit_atom_lines(lv_obj_t* obj, const lv_area_t* area, const std::vector<lv_point_t>& pts,
                             const std::vector<double>& freqs, const lv_draw_line_dsc_t* dsc);

  // Where the caret goes for this result, in pixels from the plot's left edge; -1 for no caret.
  int32_t caret_column(const mtd_emi_result* r, int32_t w) const;

  const emi_chart_draw_info_t& draw_info() const { return m_draw_info; }
  const emi_sw_info_t& scan_info() const { return m_scan_info; }
  const mtd_info_t& sw_snapshot() const { return m_sw_info; }
  uint8_t cur_index() const { return m_cur_index; }
  const std::string& bot_text(int i) const { return bot_str[i]; }

  // The line drawer of the traces (tests and the bench count or record its calls), and the stepwise
  // drawing of the logarithmic axis without merging the steps of a column (for comparisons).
  static void (*line_fn)(const lv_point_t* a, const lv_point_t* b, const lv_area_t* clip,
                         const lv_draw_line_dsc_t* dsc);
  static bool log_stepwise;

 private:
  // The axis start used by the maths: 1 Hz for a start of (about) 0 Hz.
  double axis_start() const;
  void line(const lv_area_t* clip, lv_point_t a, lv_point_t b);

  parm_emi_ampt* m_ampt = nullptr;
  parm_emi_bw* m_bw = nullptr;
  parm_emi_freq* m_freq = nullptr;
  parm_emi_marker* m_marker = nullptr;
  parm_emi_peak* m_peak = nullptr;
  parm_emi_scan* m_scan = nullptr;
  parm_emi_signal* m_sig = nullptr;
  parm_emi_measure* m_meas = nullptr;
  parm_trace_emi_t* m_trace_t = nullptr;
  mtd_emi_result* emi_rst = nullptr;
  uint8_t m_cur_index = 0;
  mtd_info_t m_sw_info{};
  emi_sw_info_t m_scan_info{};
  emi_chart_draw_info_t m_draw_info{};
  std::string bot_str[3];
  lv_obj_t* trigger_line_obj = nullptr;
};
