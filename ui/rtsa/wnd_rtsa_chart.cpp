// The RTSA spectrum and PvT charts: axes and labels from the RTSA record, the marker read-out, trace
// drawing, indicators and the bottom pop-up panels.
#include "ui/rtsa/wnd_rtsa_chart.h"

#include <algorithm>
#include <cmath>

#include "parameter/base/parm_base.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/rtsa/parm_rtsa_ampt.h"
#include "parameter/rtsa/parm_rtsa_bw.h"
#include "parameter/rtsa/parm_rtsa_freq.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_peak.h"
#include "parameter/rtsa/parm_rtsa_sw.h"
#include "parameter/rtsa/parm_rtsa_trace.h"
#include "ui/base/menu_item.h"
#include "ui/base/wnd_mode.h"
#include "ui/base/wnd_pts_table.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_rtsa.h"
#include "ui/language/lg_spectrum.h"
#include "ui/rtsa/wnd_rtsa.h"

// Builds an RTSA chart around pointers instead of copies: the constructor hands the generic chart
// the addresses of settings, value strings and trace buffers, so later changes show without a
// rebuild. refresh then only rebinds what depends on the current settings and lets the base update
// itself. In a drawing pass, draw_chart_series picks the visible traces and draws them, and the
// indicator methods lay markers, limits and level lines over them. Settings that a remote command
// can write are read under parm_model_dispatch. The bottom items open panels whose entries belong
// to the item and are deleted when it closes.
lv_style_t wnd_rtsa_chart::chart_checked_style;

