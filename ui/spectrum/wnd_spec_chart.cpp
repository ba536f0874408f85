// The SA chart: axes and labels from the SA record, the marker read-out, trace drawing, indicators and the
// bottom pop-up panels.
#include "ui/spectrum/wnd_spec_chart.h"

#include <cmath>
#include <cstdio>

#include "parameter/base/parm_base.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_bw.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_sw.h"
#include "ui/base/menu_item.h"
#include "ui/base/wnd_mode.h"
#include "ui/base/wnd_pts_table.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_spectrum.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace {

// Can return null, so its callers test the result before they use it.
parm_system* sys() { return window::parm_sys.load(); }

// The value strings of the parameter objects are bound by pointer; the chart only reads them.
std::string* bind(const std::string& s) { return const_cast<std::string*>(&s); }

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_spec_chart::wnd_spec_chart(wnd_mode* mode, lv_obj_t* par) : wndow_chart(par) {
  bot_swt_str.clear();
  bottom_dis_cf = false;
  trace_bg_buf = nullptr;
  display_line_obj = trigger_line_obj = nullptr;
  parm_system* s = sys();
  if (s && s->app_parm) psa = &s->app_parm->parm_SA;
  if (s) {
    // These casts are unchecked: the chart may be created only while the system holds the SA
    // versions of these objects, and they must live as long as the chart uses the pointers.
    freq_cls = static_cast<parm_sa_freq*>(s->freq);
    ampt_cls = static_cast<parm_sa_ampt*>(s->ampt);
    swep_cls = static_cast<parm_sa_sw*>(s->sw);
    bw_cls = static_cast<parm_sa_bw*>(s->bw);
  }
  sa_rst = mode ? reinterpret_cast<mtd_spec_result_t*>(mode->mtd_rst_data) : nullptr;

  // The record's fields are handed over by address. refresh sets the axis type, the x range and
  // the tick unit again, but relies on these calls for the point count, the reference level and
  // the scale.
  if (psa) {
    sa_record_t& r = rec(*psa);
    set_x_type(CHART_X_FREQ);
    set_x_range(&r.freq.base.start, &r.freq.base.stop);
    set_x_cnt(&r.sw.base.points);
    set_y_type(REF_MAG_LOG);
    set_y_ref(&r.ampt.base.y_attr.ref, &r.ampt.base.y_attr.div);
    set_y_scale(&r.ampt.base.scl_type);
  }
  if (mode)
    for (size_t i = 0; i < mode->trace_s.size(); i++) {
      trace_info_t& t = mode->trace_s[i];
      add_trace(t.data.buff, parm_system::get_max_pts(), t.color, t.set ? &t.set->display : nullptr, uint8_t(i));
    }
  // The base class builds the widgets here. The labels, bottom items and wave panel used below
  // depend on it, so the order has to stay.
  build(-1);
  // The bottom labels' shared style keeps the font of the first graphics start-up; the chart's own font
  // setting stays right when the fonts are loaded again (a new start-up in the same process).
  for (auto& col : bot_labs)
    for (lab_attr_t& l : col)
      if (l.lab) lv_obj_set_style_text_font(l.lab, window::font_second, 0);

  if (ampt_cls) {
    set_lab(&top_labs[0][0], "", nullptr, nullptr);
    set_lab(&top_labs[0][1], "Scale", bind(ampt_cls->get_YScale_str()), nullptr);
    set_lab(&top_labs[1][0], "Ref Ofs", bind(ampt_cls->get_ofs_str()), nullptr);
    set_lab(&top_labs[1][1], "Ref Lel", bind(ampt_cls->get_ref_str()), nullptr);
  }
  if (bw_cls) {
    set_lab(&bot_labs[0][1], "RBW", bind(bw_cls->get_rbw_short_str()), &bw_cls->bw->AutoRBW);
    set_lab(&bot_labs[1][1], "VBW", bind(bw_cls->get_vbw_short_str()), &bw_cls->bw->AutoVBW);
  }
  // This value is composed by the chart itself, so it lives in a member whose address stays valid
  // while refresh assigns new text to it.
  set_lab(&bot_labs[2][1], "", &bot_swt_str, swep_cls ? &swep_cls->sw->AutoSWTTime : nullptr);

  // One callback for each bottom column, in order: the left one edits centre, start and RBW, the
  // middle one offset and VBW, the right one span, stop, sweep time and points. The mode window
  // goes along as data and is passed on to the panel items' own callbacks.
  static const menu_item::item_opn_cb_t opened[3] = {&item_param1_opened_cb, &item_param2_opened_cb,
                                                       &item_param3_opened_cb};
  for (int c = 0; c < 3; c++)
    if (bot_item[c]) {
      bot_item[c]->set_function(opened[c], mode);
      bot_item[c]->set_clickable(true);
    }
  if (s && s->marker) mrk_obj_create(wave_panel, s->marker->mrk_list, s->marker->get_mrk_num());
  display_line_obj = line_obj_create(wave_panel, &parm_meas::set_displayline_vec);
  trigger_line_obj = line_obj_create(wave_panel, &parm_trigger::set_trig_level_vec);
}

