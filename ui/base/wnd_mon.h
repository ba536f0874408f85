// The spectrogram window: a waterfall of the last spectrum lines of the real-time engine's history ring,
// one line per pixel row with the newest on top, coloured through a palette that maps the chart's
// amplitude range (reference level down to ten divisions below) onto a hue ramp; beside it the palette
// strip and a triangle indicator selecting one history line; above it a title and the line read-out.
//
// The palette builders are also used on their own (the density view colours its persistence with them).
//
// GUI thread only. The ring is the mode window's copy of the engine result.
#pragma once

#include <cstdint>
#include <vector>

#include "lvgl.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_marker.h"
#include "parameter/mode_records/mode_layout.h"
#include "physics/fpga_kra3x_rt.h"
#include "ui/base/window.h"
#include "ui/language/lg_def.h"

enum palette_type_t : uint8_t {
  PALETTE_TYPE_COOL = 0,
  PALETTE_TYPE_WARM = 1,
  PALETTE_TYPE_RADAR = 2,
  PALETTE_TYPE_FIRE = 3,
  PALETTE_TYPE_FROST = 4,
};

class wnd_mon : public window {
  friend struct mon_probe;

 public:
  static constexpr uint32_t LINES = RT_SPECTROGRAM_LINES;

  // The spectrogram settings come from the active real-time measurement object (none: the defaults).
  wnd_mon(window* parent_wnd, lv_obj_t* parent, amp_ref_t* amp, spemon_buff_t* buf);
  // The same with the settings given.
  wnd_mon(window* parent_wnd, lv_obj_t* parent, amp_ref_t* amp, spemon_buff_t* buf, parm_meas_spectrogram_t* spec);
  ~wnd_mon() override;

  void build() override;
  void refresh() override;
  void language_transform() override;

  // Selects history line n (1-based; 0 the newest).
  void set_indicator_pos(uint32_t n);
  // The values of the selected line; null without a ring.
  const float* get_indicator_trace() const;
  lv_obj_t* get_moniter_main() const { return monitor_main; }
  const std::string& get_info() const { return info_str; }
  lv_point_t get_res() const { return monitor_res; }

  // Where the waterfall lies in the window: its distance from the window's outer left edge as the strip and
  // the indicator need it (it ends inset_right() from the outer right edge).
  lv_coord_t plot_left() const;
  // Places the waterfall left pixels from the window's outer left edge (the indicator column, its indicator
  // beside the waterfall, takes what the strip leaves; never less than plot_left()) and right pixels from its
  // outer right edge (never less than the border), so that a chart stacked on it can share its columns.
  void set_plot_insets(lv_coord_t left, lv_coord_t right);

  void mrk_obj_create(lv_obj_t* parent, MkSetData_t* list, uint8_t num);
  static void mrk_set_enable(lv_obj_t* mrk, bool on);
  static void mrk_set_focused(lv_obj_t* mrk, bool on);
  static void mrk_set_text(lv_obj_t* mrk, const char* text);

  // A hue ramp of len colours (len >= 2): parts segments of the six-segment hue circle spread over the
  // table, starting ref x parts segments along, bent by the non-linearity (-100 .. 100).
  static void palette_build(lv_color32_t* tab, uint32_t len, float ref, int parts, bool reverse, float nonlinear);
  // One of the five palette kinds; another kind leaves the table untouched.
  static void set_palette_type(lv_color32_t* tab, uint32_t len, palette_type_t type, double nonlinear);
  // One pixel row of w pixels from n values mapped over range (top, bottom) onto a palette of h colours;
  // black when the first value is not finite.
  static void color_panel_buf_line(const float* vals, uint32_t n, const float range[2], const lv_color32_t* plt,
                                   lv_color32_t* row, uint32_t w, uint32_t h);

  // A container without border, padding, gap or scrolling.
  static void bare(lv_obj_t* o);
  // The draggable level indicator (a play symbol 16 x 11 at the top of parent); Drag gets its pressing,
  // lost and released events with user, under the model's lock (a drag may move a setting).
  template <lv_event_cb_t Drag>
  static lv_obj_t* indicator_create(lv_obj_t* parent, void* user) {
    return indicator_create(parent, &parm_event<Drag>, user);
  }
  static lv_obj_t* indicator_create(lv_obj_t* parent, lv_event_cb_t drag, void* user);

  // Rebuilds the palette from the spectrogram's hue settings and redraws the strip and the waterfall (the
  // hue items of the mode's menus call it after a change).
  void reinit_pallete();
  static void monitor_redraw(lv_event_t* e);
  static void pallete_resize(lv_event_t* e);
  static void indicator_drag(lv_event_t* e);

 private:
  void init(lv_obj_t* parent, amp_ref_t* amp, spemon_buff_t* buf, parm_meas_spectrogram_t* spec);
  void reinit_size();
  // The ring index of the newest line (0 when out of range).
  uint32_t newest() const;

  lv_obj_t* mrk_objs[10] = {};
  uint8_t mrk_num = 0;
  lv_coord_t grid_col_dsc[4] = {};
  lv_coord_t grid_row_dsc[4] = {};
  lv_obj_t* title = nullptr;
  lv_obj_t* attr = nullptr;
  lv_obj_t* pallete_main = nullptr;
  lv_obj_t* pallete_obj = nullptr;
  lv_obj_t* monitor_obj = nullptr;
  lv_obj_t* indicator_obj = nullptr;
  lv_obj_t* indicator_col = nullptr;
  lv_obj_t* monitor_main = nullptr;
  lv_point_t monitor_res{100, 100};
  std::vector<lv_color32_t> rgb_buf;
  std::vector<lv_color32_t> plt_buf;
  std::vector<lv_color32_t> strip_px;
  lv_img_dsc_t strip_dsc{};
  parm_meas_spectrogram_t own_spec{};
  parm_meas_spectrogram_t* pspectrogram = nullptr;
  amp_ref_t* pAmp = nullptr;
  spemon_buff_t* pMon_buf = nullptr;
  const lg_unit_t* dis_str = nullptr;
  lv_style_t label_style{};
  lv_style_t checked_style{};
  std::string info_str;
};
