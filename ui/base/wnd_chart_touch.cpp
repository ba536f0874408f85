// Chart interaction: gestures on the wave panel, marker objects and draggable level lines.
#include <cmath>
#include <cstdio>
#include <mutex>

#include "parameter/base/parm_ampt.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/base/wnd_chart.h"

// Turns touches on the chart into changes of its parameters. Gestures on the wave panel are
// filtered by a flag mask and passed to a registered callback, while drags of markers and level
// lines are scaled here from pixels to axis units. The model's lock is held while those changes
// are made. The marker and line objects are created hidden; they are shown and placed later
// through the setters in this file, and mrk_objs with mrk_num links the two halves.
void wndow_chart::set_gesture_cb(gesture_cb_t cb, void* data) {
  chart_gesture_cb = cb;
  chart_gesture_dat = data;
}

// The mask is kept even without a panel, as the gesture callback reads it later. With no gesture
// enabled the panel stops being clickable, so LVGL no longer picks it for touches.
void wndow_chart::set_ges_flag(uint16_t flag) {
  chart_ges_flag = flag;
  if (!wave_panel) return;
  if (flag) {
    lv_obj_add_flag(wave_panel, LV_OBJ_FLAG_CLICKABLE);
  } else {
    lv_obj_clear_flag(wave_panel, LV_OBJ_FLAG_CLICKABLE);
  }
}

void wndow_chart::chart_gesture_event_cb(lv_event_t* e) {
  auto* chart = static_cast<wndow_chart*>(lv_event_get_user_data(e));
  lv_indev_t* indev = lv_event_get_indev(e);
  if (!indev) indev = lv_indev_get_act();
  if (!chart || !indev) return;
  const lv_ges_t code = lv_indev_get_gesture_dir(indev);
  lv_point_t vect{0, 0};
  lv_indev_get_mt_vect(indev, &vect);
  // Start and stop pause and resume the measurement whatever the mask holds, so a gesture that is
  // not accepted still pauses it.
  if (code == LV_GES_START) {
    chart->chart_touching = true;
    parm_base::mtd_msg_state_run(MEAS::PAUSE);
  } else if (code == LV_GES_STOP) {
    chart->chart_touching = false;
    parm_base::mtd_msg_state_run(MEAS::RESUME);
  }
  const uint16_t f = chart->chart_ges_flag;
  // Each move or zoom needs its own flag bit. Start and stop match none of these cases and so do
  // not reach the callback.
  const bool accepted = (code == LV_GES_MV_H && (f & GES_CTRL_HOR_MV)) || (code == LV_GES_MV_V && (f & GES_CTRL_VER_MV)) ||
                        (code == LV_GES_ZM_H && (f & GES_CTRL_HOR_ZM)) || (code == LV_GES_ZM_V && (f & GES_CTRL_VER_ZM));
  std::fprintf(stderr, "[INF][f: %s(),l:%d]: --------------   %x ------------ %d\r\n", "chart_gesture_event_cb",
               __LINE__, (unsigned)f, (int)code);
  if (accepted && chart->chart_gesture_cb) {
    // The modes' gestures move and scale the frequency and level settings that remote commands use under
    // the model's lock.
    parm_model_dispatch model;
    chart->chart_gesture_cb(lv_event_get_target(e), (uint8_t)code, vect, chart->chart_gesture_dat);
  }
}

// ---- marker objects ---------------------------------------------------------------------------------------

lv_obj_t* wndow_chart::mrk_obj_new(lv_obj_t* parent, MkSetData_t* set) {
  lv_obj_t* o = lv_obj_create(parent);
  lv_obj_set_size(o, 22, 24);
  lv_obj_set_style_pad_all(o, 0, 0);
  lv_obj_set_style_border_width(o, 0, 0);
  lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
  lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
  // Widens the touch area by 10 pixels on each side, to 42 x 44, without changing the visible
  // size.
  lv_obj_set_ext_click_area(o, 10);
  lv_obj_t* l = lv_label_create(o);
  lv_obj_center(l);
  lv_obj_set_style_text_font(l, &ft_weimihei_unicode_30, 0);
  lv_obj_set_style_text_line_space(l, 0, 0);
  lv_obj_set_style_text_letter_space(l, 0, 0);
  lv_label_set_text(l, "");
  lv_obj_set_user_data(o, set);
  return o;
}

