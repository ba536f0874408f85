// The RTSA window's result hand-over and the density and spectrogram pre-processing.
//
// set_mtd_data runs on every GUI pass once the buffer holds a result, whether or not the engine published
// a new one since the last pass, so each step is repeatable: the peak search remembers the frame it
// searched, the density carries its own "pre-processed" mark, the trace copies are taken again.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "measure/mtd_meas.h"
#include "method/diag.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/rtsa/parm_rtsa_ampt.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "parameter/rtsa/parm_rtsa_peak.h"
#include "ui/base/wnd_mon.h"
#include "ui/language/lg_log.h"
#include "ui/rtsa/rtsa_colour.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/rtsa/wnd_rtsa_chart.h"
#include "ui/rtsa/wnd_rtsa_density.h"

namespace {

bool shown(lv_obj_t* o) { return o && !lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN); }

}  // namespace

int wnd_rtsa::get_valid_trace(const mtd_rtsa_result_t* r) const {
  if (!prtsa) return -1;
  const rtsa_record_t& s = rec(*prtsa);
  const uint8_t cur = s.marker.samk.base.curMarker % MARKER_MAX;
  const uint8_t tr = s.marker.samk.mrk[cur].ref_tr;
  if (tr < TRACE_MAX && s.trace.base.trace[tr].display) return tr;
  for (int i = 0; i < int(MTD_TRACE_NUM) && i < int(TRACE_MAX); i++)
    if (s.trace.base.trace[i].display) return i;
  if (r)
    for (int i = 0; i < int(MTD_TRACE_NUM); i++)
      if (r->data.trace[i].attr.update) return i;
  return -1;
}

bool wnd_rtsa::peak_step(mtd_rtsa_result_t* r, int trace, bool pvt_focus) {
  if (!ppeak || !ppeak->peak) return false;
  const mtd_info_t& info = r->data.info;
  const bool is_new = info.status.time.tv_sec != lastpeak.tv_sec || info.status.time.tv_usec != lastpeak.tv_usec;
  const bool complete = info.status.pt_idx == info.set.sweep.points;
  bool due = ppeak->peakSearch != PEAK_NONE;
  // A frame is searched when it first shows up and once more when it completes; later passes over the
  // same buffer search nothing.
  if ((ppeak->peak->pkConti || ppeak->peak->pkTable) && (is_new || (complete && !lastpeak_complete))) due = true;
  if (!due) return false;
  lastpeak = info.status.time;
  lastpeak_complete = complete;
  peak_runs++;
  const uint32_t pts = info.set.sweep.points;
  const parm_peak_t settings = *ppeak->peak;
  if (pvt_focus) {
    // The time axis is searched as in zero span.
    mtd_info_t zero = info;
    zero.set.freq.start = zero.set.freq.stop;
    mtd_meas::peak_calculate(r->meas.pvt.data, std::min<uint32_t>(pts, RT_POINTS), &ppeak->peak_data_table, zero,
                             settings, -1.0);
  } else {
    mtd_meas::peak_calculate(r->data.trace[trace].buff, std::min<uint32_t>(pts, MTD_TRACE_PTS_MAX),
                             &ppeak->peak_data_table, info, settings, -1.0);
  }
  return true;
}

void wnd_rtsa::trace_copy_step(mtd_rtsa_result_t* r) {
  const uint32_t pts = std::min<uint32_t>(r->data.info.set.sweep.points, MTD_TRACE_PTS_MAX);
  const bool linear = pampt && pampt->ampt->scl_type;
  for (size_t i = 0; i < trace_s.size() && i < MTD_TRACE_NUM; i++) {
    trace_info_t& t = trace_s[i];
    if (!t.set || !t.set->display) continue;
    std::memcpy(&t.data, &r->data.trace[i], sizeof(mtd_trace_t));
    if (linear != r->data.info.YBar) trace_scale_convert(t.data.buff, pts, linear);
  }
}

