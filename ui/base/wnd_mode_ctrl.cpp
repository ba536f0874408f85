// The mode window's part of every GUI pass: settings held back and sent to the engine, results fetched,
// status-word changes reported, and the buffer handed to the window; and the calibration query's peak.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "measure/mtd_meas.h"
#include "method/diag.h"
#include "method/ipc.h"
#include "method/logger.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_trace.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/remote_search.h"
#include "ui/base/wnd_mode.h"
#include "ui/language/lg_pack.h"

namespace {

constexpr uint64_t SETTLE_MS = 200;  // quiet time before a batch of local edits goes to the engine

// The status word of the previous result: process-wide, so a new window does not report a condition
// that merely carried over from the last one.
uint32_t prev_fpga_state = 0;

// What tells one published result from another: a new sweep, a later frame or more points of a sweep.
struct result_stamp_t {
  uint64_t uuid = 0;
  int64_t sec = -1;
  int64_t usec = -1;
  uint32_t pt_idx = 0;

  // True when r differs from the stamp, which then becomes r's.
  bool take(const mtd_result_t* r) {
    const auto& i = r->info;
    if (i.uuid == uuid && i.status.time.tv_sec == sec && i.status.time.tv_usec == usec && i.status.pt_idx == pt_idx)
      return false;
    uuid = i.uuid;
    sec = i.status.time.tv_sec;
    usec = i.status.time.tv_usec;
    pt_idx = i.status.pt_idx;
    return true;
  }
};

// The result the base's peak marker last followed in continuous search; the GUI thread alone uses it.
result_stamp_t pk_stamp;

// A digest of size bytes: a held trace may be changed in place by a window's steps, a table by another
// search or a new peak object.
uint64_t digest(const void* p, size_t size) {
  const auto* b = static_cast<const uint8_t*>(p);
  uint64_t h = 0x9e3779b97f4a7c15ull;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, b + i, sizeof(w));
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < size; i++) h = (h ^ b[i]) * 0x100000001b3ull;
  return h;
}

// What the peak table was last searched in: the result, the trace and its values, the points and the
// search settings, and the table the search left. A held result is searched once, not on every pass; a
// request searches again, and so does any change of these.
struct pk_search_t {
  result_stamp_t stamp;
  const mtd_result_t* result = nullptr;
  uint8_t tr = 0xff;
  uint32_t pts = 0;
  uint64_t values = 0;
  uint64_t table = 0;
  parm_peak_t set{};

  // True when the table must be searched for these inputs, which are then remembered.
  bool needed(const mtd_result_t* r, uint8_t trace, uint32_t points, const parm_peak_t& s, const mtd_peak_t& t,
              bool requested) {
    const uint64_t v = digest(r->trace[trace].buff, size_t(points) * sizeof(float));
    const bool same = r == result && trace == tr && points == pts && v == values &&
                      std::memcmp(&s, &set, sizeof(s)) == 0 && digest(&t, sizeof(t)) == table;
    const bool fresh = stamp.take(r);
    result = r;
    tr = trace;
    pts = points;
    values = v;
    return !same || fresh || requested;
  }
  // The table is no longer the one the last search left (another search or a new peak object wrote it).
  bool table_left(const mtd_peak_t& t) const { return digest(&t, sizeof(t)) != table; }
  // The search is done: its settings (an automatic threshold may have changed them) and its table.
  void done(const parm_peak_t& s, const mtd_peak_t& t) {
    set = s;
    table = digest(&t, sizeof(t));
  }
  // A hand-over is done: the table stands as it left it. Windows that search in their own hand-over
  // (VSA, AD) never call done, and their held result would otherwise be handed over on every pass.
  void handed(const mtd_peak_t& t) { table = digest(&t, sizeof(t)); }
};
pk_search_t pk_search;

}  // namespace

std::atomic<uint32_t> wnd_mode::base_peak_runs{0};

// ---- settings to the engine ------------------------------------------------------------------------------

void wnd_mode::settle_send() {
  parm_base::reset_mtd();
  // A failed send leaves the time set: the engine stays paused and the next pass tries again.
  if (parm_base::get_update_time() != 0) return;
  if (!chart_touching()) parm_base::mtd_msg_state_run(MEAS::RESUME);
}