// Replaces all marker objects. Each one keeps a pointer into list, so the array must stay in place
// as long as they exist. A num above MRK_OBJ_MAX is cut to it.
void wndow_chart::mrk_obj_create(lv_obj_t* parent, MkSetData_t* list, uint8_t num) {
  if (!parent || !list) return;
  if (num > MRK_OBJ_MAX) num = MRK_OBJ_MAX;
  // Runs before mrk_num is overwritten, since the old count tells which objects exist.
  for (uint8_t i = 0; i < mrk_num; i++)
    if (mrk_objs[i]) lv_obj_del(mrk_objs[i]);
  mrk_num = num;
  for (uint8_t i = 0; i < num; i++) {
    mrk_objs[i] = mrk_obj_new(parent, &list[i]);
    lv_obj_add_event_cb(mrk_objs[i], mrk_drag_event_handler, LV_EVENT_PRESSING, this);
  }
  for (uint8_t i = num; i < MRK_OBJ_MAX; i++) mrk_objs[i] = nullptr;
}

// Affects existing objects only. LVGL makes new ones clickable, so call this again after
// mrk_obj_create if markers must not be dragged.
void wndow_chart::set_mrk_clickable(bool on) {
  for (uint8_t i = 0; i < mrk_num; i++) {
    if (!mrk_objs[i]) continue;
    if (on) {
      lv_obj_add_flag(mrk_objs[i], LV_OBJ_FLAG_CLICKABLE);
    } else {
      lv_obj_clear_flag(mrk_objs[i], LV_OBJ_FLAG_CLICKABLE);
    }
  }
}

void wndow_chart::mrk_set_enable(lv_obj_t* mrk, bool on) {
  if (!mrk) return;
  if (on) {
    lv_obj_clear_flag(mrk, LV_OBJ_FLAG_HIDDEN);
  } else {
    lv_obj_add_flag(mrk, LV_OBJ_FLAG_HIDDEN);
  }
}

void wndow_chart::mrk_set_focused(lv_obj_t* mrk, bool on) {
  if (!mrk || !lv_obj_get_child(mrk, 0)) return;
  lv_obj_set_style_text_color(lv_obj_get_child(mrk, 0), on ? window::color_green : window::color_white, 0);
}

void wndow_chart::mrk_set_text(lv_obj_t* mrk, const char* text) {
  if (!mrk || !lv_obj_get_child(mrk, 0)) return;
  lv_label_set_text(lv_obj_get_child(mrk, 0), text);
}

// Gives the object's top left corner for a marker point, so that the symbol touches or surrounds
// it: (100, 200) with LV_ALIGN_BOTTOM_MID gives (89, 176). draw_marker uses it as well, to place
// the label before the object has moved.
lv_point_t wndow_chart::mrk_corner(lv_point_t pt, lv_align_t align) {
  switch (align) {
    case LV_ALIGN_TOP_MID: return {pt.x - 11, pt.y};
    case LV_ALIGN_BOTTOM_MID:
    case LV_ALIGN_OUT_BOTTOM_MID: return {pt.x - 11, pt.y - 24};
    case LV_ALIGN_CENTER: return {pt.x - 11, pt.y - 12};
    case LV_ALIGN_OUT_TOP_MID: return {pt.x - 11, 0};
    case LV_ALIGN_OUT_LEFT_MID: return {0, pt.y - 12};
    case LV_ALIGN_OUT_RIGHT_MID: return {pt.x - 22, pt.y - 12};
    default: return pt;
  }
}

void wndow_chart::mrk_set_pos(lv_obj_t* mrk, lv_point_t pt, lv_align_t align) {
  if (!mrk) return;
  const lv_point_t c = mrk_corner(pt, align);
  lv_obj_set_pos(mrk, c.x, c.y);
}