// The pop-up panels' items are children of the bottom items, which the chart base deletes.
wnd_spec_chart::~wnd_spec_chart() = default;

// Only the pointer is kept, so the buffer stays the caller's and must live until another call
// replaces it or passes null.
void wnd_spec_chart::set_bg_trace(amp_t* trace, size_t len, lv_palette_t color) {
  trace_bg_buf = trace;
  trace_bg_len = len;
  trace_bg_color = lv_palette_main(color);
}

void wnd_spec_chart::botton_dis_cf(bool cf) { bottom_dis_cf = cf; }

// ---- texts -------------------------------------------------------------------------------------------

std::string wnd_spec_chart::swt_label(double swt, bool fft, uint32_t pts) {
  // The comparison is strict: exactly 4000 s is shown without the ">", and 5000 s reads as ">"
  // before the text for 4000 s.
  const std::string t = swt > 4000 ? ">" + parm_base::time_to_str(4000, 2) : parm_base::time_to_str(swt, 2);
  return std::string("SWT") + (fft ? "(FFT):" : ":") + " " + t + ", " + "pts: " + std::to_string(pts);
}

std::vector<uint8_t> wnd_spec_chart::draw_order(int t, uint8_t active) {
  // With t = 6 and active = 2 the order is 0, 1, 3, 4, 5, 2. An active index of t or more is not
  // appended, so the result never holds an index outside the t traces; the order is then simply 0
  // to t - 1.
  std::vector<uint8_t> order;
  for (int i = 0; i < t; i++)
    if (i != active) order.push_back(uint8_t(i));
  if (active < t) order.push_back(active);
  return order;
}

void wnd_spec_chart::refresh() {
  // Without the record or the parameter objects there is nothing to derive texts from, so just the
  // base class refreshes.
  if (!psa || !freq_cls || !ampt_cls) {
    wndow_chart::refresh();
    return;
  }
  {
    // The record, the sweep time and the texts the labels point at are written by remote setters under
    // the model lock.
    parm_model_dispatch model;
    sa_record_t& r = rec(*psa);
    // In zero span, start and stop coincide and a frequency axis would have no width, so the axis
    // runs over time from 0 to the sweep time.
    if (parm_freq::is_zero_span()) {
      set_x_type(CHART_X_TIME);
      set_x_range(0.0, parm_sweep::get_swt());
    } else {
      set_x_type(CHART_X_FREQ);
      set_x_range(r.freq.base.start, r.freq.base.stop);
    }
    parm_ampt_t& a = r.ampt.base;
    // The record holds separate units for the two kinds of scale: entry 0 when scl_type is zero,
    // entry 1 otherwise.
    set_tick_unit(&a.unit[a.scl_type ? 1 : 0]);
    if (bot_cont) {
      // The flag is set or cleared on each refresh, so the bottom labels return as soon as another
      // measurement is selected.
      if (r.meas.base.meas_opt == MEASURE_HARMONICS) lv_obj_add_flag(bot_cont, LV_OBJ_FLAG_HIDDEN);
      else lv_obj_clear_flag(bot_cont, LV_OBJ_FLAG_HIDDEN);
    }
    // Labels keep their contents between refreshes, so both branches write both labels; otherwise
    // the scale per division would stay visible after a change to the linear scale.
    if (get_y_scale()) {
      set_lab(&top_labs[0][0], "Line", nullptr, nullptr);
      set_lab(&top_labs[0][1], "", nullptr, nullptr);
    } else {
      set_lab(&top_labs[0][0], "Log", nullptr, nullptr);
      set_lab(&top_labs[0][1], "Scale", bind(ampt_cls->get_YScale_str()), nullptr);
    }
    // An offset smaller than 0.1 either way counts as none: 0.05 blanks the label, -3 shows it.
    // The frequency offset below follows the same rule.
    if (std::fabs(parm_ampt::get_offset()) < 0.1) set_lab(&top_labs[1][0], "", nullptr, nullptr);
    else set_lab(&top_labs[1][0], "Ref Ofs", bind(ampt_cls->get_ofs_str()), nullptr);
    if (bottom_dis_cf) {
      set_lab(&bot_labs[0][0], "Center", &freq_cls->shortCenter, nullptr);
      set_lab(&bot_labs[2][0], "Span", &freq_cls->shortSpan, nullptr);
    } else {
      set_lab(&bot_labs[0][0], "Start", &freq_cls->shortStart, nullptr);
      set_lab(&bot_labs[2][0], "Stop", &freq_cls->shortStop, nullptr);
    }
    if (std::fabs(r.freq.base.foffset) < 0.1) set_lab(&bot_labs[1][0], "", nullptr, nullptr);
    else set_lab(&bot_labs[1][0], "Offset", &freq_cls->shortFOffset, nullptr);
    // The FFT mark comes from the settings stored with the result, so it describes the sweep
    // behind the data and not a setting just changed in the record.
    const bool fft = sa_rst && sa_rst->data.info.set.sweep.sw_type == SW_TYPE_FFT;
    bot_swt_str = swt_label(parm_sweep::get_swt(), fft, get_x_cnt());
  }
  wndow_chart::refresh();
}