namespace {

// Loaded afresh at each call and possibly null, so callers test the result before using it.
parm_system* sys() { return window::parm_sys.load(); }

// The value strings of the parameter objects are bound by pointer; the chart only reads them.
std::string* bind(const std::string& s) { return const_cast<std::string*>(&s); }

constexpr const char* DELTA = "\xCE\x94";

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_rtsa_chart::wnd_rtsa_chart(wnd_rtsa* mode, lv_obj_t* parent, bool density, bool pvt, float* buf, uint32_t pts)
    : wndow_chart(parent), pvt_trace(pvt), density_trace(density) {
  // Everything bound here is kept by address, so the settings record, the parameter objects and
  // the mode's buffers have to outlive the chart.
  parm_system* s = sys();
  if (s && s->app_parm) prtsa = &s->app_parm->parm_RTSA;
  if (s) {
    // Each cast gives null when the system holds an object of another type, which is why the
    // bindings below are guarded one by one.
    freq_cls = dynamic_cast<parm_rtsa_freq*>(s->freq);
    ampt_cls = dynamic_cast<parm_rtsa_ampt*>(s->ampt);
    swep_cls = dynamic_cast<parm_rtsa_sw*>(s->sw);
    bw_cls = dynamic_cast<parm_rtsa_bw*>(s->bw);
    trace_cls = dynamic_cast<parm_rtsa_trace*>(s->trace);
  }
  rtsa_rst = mode ? reinterpret_cast<mtd_rtsa_result_t*>(mode->mtd_rst_data) : nullptr;

  if (prtsa) {
    rtsa_record_t& r = rec(*prtsa);
    // The PvT chart takes its range from the time limits in the frequency object and has its own
    // reference and scale; the other charts use the start and stop frequencies of the record.
    if (pvt_trace && freq_cls) {
      set_x_type(CHART_X_TIME);
      set_x_range(&freq_cls->pvt_start, &freq_cls->pvt_stop);
      set_ref_pos(REF_POS_TOP);
      set_y_ref(&r.ampt.pvt_y_attr.ref, &r.ampt.pvt_y_attr.div);
    } else {
      set_x_type(CHART_X_FREQ);
      set_x_range(&r.freq.base.start, &r.freq.base.stop);
      set_y_ref(&r.ampt.sa.base.y_attr.ref, &r.ampt.sa.base.y_attr.div);
    }
    if (ampt_cls) {
      set_lab(&top_labs[0][0], "", nullptr, nullptr);
      if (pvt_trace) {
        set_lab(&top_labs[0][1], "Scale", bind(ampt_cls->get_pvt_YScale_str()), nullptr);
        set_lab(&top_labs[1][1], "Ref Lel", bind(ampt_cls->get_pvt_ref_str()), nullptr);
      } else {
        set_lab(&top_labs[0][1], "Scale", bind(ampt_cls->get_YScale_str()), nullptr);
        set_lab(&top_labs[1][1], "Ref Lel", bind(ampt_cls->get_ref_str()), nullptr);
      }
      set_lab(&top_labs[1][0], "Ref Ofs", bind(ampt_cls->get_ofs_str()), nullptr);
    }
    if (pvt_trace && freq_cls) {
      set_lab(&bot_labs[0][0], "", bind(freq_cls->get_PVT_start_str()), nullptr);
      // The chart's own string is bound here while still empty; refresh fills it with the span
      // text.
      set_lab(&bot_labs[0][1], "Acq BW", &acq_bw_str, nullptr);
      set_lab(&bot_labs[1][0], "Scale/Div", bind(freq_cls->get_x_ref_scale_str()), nullptr);
      set_lab(&bot_labs[2][0], "", bind(freq_cls->get_PVT_stop_str()), nullptr);
    } else if (freq_cls) {
      set_lab(&bot_labs[0][0], "Start", &freq_cls->shortStart, nullptr);
      if (bw_cls) set_lab(&bot_labs[0][1], "RBW", bind(bw_cls->get_rbw_short_str()), nullptr);
      set_lab(&bot_labs[1][0], "Offset", &freq_cls->shortFOffset, nullptr);
      set_lab(&bot_labs[2][0], "Stop", &freq_cls->shortStop, nullptr);
    }
    set_lab(&bot_labs[1][1], "", nullptr, nullptr);
    if (swep_cls) set_lab(&bot_labs[2][1], "Acq Time", bind(swep_cls->get_acquire_time_str()), nullptr);

    set_x_cnt(&r.sw.base.points);
    set_y_type(REF_MAG_LOG);
    set_y_scale(&r.ampt.sa.base.scl_type);
  }
  // The three kinds differ in their source: PvT draws the caller's buf with its own display flag,
  // density only the first trace, in white, and the spectrum chart all traces of the mode, with
  // the list index as slot number.
  if (mode && !mode->trace_s.empty()) {
    if (pvt_trace) {
      bool* shown = prtsa ? &rec(*prtsa).trace.pvt_trace.display : nullptr;
      add_trace(buf, pts, mode->trace_s[0].color, shown, 0);
    } else if (density_trace) {
      trace_info_t& t = mode->trace_s[0];
      add_trace(t.data.buff, parm_system::get_max_pts(), window::color_white, t.set ? &t.set->display : nullptr, 0);
    } else {
      for (size_t i = 0; i < mode->trace_s.size(); i++) {
        trace_info_t& t = mode->trace_s[i];
        add_trace(t.data.buff, parm_system::get_max_pts(), t.color, t.set ? &t.set->display : nullptr, uint8_t(i));
      }
    }
  }
  set_wave_bg_sw(density_trace);
  lv_obj_t* root = get_wnd();
  if (root) lv_obj_set_width(root, lv_pct(100));
  build(-1);
  if (root) lv_obj_set_width(root, lv_pct(100));

  static const menu_item::item_opn_cb_t opened[3] = {&item_param1_opened_cb, &item_param2_opened_cb,
                                                       &item_param3_opened_cb};
  for (int c = 0; c < 3; c++)
    if (bot_item[c]) {
      // The mode pointer comes back as data in the opened callbacks, which pass it on to the click
      // callbacks of the entries they create.
      bot_item[c]->set_function(opened[c], mode);
      bot_item[c]->set_clickable(true);
    }
  // LVGL gives a press to the deepest clickable object under it, so with the flag cleared on the
  // direct children a press there falls through to the root, which is made clickable below.
  // wave_panel is given the flag explicitly afterwards.
  if (root)
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(root); i++) lv_obj_clear_flag(lv_obj_get_child(root, i), LV_OBJ_FLAG_CLICKABLE);

  parm_rtsa_marker* mk = s ? dynamic_cast<parm_rtsa_marker*>(s->marker) : nullptr;
  if (mk) {
    // PvT and spectrum markers are separate lists with their own counts; the drawing and read-out
    // code makes the same choice by pvt_trace.
    if (pvt_trace) mrk_obj_create(wave_panel, mk->ppvt_mrk_list, mk->get_pvt_num());
    else mrk_obj_create(wave_panel, mk->mrk_list, mk->get_mrk_num());
  }
  display_line_obj = line_obj_create(wave_panel, &parm_meas::set_displayline_vec);
  trigger_line_obj = line_obj_create(wave_panel, &parm_trigger::set_trig_level_vec);

