// The AD window's result hand-over, its peak search, the page changes and the chart gestures.
//
// set_mtd_data runs on every GUI pass once the buffer holds a result, whether or not the engine published
// a new one since the last pass, so each step is repeatable: the trace copies are copies, the peak search
// runs only while a request is pending and the marker read-out reads the same buffer again.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "measure/mtd_meas.h"
#include "parameter/ad/parm_ad_ampt.h"
#include "parameter/ad/parm_ad_bw.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_marker.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_peak.h"
#include "parameter/ad/parm_ad_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/ad/wnd_ad.h"
#include "ui/ad/wnd_ad_chart.h"
#include "ui/language/lg_log.h"

// ---- result hand-over ---------------------------------------------------------------------------------

void wnd_ad::peak_step() {
  if (!ad_peak || !ad_mrk || !ad_mrk->mrk_cur || !ad_parm) return;
  uint8_t tr = ad_mrk->mrk_cur->ref_tr;
  pk_dsc.freq_zero = -1;
  const ad_record_t& a = rec(*ad_parm);
  if (tr >= TRACE_AD_DW_AVG && tr <= TRACE_AD_DW_MIN && !a.meas.base.avg.enable) {
    // Without averaging those traces stay empty: the search and the marker go to the live waveform.
    tr = TRACE_AD_DW;
    ad_mrk->set_ref_tr(TRACE_AD_DW, -1);
  }
  if (tr >= trace_s.size()) return;
  ad_mrk->get_meas_x(&pk_dsc.range[0], &pk_dsc.range[1], &pk_dsc.size, &pk_dsc.x_type, ad_mrk->get_cur_mrk());
  pk_dsc.size = std::min<uint32_t>(pk_dsc.size, MTD_TRACE_PTS_MAX);
  pk_dsc.data = trace_s[tr].data.buff;
  if (tr == TRACE_AD_RF) {
    pk_dsc.freq_rbw = a.bw.base.rbw;
  } else if (tr == TRACE_AD_AF) {
    pk_dsc.freq_rbw = a.bw.af_rbw;
    // Below half the audio RBW lies the feed-through of the demodulated DC: no peak is taken there.
    pk_dsc.freq_zero = a.bw.af_rbw / 2;
  }
  mtd_meas::peak_calculate(&pk_dsc, &ad_peak->peak_data_table, *ad_peak->peak);
  ad_peak->cal_peak(&ad_peak->peak_data_table);
  peak_runs.fetch_add(1, std::memory_order_relaxed);
  const uint32_t pts = uint32_t(std::clamp<int64_t>(ad_peak->peak_data_table.pts, 0, MTD_TRACE_PTS_MAX));
  if (ad_peak->set_pkMarker(pts, &ad_peak->peak_data_table) < 0) window::add_lg_msg(MSG_PK_INV, 0);
}

void wnd_ad::search_and_read(mtd_result_t* result, bool) {
  if (ad_peak && ad_peak->peakSearch != PEAK_NONE) peak_step();
  if (parm_system* s = window::parm_sys.load())
    if (s->marker) s->marker->cal_marker(result);
}

void wnd_ad::set_mtd_data(mtd_result_t* result) {
  if (!result || !ad_parm) return;
  {
    // Readers on other threads see either the old or the whole new state of the buffer and the copies.
    std::lock_guard<wnd_mode_mutex> guard(mode_lock());
    parm_model_dispatch model;
    for (size_t i = 0; i < trace_s.size() && i < MTD_TRACE_NUM; i++) {
      trace_info_t& t = trace_s[i];
      if (t.set && t.set->display) std::memcpy(&t.data, &result->trace[i], sizeof(mtd_trace_t));
    }
    // The AD traces are never converted between dBm and volts.
    result->info.YBar = false;
    search_and_read(result, false);
  }
  for (wndow_chart* c : {wnd_chart, static_cast<wndow_chart*>(wnd_chart_dw), static_cast<wndow_chart*>(wnd_chart_af)})
    if (c) c->set_series_data(result);
}

// ---- page changes -------------------------------------------------------------------------------------

