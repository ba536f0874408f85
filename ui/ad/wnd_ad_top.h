// The bar above the AD charts: the mode and measurement names, the run button and three columns of three
// settings (centre, trigger, attenuation; channel bandwidth, demodulation time, averaging progress; the
// three audio filters).
//
// GUI thread only. Built at construction, refreshed by the window's 100 ms refresh.
#pragma once

#include <cstdint>
#include <string>

#include "measure/mtd_ad.h"
#include "ui/base/wnd_mode_top.h"

struct param_AD_t;

class wnd_ad_top : public wnd_mode_top {
 public:
  explicit wnd_ad_top(wnd_mode* mode);
  ~wnd_ad_top() override;

  void param_table_set(std::string (*rows)[ROW_NUM], uint32_t cols) override;

  // The averaging cell: "cnt/num" while averaging counts, ">" in front once the count reached the number
  // in continuous sweep, "---" when the result is not averaging.
  static std::string avg_text(bool active, uint32_t cnt, uint32_t num, bool cont);

  lv_obj_t* get_title_lab() const { return title_lab; }
  lv_obj_t* get_param_lab(uint32_t col, uint32_t row) const { return param_labs[col][row]; }

  param_AD_t* pad = nullptr;
  mtd_ad_result_t* mtd_rst = nullptr;
};