  // The style is static and refilled by each new chart. The reset frees the property storage left
  // by the previous construction; lv_style_init alone would just zero the struct and leak it.
  lv_style_reset(&chart_checked_style);
  lv_style_init(&chart_checked_style);
  lv_style_set_outline_width(&chart_checked_style, 2);
  // A negative pad moves the outline inwards: with width 2 and pad -3 it runs from 3 to 1 pixels
  // inside the root's edge, so it needs no room outside the object and leaves the 1-pixel border
  // free.
  lv_style_set_outline_pad(&chart_checked_style, -3);
  lv_style_set_outline_color(&chart_checked_style, lv_theme_get_color_primary(root));
  if (root) {
    lv_obj_add_flag(root, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_clear_state(root, LV_STATE_CHECKED);
    // Bound to the checked state only, so focusing a view takes no more than setting or clearing
    // that state on its root.
    lv_obj_add_style(root, &chart_checked_style, LV_STATE_CHECKED);
  }
  if (wave_panel) lv_obj_add_flag(wave_panel, LV_OBJ_FLAG_CLICKABLE);
  set_mrk_clickable(true);
  set_tick_font(&ft_weimihei_unicode_12);
  set_tick_ForeAft_show(false);
  set_bot_font(window::font_third);
  set_border_width(1);
}

// The pop-up panels' items are children of the bottom items, which the chart base deletes.
wnd_rtsa_chart::~wnd_rtsa_chart() = default;

// ---- texts -------------------------------------------------------------------------------------------

std::vector<uint8_t> wnd_rtsa_chart::draw_order(int t, uint8_t current) {
  // With t = 3 and current = 1 the result is 0, 2, 1; with current = 5 it is 0, 1, 2. Later
  // entries are painted over earlier ones.
  std::vector<uint8_t> order;
  for (int i = 0; i < t; i++)
    if (i != current) order.push_back(uint8_t(i));
  if (current < t) order.push_back(current);
  return order;
}

// Rebinds labels first and calls the base last, so the base works with the new bindings. The base
// refresh runs even when the record or the parameter objects are missing.
void wnd_rtsa_chart::refresh() {
  if (prtsa && freq_cls && ampt_cls) {
    // The record and the texts the labels point at are written by remote setters under the model lock.
    parm_model_dispatch model;
    rtsa_record_t& r = rec(*prtsa);
    parm_ampt_t& a = r.ampt.sa.base;
    // A non-zero scale type selects the second unit entry, zero the first.
    set_tick_unit(&a.unit[a.scl_type ? 1 : 0]);
    // An offset smaller than 0.1 in magnitude counts as none and blanks the label: 0.05 hides it,
    // -3 shows it. The frequency offset below follows the same rule.
    if (std::fabs(parm_ampt::get_offset()) < 0.1) set_lab(&top_labs[1][0], "", nullptr, nullptr);
    else set_lab(&top_labs[1][0], "Ref Ofs", bind(ampt_cls->get_ofs_str()), nullptr);
    // The PvT chart skips this block, because its bottom labels hold times and keep the bindings
    // made in the constructor.
    if (get_x_type() == CHART_X_FREQ) {
      set_lab(&bot_labs[0][0], "Start", &freq_cls->shortStart, nullptr);
      set_lab(&bot_labs[2][0], "Stop", &freq_cls->shortStop, nullptr);
      if (std::fabs(r.freq.base.foffset) < 0.1) set_lab(&bot_labs[1][0], "", nullptr, nullptr);
      else set_lab(&bot_labs[1][0], "Offset", &freq_cls->shortFOffset, nullptr);
    }
    if (pvt_trace) acq_bw_str = parm_freq::get_span_str();
  }
  wndow_chart::refresh();
}

void wnd_rtsa_chart::mrk_refresh() {
  // The four strings are shared by all charts, so calls must not overlap. Each call either fills
  // all four or clears all four, which keeps one chart's read-out from appearing in another.
  static std::string* tab_v = new std::string[4];
  parm_system* s = sys();
  auto* mk = s ? dynamic_cast<parm_rtsa_marker*>(s->marker) : nullptr;
  bool shown = false;
  // The texts are copied under the lock that a remote marker move writes them under.
  {
    parm_model_dispatch model;
    if (mk && prtsa) {
      const rtsa_record_t& r = rec(*prtsa);
      // The settings entry says whether and how the marker is shown; the matching run entry holds
      // the texts worked out for it. Both have to exist.
      const MkSetData_t* cur = pvt_trace ? mk->ppvt_mrk_cur : mk->mrk_cur;
      const run_marker* run = pvt_trace ? mk->ppvt_run_cur : mk->run_cur;
      const uint8_t idx = pvt_trace ? mk->get_pvt_cur() : mk->get_cur_mrk();
      if (cur && run) {
        shown = r.trace.base.trace[cur->ref_tr % 6].display && cur->type != MARKER_TYPE_CLOSE;
        if (shown) {
          // Marker numbers are zero-based inside and one-based on screen: idx 0 reads "Mkr1:",
          // with the delta sign in front for a delta marker.
          tab_v[0] = std::string(cur->type == MARKER_TYPE_DELTA ? DELTA : "") + "Mkr" + std::to_string(idx + 1) + ":";
          tab_v[1] = run->x_str_pre;
          // A PvT marker is treated as having no function, so it falls to the default case and
          // shows its amplitude. Functions without a case of their own end there too.
          const uint8_t func = pvt_trace ? uint8_t(MARKER_FUN_CLOSE) : mk->get_func_type(idx);
          switch (func) {
            case MARKER_FUN_NOISE: tab_v[2] = "Noise:", tab_v[3] = run->func_str; break;
            case MARKER_FUN_PWR: tab_v[2] = "Power:", tab_v[3] = run->func_str; break;
            case MARKER_FUN_DEN: tab_v[2] = "Density:", tab_v[3] = run->func_str; break;
            default: tab_v[2] = "Ampt:", tab_v[3] = run->y_str; break;
          }
        }
      }
    }
  }
  if (!shown)
    for (int i = 0; i < 4; i++) tab_v[i].clear();
  // Done after the lock is released, from the copies; lv_label_set_text makes its own copy of the
  // text.
  for (int i = 0; i < 4; i++)
    if (top_mrk_labs[i]) lv_label_set_text(top_mrk_labs[i], tab_v[i].c_str());
}

std::string wnd_rtsa_chart::top_text(int col, int line) const {
  const lv_obj_t* l = top_labs[col][line].lab;
  return l ? lv_label_get_text(l) : std::string();
}

std::string wnd_rtsa_chart::bot_text(int col, int line) const {
  const lv_obj_t* l = bot_labs[col][line].lab;
  return l ? lv_label_get_text(l) : std::string();
}

std::string wnd_rtsa_chart::mrk_text(int i) const {
  const lv_obj_t* l = (i >= 0 && i < 4) ? top_mrk_labs[i] : nullptr;
  return l ? lv_label_get_text(l) : std::string();
}

// ---- drawing -------------------------------------------------------------------------------------------

void wnd_rtsa_chart::draw_chart_series(lv_obj_t* obj, const lv_area_t* area) {
  // Cleared before the early return, so last_drawn() reports nothing after a pass without result
  // or settings.
  drawn.clear();
  if (!rtsa_rst || !prtsa) return;
  const int32_t w = lv_obj_get_width(obj), h = lv_obj_get_height(obj);
  const int32_t x0 = obj->coords.x1, y0 = obj->coords.y1;
  const uint32_t n = get_x_cnt();
  convert_parm c;
  cal_trace_convert_parm(obj, &rtsa_rst->data.info, &c);
  {
    // The current trace and the display flags are settings a remote command writes under the model lock.
    parm_model_dispatch model;
    // Only the choice of slots needs the lock; drawing runs afterwards from the list. A slot
    // without a display flag or data is left out. On a chart with a single trace, a current index
    // of 3 still gives slot 0, so that trace is not lost.
    for (uint8_t i : draw_order(trace_num, rec(*prtsa).trace.base.base.trace_idx))
      if (trace_ll[i].state_p && *trace_ll[i].state_p && trace_ll[i].data) drawn.push_back(i);
  }
  for (uint8_t i : drawn) {
    // The line descriptor is reused for each trace, so its colour has to be set before every
    // draw_trace call.
    line_dsc_w_1px.color = trace_ll[i].color;
    // The conversion gives the first sample, the sample count and the horizontal shift. The zoomed
    // point count is cut to an integer: 1001 points at zoom 0.5 give 500.
    draw_trace(obj, area, trace_ll[i].data + c.dat_ofs, c.dat_len, uint32_t(n * c.x_zoom), c.x_ofs + x0, y0, w, h,
               &line_dsc_w_1px);
  }
}

void wnd_rtsa_chart::draw_common_indicator(lv_obj_t* obj, const lv_area_t* area) {
  if (!prtsa) return;
  // A remote search fills the peak table and reads the markers on the dispatch thread, under this lock.
  parm_model_dispatch model;
  const rtsa_record_t& r = rec(*prtsa);
  parm_system* s = sys();
  if (parm_base::run_state.WAIT_TRIG.load()) {
    lab_dsc_ft_pri.color = window::color_yellow;
    draw_text(obj, area, LV_ALIGN_TOP_LEFT, lv_point_t{100, 50}, &lab_dsc_ft_pri, "Waiting for trigger");
  }
  // Corrections, limit lines and peak numbers are drawn on the spectrum chart alone. The
  // correction curve also needs its point table to be open for editing, and its index is checked
  // before the arrays are read.
  if (!pvt_trace && !density_trace && s) {
    if (wnd_pts_table::is_corr_edit() && ampt_cls) {
      const uint8_t k = r.ampt.sa.base.corr_idx;
      if (k < AMPT_CORR_MAX) draw_corr(obj, area, &ampt_cls->corr_pt_ll[k], r.ampt.sa.base.corr[k].ena);
    }
    if (s->meas) draw_limit(obj, area, s->meas->limit_pt_ll, s->meas->meas_str->limits, s->meas->get_limit_num());
    if (s->peak && r.peak.pkTable) draw_peak(obj, area, s->peak->peak_data_table.table, MTD_PEAK_NUM);
  }
  auto* mk = s ? dynamic_cast<parm_rtsa_marker*>(s->marker) : nullptr;
  if (mk) {
    if (pvt_trace) draw_marker(obj, area, mk->get_pvt_cur(), mk->pvt_run_list);
    else draw_marker(obj, area, mk->get_cur_mrk(), mk->run_list);
  }
  // The on/off condition is passed in instead of guarding the call, so the helper is told on every
  // pass when the line is off as well. The display line works the same way.
  if (s && s->trigger)
    draw_line_obj(obj, area, trigger_line_obj, r.trig.base.trigType == 2, r.trig.base.trigLevel, "Trigger Line", true);
  draw_line_obj(obj, area, display_line_obj, r.meas.base.displayLine, r.meas.base.display_dbm, "Display Line", true);
}

void wnd_rtsa_chart::draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) { draw_common_indicator(obj, area); }