// Finds the panel-relative point and alignment of a marker. Leaving the x range is decided first,
// so a marker off to one side gets the side alignment even if its level is off the chart too.
void wndow_chart::mrk_get_pos(lv_obj_t* panel, const run_marker& rm, lv_point_t* pt, lv_align_t& align) const {
  const int32_t w = lv_obj_get_width(panel);
  const int32_t row = get_y_crd_by_val(rm.y_val);
  if (rm.x_val < get_x_min()) {
    *pt = lv_point_t{0, row};
    align = LV_ALIGN_OUT_LEFT_MID;
    return;
  }
  if (rm.x_val > get_x_max()) {
    *pt = lv_point_t{w - 1, row};
    align = LV_ALIGN_OUT_RIGHT_MID;
    return;
  }
  *pt = lv_point_t{get_x_crd_by_val(rm.x_val), row};
  const uint8_t type = rm.param ? rm.param->type : (uint8_t)MARKER_TYPE_NORMAL;
  // A fixed marker stands at its own set level; the others use the measured one.
  const double level = rm.param && type == MARKER_TYPE_FIX ? rm.param->y_val : rm.y_val;
  mrk_get_align(panel, pt, align, type, level);
}

// Normal and delta markers keep their row and only get an alignment; a fixed marker's row is
// worked out again from level. Any other type leaves align as the caller set it.
void wndow_chart::mrk_get_align(lv_obj_t* panel, lv_point_t* pt, lv_align_t& align, uint8_t type,
                                double level) const {
  const int32_t h = lv_obj_get_height(panel);
  if (type == MARKER_TYPE_NORMAL || type == MARKER_TYPE_DELTA) {
    align = LV_ALIGN_BOTTOM_MID;
    if (pt->y < 0) {
      align = LV_ALIGN_OUT_TOP_MID;
    } else if (pt->y > h) {
      align = LV_ALIGN_OUT_BOTTOM_MID;
    }
  } else if (type == MARKER_TYPE_FIX) {
    const double v = level_of(level);
    const double bottom = get_y_min(), top = get_y_max(), range = get_y_range();
    if (v < bottom) {
      align = LV_ALIGN_OUT_BOTTOM_MID;
    } else if (v > top) {
      align = LV_ALIGN_OUT_TOP_MID;
    } else {
      align = LV_ALIGN_CENTER;
      if (v == top) {
        pt->y = 0;
      } else if (v == bottom) {
        pt->y = h;
      } else {
        // With h = 400, a bottom of -100 and a range of 100, a level of -25 gives row 100.
        pt->y = (int32_t)(h - (v - bottom) / range * h);
      }
    }
  }
}

