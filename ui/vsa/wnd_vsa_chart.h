// The charts of the VSA trace windows: wnd_vsa_chart draws a demodulated trace with its symbol stems or a
// plain trace, wnd_vsa_cx a constellation (trajectory, symbol points, reference constellation), wnd_vsa_eye
// an eye diagram and wnd_vsa_err the error summary with the decided symbols.
//
// Each chart holds one trace (slot 0) whose id is its trace-window number, and reads the float buffer and
// complex array the mode window binds, the mode window's result copy and the VSA parameter objects.
//
// GUI thread only. Drawing reads the bound buffers in place and allocates nothing.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"
#include "method/math/mat.h"
#include "ui/base/wnd_chart.h"

class wnd_mode;
class param_vsa_freq;
class param_vsa_sw;
class param_vsa_trace;
class param_vsa_meas;
struct param_VSA_t;
struct mtd_vsa_result_t;

enum vsa_chart_t : uint8_t {
  VSA_CHART_DMD = 0,   // demodulated trace with symbol stems
  VSA_CHART_EYE = 1,   // eye diagram
  VSA_CHART_WAVE = 2,  // plain trace
  VSA_CHART_CONS = 3,  // constellation
};

class wnd_vsa_chart : public wndow_chart {
  friend struct vsa_chart_probe;

 public:
  static constexpr uint32_t REF_CONS_MAX = 256;
  // The eye's position table covers two symbol periods.
  static constexpr uint16_t EYE_SPS_MAX = 128;

  // The drawing primitives; tests put recorders in their place. Defaults: the fast primitives.
  using line_fn_t = void (*)(const lv_point_t*, const lv_point_t*, const lv_area_t*, const lv_draw_line_dsc_t*);
  using point_fn_t = void (*)(lv_point_t, lv_point_t, lv_color32_t, const lv_area_t*);
  static line_fn_t draw_line;
  static line_fn_t draw_ver_line;
  static line_fn_t draw_hor_line;
  static point_fn_t draw_point;

  wnd_vsa_chart(wnd_mode* mode, lv_obj_t* parent);
  ~wnd_vsa_chart() override;

  void set_data_type(uint8_t t) { data_type = t; }
  void set_symb_sps(uint16_t sps) { sym_sps = sps; }
  void set_data_fmt(uint8_t f) { data_fmt = f; }
  void set_complex_data(cf32_t* d) { data_complex = d; }
  // The reference constellation of a modulation type and order, its largest point at magnitude 1.
  void set_ref_cons(uint8_t type, uint8_t order);
  void set_top_lab_str(int col, int row, const std::string& title, std::string* value);
  void set_bot_lab_str(int col, int row, const std::string& title, std::string* value);
  // True when the chart's trace is trace tr (markers on tr belong to this chart).
  bool mrk_valid(uint8_t tr) const;

  uint8_t get_data_type() const { return data_type; }
  uint8_t get_data_fmt() const { return data_fmt; }
  uint16_t get_symb_sps() const { return sym_sps; }
  const cf32_t* get_complex_data() const { return data_complex; }
  const cf32_t* get_ref_cons() const { return ref_cons; }
  std::string title_text() const;
  std::string mrk_text(int i) const;

  void mrk_refresh() override;
  void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) override;

  // Y pixel (screen) of v in a panel whose top is top and height h, on the chart's current Y range.
  int32_t y_pix(double v, int32_t top, int32_t h) const;
  // The demodulated trace: symbol stems from the baseline, then the trace.
  void draw_vsa_trace(lv_obj_t* panel, const lv_area_t* clip, const float* buf, uint32_t n,
                      const lv_draw_line_dsc_t* dsc);
  // The eye diagram over X -1 .. 1, two symbol periods per stroke.
  void draw_vsa_eye(lv_obj_t* panel, const lv_area_t* clip, const float* buf, uint32_t n,
                    const lv_draw_line_dsc_t* dsc);

  // The shared read-out texts of the VSA charts.
  static std::string* mrk_tab();

 protected:
  param_VSA_t* vsa = nullptr;
  param_vsa_freq* freq_cls = nullptr;
  param_vsa_sw* sw_cls = nullptr;
  param_vsa_trace* trace_cls = nullptr;
  param_vsa_meas* meas_cls = nullptr;
  mtd_vsa_result_t* vsa_rst = nullptr;
  uint8_t data_type = VSA_CHART_DMD;
  cf32_t* data_complex = nullptr;
  uint8_t data_fmt = 0;
  uint16_t sym_sps = 4;
  cf32_t ref_cons[REF_CONS_MAX] = {};
  // The index of the marker a read-out or drawing shows on this chart, -1 for none.
  int shown_marker() const;
};

class wnd_vsa_cx : public wnd_vsa_chart {
 public:
  wnd_vsa_cx(wnd_mode* mode, lv_obj_t* parent, uint8_t tr);

  void set_cx_line(bool on) { draw_cx_line = on; }
  void set_cx_ref(bool on) { draw_cx_ref = on; }
  bool get_cx_line() const { return draw_cx_line; }
  bool get_cx_ref() const { return draw_cx_ref; }
  uint16_t get_hdiv() const { return hdiv_cnt; }
  uint16_t get_vdiv() const { return vdiv_cnt; }

  void draw_chart(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) override;
  // A hollow square of width w centred on (x, y) in panel coordinates.
  void draw_cx_pt(lv_obj_t* panel, const lv_area_t* clip, int32_t x, int32_t y, int32_t w, lv_color_t color);
  // The I range follows the panel's shape so that both axes have the same scale.
  void equal_scales(int32_t w, int32_t h);

 private:
  std::string tmp_x_range_str[2];
  bool draw_cx_line = true;
  bool draw_cx_ref = true;
};

class wnd_vsa_eye : public wnd_vsa_chart {
 public:
  wnd_vsa_eye(wnd_mode* mode, lv_obj_t* parent);
  void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) override;

 private:
  std::string tmp_x_range_str[2];
};

class wnd_vsa_err : public wnd_vsa_chart {
 public:
  wnd_vsa_err(wnd_mode* mode, lv_obj_t* parent, uint8_t tr, lv_color_t color);

  void build() override;
  void refresh() override;
  std::string result_text() const;
  std::string symbol_text() const;

  // The summary of the error figures (EVM and magnitude error in percent, phase error in degrees).
  static std::string result_to_str(const mtd_vsa_result_t* r);
  // Rows of 32 symbols in upper-case hexadecimal, groups of 8, each row led by its first index.
  static std::string symbol_to_str(const uint32_t* sym, uint32_t n);
  // The decimal text, two blanks for each digit it is short of width.
  static std::string num_to_str(uint32_t v, uint32_t width);

 private:
  lv_obj_t* result_lab = nullptr;
  lv_obj_t* symbol_lab = nullptr;
};