void wnd_rtsa_chart::draw_marker_extra(lv_obj_t* obj, const lv_area_t* area, lv_obj_t* mrk_obj, uint8_t idx,
                                       lv_color_t color) {
  parm_system* s = sys();
  // The N dB and band marks belong to the spectrum markers.
  if (pvt_trace || !prtsa || !mrk_obj || idx >= MARKER_MAX || !s || !s->marker) return;
  const mrk_sa_attr_t& A = rec(*prtsa).marker.samk.sa[idx];
  // mrk_cur points into mrk_list, so comparing addresses tells whether idx is the current marker.
  const bool current = s->marker->mrk_cur == &s->marker->mrk_list[idx];
  // Any active function asks for band marks, but only power and density set full: a noise marker
  // gets band true and full false.
  const bool band = A.func_type != MARKER_FUN_CLOSE;
  const bool full = A.func_type == MARKER_FUN_PWR || A.func_type == MARKER_FUN_DEN;
  // At zero span the horizontal axis is time, so the sweep time stands in for the span; without a
  // sweep object it is 0.
  const double span = parm_freq::get_span() == 0 ? (swep_cls ? swep_cls->fact_swt : 0) : parm_freq::get_span();
  draw_ndb_band_marks(obj, area, mrk_obj, A, s->marker->run_list[idx], current, color, band, full, span);
}

