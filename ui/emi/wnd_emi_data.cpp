// The EMI window's result routing.
//
// set_mtd_data runs on every GUI pass once the buffer holds a result, whether or not the engine
// published a new one since the last pass. Every step therefore either reads the buffer only or consumes
// a flag it clears in the buffer (a marker measurement, the end of a final measurement), and a signal
// result is recognised by its count and levels so that it reaches the list once.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "measure/mtd_emi.h"
#include "measure/mtd_meas.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_chart_meter.h"
#include "ui/emi/wnd_emi_chart_sa.h"
#include "ui/language/lg_log.h"

void (*wnd_emi::peak_calc)(const float*, uint32_t, mtd_peak_t*, mtd_info_t, parm_peak_t, emi_sw_info_t, double,
                           double) = [](const float* d, uint32_t n, mtd_peak_t* t, mtd_info_t info, parm_peak_t set,
                                        emi_sw_info_t sw, double start, double stop) {
  mtd_emi::peak_calculate(d, n, t, info, set, sw, start, stop);
};

int wnd_emi::peak_trace_of(const mtd_emi_result* r) const {
  if (!m_pEmiParm) return -1;
  const emi_record_t& e = rec(*m_pEmiParm);
  if (m_marker && m_marker->mrk_cur) {
    const uint8_t tr = m_marker->mrk_cur->ref_tr;
    if (tr < EMI_TRACE_NUM && e.trace.trace[tr].display) return tr;
  }
  for (int i = 0; i < EMI_TRACE_NUM; i++)
    if (e.trace.trace[i].display) return i;
  for (int i = 0; i < EMI_TRACE_NUM; i++)
    if (r->data.trace[i].attr.update) return i;
  return -1;
}

void wnd_emi::set_mtd_data(mtd_result_t* result) {
  if (!result || !mtd_meas_p.load() || !m_pEmiParm) return;
  // The in-place steps change the buffer; readers on other threads take the same guard.
  std::lock_guard<wnd_mode_mutex> guard(mode_lock());
  auto* r = reinterpret_cast<mtd_emi_result*>(result);
  uint8_t run;
  {
    parm_model_dispatch model;
    emi_record_t& e = rec(*m_pEmiParm);
    run = e.sweep.mode_type;
    if ((r->sw_info.count == 0 || r->sw_info.count > EMI_RANGE_NUM) && run == SW_EMI_SCAN) return;
  }
  // The search runs in search_and_read, which the base calls.
  wnd_mode::set_mtd_data(result);
  if (wnd_chart) wnd_chart->set_series_data(result);

  {
    parm_model_dispatch model;
    switch (run) {
      case SW_EMI_SCAN: {
        mtd_meas* eng = mtd_meas_p.load();
        if (state_completed && eng->get_run_state() == MEAS::CONTINUE && m_sweep && !m_sweep->isResume) {
          m_sweep->isResume = true;
          state_completed = false;
        }
        // The scan ended: the engine stopped in scan mode with the result of the scan last started. Until
        // then its STOP is the meter's or the last scan's, and the scan just started would be cut off.
        auto* emi = dynamic_cast<mtd_emi*>(eng);
        const bool scanning = !emi || emi->run_mode() == SW_EMI_SCAN;
        if (m_sweep && scanning && meas_ticket::ends(r->data.info)) m_sweep->set_scan_stop();
        break;
      }
      case SW_EMI_METER:
        last_sig = 0;
        last_sig_data.init();
        if (wnd_meter) wnd_meter->set_series_data(result);
        break;
      case SW_EMI_MARKER:
        last_sig = 0;
        last_sig_data.init();
        if (r->rst_info.mrk_result_valid) {
          if (rec(*m_pEmiParm).marker.isMkWindow) {
            mkr_meas_enable(true);
            is_marker_measuring = false;
            if (m_marker) m_marker->meas_marker(emi_rst, m_meas);
            if (m_re_meas) m_re_meas->m_update_mrk++;
          }
          r->rst_info.mrk_result_valid = 0;
          if (m_sweep) m_sweep->set_scan_stop();
          std::fprintf(stderr, "[DBG][f: %s(),l:%d]: Get Marker Data, Reset to Meter\r\n", __func__, __LINE__);
        }
        break;
      default:
        break;
    }
    signal_step(r);
  }
}

void wnd_emi::scan_dropped() {
  // The drop was published before the message was sent: the window holds it (or a later result) once it
  // has taken what waits, and nothing from before the defaults is left to show.
  get_mtd_data();
  if (!m_pEmiParm || !m_sweep) return;
  parm_model_dispatch model;
  emi_record_t& e = rec(*m_pEmiParm);
  // A scan that goes on is the one started since the defaults. A record still to be sent carries the
  // defaults again: the engine drops once more and says so.
  const bool pending = parm_base::get_update_flag() != 0 || parm_base::get_update_time() != 0;
  if (e.meas.emi.isDefault && e.sweep.mode_type == SW_EMI_SCAN && m_sweep->isScan.load() && !pending)
    e.meas.emi.isDefault = false;
}

void wnd_emi::search_and_read(mtd_result_t* result, bool new_result) {
  auto* r = reinterpret_cast<mtd_emi_result*>(result);
  if (m_pEmiParm && r->sw_info.count <= EMI_RANGE_NUM) {
    emi_record_t& e = rec(*m_pEmiParm);
    const int tr = peak_trace_of(r);
    if (m_marker) m_marker->cal_marker(result);
    // A pending search reads the scan's ranges inside the visible window, whether a GUI pass or a remote
    // command runs it: the base's search alone would read the whole trace.
    if (tr >= 0 && m_peak && m_peak->peakSearch != PEAK_NONE && peak_calc) {
      const uint32_t pts = std::min<uint32_t>(r->data.info.set.sweep.points, MTD_TRACE_PTS_MAX);
      peak_calc(r->data.trace[tr].buff, pts, &m_peak->peak_data_table, r->data.info, e.peak, r->sw_info,
                e.freq.base.start, e.freq.base.stop);
      m_peak->cal_peak(&m_peak->peak_data_table);
      if (m_peak->set_pkMarker(uint32_t(m_peak->peak_data_table.pts), &m_peak->peak_data_table) < 0)
        window::add_lg_msg(MSG_PK_INV, 0);
    }
  }
  wnd_mode::search_and_read(result, new_result);
}

void wnd_emi::signal_found(const sync_msg_t& msg) {
  // The list takes the model's lock itself; its file goes to the disk writer, which this thread never waits for.
  if (m_sig) m_sig->take_found_msg(msg);
}

void wnd_emi::signal_step(mtd_emi_result* r) {
  if (r->rst_info.sig_meas_valid == 0) return;
  if (r->rst_info.sig_meas_num == last_sig && std::memcmp(&r->mtd_sig, &last_sig_data, sizeof(last_sig_data)) == 0)
    return;
  last_sig = r->rst_info.sig_meas_num;
  last_sig_data = r->mtd_sig;
  if (m_sig) m_sig->measureSig(r);
  sig_handovers.fetch_add(1, std::memory_order_relaxed);
  if (r->rst_info.sig_meas_valid >= 2) {
    if (m_sweep) m_sweep->set_scan_stop();
    r->rst_info.sig_meas_valid = 0;
    last_sig = 0;
    last_sig_data.init();
  }
}
