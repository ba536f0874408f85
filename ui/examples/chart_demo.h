// The chart demo: a swept spectrum result shown on a chart with its trace, a marker on the highest point
// and an upper limit line with its verdict, over parameter objects of its own. Built on the active screen
// of a display that window::init (or a test display with window::init_ui) set up; GUI thread only.
#pragma once

#include <memory>

#include "measure/mtd_result.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_trace.h"
#include "ui/base/wnd_chart.h"
#include "ui/base/wnd_pts_table.h"

// Draws trace 0 of the result it was given, the markers, the peak threshold and the limit lines.
class demo_chart : public wndow_chart {
 public:
  explicit demo_chart(lv_obj_t* parent) : wndow_chart(parent) {}
  void set_series_data(mtd_result_t* rst) override;
  void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) override;

  std::unique_ptr<float[]> trace{new float[MTD_TRACE_PTS_MAX]()};
  mtd_info_t info{};
  bool shown = true;
  bool has_data = false;
};

struct chart_demo_t {
  parm_ampt_t ampt_rec{};
  parm_marker_t mrk_rec{0, 1, false};
  MkSetData_t mrk_list[1]{};
  parm_meas_t meas_rec{};
  parm_trace_t trace_rec{0, 1};
  parm_trace_obj trace_list[1]{};
  parm_peak_t peak_rec{};
  std::unique_ptr<parm_ampt> ampt;
  std::unique_ptr<parm_marker> marker;
  std::unique_ptr<parm_meas> meas;
  std::unique_ptr<parm_trace> traces;
  std::unique_ptr<parm_peak> peak;
  std::unique_ptr<demo_chart> chart;
  std::unique_ptr<wnd_pts_table> editor;  // the limit editor beside the chart
  // The chart's axes: centre and span in Hz, reference level and step in dB.
  double x_min = 95e6, x_max = 105e6, ref = -10, div = 10;
  uint32_t x_cnt = 1001;
};

// The parameter objects, the chart (890 x 700 px at the screen's top-left corner) and the limit editor
// beside it.
void chart_demo_open(lv_obj_t* scr, chart_demo_t* d);
// Shows a result: the chart takes the result's axis, the marker goes to the highest point of trace 0,
// and an upper limit line at limit_dbm is tested against the trace.
void chart_demo_show(chart_demo_t* d, const mtd_result_t* rst, double limit_dbm);
// Encodes the display's frame as a PNG file; 0, or -5 when it could not be written.
int chart_demo_png(const uint32_t* frame, uint32_t w, uint32_t h, const char* path);
void chart_demo_close(chart_demo_t* d);