int wnd_mode::mtd_ctrl() {
  // What found the engine's queue full goes first, ahead of this pass's own messages.
  parm_base::msg_held_flush();
  const uint64_t t = parm_base::get_update_time();
  if (t != 0 && tick_elaps_ms(t) > SETTLE_MS) settle_send();
  if (parm_base::get_update_flag() == 0) return 0;
  if (!parm_base::dev_status.remote_lock.load()) {
    if (parm_base::get_update_time() != 0) {
      parm_base::clear_update(false);
      parm_base::mtd_msg_state_run(MEAS::PAUSE);
    } else {
      parm_base::reset_mtd();
    }
    return -11;
  }
  mtd_meas* e = mtd_meas_p.load(std::memory_order_acquire);
  if (e && e->get_run_state() == MEAS::PAUSE) parm_base::mtd_msg_state_run(MEAS::RESUME);
  parm_base::reset_mtd();
  return 0;
}

// ---- results to the window -------------------------------------------------------------------------------

void wnd_mode::status_word_update(uint32_t st) {
  const uint32_t changed = st ^ prev_fpga_state;
  if (changed & FPGA_STATE_OVERLOAD) {
    const bool on = st & FPGA_STATE_OVERLOAD;
    Logger::sys_add(on ? Logger::Err : Logger::Inf, lg_get_log_str(on ? LOG_ADC_OVR : LOG_ADC_CLR));
  }
  if (changed & FPGA_STATE_EXT_REF)
    Logger::sys_add(Logger::Inf, lg_get_log_str(st & FPGA_STATE_EXT_REF ? LOG_EXTREF_IN : LOG_EXTREF_OUT));
  if (changed & FPGA_STATE_ALIGNING) {
    if (st & FPGA_STATE_ALIGNING) {
      align_process = 0;
      new dialog_progress_bar("Alignment", &align_process, nullptr, nullptr);
      Logger::sys_add(Logger::Inf, "Alignment Running");
    } else {
      align_process = 100;
      Logger::sys_add(Logger::Inf, "Alignment Completed");
    }
  }
  prev_fpga_state = st;
  run_state_t& rs = parm_base::run_state;
  rs.EXT_REF = (st & FPGA_STATE_EXT_REF) != 0;
  rs.ADC_OVERLOAD = (st & FPGA_STATE_OVERLOAD) != 0;
  rs.LO_UNLOCK = (st & FPGA_STATE_UNLOCK) != 0;
  rs.ALIGNING = (st & FPGA_STATE_ALIGNING) != 0;
  rs.WAIT_TRIG = false;
}

void wnd_mode::get_mtd_data() {
  mtd_meas* e = mtd_meas_p.load(std::memory_order_acquire);
  if (!e) return;
  parm_system* sys = window::parm_sys.load();
  const uint64_t now = tick_get_ms();
  if (!last_tick_set) {
    last_tick = now;
    last_tick_set = true;
  }
  std::lock_guard<wnd_mode_mutex> guard(mode_lock());
  const bool fresh = mtd_rst_data && e->get_result_buff(mtd_rst_data, mtd_rst_size) == 0;
  if (fresh) {
    if (sys && sys->meas && !trace_s.empty() && trace_s[0].set) {
      parm_model_dispatch model;
      parm_meas::limit_mtd_data(sys->meas, mtd_rst_data, trace_s[0].set);
    }
    status_word_update(mtd_rst_data->info.status.fpga_state);
    last_tick = now;
    meas_ticket::fetched(mtd_rst_data->info);
  } else if (e->get_run_state() > MEAS::SINGLE) {
    last_tick = now;
    parm_base::run_state.WAIT_TRIG = false;
  } else {
    double interval = 1.0;
    if (sys) {
      // Remote sweep-time commands write it under the model's lock.
      parm_model_dispatch model;
      interval = sys->get_swt_interval();
    }
    const double s = std::max(interval, 1.0);
    if (static_cast<double>(now - last_tick) > s * 1000.0) parm_base::run_state.WAIT_TRIG = true;
  }
  // The buffer holds a result once an engine filled it: the impedance of its settings is never 0 then.
  if (mtd_rst_data && mtd_rst_data->info.set.ampt.load != 0) {
    // Evaluated on every pass so that its image follows the settings this hand-over reads.
    const bool due = handover_due(sys, now);
    if (!fresh && !due) return;
    handed_once = true;
    handed_chart = wnd_chart;
    handed_tick = now;
    if (fresh) result_tick = now;
    set_mtd_data(mtd_rst_data);
    if (sys && sys->peak) {
      parm_model_dispatch model;
      pk_search.handed(sys->peak->peak_data_table);
    }
    chart_redraw();
  }
}

