// The demodulation result window of the AD mode (the grid's bottom-right pane): the peak statistics of the
// demodulated waveform (Peak+, Peak-, (Pk-Pk)/2 and RMS, current or averaged and held) and the figures of
// the current measurement type (carrier power, carrier frequency error, modulation rate, SINAD,
// distortion, THD). Phase modulation and FM stereo have titles only.
//
// GUI thread only; every refresh rewrites the visible texts from the result buffer and the settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "measure/mtd_ad.h"
#include "ui/base/window.h"
#include "ui/language/lg_def.h"

class wnd_mode;
struct param_AD_t;

class wnd_ad_result : public window {
 public:
  static constexpr int TYPES = 4;
  static constexpr int ROWS_MAX = 6;
  static constexpr int PK_ROWS = 5;
  static constexpr int PK_COLS = 3;

  wnd_ad_result(wnd_mode* mode, lv_obj_t* parent);
  ~wnd_ad_result() override;

  void build() override;
  void refresh() override;
  void language_transform() override;
  void language_init() override;

  // The value texts of the result rows of type t (AM 5, FM 6) from a demodulation result; the phase and
  // stereo types have none.
  static std::vector<std::string> value_texts(uint8_t t, const dem_result_t& d);
  // One cell of the peak table for type t.
  static std::string peak_text(uint8_t t, double v);

  // For the tests: the labels as shown.
  std::string title_text() const;
  std::string pk_text(int row, int col) const;
  std::string dmd_text(int t, int row, int col) const;
  bool grid_shown(int t) const;
  const std::vector<std::string>& row_titles(int t) const { return rst_content_title[t]; }

  param_AD_t* pad = nullptr;
  mtd_ad_result_t* mtd_rst = nullptr;
  uint8_t* meas_opt = nullptr;
  const lg_unit_t* dis_str = nullptr;
  std::vector<std::string> wnd_title_strs;
  std::vector<std::string> pk_title_strs;
  std::vector<std::string> pk_type_strs;
  std::vector<std::string> rst_content_title[TYPES];
  uint8_t val_rows[TYPES] = {5, 6, 6, 4};
  lv_obj_t* title_lab = nullptr;
  lv_obj_t* pk_cont = nullptr;
  lv_obj_t* pk_labs[PK_ROWS][PK_COLS] = {};
  lv_obj_t* dmd_cont[TYPES] = {};
  lv_obj_t* dmd_labs[TYPES][ROWS_MAX][2] = {};
};
