// The AD charts: bindings to the AD record, trace and marker drawing, the marker read-out, the first-frame
// flag and the RF chart's channel-bandwidth bracket.
#include "ui/ad/wnd_ad_chart.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "parameter/ad/parm_ad_ampt.h"
#include "parameter/ad/parm_ad_bw.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_sw.h"
#include "parameter/ad/parm_ad_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode.h"

namespace {

// The pointer is loaded afresh on each call and may be null, so a caller keeps the result in a
// local and tests that copy before using it.
parm_system* sys() { return window::parm_sys.load(); }

// The value strings of the parameter objects are bound by pointer; the chart only reads them.
std::string* bind(const std::string& s) { return const_cast<std::string*>(&s); }
// Overload for getters that return a pointer. The reference form above yields the address of the
// string it was given, so that string must outlive the chart; a temporary must not be passed.
std::string* bind(const std::string* s) { return const_cast<std::string*>(s); }

constexpr uint32_t AD_POINTS = AD_TRACE_PTS;

}  // namespace

// ---- the common part ----------------------------------------------------------------------------------

wnd_ad_chart::wnd_ad_chart(wnd_mode* mode, lv_obj_t* parent) : wndow_chart(parent), owner(mode) {
  // Each derived constructor replaces this range with its own slots. Until then mrk_valid accepts
  // trace 0 alone.
  mrk_valid_trace[0] = mrk_valid_trace[1] = 0;
  parm_system* s = sys();
  if (s && s->app_parm) pad = &s->app_parm->parm_AD;
  if (s) {
    // The system built the AD classes in these slots: the charts exist in AD mode only.
    freq_cls = static_cast<parm_ad_freq*>(s->freq);
    ampt_cls = static_cast<parm_ad_ampt*>(s->ampt);
    bw_cls = static_cast<parm_ad_bw*>(s->bw);
    sw_cls = static_cast<parm_ad_sw*>(s->sw);
  }
  // Views the window's result buffer as an AD result, so the buffer must really hold that layout.
  // Without a mode the pointer is null, which is why the drawing code tests it before reading the
  // frame flag or the frequency info.
  ad_rst = mode ? reinterpret_cast<mtd_ad_result_t*>(mode->mtd_rst_data) : nullptr;
  set_x_cnt(AD_POINTS);
  build(-1);
  // Nothing takes a click but the marker objects: the window makes the root clickable again, and the
  // gesture flag the wave panel.
  auto not_clickable = [](lv_obj_t* o) { lv_obj_clear_flag(o, LV_OBJ_FLAG_CLICKABLE); };
  if (get_wnd()) {
    not_clickable(get_wnd());
    window::lv_obj_child_recursion(get_wnd(), not_clickable);
  }
  // The marker objects are made after the click flags were cleared above, so that pass cannot
  // strip theirs, and they are then made clickable explicitly.
  if (s && s->marker) {
    mrk_obj_create(wave_panel, s->marker->mrk_list, s->marker->get_mrk_num());
    set_mrk_clickable(true);
  }
  set_tick_font(&ft_weimihei_unicode_12);
  set_tick_ForeAft_show(false);
  set_bot_font(window::font_third);
  set_border_width(1);
  set_lab(&top_labs[0][0], "Scale", nullptr, nullptr);
  set_lab(&top_labs[1][0], "Ref", nullptr, nullptr);
}

// Hands the chart the address of the slot's buffer, which set_mtd_data refreshes in place, so a
// slot is registered once and not per result. A null shown means permanently visible, otherwise
// the flag is bound by address and read again at each drawing. A missing mode or a slot beyond the
// list is skipped silently.
void wnd_ad_chart::trace_register(wnd_mode* mode, uint8_t t, bool* shown) {
  if (!mode || t >= mode->trace_s.size()) return;
  trace_info_t& ti = mode->trace_s[t];
  if (shown) add_trace(ti.data.buff, parm_system::get_max_pts(), ti.color, shown, t);
  else add_trace(ti.data.buff, parm_system::get_max_pts(), ti.color, true, t);
}

wnd_ad_chart::~wnd_ad_chart() = default;

// ---- read-out -----------------------------------------------------------------------------------------