void wnd_mode::handover_again() { handed_once = false; }

bool wnd_mode::handover_due(parm_system* sys, uint64_t now) {
  // Also a safety net for state kept outside the settings image: a held sweep is handed over at least
  // once a second.
  constexpr uint64_t k_held_refresh_ms = 1000;
  bool due = !handed_once || wnd_chart != handed_chart || now - handed_tick >= k_held_refresh_ms;
  if (sys && sys->app_parm) {
    // Remote setters write the image under the model lock.
    parm_model_dispatch model;
    if (sys->peak && (sys->peak->peakSearch != PEAK_NONE || pk_search.table_left(sys->peak->peak_data_table)))
      due = true;
    if (std::memcmp(&handed_settings, sys->app_parm, sizeof(parm_app_t)) != 0) {
      std::memcpy(&handed_settings, sys->app_parm, sizeof(parm_app_t));
      due = true;
    }
  }
  return due;
}

void wnd_mode::trace_scale_convert(float* d, uint32_t n, bool to_volts) {
  if (to_volts) parm_ampt::cal_dBm_to_vrms(d, d, n);
  else parm_ampt::cal_vrms_to_dBm(d, d, n);
}

void wnd_mode::set_mtd_data(mtd_result_t* result) {
  if (!result) return;
  parm_system* sys = window::parm_sys.load();
  parm_model_dispatch model;
  const uint32_t pts = std::min<uint32_t>(result->info.set.sweep.points, MTD_TRACE_PTS_MAX);
  const bool linear = sys && sys->ampt && sys->ampt->ampt->scl_type;
  for (size_t i = 0; i < trace_s.size() && i < MTD_TRACE_NUM; i++) {
    trace_info_t& t = trace_s[i];
    if (!t.set || !t.set->display) continue;
    std::memcpy(&t.data, &result->trace[i], sizeof(mtd_trace_t));
    if (linear != result->info.YBar) trace_scale_convert(t.data.buff, pts, linear);
  }
  search_and_read(result, pk_stamp.take(result));
}

void wnd_mode::search_and_read(mtd_result_t* result, bool new_result) {
  parm_system* sys = window::parm_sys.load();
  if (!sys) return;
  if (!sys->peak) {
    if (sys->marker) sys->marker->cal_marker(result);
    return;
  }
  parm_peak* pk = sys->peak;
  const uint32_t pts = std::min<uint32_t>(result->info.set.sweep.points, MTD_TRACE_PTS_MAX);
  // The peak search reads the trace the current marker reads, in dBm as the engine published it.
  uint8_t tr = 0;
  if (sys->marker && sys->marker->mrk_cur) tr = sys->marker->mrk_cur->ref_tr;
  if (tr >= MTD_TRACE_NUM) tr = 0;
  if (pk_search.needed(result, tr, pts, *pk->peak, pk->peak_data_table, pk->peakSearch != PEAK_NONE)) {
    mtd_meas::peak_calculate(result->trace[tr].buff, pts, &pk->peak_data_table, result->info, *pk->peak, -1);
    pk->cal_peak(&pk->peak_data_table);
    pk_search.done(*pk->peak, pk->peak_data_table);
    base_peak_runs.fetch_add(1, std::memory_order_relaxed);
  }
  // A search request moves the marker once; continuous search follows each new result once, so the
  // marker stays where the user put it between results.
  // The search takes the sweep's point count: a right search stops short of the last point.
  bool take_request = pk->peakSearch != PEAK_NONE;
  if (take_request && remote_search::waits_whole()) {
    take_request = remote_search::result_current(*result);
    if (take_request) remote_search::wait_whole(false);
  }
  if (take_request || (pk->peak->pkConti && new_result)) {
    if (pk->set_pkMarker(pts, &pk->peak_data_table) < 0) window::add_lg_msg(MSG_PK_INV, 0);
  }
  if (sys->marker) sys->marker->cal_marker(result);
}