// ---- pop-up panels -------------------------------------------------------------------------------------

namespace {

// Creates an entry and links it both ways: parent_item points up, and child_items lets panel_close
// delete it later. An entry left out of that list would survive the closing of the panel. The
// value string is bound by address and must outlive the entry.
menu_item* str_item(lv_obj_t* box, menu_item* parent, uint32_t mod, uint8_t unit, uint8_t item,
                    menu_item::item_clk_cb_t cb, void* data, std::string* value) {
  auto* it = new menu_item(box, lg_get_item(mod, unit, item), cb, data, value);
  it->parent_item = parent;
  parent->child_items.push_back(it);
  return it;
}

// As str_item, with a check callback and a bound bool added for entries that have an automatic
// switch; its texts come from the SA unit alone.
menu_item* comb_item(lv_obj_t* box, menu_item* parent, uint8_t unit, uint8_t item, menu_item::item_ckd_cb_t ckd,
                     menu_item::item_clk_cb_t cb, void* data, bool* state, std::string* value) {
  auto* it = new menu_item(box, lg_get_item(LG_MOD_SA, unit, item), ckd, cb, data, state, value);
  it->parent_item = parent;
  parent->child_items.push_back(it);
  return it;
}

void panel_close(menu_item* item) {
  for (menu_item* c : item->child_items) delete c;
  // The list must be emptied after the deletes, or the next close would delete the same entries
  // again.
  item->child_items.clear();
}

// The system object when the panel opens with the objects it edits; otherwise (closing, or nothing to
// edit) the panel's items are deleted and null is returned.
parm_system* panel_open(menu_item* item, lv_obj_t* box) {
  parm_system* s = sys();
  // A non-null result guarantees freq, bw and sw, so the callers use them without further tests.
  // Existing entries are not removed on opening, so each opening has to be followed by a closing
  // call, the one with a null box.
  if (box && s && s->freq && s->bw && s->sw) return s;
  panel_close(item);
  return nullptr;
}

// Label positions in the SA and RTSA text units.
constexpr uint8_t SA_CF = 0, SA_START = 2, SA_OFFSET = 4, SA_RBW = 0, SA_SWT = 0, RT_SPAN = 1, RT_STOP = 3;

// The RBW and acquisition-time entries act on the real-time mode's own settings, the ones its bandwidth and
// sweep pages set and its chart shows: the RBW choice with its automatic switch, and the acquisition time
// within its own bounds.
void rbw_auto_checked_cb(menu_item* item, void*, bool state) {
  parm_model_dispatch model;
  parm_system* s = sys();
  auto* b = s ? dynamic_cast<parm_rtsa_bw*>(s->bw) : nullptr;
  if (!b) return;
  (void)b->set_bw_auto(state);
  // Switching the automatic choice off moves the focus to the entry, ready for a value.
  if (!state && item) item->set_focus(true);
}
void rbw_clicked_cb(menu_item* item, void*) {
  parm_system* s = sys();
  // The lambda captures nothing, so it converts to the plain function pointer the keypad takes;
  // the object travels separately as the untyped argument.
  if (auto* b = s ? dynamic_cast<parm_rtsa_bw*>(s->bw) : nullptr)
    wnd_base::item_call_keypad_freq(item, [](void* o, double v, std::string* t) { return parm_rtsa_bw::set_rbw_near(o, v, t); }, b);
}
void acquire_time_clicked_cb(menu_item* item, void*) {
  parm_system* s = sys();
  if (auto* w = s ? dynamic_cast<parm_rtsa_sw*>(s->sw) : nullptr)
    wnd_base::item_call_keypad_time(item, [](void* o, double v, std::string* t) { return parm_rtsa_sw::set_sw_time(o, v, t); }, w);
}

}  // namespace