// Runs repeatedly while a marker is pressed, adding the movement since the last reading to its
// stored position. Any marker can move along x, but only a fixed one along y.
void wndow_chart::mrk_drag_event_handler(lv_event_t* e) {
  auto* chart = static_cast<wndow_chart*>(lv_event_get_user_data(e));
  lv_obj_t* obj = lv_event_get_target(e);
  lv_indev_t* indev = lv_indev_get_act();
  parm_marker* pm = parm_marker::getInstance();
  if (!chart || !obj || !indev || !pm) return;
  lv_obj_t* parent = lv_obj_get_parent(obj);
  const int32_t W = lv_obj_get_width(parent), H = lv_obj_get_height(parent);
  if (W <= 0 || H <= 0) return;
  lv_point_t d{0, 0};
  lv_indev_get_vect(indev, &d);
  // The markers are read and moved remotely under the model's lock.
  parm_model_dispatch model;
  uint8_t idx = 0;
  for (uint8_t i = 0; i < chart->mrk_num; i++)
    if (chart->mrk_objs[i] == obj) idx = i;
  pm->set_cur(idx);
  auto* set = static_cast<MkSetData_t*>(lv_obj_get_user_data(obj));
  if (!set) return;
  // 8 pixels on an 800 pixel panel with a range of 1000 move the marker by 10. The result is then
  // limited to the visible range.
  double x = set->x_arg + d.x * chart->get_x_range() / W;
  x = std::max(chart->get_x_min(), std::min(chart->get_x_max(), x));
  (void)pm->set_x_real(x, (int8_t)idx);
  if (set->type != MARKER_TYPE_FIX) return;
  double change;
  if (chart->get_ref_type() == REF_MAG_LOG && chart->get_y_scale()) {
    // On the linear scale the panel height stands for the reference level in volts, so the step is
    // added in volts. The minus sign is needed because screen rows grow downwards.
    const double dV = -d.y * (double)parm_ampt::dBmToV_f(chart->get_y_ref()) / H;
    const double V = parm_ampt::dBmToV_f(set->y_val);
    const double nv = V + dV;
    // Converts the new voltage back to dBm: 1 V across 50 ohms is 10 * log10(0.02) + 30, about 13
    // dBm. Zero volts gives minus infinity, which the isfinite test below drops.
    change = (nv == 0 ? -INFINITY : 10 * std::log10(nv * nv / parm_ampt::loadZ()) + 30) - set->y_val;
  } else {
    // The height covers ten divisions: 20 pixels up on 400 rows at 10 per division raises the
    // level by 5.
    change = -d.y * (double)chart->get_y_div() * 10 / H;
  }
  if (change != 0 && std::isfinite(change)) (void)pm->set_y_real(set->y_val + change, (int8_t)idx);
}

// ---- level lines -------------------------------------------------------------------------------------------

lv_obj_t* wndow_chart::line_obj_create(lv_obj_t* parent, line_drag_func_t func) {
  if (!parent) return nullptr;
  lv_obj_t* o = window::lv_line_obj_create(parent, lv_pct(100), 1);
  lv_obj_set_style_bg_color(o, window::color_green, 0);
  lv_obj_set_ext_click_area(o, 10);
  lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
  if (func) {
    // The handler scales the drag by this chart's axes.
    lv_obj_add_event_cb(o, line_drag_event_handler, LV_EVENT_PRESSING, this);
    // The function pointer takes the user data slot, so nothing else may be stored there;
    // line_drag_event_handler casts it back to the same type.
    lv_obj_set_user_data(o, reinterpret_cast<void*>(func));
  }
  return o;
}

// A null pt hides the line; any other shows it at that place in its parent.
void wndow_chart::line_obj_set_pos(lv_obj_t* line, const lv_point_t* pt) {
  if (!line) return;
  if (!pt) {
    lv_obj_add_flag(line, LV_OBJ_FLAG_HIDDEN);
    return;
  }
  lv_obj_clear_flag(line, LV_OBJ_FLAG_HIDDEN);
  lv_obj_set_pos(line, pt->x, pt->y);
}

// Passes the movement on as a change of level and leaves the line where it is; the next draw
// places it from the parameter.
void wndow_chart::line_drag_event_handler(lv_event_t* e) {
  auto* chart = static_cast<wndow_chart*>(lv_event_get_user_data(e));
  lv_obj_t* obj = lv_event_get_target(e);
  lv_indev_t* indev = lv_indev_get_act();
  if (!chart || !obj || !indev) return;
  auto func = reinterpret_cast<line_drag_func_t>(lv_obj_get_user_data(obj));
  const int32_t H = lv_obj_get_height(lv_obj_get_parent(obj));
  if (!func || H <= 0) return;
  lv_point_t d{0, 0};
  lv_indev_get_vect(indev, &d);
  // The lines are levels of the parameters, which remote commands set under the model's lock.
  parm_model_dispatch model;
  // The last argument tells func the unit: true for a step in level axis units, false for one in
  // volts.
  if (!chart->get_y_scale()) {
    const double delta = -d.y * (double)chart->get_y_div() * 10 / H;
    if (delta != 0) (void)func(nullptr, delta, true);
  } else {
    const double delta = -d.y * (double)parm_ampt::dBmToV_f(chart->get_y_ref()) / H;
    if (delta != 0) (void)func(nullptr, delta, false);
  }
}
