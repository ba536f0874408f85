// The EMI marker-measure window: a small floating panel over the scan chart with the current marker's
// frequency and, per final-measurement detector, the level the last marker measurement found and its
// distance to that detector's limit line. It can be dragged anywhere inside the screen.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"
#include "parameter/emi/parm_emi_rec.h"
#include "ui/base/window.h"

class parm_emi_ampt;
class parm_emi_marker;
class parm_emi_re_meas;

class wnd_emi_marker_meas : public window {
 public:
  static constexpr int32_t WND_W = 480;
  static constexpr int32_t WND_H = 150;

  explicit wnd_emi_marker_meas(lv_obj_t* parent);
  ~wnd_emi_marker_meas() override;

  void build() override;
  void refresh() override;
  void set_data();

  // The position a drag step by (dx, dy) leads to from (x, y) for a panel of w x h on a screen of
  // hor x ver; false when the step would leave the screen (the panel stays).
  static bool drag_step(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t hor, int32_t ver,
                        lv_point_t* out);
  // The delta cell's text and colour for a delta in unit u (0 dBm .. 4 W).
  static std::string delta_text(float delta, uint8_t unit, bool* red);
  // The two name cells of final detector i of kind k comparing limit line l.
  static void det_names(int i, uint8_t k, uint8_t l, std::string* det, std::string* lim);

  static void wnd_drag_event_handler(lv_event_t* e);
  std::string cell_text(int row, int col) const;
  lv_obj_t* cell(int row, int col) const { return row >= 0 && row < 4 && col >= 0 && col < 4 ? labs[row][col] : nullptr; }
  lv_obj_t* panel() const { return m_panel; }

  static wnd_emi_marker_meas* m_pInstance;
  static lv_point_t m_wnd_pos;

 private:
  parm_emi_ampt* m_ampt = nullptr;
  parm_emi_marker* m_marker = nullptr;
  parm_emi_re_meas* m_meas_det = nullptr;
  lv_obj_t* m_panel = nullptr;
  lv_obj_t* labs[4][4] = {};
  double m_levels_at = 0;  // Hz, the frequency the level rows were last filled for; NaN with the marker off

  // The current marker's frequency, NaN while it is off. Under the model lock.
  double shown_at() const;
};