void wnd_spec_chart::mrk_refresh() {
  // The strings persist between calls, but no old text can reach the labels: each call either
  // assigns all four or clears all four.
  static std::string* tab_v = new std::string[4];
  parm_system* s = sys();
  auto* mk = s ? static_cast<parm_sa_marker*>(s->marker) : nullptr;
  bool shown = false;
  // The texts are copied under the lock that a remote marker move writes them under.
  {
    parm_model_dispatch model;
    if (mk && mk->mrk_cur && mk->run_cur && psa) {
      const sa_record_t& r = rec(*psa);
      const MkSetData_t& cur = *mk->mrk_cur;
      const uint8_t idx = mk->get_cur_mrk();
      // The read-out needs a marker that is on and whose trace is displayed. The remainder keeps
      // the trace number within the six traces.
      shown = r.trace.trace[cur.ref_tr % 6].display && cur.type != MARKER_TYPE_CLOSE;
      if (shown) {
        const std::string num = std::to_string(idx + 1);
        if (r.marker.count_sw) {
          tab_v[0] = "Cnt" + num + ":";
          tab_v[1] = mk->get_counter_str();
        } else {
          // The two bytes are the UTF-8 form of the Greek capital delta. The index counts from 0,
          // so a delta marker with idx = 0 reads as that letter followed by "Mkr1:".
          tab_v[0] = std::string(cur.type == MARKER_TYPE_DELTA ? "\xCE\x94" : "") + "Mkr" + num + ":";
          tab_v[1] = mk->run_cur->x_str_pre;
        }
        // A marker with one of these functions shows the function's result in place of its
        // amplitude; for any other type the amplitude is shown.
        switch (mk->get_func_type(idx)) {
          case MARKER_FUN_NOISE: tab_v[2] = "Noise:", tab_v[3] = mk->run_cur->func_str; break;
          case MARKER_FUN_PWR: tab_v[2] = "Power:", tab_v[3] = mk->run_cur->func_str; break;
          case MARKER_FUN_DEN: tab_v[2] = "Density:", tab_v[3] = mk->run_cur->func_str; break;
          default: tab_v[2] = "Ampt:", tab_v[3] = mk->run_cur->y_str; break;
        }
      }
    }
  }
  if (!shown)
    for (int i = 0; i < 4; i++) tab_v[i].clear();
  // The labels are set from the copies once the lock is released, so a remote command does not
  // wait for the label updates.
  for (int i = 0; i < 4; i++)
    if (top_mrk_labs[i]) lv_label_set_text(top_mrk_labs[i], tab_v[i].c_str());
}

std::string wnd_spec_chart::top_text(int col, int line) const {
  const lv_obj_t* l = top_labs[col][line].lab;
  return l ? lv_label_get_text(l) : std::string();
}

std::string wnd_spec_chart::bot_text(int col, int line) const {
  const lv_obj_t* l = bot_labs[col][line].lab;
  return l ? lv_label_get_text(l) : std::string();
}

