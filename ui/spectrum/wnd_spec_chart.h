// The trace chart of the SA mode window.
//
// It binds the generic chart to the SA record (frequency or, in zero span, time axis; reference level and
// scale; point count; amplitude unit), writes the label texts and the marker read-out, draws the six
// traces with the active one on top over an optional background trace, then the indicators (first frame,
// waiting for trigger, sweep progress, correction, limit lines, peak numbers, markers with their N dB and
// band marks) and last the level lines and the overlay of the selected measurement. Its three bottom
// items open pop-up panels that edit what their labels show.
//
// GUI thread only. It reads the window's result buffer when drawing (written by the GUI thread alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "ui/base/wnd_chart.h"

class wnd_mode;
class parm_system;
class parm_sa_freq;
class parm_sa_ampt;
class parm_sa_sw;
class parm_sa_bw;
struct param_SA_t;

// Overlay geometry: pixel columns of band edges, computed from the settings and the wave panel's left
// screen column x1, width w and right column x2. A band with ok false is not drawn.
struct spec_band_t {
  bool ok = false;
  int32_t l = 0;
  int32_t r = 0;
};

// The positions of the overlays, free of drawing so that they can be checked alone.
namespace spec_overlay {
// Channel power: integration bandwidth bc centred on the panel; the right edge stops at x2.
spec_band_t chpwr(double bc, double span, int32_t x1, int32_t w, int32_t x2);
// Time-domain power: gate ts..te of a sweep of swt seconds; each edge stops at x2.
spec_band_t tpwr(double ts, double te, double swt, int32_t x1, int32_t w, int32_t x2);
// Occupied bandwidth: edge points k0, k1 of a result of p points; each edge stops at x2.
spec_band_t obw(uint32_t k0, uint32_t k1, uint32_t p, int32_t x1, int32_t w, int32_t x2);
// Adjacent channel power: main channel bm, adjacent channels ba at offset fa, side 0 both, 1 lower, 2
// upper; main, lower and upper band.
void acp(double bm, double ba, double fa, uint8_t side, double span, int32_t x1, int32_t w, int32_t x2,
         spec_band_t out[3]);
// Carrier-to-noise: carrier band bk centred, noise band bn at offset fn; carrier and noise band.
void cnr(double bk, double bn, double fn, double span, int32_t x1, int32_t w, spec_band_t out[2]);
// TOI: the point of frequency f in a result from fs to fe of p points, or -1 when it lies outside.
int64_t toi_point(double f, double fs, double fe, uint32_t p);
}  // namespace spec_overlay

class wnd_spec_chart : public wndow_chart {

 public:
  wnd_spec_chart(wnd_mode* mode, lv_obj_t* par);
  ~wnd_spec_chart() override;

  void refresh() override;
  void mrk_refresh() override;
  void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_marker_extra(lv_obj_t* obj, const lv_area_t* area, lv_obj_t* mrk_obj, uint8_t idx,
                         lv_color_t color) override;

  // The level lines and the overlay of the selected measurement (the last indicator step).
  void draw_measure(lv_obj_t* obj, const lv_area_t* area);
  void draw_measure_chpwr(lv_obj_t* obj, const lv_area_t* area);
  void draw_measure_tpwr(lv_obj_t* obj, const lv_area_t* area);
  void draw_measure_obw(lv_obj_t* obj, const lv_area_t* area);
  void draw_measure_toi(lv_obj_t* obj, const lv_area_t* area);
  void draw_measure_acp(lv_obj_t* obj, const lv_area_t* area);
  void draw_measure_cnr(lv_obj_t* obj, const lv_area_t* area);

  // The trace drawn under the traces, or none (null); its colour is the palette entry's main colour.
  void set_bg_trace(amp_t* trace, size_t len, lv_palette_t color);
  // Bottom labels: centre and span (true) or start and stop (false), from the next refresh.
  void botton_dis_cf(bool cf);

  static void item_param1_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_param2_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_param3_opened_cb(menu_item* item, void* data, lv_obj_t* box);

  // The sweep-time label's value: "SWT:" or "SWT(FFT):", the time (above 4000 s: ">" and 4000 s) and
  // the point count.
  static std::string swt_label(double swt, bool fft, uint32_t pts);
  // The order in which t traces are drawn: all but the active one upwards, the active one last.
  static std::vector<uint8_t> draw_order(int t, uint8_t active);
  // The label texts as shown (for checks of the rendered frame).
  std::string top_text(int col, int line) const;
  std::string bot_text(int col, int line) const;
  std::string mrk_text(int i) const;
  bool bottom_hidden() const;

  param_SA_t* psa = nullptr;
  parm_sa_freq* freq_cls = nullptr;
  parm_sa_ampt* ampt_cls = nullptr;
  parm_sa_sw* swep_cls = nullptr;
  parm_sa_bw* bw_cls = nullptr;
  mtd_spec_result_t* sa_rst = nullptr;
  std::string bot_swt_str;
  bool bottom_dis_cf = false;
  amp_t* trace_bg_buf = nullptr;
  size_t trace_bg_len = 0;
  lv_color_t trace_bg_color{};
  lv_obj_t* display_line_obj = nullptr;
  lv_obj_t* trigger_line_obj = nullptr;

 private:
  static void panel_close(menu_item* item);
  static parm_system* panel_open(menu_item* item, lv_obj_t* box);
};
