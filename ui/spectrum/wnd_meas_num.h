// The numeric result windows of the SA measurements under the chart: channel power, time-domain power,
// occupied bandwidth, TOI, ACP, CNR and harmonics. Each is a passive view of the measurement results in
// the SA window's result buffer and of a few measurement settings; every refresh rewrites its values,
// every language change its title and captions.
//
// GUI thread only (the buffer is written by the result hand-over on the same thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "ui/base/window.h"
#include "ui/language/lg_def.h"

class wnd_mode;
class parm_sa_meas;
struct parm_sa_meas_t;

// What the seven windows share: the records they read, the text unit, the label style, the title.
class wnd_sa_result : public window {
 public:
  // The window in parent's main panel, reading parent's result buffer; unit: the SA text unit.
  wnd_sa_result(wnd_mode* parent, uint8_t unit, lv_text_align_t align, bool cell_borders);
  ~wnd_sa_result() override;
  // The unit anew, the title, then the captions.
  void language_transform() override;

  // Common value formats: power in the current amplitude unit, frequency with four decimals and no
  // prefix below hertz, relative level in dBc with two decimals.
  static std::string pwr(double dbm);
  static std::string freq(double hz);
  static std::string rel(double db);

 protected:
  // Root size and title; derived builds add their labels and end with language_transform.
  void frame_build(lv_coord_t height);
  lv_obj_t* label(lv_obj_t* parent, lv_coord_t w, lv_coord_t h);
  // Sub-name k of item 0 of the unit ("---" when the pack has none).
  const char* caption(int k) const;
  virtual void captions_set() {}

  parm_sa_meas_t* meas_str = nullptr;
  amk_result_t* mtd_rst_meas = nullptr;
  const lg_unit_t* dis_str = nullptr;
  lv_style_t label_style;
  lv_obj_t* title = nullptr;
  uint8_t unit = 0;
};

class wnd_channel_power : public wnd_sa_result {
 public:
  explicit wnd_channel_power(wnd_mode* parent);
  void build() override;
  void refresh() override;
  lv_obj_t* labs[2][2] = {};

 protected:
  void captions_set() override;
};

class wnd_t_power : public wnd_sa_result {
 public:
  explicit wnd_t_power(wnd_mode* parent);
  void build() override;
  void refresh() override;
  lv_obj_t* labs[1][2] = {};

 protected:
  void captions_set() override;
};

class wnd_obw : public wnd_sa_result {
 public:
  explicit wnd_obw(wnd_mode* parent);
  void build() override;
  void refresh() override;
  lv_obj_t* labs[6][2] = {};

 protected:
  void captions_set() override;
  void place();
  parm_sa_meas* sa_meas = nullptr;
};

class wnd_toi : public wnd_sa_result {
 public:
  explicit wnd_toi(wnd_mode* parent);
  void build() override;
  void refresh() override;
  static void item_set_text(lv_obj_t** labs, std::vector<std::string> strs);
  lv_obj_t* table = nullptr;
  lv_obj_t* labs[5][5] = {};
  lv_obj_t* labs_result[2][2] = {};

 protected:
  void captions_set() override;
  lv_coord_t col_dsc[6] = {};
  lv_coord_t row_dsc[6] = {};
};

class wnd_acp : public wnd_sa_result {
 public:
  explicit wnd_acp(wnd_mode* parent);
  void build() override;
  void refresh() override;
  lv_obj_t* labs[3][3] = {};

 protected:
  void captions_set() override;
};

class wnd_cnr : public wnd_sa_result {
 public:
  explicit wnd_cnr(wnd_mode* parent);
  void build() override;
  void refresh() override;
  lv_obj_t* labs[3][2] = {};

 protected:
  void captions_set() override;
};

class wnd_harmonics : public wnd_sa_result {
 public:
  static constexpr int ORDERS = 10;

  explicit wnd_harmonics(wnd_mode* parent);
  void build() override;
  void refresh() override;
  static void item_set_text(lv_obj_t** labs, std::vector<std::string> strs);
  lv_obj_t* table = nullptr;
  // Rows 0..9: frequency and level of orders 1..10; row 10: THD in percent and in dBc.
  lv_obj_t* labs[ORDERS + 1][2] = {};

 protected:
  void captions_set() override;
  lv_obj_t* heads[6] = {};
  lv_coord_t col_dsc[7] = {};
  lv_coord_t row_dsc[7] = {};
};