// An index outside 0 to 3 gives an empty text, just as a missing label does.
std::string wnd_spec_chart::mrk_text(int i) const {
  const lv_obj_t* l = (i >= 0 && i < 4) ? top_mrk_labs[i] : nullptr;
  return l ? lv_label_get_text(l) : std::string();
}

bool wnd_spec_chart::bottom_hidden() const { return bot_cont && lv_obj_has_flag(bot_cont, LV_OBJ_FLAG_HIDDEN); }

// ---- drawing -------------------------------------------------------------------------------------------

void wnd_spec_chart::draw_chart_series(lv_obj_t* obj, const lv_area_t* area) {
  if (!sa_rst || !psa) return;
  const int32_t w = lv_obj_get_width(obj), h = lv_obj_get_height(obj);
  const int32_t x0 = obj->coords.x1, y0 = obj->coords.y1;
  const uint32_t n = get_x_cnt();
  convert_parm c;
  // c holds the part of the trace to draw (dat_ofs, dat_len) and its horizontal placement on the
  // panel (x_zoom, x_ofs), derived from the settings that came with the result.
  cal_trace_convert_parm(obj, &sa_rst->data.info, &c);
  // x_ofs is relative to the panel, so the panel's screen column is added. The line style is a
  // shared member, which is why its colour is set before each trace.
  auto draw = [&](const float* buf, lv_color_t color, const convert_parm& m) {
    line_dsc_w_1px.color = color;
    draw_trace(obj, area, buf + m.dat_ofs, m.dat_len, uint32_t(n * m.x_zoom), m.x_ofs + x0, y0, w, h,
               &line_dsc_w_1px);
  };
  // Drawn first so that the measured traces cover it.
  if (trace_bg_buf) draw(trace_bg_buf, trace_bg_color, c);
  // The measurement, the active trace and the display flags are settings a remote command writes under
  // the model lock; they are read under it, the traces (the window's own copies) drawn after it.
  uint8_t meas_opt;
  std::vector<uint8_t> shown;
  {
    parm_model_dispatch model;
    const sa_record_t& r = rec(*psa);
    meas_opt = r.meas.base.meas_opt;
    // Filtering keeps the drawing order, so the active trace, if displayed, is still the last one.
    // A trace without a display flag counts as hidden.
    for (uint8_t i : draw_order(trace_num, r.trace.base.trace_idx))
      if (trace_ll[i].state_p && *trace_ll[i].state_p) shown.push_back(i);
  }
  // The other measurements show trace 0 alone, whatever its display flag says.
  if (meas_opt != MEASURE_SWEPT_SA) {
    if (trace_num < 1) return;
    // Harmonics replaces the mapping taken from the result with the default one. The background
    // trace has already been drawn with the former.
    if (meas_opt == MEASURE_HARMONICS) trace_convert_default(&c);
    draw(trace_ll[0].data, trace_ll[0].color, c);
    return;
  }
  // The list was copied under the lock, so a flag changed meanwhile takes effect at the next
  // drawing.
  for (uint8_t i : shown) draw(trace_ll[i].data, trace_ll[i].color, c);
}

void wnd_spec_chart::draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) {
  if (!psa) return;
  // A remote search fills the peak table and its levels and reads the markers on the dispatch thread,
  // under this lock.
  parm_model_dispatch model;
  const sa_record_t& r = rec(*psa);
  parm_system* s = sys();
  // Set once for both texts below, as they share this style.
  lab_dsc_ft_pri.color = window::color_yellow;
  if (sa_rst && sa_rst->data.info.status.firstFrame)
    draw_text(obj, area, LV_ALIGN_TOP_RIGHT, lv_point_t{-50, 50}, &lab_dsc_ft_pri, "*");
  if (parm_base::run_state.WAIT_TRIG.load())
    draw_text(obj, area, LV_ALIGN_TOP_LEFT, lv_point_t{100, 50}, &lab_dsc_ft_pri, "Waiting for trigger");
  // Progress is shown for sweeps of half a second or more, outside the harmonics measurement.
  if (sa_rst && swep_cls && swep_cls->fact_swt >= 0.5 && r.meas.base.meas_opt != MEASURE_HARMONICS) {
    const uint32_t pts = sa_rst->data.info.set.sweep.points;
    const uint32_t idx = sa_rst->data.info.status.pt_idx;
    // The test also covers a result of zero points, where no index is below pts, so the division
    // never has a zero divisor. Index 250 of 1000 points gives 0.25.
    if (idx < pts) draw_indicator(obj, area, double(idx) / pts);
  }
  // The correction curve appears only while its table is being edited. k picks both the points and
  // the enable flag, so it is checked against the table size first.
  if (wnd_pts_table::is_corr_edit() && ampt_cls) {
    const uint8_t k = r.ampt.base.corr_idx;
    if (k < AMPT_CORR_MAX) draw_corr(obj, area, &ampt_cls->corr_pt_ll[k], r.ampt.base.corr[k].ena);
  }
  // The order of these steps decides what covers what: limit lines lie under peak numbers, those
  // under markers, and the measurement overlay comes on top.
  if (s && s->meas) draw_limit(obj, area, s->meas->limit_pt_ll, s->meas->meas_str->limits, s->meas->get_limit_num());
  if (s && s->peak && r.peak.base.pkTable) draw_peak(obj, area, s->peak->peak_data_table.table, MTD_PEAK_NUM);
  if (s && s->marker) draw_marker(obj, area, s->marker->get_cur_mrk(), s->marker->run_list);
  draw_measure(obj, area);
}