void wnd_rtsa_chart::item_param1_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  // A null box makes panel_open delete the entries and return null, so this one callback serves
  // both opening and closing.
  parm_system* s = item ? panel_open(item, box) : nullptr;
  if (!s) return;
  parm_freq* f = s->freq;
  auto* b = dynamic_cast<parm_rtsa_bw*>(s->bw);
  str_item(box, item, LG_MOD_SA, LG_SA_FREQ, SA_CF, &wnd_mode::item_freq_center_clicked_cb, data, &f->str_center)
      ->add_key_event(&parm_dirkey<&parm_freq::OnKey_center>, f);
  str_item(box, item, LG_MOD_SA, LG_SA_FREQ, SA_START, &wnd_mode::item_freq_start_clicked_cb, data, &f->str_start)
      ->add_key_event(&parm_dirkey<&parm_freq::OnKey_start>, f);
  // The centre and start entries are already in place here; without an RTSA bandwidth object only
  // the RBW entry is missing.
  if (!b) return;
  menu_item* rbw = comb_item(box, item, LG_SA_BW, SA_RBW, &rbw_auto_checked_cb, &rbw_clicked_cb, data,
                             b->get_auto_rbw(), bind(b->get_rbw_str()));
  // Equal start and stop mean zero span. That disables part 0 of the entry only; part 1 depends on
  // the filter test below.
  if (f->freq->stop == f->freq->start) rbw->set_enable(false, 0);
  // The rectangular window has one RBW: nothing to enter, as on the bandwidth page.
  if (*b->get_bw_filter() == 3) rbw->set_enable(false, 1);
}