void wnd_ad_chart::mrk_refresh() {
  // Shared by the three charts, which refresh one after another.
  static std::string* tab_v = new std::string[4];
  parm_system* s = sys();
  parm_marker* mk = s ? s->marker : nullptr;
  bool shown = false;
  {
    // The texts are copied under the lock a remote marker move writes them under.
    parm_model_dispatch model;
    // Both the settings and the computed values of the current marker are needed; if either is
    // missing the read-out is blanked.
    if (mk && mk->mrk_cur && mk->run_cur) {
      const MkSetData_t& cur = *mk->mrk_cur;
      shown = mrk_valid(cur.ref_tr) && cur.type != MARKER_TYPE_CLOSE;
      if (shown) {
        // The marker index counts from 0 and the label from 1: index 1 reads "Mkr2:", with a Greek
        // capital delta in front when it is a delta marker.
        tab_v[0] = std::string(cur.type == MARKER_TYPE_DELTA ? "\xCE\x94" : "") + "Mkr" +
                   std::to_string(mk->get_cur_mrk() + 1) + ":";
        tab_v[1] = mk->run_cur->x_str;
        tab_v[2] = "Ampt:";
        tab_v[3] = mk->run_cur->y_str;
      }
    }
  }
  if (!shown)
    for (int i = 0; i < 4; i++) tab_v[i].clear();
  // LVGL copies the text into the label, so the next chart can overwrite the shared strings
  // without changing what this one shows. The lock is already released here.
  for (int i = 0; i < 4; i++)
    if (top_mrk_labs[i]) lv_label_set_text(top_mrk_labs[i], tab_v[i].c_str());
}

std::string wnd_ad_chart::mrk_text(int i) const {
  const lv_obj_t* l = (i >= 0 && i < 4) ? top_mrk_labs[i] : nullptr;
  return l ? lv_label_get_text(l) : std::string();
}

// Unlike the marker text above, col and line index the array directly and must be in range. A cell
// without a label gives an empty string.
std::string wnd_ad_chart::top_text(int col, int line) const {
  const lv_obj_t* l = top_labs[col][line].lab;
  return l ? lv_label_get_text(l) : std::string();
}

std::string wnd_ad_chart::bot_text(int col, int line) const {
  const lv_obj_t* l = bot_labs[col][line].lab;
  return l ? lv_label_get_text(l) : std::string();
}

// ---- drawing ------------------------------------------------------------------------------------------

void wnd_ad_chart::draw_chart_series(lv_obj_t* obj, const lv_area_t* area) {
  const int32_t w = lv_obj_get_width(obj), h = lv_obj_get_height(obj);
  const int32_t x0 = obj->coords.x1, y0 = obj->coords.y1;
  convert_parm c;
  // The defaults come first because the conversion below applies to the RF chart alone: the audio
  // chart also has a frequency axis, but its percent or frequency Y type fails the second test.
  trace_convert_default(&c);
  // A result taken with an older frequency range is placed at its own frequencies.
  if (get_x_type() == CHART_X_FREQ && get_ref_type() == REF_MAG_LOG && ad_rst)
    cal_trace_convert_parm(obj, &ad_rst->data.info, &c);
  // The flags are copied so that the lock is not held while the traces are drawn. A slot without a
  // flag pointer counts as hidden.
  bool shown[TRACE_SLOTS] = {};
  {
    // The visibility of the averaged traces is a setting a remote command writes under the model lock.
    parm_model_dispatch model;
    for (int i = 0; i < trace_num; i++) shown[i] = trace_ll[i].state_p && *trace_ll[i].state_p;
  }
  for (int i = 0; i < trace_num; i++) {
    if (!shown[i] || !trace_ll[i].data) continue;
    line_dsc_w_1px.color = trace_ll[i].color;
    // The offset skips leading points of the buffer, x_ofs moves the start column, and the point
    // count is scaled by x_zoom and cut to a whole number.
    draw_trace(obj, area, trace_ll[i].data + c.dat_ofs, c.dat_len, uint32_t(get_x_cnt() * c.x_zoom), x0 + c.x_ofs, y0,
               w, h, &line_dsc_w_1px);
  }
}

