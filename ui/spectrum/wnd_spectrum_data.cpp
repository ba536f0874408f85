// The SA window's part of the result hand-over, and the chart gestures.
//
// set_mtd_data runs on every GUI pass once the buffer holds a result, whether or not the engine published
// a new one since the last pass, so each step is repeatable: the normalisation follows the buffer's own
// flag, the peak search remembers the frame it searched, the reference trace waits for a new sweep.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "measure/mtd_meas.h"
#include "parameter/base/parm_tg.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_sw.h"
#include "ui/base/menu_item.h"
#include "ui/spectrum/wnd_spec_chart.h"
#include "ui/spectrum/wnd_spectrum.h"

int wnd_spectrum::get_valid_trace(const mtd_spec_result_t* r) const {
  if (!psa) return -1;
  const sa_record_t& s = rec(*psa);
  const uint8_t cur = s.marker.base.curMarker % MARKER_MAX;
  const uint8_t tr = s.marker.mrk[cur].ref_tr;
  if (tr < TRACE_MAX && s.trace.trace[tr].display) return tr;
  for (int i = 0; i < int(MTD_TRACE_NUM) && i < int(TRACE_MAX); i++)
    if (s.trace.trace[i].display) return i;
  if (r)
    for (int i = 0; i < int(MTD_TRACE_NUM); i++)
      if (r->data.trace[i].attr.update) return i;
  return -1;
}

void wnd_spectrum::tg_step(mtd_spec_result_t* r, uint32_t pts) {
  if (!tg || !tg->tg || !tg->tg->sw) {
    ref_req_armed = false;
    return;
  }
  if (tg->need_save_ref_trace()) {
    // The request takes the next sweep, not the one already on screen when it was made.
    if (!ref_req_armed) {
      ref_req_armed = true;
      ref_req_uuid = r->data.info.uuid;
      return;
    }
    if (r->data.info.uuid == ref_req_uuid) return;
    ref_req_uuid = r->data.info.uuid;
    (void)tg->save_ref_trace(r->data.trace, pts);
    if (!tg->need_save_ref_trace()) ref_req_armed = false;
    const mune_page_t& page = menu_pages[MENU_PAGE_TG];
    if (page.items.size() > SA_TG_NORMALIZATE && page.items[SA_TG_NORMALIZATE]) {
      menu_item* norm = page.items[SA_TG_NORMALIZATE];
      if (norm->child_items.size() > TG_REF_TRACE && norm->child_items[TG_REF_TRACE])
        norm->child_items[TG_REF_TRACE]->set_enable(true);
    }
    return;
  }
  ref_req_armed = false;
  if (r->data.info.status.normalized != tg->tg->sw_normalize) {
    (void)tg->trace_Normalize(r->data.trace, pts, tg->tg->sw_normalize);
    r->data.info.status.normalized = tg->tg->sw_normalize;
  }
}

void wnd_spectrum::peak_step(mtd_spec_result_t* r, int trace_valid, uint32_t pts) {
  if (trace_valid < 0 || !sa_peak || !sa_peak->peak) return;
  bool now = sa_peak->peakSearch != PEAK_NONE;
  const mtd_info_t& info = r->data.info;
  const bool is_new = info.status.time.tv_sec != lastpeak.tv_sec || info.status.time.tv_usec != lastpeak.tv_usec;
  const bool complete = info.status.pt_idx == info.set.sweep.points;
  if (sa_peak->peak->pkConti || sa_peak->peak->pkTable) {
    // A frame is searched when it first shows up and once more when it is complete; later passes over
    // the same buffer search nothing.
    if (is_new || (complete && !lastpeak_complete)) now = true;
  }
  if (!now) return;
  lastpeak = info.status.time;
  lastpeak_complete = complete;
  peak_runs++;
  const parm_peak_t settings = *sa_peak->peak;
  const mtd_info_t info_copy = info;
  mtd_meas::peak_calculate(r->data.trace[trace_valid].buff, pts, &sa_peak->peak_data_table, info_copy, settings, -1.0);
}

void wnd_spectrum::background_step(mtd_spec_result_t* r) {
  wnd_spec_chart* c = get_spec_chart();
  if (!c) return;
  if (tg && tg->tg && tg->tg->sw && tg->sw_ref_trace) {
    c->set_bg_trace(const_cast<float*>(tg->get_ref_trace_buff()), 0, LV_PALETTE_BLUE_GREY);
  } else if (rec(*psa).meas.base.meas_opt == MEASURE_SPEC_MNT && wnd_meas && wnd_meas_type == WND_MEAS_SPEC_MNT) {
    c->set_bg_trace(r->meas.spemon.trace[0], 0, LV_PALETTE_BLUE);
  } else {
    c->set_bg_trace(nullptr, 0, LV_PALETTE_BLUE);
  }
}

void wnd_spectrum::set_mtd_data(mtd_result_t* result) {
  if (!result || !psa) return;
  // The in-place steps change the buffer; readers on other threads take the same guard.
  std::lock_guard<wnd_mode_mutex> guard(mode_lock());
  auto* r = reinterpret_cast<mtd_spec_result_t*>(result);
  const uint32_t pts = std::min<uint32_t>(r->data.info.set.sweep.points, MTD_TRACE_PTS_MAX);
  {
    parm_model_dispatch model;
    const int trace_valid = get_valid_trace(r);
    tg_step(r, pts);
    peak_step(r, trace_valid, pts);
    const sa_record_t& s = rec(*psa);
    if (r->counter.sw && s.marker.count_sw && sa_marker)
      sa_marker->set_counter_meas(r->counter.counter_mk, r->counter.counter);
    const int32_t row = s.meas.amk.spemon.dis_trace;
    if (s.meas.base.meas_opt == MEASURE_SPEC_MNT && row > 0 && row < int32_t(SPEMON_TRACE_NUM))
      std::memcpy(r->data.trace[0].buff, r->meas.spemon.trace[row], sizeof(r->data.trace[0].buff));
  }
  wnd_mode::set_mtd_data(result);
  if (wnd_chart) {
    background_step(r);
    wnd_chart->set_series_data(mtd_rst_data);
  }
}

// ---- gestures ------------------------------------------------------------------------------------------

void wnd_spectrum::chart_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* d) {
  if (d) static_cast<wnd_spectrum*>(d)->chart_gesture_handle(obj, ges, vec);
}

void wnd_spectrum::chart_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec) {
  if (!obj || !psa) return;
  const int32_t width = lv_obj_get_width(obj);
  const parm_freq_t& f = rec(*psa).freq.base;
  if (chart_drag_shift(obj, ges, vec, f, freq, ampt)) return;
  switch (ges) {
    case LV_GES_ZM_H: {
      if (width <= 0) return;
      const double ratio = std::fabs(double(vec.x)) / width;
      const bool zero = std::fabs(f.stop - f.start) < 10;
      const double base = zero ? parm_sweep::get_swt() : f.stop - f.start;
      const double v = vec.x < 0 ? base * (1 + ratio) : base * (1 - ratio);
      if (zero) {
        if (sw) (void)sw->set_swt(v);
      } else if (freq) {
        (void)freq->set_span(v);
      }
      return;
    }
    case LV_GES_ZM_V: {
      if (!ampt) return;
      const double div = ampt->ampt->y_attr.div;
      (void)ampt->set_YScale(vec.y < 0 ? div + 1 : div - 1);
      return;
    }
    default:
      return;
  }
}
