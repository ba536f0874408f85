// The three charts of the AD window: the RF spectrum around the carrier, the demodulated waveform over
// time and the audio (AF) spectrum of the demodulated signal.
//
// Each binds the generic chart to the AD record, draws the window's trace copies of its slots, draws the
// markers whose trace belongs to it (the others' marker objects are hidden), shows the current marker's
// read-out when that marker is on one of its traces, and flags with a yellow "*" a result taken before
// the first complete frame after a restart. The RF chart also marks the channel bandwidth with a green
// bracket centred in the panel.
//
// GUI thread only. The charts read the window's trace copies and result buffer, which the GUI thread alone
// writes.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"
#include "measure/mtd_ad.h"
#include "ui/base/wnd_chart.h"

class wnd_mode;
class parm_ad_freq;
class parm_ad_ampt;
class parm_ad_bw;
class parm_ad_sw;
struct param_AD_t;

class wnd_ad_chart : public wndow_chart {
 public:
  wnd_ad_chart(wnd_mode* mode, lv_obj_t* parent);
  ~wnd_ad_chart() override;

  void mrk_refresh() override;
  void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) override;
  // Drawn after the first-frame flag and before the markers; nothing here.
  virtual void draw_extra(lv_obj_t* obj, const lv_area_t* area) { (void)obj, (void)area; }

  // Whether markers on trace tr belong to this chart.
  bool mrk_valid(uint8_t tr) const { return tr >= mrk_valid_trace[0] && tr <= mrk_valid_trace[1]; }

  // For the window and the tests: the title label, the wave panel's root and the shown label texts.
  lv_obj_t* title_obj() const { return wnd_title; }
  std::string mrk_text(int i) const;
  std::string top_text(int col, int line) const;
  std::string bot_text(int col, int line) const;

  param_AD_t* pad = nullptr;
  parm_ad_freq* freq_cls = nullptr;
  parm_ad_ampt* ampt_cls = nullptr;
  parm_ad_bw* bw_cls = nullptr;
  parm_ad_sw* sw_cls = nullptr;
  mtd_ad_result_t* ad_rst = nullptr;
  uint8_t mrk_valid_trace[2] = {0, 0};

 protected:
  // Registers slot t of the window's trace list with the given visibility.
  void trace_register(wnd_mode* mode, uint8_t t, bool* shown);
  wnd_mode* owner = nullptr;
};

class wnd_ad_rf : public wnd_ad_chart {
 public:
  wnd_ad_rf(wnd_mode* mode, lv_obj_t* parent);
  ~wnd_ad_rf() override;
  void draw_extra(lv_obj_t* obj, const lv_area_t* area) override;

  // The bracket's columns: left xl and right xr, both relative to x0, of a panel w wide showing span
  // with a channel bandwidth bw.
  static void bracket_cols(int32_t w, double bw, double span, int32_t* xl, int32_t* xr);
};

class wnd_ad_dw : public wnd_ad_chart {
 public:
  wnd_ad_dw(wnd_mode* mode, lv_obj_t* parent);
  ~wnd_ad_dw() override;
};

class wnd_ad_af : public wnd_ad_chart {
 public:
  wnd_ad_af(wnd_mode* mode, lv_obj_t* parent);
  ~wnd_ad_af() override;
};