void wnd_ad_chart::draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) {
  lab_dsc_ft_pri.color = window::color_yellow;
  if (ad_rst && ad_rst->data.info.status.firstFrame)
    draw_text(obj, area, LV_ALIGN_TOP_RIGHT, lv_point_t{-50, 50}, &lab_dsc_ft_pri, "*");
  draw_extra(obj, area);
  // Without a marker object the method ends here, with the first-frame flag and the extra drawing
  // already done.
  parm_system* s = sys();
  parm_marker* mk = s ? s->marker : nullptr;
  if (!mk) return;
  // A remote marker move writes the markers under this lock.
  parm_model_dispatch model;
  const uint8_t cur = mk->get_cur_mrk();
  // The count is capped at MARKER_MAX because it bounds the indexes into the marker lists.
  const uint8_t n = mk->get_mrk_num() < MARKER_MAX ? mk->get_mrk_num() : MARKER_MAX;
  auto one = [&](uint8_t i, bool is_cur) {
    // A marker on another chart's trace is not drawn here and its object on this chart is
    // disabled, so after a trace change it does not linger on the chart it left.
    if (mrk_valid(mk->mrk_list[i].ref_tr)) {
      const run_marker rm = mk->run_list[i];
      draw_marker(obj, area, i, is_cur, rm);
    } else if (lv_obj_t* mo = get_mrk_obj(i)) {
      mrk_set_enable(mo, false);
    }
  };
  // The current marker is drawn last and so lies on top: with four markers and index 1 current,
  // the order is 0, 2, 3, 1.
  for (uint8_t i = 0; i < n; i++)
    if (i != cur) one(i, false);
  if (cur < n) one(cur, true);
}

// ---- the RF spectrum ----------------------------------------------------------------------------------

wnd_ad_rf::wnd_ad_rf(wnd_mode* mode, lv_obj_t* parent) : wnd_ad_chart(mode, parent) {
  if (pad) {
    ad_record_t& r = rec(*pad);
    set_x_type(CHART_X_FREQ);
    // The axis ends and the reference are given as addresses inside the record, which therefore
    // has to outlive the chart.
    set_x_range(&r.freq.base.start, &r.freq.base.stop);
    set_y_type(REF_MAG_LOG);
    set_y_scale(false);
    set_y_ref(&r.ampt.base.y_attr.ref, &r.ampt.base.y_attr.div);
  }
  trace_register(mode, TRACE_AD_RF, nullptr);
  mrk_valid_trace[0] = mrk_valid_trace[1] = TRACE_AD_RF;
  if (ampt_cls) {
    set_lab(&top_labs[0][1], "", bind(ampt_cls->get_YScale_str()), nullptr);
    set_lab(&top_labs[1][1], "", bind(ampt_cls->get_ref_str()), nullptr);
  }
  if (freq_cls) {
    set_lab(&bot_labs[0][0], "Center", &freq_cls->shortCenter, nullptr);
    set_lab(&bot_labs[2][1], "Span", &freq_cls->shortSpan, nullptr);
  }
  if (bw_cls) set_lab(&bot_labs[0][1], "RF RBW", bind(bw_cls->get_rbw_short_str()), &bw_cls->bw->AutoRBW);
}

wnd_ad_rf::~wnd_ad_rf() = default;

// Centres a bracket of w * bw / span columns. With w = 1000, bw = 100 kHz and span = 1 MHz, b is
// 100, the left column 450 and the right 549, which is 100 columns counting both ends.
void wnd_ad_rf::bracket_cols(int32_t w, double bw, double span, int32_t* xl, int32_t* xr) {
  // A span of zero or less gives a width of 0 instead of a division by zero; the right column then
  // falls one left of the left one.
  const double b = span > 0 ? double(w) * bw / span : 0;
  // Far outside the panel the columns only need to stay outside it: clamp before converting.
  const double l = std::clamp(std::round((double(w) - b) / 2), -1e8, 1e8);
  // A bandwidth wider than the span puts both columns outside: with w = 1000 and bw twice the span
  // they are -500 and 1499. The limit of 1e8 fits 32 bits with room for adding the panel origin,
  // whereas converting an out-of-range double would be undefined.
  const double r = std::clamp(std::trunc(l + b - 1), -1e8, 1e8);
  *xl = int32_t(l);
  *xr = int32_t(r);
}

void wnd_ad_rf::draw_extra(lv_obj_t* obj, const lv_area_t* area) {
  if (!pad) return;
  const int32_t w = lv_obj_get_width(obj), h = lv_obj_get_height(obj);
  const int32_t x0 = obj->coords.x1, y0 = obj->coords.y1;
  double start, stop, bw;
  {
    // The three values are copied under one lock, so the bracket never mixes the span of one
    // setting with the bandwidth of another.
    parm_model_dispatch model;
    const ad_record_t& r = rec(*pad);
    start = r.freq.base.start;
    stop = r.freq.base.stop;
    bw = r.bw.ch_bw;
  }
  // Written as a negated comparison so that a NaN start or stop also returns, along with an empty
  // or reversed span.
  if (!(stop > start) || !std::isfinite(bw)) return;
  int32_t xl, xr;
  bracket_cols(w, bw, stop - start, &xl, &xr);
  line_dsc_w_1px.color = window::color_green;
  const lv_point_t l0{x0 + xl, y0}, l1{x0 + xl, y0 + h};
  const lv_point_t r0{x0 + xr, y0}, r1{x0 + xr, y0 + h};
  const lv_point_t m0{x0 + xl, y0 + 30}, m1{x0 + xr, y0 + 30};
  lv_draw_line(&l0, &l1, area, &line_dsc_w_1px);
  lv_draw_line(&r0, &r1, area, &line_dsc_w_1px);
  lv_draw_line(&m0, &m1, area, &line_dsc_w_1px);
}