// Reads the record and the marker list without taking the model lock, so the caller has to hold
// it.
void wnd_spec_chart::draw_marker_extra(lv_obj_t* obj, const lv_area_t* area, lv_obj_t* mrk_obj, uint8_t idx,
                                       lv_color_t color) {
  parm_system* s = sys();
  if (!psa || !mrk_obj || idx >= MARKER_MAX || !s || !s->marker) return;
  const mrk_sa_attr_t& A = rec(*psa).marker.sa[idx];
  // mrk_cur points into mrk_list, so comparing addresses tells whether this is the selected
  // marker.
  const bool current = s->marker->mrk_cur == &s->marker->mrk_list[idx];
  const bool band = A.func_type != MARKER_FUN_CLOSE;
  // Any active function gets a band, but only power and density count as full; noise does not.
  const bool full = A.func_type == MARKER_FUN_PWR || A.func_type == MARKER_FUN_DEN;
  // The panel's width stands for time in zero span and for frequency otherwise, so the span has to
  // be the sweep time in the first case. Without a sweep object it is 0.
  const double span = parm_freq::is_zero_span() ? (swep_cls ? swep_cls->fact_swt : 0) : parm_freq::get_span();
  draw_ndb_band_marks(obj, area, mrk_obj, A, s->marker->run_list[idx], current, color, band, full, span);
}

// ---- pop-up panels -------------------------------------------------------------------------------------

namespace {

// Creates a panel item showing one value and enters it in the parent's child list, from which
// panel_close later deletes it. The value string is passed by address and belongs to the parameter
// object.
menu_item* str_item(lv_obj_t* box, menu_item* parent, uint8_t unit, uint8_t item, menu_item::item_clk_cb_t cb,
                    void* data, std::string* value) {
  auto* it = new menu_item(box, lg_get_item(LG_MOD_SA, unit, item), cb, data, value);
  it->parent_item = parent;
  parent->child_items.push_back(it);
  return it;
}

// Like str_item, for a setting that has a state flag beside its value, such as RBW and its
// automatic mode; each of the two has its own callback.
menu_item* comb_item(lv_obj_t* box, menu_item* parent, uint8_t unit, uint8_t item, menu_item::item_ckd_cb_t ckd,
                     menu_item::item_clk_cb_t cb, void* data, bool* state, std::string* value) {
  auto* it = new menu_item(box, lg_get_item(LG_MOD_SA, unit, item), ckd, cb, data, state, value);
  it->parent_item = parent;
  parent->child_items.push_back(it);
  return it;
}

}  // namespace

void wnd_spec_chart::panel_close(menu_item* item) {
  // The list is emptied after the deletion, so a second close finds nothing to delete again.
  for (menu_item* c : item->child_items) delete c;
  item->child_items.clear();
}

// The system object when the panel opens with the objects it edits; otherwise (closing, or nothing to
// edit) the panel's items are deleted and null is returned.
parm_system* wnd_spec_chart::panel_open(menu_item* item, lv_obj_t* box) {
  parm_system* s = sys();
  // One test serves all three panels, so each needs all three objects even if it edits only two of
  // them.
  if (box && s && s->freq && s->bw && s->sw) return s;
  panel_close(item);
  return nullptr;
}