void wnd_rtsa_chart::item_param2_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  parm_system* s = item ? panel_open(item, box) : nullptr;
  if (!s) return;
  parm_freq* f = s->freq;
  str_item(box, item, LG_MOD_SA, LG_SA_FREQ, SA_OFFSET, &wnd_mode::item_freq_offset_clicked_cb, data, &f->str_offset)
      ->add_key_event(&parm_dirkey<&parm_freq::OnKey_offset>, f);
}

void wnd_rtsa_chart::item_param3_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  parm_system* s = item ? panel_open(item, box) : nullptr;
  if (!s) return;
  parm_freq* f = s->freq;
  // Checked before any entry is made, so without an RTSA sweep object this panel stays empty
  // instead of showing only the frequency entries.
  auto* w = dynamic_cast<parm_rtsa_sw*>(s->sw);
  if (!w) return;
  str_item(box, item, LG_MOD_RTSA, LG_RTSA_FREQ, RT_SPAN, &wnd_mode::item_freq_span_clicked_cb, data, &f->str_span)
      ->add_key_event(&parm_dirkey<&parm_freq::OnKey_span>, f);
  str_item(box, item, LG_MOD_RTSA, LG_RTSA_FREQ, RT_STOP, &wnd_mode::item_freq_stop_clicked_cb, data, &f->str_stop)
      ->add_key_event(&parm_dirkey<&parm_freq::OnKey_stop>, f);
  // The switch state and the value are the acquisition time's own, and the direction keys step it
  // through the RTSA setter.
  comb_item(box, item, LG_SA_SW, SA_SWT, &wnd_mode::item_sw_time_auto_checked_cb, &acquire_time_clicked_cb, data,
            w->get_auto_acquire(), bind(w->get_acquire_time_str()))
      ->add_key_event(&parm_dirkey<&parm_rtsa_sw::set_sw_time_dirkey>, w);
}

// ---- plot place --------------------------------------------------------------------------------------

lv_coord_t wnd_rtsa_chart::tick_width() const {
  // Measures the texts themselves, without wrapping, so the result does not depend on a finished
  // layout but does follow the label texts: call it after they are updated. Empty labels are
  // skipped, and with no text at all the width is 0.
  lv_coord_t w = 0;
  for (lv_obj_t* l : tick_labs) {
    const char* t = l ? lv_label_get_text(l) : nullptr;
    if (!t || !t[0]) continue;
    lv_point_t sz;
    lv_txt_get_size(&sz, t, lv_obj_get_style_text_font(l, LV_PART_MAIN),
                    lv_obj_get_style_text_letter_space(l, LV_PART_MAIN), 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    w = std::max<lv_coord_t>(w, sz.x);
  }
  return w;
}

lv_coord_t wnd_rtsa_chart::plot_left() const { return inset_left() + tick_width(); }

void wnd_rtsa_chart::tick_column(lv_coord_t gutter) {
  // LVGL keeps the pointer to the column template, so the array is a member; a local one would
  // dangle. With ticks 40 wide, a gutter of 60 gives a 60-pixel column and a gutter of 30 is
  // raised to 40.
  plot_cols[0] = std::max<lv_coord_t>(gutter, tick_width());
  lv_obj_set_style_grid_column_dsc_array(get_wnd(), plot_cols, 0);
  // End alignment keeps the labels against the plot, so spare width in the column appears to their
  // left.
  lv_obj_set_grid_cell(tick_cont, LV_GRID_ALIGN_END, 0, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
}

void wnd_rtsa_chart::set_plot_insets(lv_coord_t left, lv_coord_t right) {
  lv_obj_t* root = get_wnd();
  if (!root || !tick_cont) return;
  // The left distance counts from the outer edge but the column starts after the inset: left 70
  // with an inset of 10 gives a gutter of 60. This reverses the sum in plot_left.
  tick_column(left - inset_left());
  set_inset_right(right);
  // Makes LVGL place the children again with the new columns and right inset.
  lv_obj_mark_layout_as_dirty(root);
}