// ---- the demodulated waveform -------------------------------------------------------------------------

wnd_ad_dw::wnd_ad_dw(wnd_mode* mode, lv_obj_t* parent) : wnd_ad_chart(mode, parent) {
  set_x_type(CHART_X_TIME);
  // The axis always starts at 0; only its end follows the waveform time.
  set_x_range(0.0, 0.0);
  set_ref_pos(REF_POS_CTR);
  if (pad) {
    ad_record_t& r = rec(*pad);
    set_x_range(nullptr, &r.sw.wfm_time);
    // The type picks the axis unit, frequency for 1 and percent otherwise, and also indexes the
    // reference table. A later change of type repeats both choices in meas_opt_sync.
    const uint8_t m = ad_meas_type(&r.meas.base.meas_opt);
    set_y_type(m == 1 ? REF_FREQ_LNR : REF_PCT_LNR);
    set_y_ref(&r.ampt.y_dw[m].ref, &r.ampt.y_dw[m].div);
    trace_register(mode, TRACE_AD_DW, nullptr);
    // The averaged slots share one visibility flag, the averaging switch, while the live waveform
    // above is shown permanently. The loop relies on the slots being numbered consecutively.
    for (uint8_t t = TRACE_AD_DW_AVG; t <= TRACE_AD_DW_MIN; t++) trace_register(mode, t, &r.meas.base.avg.enable);
  }
  // The range covers the live waveform and its averaged slots, so a marker on one of them belongs
  // to this chart.
  mrk_valid_trace[0] = TRACE_AD_DW;
  mrk_valid_trace[1] = TRACE_AD_DW_MIN;
  if (ampt_cls) {
    set_lab(&top_labs[0][1], "", bind(ampt_cls->get_dw_div_str_s()), nullptr);
    set_lab(&top_labs[1][1], "", bind(ampt_cls->get_dw_ref_str_s()), nullptr);
  }
  if (freq_cls) set_lab(&bot_labs[0][0], "Center", &freq_cls->shortCenter, nullptr);
  if (sw_cls) set_lab(&bot_labs[2][1], "Sweep", bind(sw_cls->get_wfm_time_str()), nullptr);
}

wnd_ad_dw::~wnd_ad_dw() = default;

// ---- the audio spectrum -------------------------------------------------------------------------------

wnd_ad_af::wnd_ad_af(wnd_mode* mode, lv_obj_t* parent) : wnd_ad_chart(mode, parent) {
  set_x_type(CHART_X_FREQ);
  if (pad) {
    ad_record_t& r = rec(*pad);
    set_x_range(&r.freq.af.start, &r.freq.af.stop);
    const uint8_t m = ad_meas_type(&r.meas.base.meas_opt);
    // Same choice by type as for the waveform, but with the logarithmic axis kinds.
    set_y_type(m == 1 ? REF_FREQ_LOG : REF_PCT_LOG);
    set_y_ref(&r.ampt.y_af[m].ref, &r.ampt.y_af[m].div);
    // The tick unit is held per measurement type, so its address has to be rebound when the type
    // changes.
    set_tick_unit(&r.ampt.af_unit[m]);
  }
  trace_register(mode, TRACE_AD_AF, nullptr);
  mrk_valid_trace[0] = mrk_valid_trace[1] = TRACE_AD_AF;
  if (ampt_cls) {
    set_lab(&top_labs[0][1], "", bind(ampt_cls->get_af_div_str()), nullptr);
    set_lab(&top_labs[1][1], "", bind(ampt_cls->get_af_ref_str_s()), nullptr);
  }
  if (freq_cls) {
    set_lab(&bot_labs[0][0], "Start", bind(freq_cls->get_af_start_shortstr()), nullptr);
    set_lab(&bot_labs[2][1], "Stop", bind(freq_cls->get_af_stop_shortstr()), nullptr);
  }
  if (bw_cls) set_lab(&bot_labs[0][1], "AF RBW", bind(bw_cls->get_afbw_str_short()), &bw_cls->bw_ad->af_state);
}

wnd_ad_af::~wnd_ad_af() = default;