void wnd_spec_chart::item_param1_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  // A null item is sorted out first because panel_open goes through the item's child list.
  parm_system* s = item ? panel_open(item, box) : nullptr;
  if (!s) return;
  parm_freq* f = s->freq;
  parm_bw* b = s->bw;
  // A click is handled by the mode window, passed as data, while the direction keys act directly
  // on the frequency object. The other items that use parm_dirkey divide the work the same way.
  str_item(box, item, LG_SA_FREQ, SA_FREQ_CF, &wnd_mode::item_freq_center_clicked_cb, data, &f->str_center)
      ->add_key_event(&parm_dirkey<&parm_freq::OnKey_center>, f);
  str_item(box, item, LG_SA_FREQ, SA_FREQ_START, &wnd_mode::item_freq_start_clicked_cb, data, &f->str_start)
      ->add_key_event(&parm_dirkey<&parm_freq::OnKey_start>, f);
  menu_item* rbw = comb_item(box, item, LG_SA_BW, SA_BW_RBW, &wnd_mode::item_bw_rbwsw_checked_cb,
                             &wnd_mode::item_bw_rbw_clicked_cb, data, &b->bw->AutoRBW, bind(b->get_rbw_str()));
  rbw->add_key_event(&parm_dirkey<&parm_bw::set_rbw_dirkey>, b);
  // Start and stop are compared without their fractions: 1000.2 and 1000.7 count as equal. In that
  // case part 0 of the item is disabled and part 1 is left alone.
  if (std::trunc(f->freq->stop) == std::trunc(f->freq->start)) rbw->set_enable(false, 0);
}

void wnd_spec_chart::item_param2_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  parm_system* s = item ? panel_open(item, box) : nullptr;
  if (!s) return;
  parm_freq* f = s->freq;
  parm_bw* b = s->bw;
  str_item(box, item, LG_SA_FREQ, SA_FREQ_OFFSET, &wnd_mode::item_freq_offset_clicked_cb, data, &f->str_offset)
      ->add_key_event(&parm_dirkey<&parm_freq::OnKey_offset>, f);
  // Unlike RBW in the first panel, VBW stays enabled when start and stop are equal.
  comb_item(box, item, LG_SA_BW, SA_BW_VBW, &wnd_mode::item_bw_vbwsw_checked_cb, &wnd_mode::item_bw_vbw_clicked_cb,
            data, &b->bw->AutoVBW, bind(b->get_vbw_str()))
      ->add_key_event(&parm_dirkey<&parm_bw::set_vbw_dirkey>, b);
}

void wnd_spec_chart::item_param3_opened_cb(menu_item* item, void* data, lv_obj_t* box) {
  parm_system* s = item ? panel_open(item, box) : nullptr;
  if (!s) return;
  parm_freq* f = s->freq;
  parm_sweep* w = s->sw;
  str_item(box, item, LG_SA_FREQ, SA_FREQ_SPAN, &wnd_mode::item_freq_span_clicked_cb, data, &f->str_span)
      ->add_key_event(&parm_dirkey<&parm_freq::OnKey_span>, f);
  str_item(box, item, LG_SA_FREQ, SA_FREQ_STOP, &wnd_mode::item_freq_stop_clicked_cb, data, &f->str_stop)
      ->add_key_event(&parm_dirkey<&parm_freq::OnKey_stop>, f);
  menu_item* swt = comb_item(box, item, LG_SA_SW, SA_SW_SWT, &wnd_mode::item_sw_time_auto_checked_cb,
                             &wnd_mode::item_sw_time_clicked_cb, data, &w->sw->AutoSWTTime, &w->str_swt);
  swt->add_key_event(&parm_dirkey<&parm_sweep::set_sw_time_dirkey>, w);
  // Here the direction keys also go to the window, given as data, and not to the sweep object as
  // with the sweep time above.
  str_item(box, item, LG_SA_SW, SA_SW_PTS, &wnd_spectrum::item_sw_pts_clicked_cb, data, &w->str_points)
      ->add_key_event(&wnd_mode::item_sw_pts_dirkey, data);
  // Zero span disables part 0 of the sweep-time item only; a mode_type of 1 disables both parts,
  // whatever the span.
  if (parm_freq::is_zero_span()) swt->set_enable(false, 0);
  if (w->sw->mode_type == 1) {
    swt->set_enable(false, 0);
    swt->set_enable(false, 1);
  }
}