void wnd_ad::menu_page_changed_cb(uint8_t idx, uint8_t) {
  if (!ad_parm || !ad_mrk || !ad_mrk->mrk_cur) return;
  const uint8_t sel = rec(*ad_parm).trace.base.trace_idx;
  const uint8_t m = ad_mrk->mrk_cur->ref_tr;
  const int8_t cur = int8_t(ad_mrk->get_cur_mrk());
  switch (idx) {
    case MENU_PAGE_MARKER:
      if (ad_mrk->mrk_cur->type == MARKER_TYPE_CLOSE) ad_mrk->set_ref_tr(sel, cur);
      break;
    case MENU_PAGE_PEAK:
      if (sel == TRACE_AD_RF && m != TRACE_AD_RF) ad_mrk->set_ref_tr(TRACE_AD_RF, cur);
      else if (sel == TRACE_AD_AF && m != TRACE_AD_AF) ad_mrk->set_ref_tr(TRACE_AD_AF, cur);
      else if (sel >= TRACE_AD_DW && sel <= TRACE_AD_DW_MIN && (m == TRACE_AD_RF || m == TRACE_AD_AF))
        ad_mrk->set_ref_tr(TRACE_AD_DW, cur);
      if (ad_peak) ad_peak->set_pkSeach(PEAK_SEARCH);
      break;
    default:
      break;
  }
}

// ---- gestures -----------------------------------------------------------------------------------------

void wnd_ad::rf_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* d) {
  if (d) static_cast<wnd_ad*>(d)->rf_gesture_handle(obj, ges, vec);
}
void wnd_ad::dw_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* d) {
  if (d) static_cast<wnd_ad*>(d)->dw_gesture_handle(obj, ges, vec);
}
void wnd_ad::af_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* d) {
  if (d) static_cast<wnd_ad*>(d)->af_gesture_handle(obj, ges, vec);
}

void wnd_ad::rf_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec) {
  if (!obj || !ad_parm) return;
  const int32_t width = lv_obj_get_width(obj);
  const int32_t height = lv_obj_get_height(obj);
  const ad_record_t& a = rec(*ad_parm);
  switch (ges) {
    case LV_GES_MV_H: {
      if (!ad_freq || width <= 0) return;
      const parm_freq_t& f = a.freq.base;
      const double span = f.stop - f.start;
      // Computed in double and saturated: a fast swipe over a wide span exceeds 32 bits of hertz.
      double shift = std::trunc(double(vec.x) * span / width);
      if (!std::isfinite(shift)) return;
      constexpr double lim = double(std::numeric_limits<int64_t>::max() / 2);
      shift = std::clamp(shift, -lim, lim);
      if (shift == 0) return;
      (void)ad_freq->set_center(f.start + span / 2 + f.foffset - shift);
      return;
    }
    case LV_GES_MV_V: {
      if (!ad_ampt || height <= 0) return;
      const amp_ref_t& y = a.ampt.base.y_attr;
      (void)ad_ampt->set_ref(y.ref + double(vec.y) * (10 * y.div) / height);
      return;
    }
    default:
      // The RF chart takes every gesture but changes nothing on a pinch.
      return;
  }
}

void wnd_ad::dw_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec) {
  if (!obj || !ad_parm || !ad_ampt) return;
  const int32_t height = lv_obj_get_height(obj);
  if (height <= 0) return;
  const ad_record_t& a = rec(*ad_parm);
  const amp_ref_t& y = a.ampt.y_dw[ad_meas_type(&a.meas.base.meas_opt)];
  switch (ges) {
    case LV_GES_MV_V:
      (void)ad_ampt->set_dw_ref(y.ref + double(vec.y) * (10 * y.div) / height);
      return;
    case LV_GES_ZM_V: {
      const double c = std::fabs(double(vec.y)) / height;
      (void)ad_ampt->set_dw_div(vec.y < 0 ? y.div * (1 + c) : y.div * (1 - c));
      return;
    }
    default:
      return;
  }
}

void wnd_ad::af_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec) {
  if (!obj || !ad_parm || !ad_ampt) return;
  const int32_t height = lv_obj_get_height(obj);
  if (height <= 0) return;
  const ad_record_t& a = rec(*ad_parm);
  const amp_ref_t& y = a.ampt.y_af[ad_meas_type(&a.meas.base.meas_opt)];
  switch (ges) {
    case LV_GES_MV_V:
      (void)ad_ampt->set_af_ref(y.ref + double(vec.y) * (10 * y.div) / height);
      return;
    case LV_GES_ZM_V:
      // One decibel per reported step, whatever the finger's movement.
      (void)ad_ampt->set_af_div(vec.y < 0 ? y.div + 1 : y.div - 1);
      return;
    default:
      return;
  }
}
