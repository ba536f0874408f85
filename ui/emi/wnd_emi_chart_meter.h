// The EMI meter chart: the three meters as bars on the scan chart's amplitude scale, each up to its
// current level in its trace's colour with a red part above an enabled limit, a "lim" mark and a line at
// the held level; the meter frequency and detectors on top, the current and held levels below.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "parameter/emi/parm_emi_rec.h"
#include "ui/base/wnd_chart.h"

class wnd_mode;
class parm_emi_meter;

class wnd_emi_chart_meter : public wndow_chart {
 public:
  wnd_emi_chart_meter(wnd_mode* owner, lv_obj_t* parent);
  ~wnd_emi_chart_meter() override;

  void set_series_data(mtd_result_t* rst) override;
  void top_refresh() override;
  void bot_refresh() override;
  void draw_chart(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) override;
  void draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) override;

  static void clear_meter(emi_point_data_t* p);
  // The level of one detector (0 peak .. 4 negative); 0 for any other.
  static float get_ampt(uint8_t det, const emi_point_data_t& p);
  // A read-out: the level in the current unit without the unit (the text up to its first blank).
  static std::string level_text(float dbm);

  // The read-outs, for tests: meter i's lines 0 and 1, and whether they are shown.
  std::string bot_text(int i, int line) const;
  bool bot_shown(int i) const;
  std::string top_text(int i) const;

  static const char* const meter_det_type[5];

 private:
  void reset_top_layout();
  void reset_bot_layout();

  parm_emi_meter* m_meter = nullptr;
  parm_emi_meter_t* meter = nullptr;
  emi_point_data_t m_max_meter{};
  emi_point_data_t m_cur_meter{};
  lv_obj_t* m_freq = nullptr;
  lv_obj_t* m_top_label[EMI_METER_NUM] = {};
  lv_obj_t* trigger_line_obj = nullptr;
  mtd_emi_result* emi_rst = nullptr;
};