void wnd_rtsa::views_step(mtd_rtsa_result_t* r) {
  if (wnd_spectrogram && shown(spectrogram_root())) spectrogram_pre_deal(&r->meas.spectrogram);
  if (wnd_Normal && shown(normal_root())) wnd_Normal->set_series_data(mtd_rst_data);
  // A hidden density chart is not handed the result: it keeps its last image, and a result that reaches it
  // raw stays the fault its log line tells.
  if (wnd_Density && shown(density_root())) {
    if (!r->meas.density.data_pre_deal && pmeas) {
      parm_meas_density_t set;
      {
        parm_model_dispatch model;
        set = pmeas->pdata->density;
      }
      density_pre_deal(&r->meas.density, &set);
      density_runs++;
      wnd_Density->image_new();
    }
    wnd_Density->set_series_data(mtd_rst_data);
  }
  if (wnd_PvT && shown(pvt_root())) {
    if (pmarker) {
      parm_model_dispatch model;
      pmarker->cal_pvt_marker(r);
    }
    wnd_PvT->set_series_data(mtd_rst_data);
  }
}

void wnd_rtsa::set_mtd_data(mtd_result_t* result) {
  if (!result || !prtsa) return;
  // The in-place steps change the buffer; readers on other threads take the same guard.
  std::lock_guard<wnd_mode_mutex> guard(mode_lock());
  auto* r = reinterpret_cast<mtd_rtsa_result_t*>(result);
  {
    parm_model_dispatch model;
    const int trace = get_valid_trace(r);
    const bool pvt = wnd_PvT && focus_meas_wnd == pvt_root();
    const bool pending = ppeak && ppeak->peakSearch != PEAK_NONE;
    const bool searched = trace >= 0 && peak_step(r, trace, pvt);
    trace_copy_step(r);
    if (searched) {
      ppeak->cal_peak(&ppeak->peak_data_table);
      if (ppeak->peak->pkConti || pending) {
        const uint32_t pts = pvt ? RT_POINTS : r->data.info.set.sweep.points;
        if (ppeak->set_rtsa_pkMarker(pts, &ppeak->peak_data_table, pvt) < 0) window::add_lg_msg(MSG_PK_INV, 0);
      }
    }
    if (pmarker) pmarker->cal_marker(result);
  }
  views_step(r);
}

// ---- pre-processing ------------------------------------------------------------------------------------

void wnd_rtsa::density_pre_deal(density_t* d, const parm_meas_density_t* set) {
  if (!d || !set || d->data_pre_deal) return;
  d->data_pre_deal = true;
  uint64_t total = uint64_t(d->height) * d->points;
  if (total > RT_DENSITY_CELLS) {
    total = RT_DENSITY_CELLS;
    LOG_DBG("*****\r\n");
  }
  for (uint32_t i = 0; i < total; i++) {
    const uint32_t h = d->aftercount[i];
    if (h == 0) continue;
    d->data[i] = rtsa_colour::cell_index(double(d->data[i]) * 100, *set);
    d->aftercount[i] = rtsa_colour::cell_alpha(h, d->aftercountmax);
  }
  for (uint32_t i = 0; i < total; i++)
    if (d->aftercount[i] == 0) d->data[i] = 0;
}

void wnd_rtsa::spectrogram_pre_deal(spemon_buff_t* ring) {
  if (!ring || ring->total == 0 || !pmeas || !pmeas->spectrogram_adjust || !prtsa) return;
  pmeas->spectrogram_adjust = false;
  const amp_ref_t& y = rec(*prtsa).ampt.sa.base.y_attr;
  const rtsa_colour::hue_pos_t p = rtsa_colour::hue_positions(ring->max_power, ring->min_power, y.ref, y.div);
  (void)pmeas->set_spectrogram_ref_hue_pos(p.ref, nullptr);
  (void)pmeas->set_spectrogram_bottom_hue_pos(p.bottom, nullptr);
}