namespace remote_search {
namespace {
std::atomic<bool> g_waits_whole{false};
}  // namespace

void wait_whole(bool on) { g_waits_whole = on; }
bool waits_whole() { return g_waits_whole.load(); }

bool result_current(const mtd_result_t& r) {
  const mtd_info_t& i = r.info;
  if (i.set.ampt.load == 0 || i.status.pt_idx != i.set.sweep.points) return false;
  return std::fabs(i.set.freq.start - parm_freq::get_start()) < 0.5 &&
         std::fabs(i.set.freq.stop - parm_freq::get_stop()) < 0.5;
}
}  // namespace remote_search

void wnd_mode::run_pending_search() {
  std::lock_guard<wnd_mode_mutex> guard(mode_lock());
  // A zero-filled buffer holds no result yet (see get_mtd_data).
  if (!mtd_rst_data || mtd_rst_data->info.set.ampt.load == 0) return;
  parm_model_dispatch model;
  search_and_read(mtd_rst_data, false);
}

// ---- calibration query ----------------------------------------------------------------------------------

amp_t wnd_mode::get_max_power(int64_t calfreq) {
  std::unique_lock<wnd_mode_mutex> guard(mode_lock());
  mtd_result_t* r = mtd_rst_data;
  if (!r) return -3333;
  const double f = static_cast<double>(calfreq);
  for (int count = 0;; count++) {
    mtd_meas* e = mtd_meas_p.load(std::memory_order_acquire);
    if (e && e->get_result_buff(r, mtd_rst_size) == 0) meas_ticket::fetched(r->info);
    const mtd_info_t& i = r->info;
    const bool is_new = i.uuid != last_uuid;
    const bool whole = i.status.pt_idx == i.set.sweep.points;
    const bool inside = f >= i.set.freq.start && f <= i.set.freq.stop;
    if (is_new && whole && inside) break;
    if (count > 50) {
      if (!is_new) LOG_INF("last_uuid %" PRIu64 " uuid:%" PRIu64 "\r\n", last_uuid, i.uuid);
      if (!whole) LOG_INF("points %u pt_idx:%u\r\n", i.set.sweep.points, i.status.pt_idx);
      if (!inside) LOG_INF("calfreq %" PRId64 " start:%e stop:%en\r\n", calfreq, i.set.freq.start, i.set.freq.stop);
      return -3333;
    }
    guard.unlock();
    usleep(10000);
    guard.lock();
  }
  const mtd_info_t& i = r->info;
  last_uuid = i.uuid;
  const uint32_t len = std::min({i.set.sweep.points, parm_system::get_max_pts(), MTD_TRACE_PTS_MAX});
  const double start = i.set.freq.start;
  const double span = i.set.freq.stop - start;
  if (len < 2 || !(span > 0)) return -44444;
  const float* d = r->trace[0].buff;
  uint32_t j0 = 0;
  if (std::trunc(start) == 0) j0 = static_cast<uint32_t>(5000 / (span / (i.set.sweep.points - 1)));
  if (j0 >= len) return -44444;
  uint32_t l = j0;
  for (uint32_t j = j0; j < len; j++)
    if (d[j] > d[l]) l = j;
  const int64_t half = static_cast<int64_t>(i.set.BW.rbw * 4.45 / span * i.set.sweep.points) / 2;
  double sum = 0;
  uint32_t n = 0;
  for (int64_t j = j0; j < static_cast<int64_t>(l) - half; j++, n++) sum += d[j];
  for (int64_t j = std::max<int64_t>(l + half, j0); j < static_cast<int64_t>(len); j++, n++) sum += d[j];
  const double noise = n ? sum / n : d[l];
  const double pk_f = l * span / (len - 1) + start;
  const double excursion = d[l] - noise;
  if (!(excursion >= 20) || std::fabs(pk_f - f) > span / 100) {
    LOG_INF("calfreq:%" PRId64 " - freq:%lf = %lf ampt:%f pk_excurion:%lf\r\n", calfreq, pk_f, f - pk_f,
            static_cast<double>(d[l]), excursion);
    return -44444;
  }
  return d[l];
}
