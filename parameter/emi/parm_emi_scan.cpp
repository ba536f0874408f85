/*
 * Keeps the ten-row scan table of the EMI record consistent while it is edited from keys, keypad,
 * remote commands and files. An edit changes one row, then the whole table is adjusted in a fixed
 * order: points, frequencies, scan times. After that refreshScanInfo rebuilds the compact list of
 * enabled ranges, whose point total the next edit uses as its budget, so an edit must not leave
 * that list stale. Row arguments go through index_of, where -1 means the current range. Key and
 * keypad entries act on the current range, remote commands on a separately selected one.
 */
#include "parameter/emi/parm_emi_scan.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "method/diag.h"
#include "method/file_write.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/save_format.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_trace.h"
#include "parameter/emi/parm_emi_twin.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/language/lg_emi.h"
#include "ui/language/lg_pack.h"

// The object built last or last addressed by a keypad entry; sync_with_dector falls back to it
// when it is given none.
parm_emi_scan* parm_emi_scan::m_pInstance = nullptr;
std::atomic<uint32_t> parm_emi_scan::m_update{0};
// Lowest start and highest stop of the enabled ranges, written by adjust_freq; these initial
// values are also what it stores when no range is enabled.
std::atomic<double> parm_emi_scan::m_enStart{30e6};
std::atomic<double> parm_emi_scan::m_enStop{1e9};

namespace {

constexpr double min_width = 100;                  // Hz between a range's start and stop
constexpr double swt_min = 0.001, swt_max = 4000;  // s
constexpr double qp_swt_floor = 3000;              // s, ranges 0 .. 5 with a QP or EAVG trace
// Goes with the "<= 10" tests in check_range and set_points: change them together.
constexpr uint32_t pts_min = 11;
constexpr uint8_t att_max = 51;

// CISPR band presets A, B, C, D, C/D, E; E stops at the instrument's maximum frequency.
const double emi_default_start[6] = {9e3, 150e3, 30e6, 300e6, 30e6, 1e9};
const double emi_default_stop[6] = {150e3, 30e6, 300e6, 1e9, 1e9, 1.5e9};
const double emi_default_rbw[6] = {200, 9e3, 120e3, 120e3, 120e3, 1e6};

// load_scan_table looks for exactly this line before it reads rows, so its text and column order
// must stay in step with the printf in scan_table_text and the sscanf in the loader.
const char* const table_header =
    "Enable,Start Freq,Stop Freq,RBW Auto,RBW,Scan Time Auto,Scan Time,Scan Points,Atten,Preamp";
// The mode line of the EMI files: the name the mode table gives the EMI mode.
const char* const emi_mode_name = "Vector Signal Analyzer";

// Guards min_swt_source only; the source is copied under it and called after it is released.
std::mutex source_lock;
emi_min_swt_source_t min_swt_source;

double max_freq() { return parm_freq::max_freq(); }
uint32_t max_pts() { return parm_sweep::max_pts(); }

// v held to [lo, hi]; a value that is not a number takes lo (stored records may hold anything).
double held(double v, double lo, double hi) {
  // NaN fails both comparisons, so without the explicit test it would be returned unchanged.
  if (std::isnan(v) || v < lo) return lo;
  return v > hi ? hi : v;
}

// The RBW limits depend on the standard: 200 Hz to 1 MHz under CISPR, 1 kHz to 3 MHz otherwise.
double rbw_lo(bool cispr) { return cispr ? 200 : 1e3; }
double rbw_hi(bool cispr) { return cispr ? 1e6 : 3e6; }

// Holds the fields one by one and does not compare start with stop. A row with start 500 Hz and
// stop 100 Hz passes unchanged; clamp_row repairs that for loaded rows and adjust_freq for enabled
// ones.
void check_range(scan_range_data_t& r, bool cispr) {
  const double F = max_freq();
  r.startFreq = held(r.startFreq, 1, F - min_width);
  r.stopFreq = held(r.stopFreq, min_width, F);
  r.rbw = held(r.rbw, rbw_lo(cispr), rbw_hi(cispr));
  r.scanTimes = held(r.scanTimes, swt_min, swt_max);
  if (r.scanPoints <= 10) r.scanPoints = pts_min;
  if (r.scanPoints > max_pts()) r.scanPoints = max_pts();
  if (r.att > att_max) r.att = att_max;
}

}  // namespace

// ---- life --------------------------------------------------------------------------------------------

parm_emi_scan::parm_emi_scan(emi_record_t* rec) : m_emi_parm(rec), m_meas_t(&rec->meas), m_scan_t(&rec->meas.emi.scan) {
  // The record is checked before init, which indexes the table with curIndex and does arithmetic
  // with the stored values.
  variable_check(m_scan_t, cispr());
  init();
  m_pInstance = this;
}

parm_emi_scan::~parm_emi_scan() {
  // A newer object or a keypad entry may have taken the pointer over, and then it must survive
  // this one.
  if (m_pInstance == this) m_pInstance = nullptr;
}

// Derives again what the object keeps beside the record: the pointers into it, the RBW backups,
// the texts and the range list. It has to run again after the record's content is replaced from
// outside the setters.
void parm_emi_scan::init() {
  m_meas_t = &m_emi_parm->meas;
  m_scan_t = &m_meas_t->emi.scan;
  for (uint8_t i = 0; i < EMI_RANGE_NUM; i++) {
    const double rbw = m_scan_t->range[i].rbw;
    // Slot 1 holds the CISPR RBW, slot 0 the other standard's. The slot not in use is seeded with
    // the nearest match, so that the first change of standard has something to restore.
    if (cispr()) {
      rbw_bk_standard[i][1] = rbw;
      rbw_bk_standard[i][0] = parm_bw::bw_match_rule(rbw);
    } else {
      rbw_bk_standard[i][0] = rbw;
      rbw_bk_standard[i][1] = parm_emi_bw::bw_match_rule_cispr(rbw);
    }
  }
  // Has an effect only when init runs on a record that variable_check has not seen, as that
  // already holds the index at 9.
  if (m_scan_t->curIndex >= EMI_RANGE_NUM) m_scan_t->curIndex = 4;
  cur_range = &m_scan_t->range[m_scan_t->curIndex];
  rangeIdx = m_scan_t->curIndex;
  updateScanPara();
  update_str();
  // Comes after updateScanPara because the list copies the adjusted rows.
  refreshScanInfo();
  m_update++;
}

// ---- records -----------------------------------------------------------------------------------------

void parm_emi_scan::variable_default(parm_emi_scan_t* scan) {
  // Works on the record alone, without an object, so the derived list and texts are not touched
  // here.
  const double F = max_freq();
  for (uint8_t i = 0; i < EMI_RANGE_NUM; i++) {
    scan_range_data_t& r = scan->range[i];
    if (i < 6) {
      r.startFreq = emi_default_start[i];
      r.stopFreq = i == EMI_CISPR_PreRange_E ? F : emi_default_stop[i];
      r.rbw = emi_default_rbw[i];
    } else {
      // Rows 6 to 9 are adjoining 10 MHz slices from 1 GHz up: row 7, for example, runs from 1.01
      // to 1.02 GHz.
      r.startFreq = 1e9 + (i - 6) * 10e6;
      r.stopFreq = r.startFreq + 10e6;
      r.rbw = 1e6;
    }
    r.rbwMode = true;
    // No scan time is stored here; with the automatic mode on, adjust_swt fills it in when an
    // object takes the record over.
    r.scanTimesMode = true;
    r.isAutoAtt = true;
    r.att = 10;
    r.preampEnable = false;
    r.rangeEnable = false;
    r.scanPoints = 0;
  }
  // The automatic points need the maximum, which an object computes; the record is filled the same way.
  for (scan_range_data_t& r : scan->range) {
    const double span = r.stopFreq - r.startFreq;
    double n = r.rbw > 0 ? (std::ceil(span / r.rbw) + 1) / 0.2828 : 0;
    // Written as a negation so that NaN is caught along with negative values; converting either to
    // an unsigned integer is undefined.
    if (!(n >= 0)) n = 0;
    r.scanPoints = n > max_pts() ? max_pts() : static_cast<uint32_t>(n);
  }
  // Row 4, 30 MHz to 1 GHz, is the one range enabled by default; its limits equal the fallback
  // values of m_enStart and m_enStop.
  scan->curIndex = 4;
  scan->range[4].rangeEnable = true;
  scan->preRange = EMI_CISPR_PreRange_OFF;
  m_update++;
}

// Takes the standard as an argument instead of asking an object, so that load_state can check a
// record that no object holds.
void parm_emi_scan::variable_check(parm_emi_scan_t* scan, bool cispr) {
  if (!scan) return;
  if (scan->curIndex > 9) scan->curIndex = 9;
  for (scan_range_data_t& r : scan->range) check_range(r, cispr);
  if (scan->preRange > 5) scan->preRange = 5;
}

// ---- addressing --------------------------------------------------------------------------------------

int8_t parm_emi_scan::index_of(int8_t idx) const {
  // Any index outside 0 .. 9 selects the current range: -1 is the usual way to ask for it, and 12
  // gives the same. The result is a valid row only as long as curIndex is one.
  return (idx >= 0 && idx < EMI_RANGE_NUM && idx != m_scan_t->curIndex) ? idx : static_cast<int8_t>(m_scan_t->curIndex);
}

scan_range_data_t* parm_emi_scan::range_at(int8_t idx) { return &m_scan_t->range[index_of(idx)]; }

void parm_emi_scan::changed() {
  refreshScanInfo();
  m_update++;
}

// ---- setters -----------------------------------------------------------------------------------------

void parm_emi_scan::sel_cur_range(uint8_t index) {
  // The pointer and the index have to change together, since the texts and key handlers read
  // cur_range while index_of reads curIndex. The remote index stays where it is, and no range data
  // changes, so the list is not rebuilt.
  m_scan_t->curIndex = index > 9 ? 9 : index;
  cur_range = &m_scan_t->range[m_scan_t->curIndex];
  update_str();
  update_fpga();
}

// Enabling spends from the point budget that all ranges share. With a maximum of 1000 and 990
// points in use, 990 + 11 exceeds it and the request is refused with a message; with 980 in use, a
// range of 50 points is enabled with 20.
bool parm_emi_scan::ena_scan_range(bool on, int8_t idx) {
  scan_range_data_t* r = range_at(idx);
  if (on && !r->rangeEnable) {
    const uint32_t top = max_pts();
    // The total comes from the last refreshScanInfo, so it covers the enabled ranges and not yet
    // this one.
    const uint32_t used = m_sw_info.all_pts;
    if (used + pts_min > top) {
      const lg_item_t* item = lg_get_item(LG_MOD_EMI, LG_EMI_SCAN_TITLE, EMI_SCAN_TAB_PTS);
      const char* what = item ? lg_sub_name_disp(item, 0) : nullptr;
      const std::string text = std::string(what ? what : "") + " " + std::to_string(top);
      const lg_item_t& title = lg_get_msg_item(6);
      (void)sys_msg_add(title.name.empty() ? nullptr : title.name[0].c_str(), text.c_str());
      return r->rangeEnable;
    }
    if (used + r->scanPoints > top) r->scanPoints = top - used;
  }
  r->rangeEnable = on;
  updateScanPara();
  refreshScanInfo();
  m_update++;
  // Read back rather than echoing the request, because adjust_pts may have switched the range off
  // again.
  return r->rangeEnable;
}

void parm_emi_scan::sel_prerange(uint8_t preset, int8_t idx) {
  // OFF and anything above it are taken as preset E. Only this entry remembers the preset;
  // setPreRangeData just applies one.
  m_scan_t->preRange = preset >= EMI_CISPR_PreRange_OFF ? uint8_t(EMI_CISPR_PreRange_E) : preset;
  setPreRangeData(m_scan_t->preRange, idx);
  m_update++;
}

void parm_emi_scan::setPreRangeData(uint8_t preset, int8_t idx) {
  if (preset > EMI_CISPR_PreRange_E) preset = EMI_CISPR_PreRange_E;
  const int8_t i = index_of(idx);
  scan_range_data_t& r = m_scan_t->range[i];
  r.startFreq = emi_default_start[preset];
  r.stopFreq = preset == EMI_CISPR_PreRange_E ? max_freq() : emi_default_stop[preset];
  r.scanPoints = cal_auto_pts(&r);
  updateScanPara();
  update_str();
  // The RBW is chosen from the start and stop, which updateScanPara may have moved to fit the
  // neighbours, so it follows that call. It also leaves the row in automatic RBW.
  set_rbw_auto(true, i);
  refreshScanInfo();
}

// A start at or beyond the stop pushes the stop up instead of being refused: entering 1 GHz on a
// range that ends at 1 GHz gives a stop of 1 GHz + 100 Hz.
int parm_emi_scan::set_start_freq(double hz, int8_t idx, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const double F = max_freq();
  const int8_t i = index_of(idx);
  scan_range_data_t& r = m_scan_t->range[i];
  r.startFreq = parm_clamp::bound(hz, 1, F - min_width, ret);
  if (r.startFreq >= r.stopFreq) r.stopFreq = r.startFreq + min_width;
  // Must come before row_done. check_span makes the neighbours give way to the edited range;
  // adjust_freq alone would raise the new start to the previous range's stop and so undo the
  // entry.
  check_span(i);
  row_done(i, true);
  m_startFreq = freq_to_str(r.startFreq, -1, 8);
  if (i == m_scan_t->curIndex) update_str();
  // Reports the stored value, which row_done may have moved after the first clamping.
  parm_clamp::report(ret, out, freq_to_str(r.startFreq, -1, 8));
  return ret;
}

int parm_emi_scan::set_stop_freq(double hz, int8_t idx, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const int8_t i = index_of(idx);
  scan_range_data_t& r = m_scan_t->range[i];
  double f = parm_clamp::bound(hz, min_width, max_freq(), ret);
  // Unlike a start, a stop does not push the other end: it is raised to 100 Hz above the start and
  // the result counts as clamped.
  if (f - r.startFreq < min_width) {
    f = r.startFreq + min_width;
    ret = parm_clamp::CLAMPED;
  }
  r.stopFreq = f;
  check_span(i);
  row_done(i, true);
  if (i == m_scan_t->curIndex) update_str();
  parm_clamp::report(ret, out, freq_to_str(r.stopFreq, -1, 8));
  return ret;
}

// What follows a start or stop change: the table adjusted, the automatic RBW, the scan info.
void parm_emi_scan::row_done(int8_t idx, bool auto_rbw) {
  // The table is adjusted first, so that the automatic RBW is chosen from the final start and
  // stop; the list is rebuilt last to pick up both.
  updateScanPara();
  if (auto_rbw && m_scan_t->range[idx].rbwMode) updateAutoRBW(idx);
  changed();
}

bool parm_emi_scan::set_rbw_auto(bool on, int8_t idx) {
  const int8_t i = index_of(idx);
  // Switching off keeps the present RBW and changes only the mode.
  if (on) updateAutoRBW(i);
  m_scan_t->range[i].rbwMode = on;
  return on;
}

int parm_emi_scan::set_rbw(double hz, int8_t idx, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const int8_t i = index_of(idx);
  scan_range_data_t& r = m_scan_t->range[i];
  const bool c = cispr();
  const double v = parm_clamp::bound(hz, rbw_lo(c), rbw_hi(c), ret);
  r.rbw = c ? parm_emi_bw::bw_match_rule_cispr(v) : parm_bw::bw_match_rule(v);
  // A value moved by the match rule counts as clamped too, so the caller learns that the RBW in
  // force is not the one entered.
  if (std::fabs(r.rbw - hz) >= 1e-7) ret = parm_clamp::CLAMPED;
  // The least scan time depends on the RBW, so an automatic time has to be worked out again.
  if (r.scanTimesMode) set_swt_auto(true, i);
  // Setting an RBW ends the automatic mode; updateAutoRBW, which comes through here as well, puts
  // the flag back itself.
  r.rbwMode = false;
  if (i == m_scan_t->curIndex) update_str();
  changed();
  parm_clamp::report(ret, out, freq_to_str(r.rbw, -1, 8));
  return ret;
}

bool parm_emi_scan::set_att_auto(bool on, int8_t idx) {
  scan_range_data_t* r = range_at(idx);
  r->isAutoAtt = on;
  // Automatic attenuation is a fixed choice, 30 dB with the preamplifier and 10 dB without.
  // Switching it off keeps the value.
  if (on) r->att = r->preampEnable ? 30 : 10;
  update_str();
  changed();
  return on;
}

int parm_emi_scan::set_att(double db, int8_t idx, std::string* out) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  scan_range_data_t* r = range_at(idx);
  // Fractions round up, 10.2 dB to 11 dB. Bounding comes first, so the result is 0 .. 51 and fits
  // the byte.
  r->att = static_cast<uint8_t>(std::ceil(parm_clamp::bound(db, 0, att_max, ret)));
  r->isAutoAtt = false;
  update_str();
  changed();
  parm_clamp::report(ret, out, log_to_str(r->att, "dB", 0));
  return ret;
}

bool parm_emi_scan::en_preamp(bool on, int8_t idx) {
  const int8_t i = index_of(idx);
  scan_range_data_t& r = m_scan_t->range[i];
  r.preampEnable = on;
  // The preamplifier flag must already be set, since set_att_auto picks the attenuation from it. A
  // manual attenuation is left alone.
  if (r.isAutoAtt) set_att_auto(true, i);
  changed();
  return on;
}

bool parm_emi_scan::set_swt_auto(bool on, int8_t idx) {
  range_at(idx)->scanTimesMode = on;
  // Covers the whole table: rows in automatic mode get their least time, and the uncalibrated flag
  // is formed from the manual ones.
  adjust_swt();
  update_swt_str(cur_range->scanTimes);
  changed();
  update_fpga();
  return on;
}

int parm_emi_scan::set_swt(double sec, int8_t idx, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  scan_range_data_t* r = range_at(idx);
  r->scanTimes = parm_clamp::bound(sec, swt_min, swt_max, ret);
  r->scanTimesMode = false;
  // A manual time below the least one is kept as entered; adjust_swt only raises MEAS_UNCAL for
  // it.
  adjust_swt();
  update_swt_str(cur_range->scanTimes);
  changed();
  update_fpga();
  parm_clamp::report(ret, out, time_to_str(r->scanTimes, 3));
  return ret;
}

int parm_emi_scan::set_points(double pts, int8_t idx, std::string* out) {
  if (std::isnan(pts)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  scan_range_data_t* r = range_at(idx);
  const double top = max_pts();
  double n = std::trunc(pts);
  if (n <= 10) {
    n = pts_min;
    ret = parm_clamp::CLAMPED;
  }
  if (r->rangeEnable) {
    // An enabled range may use what the others leave. With a maximum of 1000 and 900 points in the
    // other ranges, a request for 200 becomes 100. The subtraction relies on the list holding this
    // row's present points.
    const double others = static_cast<double>(m_sw_info.all_pts) - r->scanPoints;
    if (n > top || others + n > top) {
      n = top - others;
      ret = parm_clamp::CLAMPED;
    }
  } else if (n > top) {
    n = top;
    ret = parm_clamp::CLAMPED;
  }
  // The others may leave nothing, and a negative value must not reach the conversion.
  r->scanPoints = n > 0 ? static_cast<uint32_t>(n) : 0;
  update_str();
  // The number of points also enters the least scan time, so the times are worked out again here.
  updateScanPara();
  changed();
  parm_clamp::report(ret, out, std::to_string(r->scanPoints));
  return ret;
}

void parm_emi_scan::updateAutoRBW(int8_t idx) {
  const int8_t i = index_of(idx);
  scan_range_data_t& r = m_scan_t->range[i];
  // set_rbw clears the automatic flag, so it is saved here and restored afterwards; otherwise one
  // automatic update would turn the mode off.
  const bool mode = r.rbwMode;
  const double best = cispr() ? parm_emi_bw::get_best_rbw_cispr(r.startFreq, r.stopFreq)
                              : parm_bw::get_best_rbw(r.startFreq, r.stopFreq);
  set_rbw(best, i);
  r.rbwMode = mode;
}

// Example: 9 to 150 kHz at 200 Hz gives 705 steps, (705 + 1) / 0.2828 = 2496.5, cut to 2496
// points. Without a row or with an RBW that is not positive the answer is 0.
uint32_t parm_emi_scan::cal_auto_pts(const scan_range_data_t* r) const {
  if (!r || !(r->rbw > 0)) return 0;
  const double n = (std::ceil((r->stopFreq - r->startFreq) / r->rbw) + 1) / 0.2828;
  if (!(n >= 0)) return 0;
  return n > max_pts() ? max_pts() : static_cast<uint32_t>(n);
}

// ---- table adjustment --------------------------------------------------------------------------------

void parm_emi_scan::updateScanPara() {
  // Times come last because the least time is computed from the points and frequencies settled
  // before it. The range list is not rebuilt here; callers follow with refreshScanInfo.
  adjust_pts();
  adjust_freq();
  adjust_swt();
  update_str();
}

// Shares out the points in table order, so earlier ranges win. With a maximum of 1000 and ranges
// of 600, 390 and 50 points, the first two keep theirs; at 990 the third has fewer than 11 left
// and is switched off.
void parm_emi_scan::adjust_pts() {
  const uint32_t top = max_pts();
  uint64_t t = 0;
  for (scan_range_data_t& r : m_scan_t->range) {
    if (!r.rangeEnable) continue;
    // A range left fewer than its least points is switched off, as enabling it would have been refused: a
    // range of one point has no frequency step.
    if (t + pts_min > top) {
      r.rangeEnable = false;
      continue;
    }
    if (t + r.scanPoints >= top) r.scanPoints = static_cast<uint32_t>(top - t);
    t += r.scanPoints;
  }
}

// Removes overlaps between enabled ranges by raising the later one's start to the earlier one's
// stop; gaps are left as they are. Disabled ranges take no part in this upward pass.
void parm_emi_scan::adjust_freq() {
  const double F = max_freq();
  scan_range_data_t* prev = nullptr;
  double highest = 0;
  for (scan_range_data_t& r : m_scan_t->range) {
    if (!r.rangeEnable) continue;
    if (prev && r.startFreq < prev->stopFreq) r.startFreq = prev->stopFreq;
    if (r.stopFreq - r.startFreq < min_width) r.stopFreq = r.startFreq + min_width;
    if (r.stopFreq > highest) highest = r.stopFreq;
    prev = &r;
  }
  // The upward pass may have pushed ranges past the maximum, so a second pass goes back down from
  // the last row. With a maximum of 1.5 GHz, ranges 1.0 to 1.5 and 1.2 to 1.4 GHz end as 1.0 GHz
  // to 100 Hz below 1.5 GHz, and the last 100 Hz. The limit and the least width are applied to
  // disabled rows here as well.
  if (highest > F) {
    const scan_range_data_t* next = nullptr;
    for (int i = EMI_RANGE_NUM - 1; i >= 0; i--) {
      scan_range_data_t& r = m_scan_t->range[i];
      if (r.stopFreq > F) r.stopFreq = F;
      if (r.stopFreq - r.startFreq < min_width) r.startFreq = r.stopFreq - min_width;
      if (!r.rangeEnable) continue;
      if (next && r.stopFreq > next->startFreq) {
        r.stopFreq = next->startFreq;
        if (r.stopFreq - r.startFreq < min_width) r.startFreq = r.stopFreq - min_width;
      }
      next = &r;
    }
  }
  double lo = 0, hi = 0;
  bool any = false;
  for (const scan_range_data_t& r : m_scan_t->range) {
    if (!r.rangeEnable) continue;
    if (!any || r.startFreq < lo) lo = r.startFreq;
    if (!any || r.stopFreq > hi) hi = r.stopFreq;
    any = true;
  }
  m_enStart = any ? lo : 30e6;
  m_enStop = any ? hi : 1e9;
  parm_emi_freq* f = parm_emi_freq::getInstance();
  if (!f) return;
  // The EMI frequency settings follow the table only while they are automatic; the tolerance
  // avoids a call when nothing has moved.
  if (f->m_freq_t->isAutoStart && std::fabs(f->m_freq_t->base.start - m_enStart) >= 1e-7) f->auto_start(true);
  if (f->m_freq_t->isAutoStop && std::fabs(f->m_freq_t->base.stop - m_enStop) >= 1e-7) f->auto_stop(true);
}

// Goes through all ten rows, enabled or not, so a manual time that is too short in a disabled row
// raises MEAS_UNCAL too.
void parm_emi_scan::adjust_swt() {
  const parm_trace_emi_t* trace = &m_emi_parm->trace;
  const bool qp = parm_emi_trace::det_qp_eavg_ena(trace);
  bool uncal = false;
  for (uint8_t i = 0; i < EMI_RANGE_NUM; i++) {
    scan_range_data_t& r = m_scan_t->range[i];
    double least = get_min_swt(cispr(), trace, r.startFreq, r.stopFreq, r.rbw, r.scanPoints);
    // With a QP or EAVG trace, a least time of 12 s becomes 3000 s in row 2 but stays 12 s in row
    // 7.
    if (i <= 5 && qp && least < qp_swt_floor) least = qp_swt_floor;
    // An automatic time is not held to swt_max; a longer one is shown as ">4 ks". The 1e-6 s below
    // keeps rounding from marking a manual time equal to the least one.
    if (r.scanTimesMode)
      r.scanTimes = least;
    else if (r.scanTimes < least - 1e-6)
      uncal = true;
  }
  run_state.MEAS_UNCAL = uncal;
}

void parm_emi_scan::set_min_swt_source(emi_min_swt_source_t source) {
  std::lock_guard<std::mutex> g(source_lock);
  min_swt_source = std::move(source);
}

bool parm_emi_scan::has_min_swt_source() {
  std::lock_guard<std::mutex> g(source_lock);
  return static_cast<bool>(min_swt_source);
}

double parm_emi_scan::get_min_swt(bool cispr, const parm_trace_emi_t* trace, double start, double stop, double rbw,
                                  uint32_t points) {
  emi_min_swt_source_t source;
  {
    std::lock_guard<std::mutex> g(source_lock);
    // The call is made on a copy, outside the lock, so a slow source does not block
    // set_min_swt_source, and a source that replaces itself cannot deadlock.
    source = min_swt_source;
  }
  update_fpga();
  if (!source) return swt_min;  // no device: the shortest time the table allows
  emi_swt_query_t q;
  q.cispr = cispr;
  q.det = parm_emi_trace::det_state_active(trace);
  q.start = start;
  q.stop = stop;
  q.rbw = rbw;
  q.points = points;
  const double t = source(q);
  // An infinite, NaN, zero or negative answer is replaced by the shortest time, so it cannot enter
  // the table.
  return std::isfinite(t) && t > 0 ? t : swt_min;
}

// Makes the enabled neighbours give way to the edited range, working outwards in both directions.
// If the edited range becomes 30 to 300 MHz, a following 200 MHz to 1 GHz starts at 300 MHz, and a
// following 100 to 200 MHz shrinks to the 100 Hz above 300 MHz.
void parm_emi_scan::check_span(int idx) {
  if (idx < 0 || idx >= EMI_RANGE_NUM) return;
  int enabled = 0;
  for (const scan_range_data_t& r : m_scan_t->range) enabled += r.rangeEnable ? 1 : 0;
  scan_range_data_t& edited = m_scan_t->range[idx];
  // With a single enabled range, or when the edited one is disabled, nothing can collide in the
  // scan.
  if (enabled < 2 || !edited.rangeEnable) return;
  double start = edited.startFreq;
  for (int i = idx - 1; i >= 0; i--) {
    scan_range_data_t& r = m_scan_t->range[i];
    if (!r.rangeEnable) continue;
    if (r.stopFreq > start) {
      r.stopFreq = start;
      if (r.stopFreq - r.startFreq < min_width) r.startFreq = r.stopFreq - min_width;
    }
    // The next lower range is measured against this one's start, which may just have moved, so a
    // push carries on down the table.
    start = r.startFreq;
  }
  double stop = edited.stopFreq;
  for (int i = idx + 1; i < EMI_RANGE_NUM; i++) {
    scan_range_data_t& r = m_scan_t->range[i];
    if (!r.rangeEnable) continue;
    if (r.startFreq < stop) {
      r.startFreq = stop;
      // This may pass the maximum frequency; adjust_freq, which row_done runs next, pulls it back.
      if (r.stopFreq - r.startFreq < min_width) r.stopFreq = r.startFreq + min_width;
    }
    stop = r.stopFreq;
  }
}

void parm_emi_scan::refreshScanInfo() {
  emi_sw_info_t& s = m_sw_info;
  // The position belongs to the engine, so it is carried over when the rest of the list is
  // cleared.
  const int32_t cur = s.cur_idx;
  s = emi_sw_info_t{};
  s.cur_idx = cur;
  const uint32_t top = max_pts();
  for (uint8_t i = 0; i < EMI_RANGE_NUM; i++) {
    scan_range_data_t& r = m_scan_t->range[i];
    if (r.scanPoints > top) r.scanPoints = top;
    if (!r.rangeEnable) continue;
    // Zero stands for "not set yet", which works because the checks and setters hold a start to at
    // least 1 Hz.
    if (s.min_start == 0 || s.min_start > r.startFreq) s.min_start = r.startFreq;
    if (s.max_stop == 0 || s.max_stop < r.stopFreq) s.max_stop = r.stopFreq;
    // Entries are packed without holes: with rows 1 and 4 enabled, index holds 1 and 4 and count
    // is 2. Use index to get back to the table row.
    const uint8_t n = s.count;
    s.index[n] = i;
    s.rbw[n] = r.rbw;
    s.start[n] = r.startFreq;
    s.stop[n] = r.stopFreq;
    s.points[n] = r.scanPoints;
    s.time[n] = r.scanTimes;
    s.att[n] = r.att;
    s.isPreampt[n] = r.preampEnable;
    // This total is the budget that ena_scan_range and set_points work from.
    s.all_pts += r.scanPoints;
    s.sw_times += r.scanTimes;
    s.count++;
  }
  // The frequency and sweep objects are told only after the list is complete; either may not exist
  // yet.
  if (parm_emi_freq* f = parm_emi_freq::getInstance()) f->update_sw_info();
  if (parm_emi_sweep* w = parm_emi_sweep::getInstance()) w->update_swt();
  update_fpga();
}

// ---- texts -------------------------------------------------------------------------------------------

void parm_emi_scan::update_swt_str(double sec) { m_scanTimes = sec > swt_max ? ">4 ks" : time_to_str(sec, 3); }

void parm_emi_scan::update_str() {
  if (!cur_range) return;
  m_rbw = freq_to_str(cur_range->rbw, -1, 8);
  m_startFreq = freq_to_str(cur_range->startFreq, -1, 8);
  m_stopFreq = freq_to_str(cur_range->stopFreq, -1, 8);
  update_swt_str(cur_range->scanTimes);
  m_scanPoints = std::to_string(cur_range->scanPoints);
  m_att = log_to_str(cur_range->att, "dB", 0);
}

// ---- listeners ---------------------------------------------------------------------------------------

int parm_emi_scan::sync_with_standard(void* obj, double cispr) {
  // Swaps the RBW of each row when the standard changes: the present one is stored for the
  // standard being left and the other's is brought back. Call it once per change, with the record
  // already on the new standard, because set_rbw takes its limits from cispr(). A repeated call
  // would store the new RBW in the old standard's slot.
  auto* s = static_cast<parm_emi_scan*>(obj);
  if (!s) return -22;
  for (int8_t i = 0; i < EMI_RANGE_NUM; i++) {
    double restore;
    if (cispr == 0) {
      s->rbw_bk_standard[i][1] = s->m_scan_t->range[i].rbw;
      restore = s->rbw_bk_standard[i][0];
    } else {
      s->rbw_bk_standard[i][0] = s->m_scan_t->range[i].rbw;
      restore = s->rbw_bk_standard[i][1];
    }
    // An automatic row is chosen afresh for the new standard; the stored RBW is for manual rows.
    if (s->m_scan_t->range[i].rbwMode)
      s->updateAutoRBW(i);
    else
      (void)s->set_rbw(restore, i);
  }
  s->update_str();
  return 0;
}

int parm_emi_scan::sync_with_dector(void* obj, double) {
  auto* s = static_cast<parm_emi_scan*>(obj);
  if (!s) s = m_pInstance;
  if (!s) return -22;
  // A detector change puts all rows back to automatic time, so manual times are replaced by
  // adjust_swt below.
  for (scan_range_data_t& r : s->m_scan_t->range) r.scanTimesMode = true;
  s->adjust_swt();
  s->refreshScanInfo();
  s->update_swt_str(s->cur_range->scanTimes);
  return 0;
}

// ---- keys and keypad ---------------------------------------------------------------------------------

namespace {

// Key and keypad entries are given the scan object itself, while the remote accessors get the
// measure object and go through scan_of. The casts are unchecked, so passing one in place of the
// other is undefined.
parm_emi_scan* as_scan(void* obj) { return static_cast<parm_emi_scan*>(obj); }

parm_emi_scan* scan_of(void* obj) {
  auto* m = static_cast<parm_emi_measure*>(obj);
  return m ? m->m_scan : nullptr;
}

// Up and down move by a tenth of the span, right and left by a 200th but at least 1 Hz. For 30 MHz
// to 1 GHz that is 97 MHz and 4.85 MHz. Other keys give no step.
double coarse_or_fine(const scan_range_data_t& r, uint32_t key) {
  const double span = r.stopFreq - r.startFreq;
  double fine = span / 200;
  if (fine < 1) fine = 1;
  switch (key) {
    case PARM_KEY_UP:
      return span / 10;
    case PARM_KEY_DOWN:
      return -span / 10;
    case PARM_KEY_RIGHT:
      return fine;
    case PARM_KEY_LEFT:
      return -fine;
    default:
      return 0;
  }
}

}  // namespace

int parm_emi_scan::OnKey_startFreq(void* obj, uint32_t key) {
  parm_emi_scan* s = as_scan(obj);
  if (!s) return -1;
  const scan_range_data_t& r = *s->cur_range;
  double v = r.startFreq + coarse_or_fine(r, key);
  if (v < 0) v = 0;
  return s->set_start_freq(v, -1);
}

int parm_emi_scan::OnKey_stopFreq(void* obj, uint32_t key) {
  parm_emi_scan* s = as_scan(obj);
  if (!s) return -1;
  const scan_range_data_t& r = *s->cur_range;
  double v = r.stopFreq + coarse_or_fine(r, key);
  // Held to the limits beforehand, so a key press at the end of the range does not come back as
  // clamped on that account.
  v = held(v, min_width, max_freq());
  return s->set_stop_freq(v, -1);
}

// Steps to the next RBW of the standard. CISPR has 200 Hz, 9 kHz, 120 kHz and 1 MHz, and the
// thresholds are the midpoints between them, such as (200 + 9000) / 2 = 4600. Otherwise the
// sequence is 1-3-10: up from 3 kHz gives 10 kHz, down from 30 kHz gives 10 kHz.
int parm_emi_scan::set_rbw_dirkey(void* obj, uint32_t key) {
  parm_emi_scan* s = as_scan(obj);
  if (!s) return -1;
  const double rbw = s->cur_range->rbw;
  int64_t x = 0, n = 0;
  parm_freq::singleInteger(static_cast<int64_t>(rbw), x, n);
  const double decade = std::pow(10.0, static_cast<double>(n));
  const bool up = key == PARM_KEY_UP || key == PARM_KEY_RIGHT;
  double v = rbw;
  if (s->cispr()) {
    if (up) {
      if (rbw <= 4600)
        v = 9e3;
      else if (rbw <= 64500)
        v = 120e3;
      else if (rbw <= 560000)
        v = 1e6;
    } else {
      if (rbw > 4600 && rbw <= 64500)
        v = 200;
      else if (rbw > 64500 && rbw <= 560000)
        v = 9e3;
      else if (rbw > 560000 && rbw <= 1e6)
        v = 120e3;
    }
  } else if (up) {
    if (x == 1)
      v = 3 * decade;
    else if (x == 2 || x == 3)
      v = 10 * decade;
  } else {
    if (x == 1)
      v = 3 * decade / 10;
    else if (x == 2 || x == 3)
      v = decade;
  }
  // At the end of a sequence v is unchanged or gets bounded by set_rbw; either way the row is now
  // in manual RBW.
  return s->set_rbw(v, -1);
}

int parm_emi_scan::OnKey_scanTime(void* obj, uint32_t key) {
  parm_emi_scan* s = as_scan(obj);
  if (!s) return -1;
  return s->set_swt(parm_sweep::swt_step_rule(s->cur_range->scanTimes, key), -1);
}

int parm_emi_scan::set_att_dirkey(void* obj, uint32_t key) {
  parm_emi_scan* s = as_scan(obj);
  if (!s) return -1;
  double step = 0;
  switch (key) {
    case PARM_KEY_UP:
      step = 10;
      break;
    case PARM_KEY_DOWN:
      step = -10;
      break;
    case PARM_KEY_RIGHT:
      step = 1;
      break;
    case PARM_KEY_LEFT:
      step = -1;
      break;
    default:
      break;
  }
  // The sum is a double, so 5 dB less 10 becomes -5 and is bounded to 0 instead of wrapping round
  // in the byte.
  return s->set_att(s->cur_range->att + step, -1);
}

int parm_emi_scan::setStartFreq(void* obj, double hz, std::string* out) {
  if (!obj) return -1;
  // A keypad entry also makes its object the shared instance, so later users of m_pInstance act on
  // the one edited last.
  m_pInstance = as_scan(obj);
  return m_pInstance->set_start_freq(hz, -1, out);
}

int parm_emi_scan::setStopFreq(void* obj, double hz, std::string* out) {
  if (!obj) return -1;
  m_pInstance = as_scan(obj);
  return m_pInstance->set_stop_freq(hz, -1, out);
}

int parm_emi_scan::setRbw(void* obj, double hz, std::string* out) {
  if (!obj) return -1;
  m_pInstance = as_scan(obj);
  return m_pInstance->set_rbw(hz, -1, out);
}

int parm_emi_scan::setAttenuation(void* obj, double db, std::string* out) {
  if (!obj) return -1;
  m_pInstance = as_scan(obj);
  return m_pInstance->set_att(db, -1, out);
}

int parm_emi_scan::setScanTime(void* obj, double sec, std::string* out) {
  if (!obj) return -1;
  m_pInstance = as_scan(obj);
  return m_pInstance->set_swt(sec, -1, out);
}

int parm_emi_scan::setScanPoints(void* obj, double pts, std::string* out) {
  if (!obj) return -1;
  m_pInstance = as_scan(obj);
  return m_pInstance->set_points(std::isnan(pts) ? pts : std::trunc(pts), -1, out);
}

// ---- remote accessors --------------------------------------------------------------------------------

int parm_emi_scan::set_scpi_range_index(uint8_t idx) {
  if (idx < EMI_RANGE_NUM) {
    rangeIdx = idx;
    return 0;
  }
  rangeIdx = m_scan_t->curIndex;
  return -1;
}

// Setters answer -1 without an object and refuse a value that is not a number; getters answer -1.
namespace {

// Runs a setter on the remotely selected row. v is passed on for the number check alone; act has
// already captured the argument in the form it needs.
template <typename F>
int scan_set(void* obj, double v, F act) {
  parm_emi_scan* s = scan_of(obj);
  return emi_twin::set(s, v, [&](parm_emi_scan& o) { return act(o, static_cast<int8_t>(o.remote_index())); });
}

// Flags come out as 0 or 1, so -1 cannot be mistaken for a state.
template <typename F>
double scan_get(void* obj, F read) {
  parm_emi_scan* s = scan_of(obj);
  return s ? static_cast<double>(read(s->range(s->remote_index()))) : -1.0;
}

}  // namespace

int parm_emi_scan::ena_scan_range(void* obj, double on) {
  // Answers the state the range ended in, so 0 for a request to switch on means it was refused.
  return scan_set(obj, on, [&](parm_emi_scan& s, int8_t i) { return s.ena_scan_range(on != 0, i) ? 1 : 0; });
}
int parm_emi_scan::set_start_freq(void* obj, double hz) {
  return scan_set(obj, hz, [&](parm_emi_scan& s, int8_t i) { return s.set_start_freq(hz, i); });
}
int parm_emi_scan::set_stop_freq(void* obj, double hz) {
  return scan_set(obj, hz, [&](parm_emi_scan& s, int8_t i) { return s.set_stop_freq(hz, i); });
}
int parm_emi_scan::set_rbw(void* obj, double hz) {
  return scan_set(obj, hz, [&](parm_emi_scan& s, int8_t i) { return s.set_rbw(hz, i); });
}
int parm_emi_scan::auto_rbw(void* obj, double on) {
  return scan_set(obj, on, [&](parm_emi_scan& s, int8_t i) { return s.set_rbw_auto(on != 0, i) ? 1 : 0; });
}
int parm_emi_scan::set_swt(void* obj, double sec) {
  return scan_set(obj, sec, [&](parm_emi_scan& s, int8_t i) { return s.set_swt(sec, i); });
}
int parm_emi_scan::auto_swt(void* obj, double on) {
  // Answers 0 for either state, unlike auto_rbw, which answers the state itself.
  return scan_set(obj, on, [&](parm_emi_scan& s, int8_t i) { return (void)s.set_swt_auto(on != 0, i), 0; });
}
int parm_emi_scan::set_att(void* obj, double db) {
  return scan_set(obj, db, [&](parm_emi_scan& s, int8_t i) { return s.set_att(db, i); });
}
int parm_emi_scan::auto_att(void* obj, double on) {
  return scan_set(obj, on, [&](parm_emi_scan& s, int8_t i) { return (void)s.set_att_auto(on != 0, i), 0; });
}
int parm_emi_scan::set_pts(void* obj, double pts) {
  return scan_set(obj, pts, [&](parm_emi_scan& s, int8_t i) { return s.set_points(std::trunc(pts), i); });
}
int parm_emi_scan::ena_preampt(void* obj, double on) {
  return scan_set(obj, on, [&](parm_emi_scan& s, int8_t i) { return s.en_preamp(on != 0, i) ? 1 : 0; });
}
int parm_emi_scan::range_preset(void* obj, double preset) {
  return scan_set(obj, preset, [&](parm_emi_scan& s, int8_t i) {
    s.sel_prerange(emi_twin::index8(preset), i);
    return 0;
  });
}

double parm_emi_scan::get_rangeEn_state(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.rangeEnable; });
}
double parm_emi_scan::get_start_freq(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.startFreq; });
}
double parm_emi_scan::get_stop_freq(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.stopFreq; });
}
double parm_emi_scan::get_rbw(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.rbw; });
}
double parm_emi_scan::get_rbwAuto_state(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.rbwMode; });
}
double parm_emi_scan::get_swt(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.scanTimes; });
}
double parm_emi_scan::get_swtAuto_state(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.scanTimesMode; });
}
double parm_emi_scan::get_att(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.att; });
}
double parm_emi_scan::get_attAuto_state(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.isAutoAtt; });
}
double parm_emi_scan::get_pts(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.scanPoints; });
}
double parm_emi_scan::get_preampt_state(void* obj) {
  return scan_get(obj, [](const scan_range_data_t& r) { return r.preampEnable; });
}

// ---- state file --------------------------------------------------------------------------------------

namespace {

// Builds keys such as "scan_range[3]_rbw:". The closing colon keeps that key from being the
// beginning of "scan_range[3]_rbw_auto:".
std::string range_key(uint8_t n, const char* what) { return "scan_range[" + std::to_string(n) + "]_" + what + ":"; }

}  // namespace

// The key names are the file format and must match those in load_state. The first failed write
// ends the save with -5.
int parm_emi_scan::save_state(FILE* fp, const parm_emi_scan_t* scan) {
  using save_ops::save_key_var;
  if (save_key_var(fp, "scan_range_idx:", scan->curIndex)) return -5;
  for (uint8_t n = 0; n < EMI_RANGE_NUM; n++) {
    const scan_range_data_t& r = scan->range[n];
    if (save_key_var(fp, range_key(n, "ena"), r.rangeEnable) || save_key_var(fp, range_key(n, "start"), r.startFreq) ||
        save_key_var(fp, range_key(n, "stop"), r.stopFreq) || save_key_var(fp, range_key(n, "rbw"), r.rbw) ||
        save_key_var(fp, range_key(n, "rbw_auto"), r.rbwMode) ||
        save_key_var(fp, range_key(n, "scan_time"), r.scanTimes) ||
        save_key_var(fp, range_key(n, "scan_time_auto"), r.scanTimesMode) ||
        save_key_var(fp, range_key(n, "scan_points"), r.scanPoints) || save_key_var(fp, range_key(n, "atten"), r.att) ||
        save_key_var(fp, range_key(n, "preampt"), r.preampEnable))
      return -5;
  }
  if (save_key_var(fp, "scan_range_preset:", scan->preRange)) return -5;
  return 0;
}

// Fills the record alone; the object's texts and range list follow when init runs. On -5 the
// fields read so far stay in scan unchecked, so the caller has to treat the record as partly
// loaded.
int parm_emi_scan::load_state(const char* buff, size_t size, parm_meas_emi_t* meas, parm_emi_scan_t* scan) {
  using save_ops::load_key_varx;
  if (load_key_varx(buff, size, "scan_range_idx:", scan->curIndex)) return -5;
  for (uint8_t n = 0; n < EMI_RANGE_NUM; n++) {
    scan_range_data_t& r = scan->range[n];
    if (load_key_varx(buff, size, range_key(n, "ena"), r.rangeEnable) ||
        load_key_varx(buff, size, range_key(n, "start"), r.startFreq) ||
        load_key_varx(buff, size, range_key(n, "stop"), r.stopFreq) ||
        load_key_varx(buff, size, range_key(n, "rbw"), r.rbw) ||
        load_key_varx(buff, size, range_key(n, "rbw_auto"), r.rbwMode) ||
        load_key_varx(buff, size, range_key(n, "scan_time"), r.scanTimes) ||
        load_key_varx(buff, size, range_key(n, "scan_time_auto"), r.scanTimesMode) ||
        load_key_varx(buff, size, range_key(n, "scan_points"), r.scanPoints) ||
        load_key_varx(buff, size, range_key(n, "atten"), r.att) ||
        load_key_varx(buff, size, range_key(n, "preampt"), r.preampEnable))
      return -5;
  }
  if (load_key_varx(buff, size, "scan_range_preset:", scan->preRange)) return -5;
  // Values from a file may be out of range, so they are held before use, with the CISPR limits
  // when no measurement record is given.
  variable_check(scan, meas ? meas->emi.isCISPR : true);
  return 0;
}

// ---- Scan Table files --------------------------------------------------------------------------------

namespace {

// A loaded row is held to the setters' ranges before the table adjusts it: a zero RBW or a range of one
// point would otherwise reach the point and step arithmetic.
void clamp_row(scan_range_data_t& r, bool cispr) {
  check_range(r, cispr);
  const double c = cispr ? parm_emi_bw::bw_match_rule_cispr(r.rbw) : parm_bw::bw_match_rule(r.rbw);
  if (c > 0) r.rbw = c;
  // Cannot pass the maximum frequency, since check_range has held the start to at least 100 Hz
  // below it.
  if (r.stopFreq - r.startFreq < min_width) r.stopFreq = r.startFreq + min_width;
}

}  // namespace

std::string parm_emi_scan::scan_table_text() const {
  std::string text = "Scan Table\n";
  text += std::string(emi_mode_name) + "\n";
  text += model() + "," + version() + "," + SN() + "\n";
  text += std::string(table_header) + "\n";
  for (const scan_range_data_t& r : m_scan_t->range) {
    char line[128];
    // Ten fields in the order of table_header; load_scan_table requires all ten and reads lines
    // into a buffer of the same 128 bytes.
    std::snprintf(line, sizeof line, "%d,%lf,%lf,%d,%lf,%d,%f,%u,%hhu,%d\n", r.rangeEnable ? 1 : 0, r.startFreq,
                  r.stopFreq, r.rbwMode ? 1 : 0, r.rbw, r.scanTimesMode ? 1 : 0, r.scanTimes, r.scanPoints, r.att,
                  r.preampEnable ? 1 : 0);
    text += line;
  }
  return text;
}

int parm_emi_scan::write_scan_table(const std::string& path, std::string text) {
  // The writer owns copies of the path and text, so it does not depend on the caller's strings
  // staying alive.
  return parm_store::write(path, [path, text = std::move(text)] {
    fs::written_file out(path);
    FILE* fp = out.open("ab");
    if (!fp) return out.finish(-22);
    return out.finish(std::fwrite(text.data(), 1, text.size(), fp) != text.size() ? -22 : 0);
  });
}

int parm_emi_scan::save_scan_table(const char* path, void* obj) {
  auto* s = static_cast<parm_emi_scan*>(obj);
  if (!s || !path) return -22;
  std::string text;
  {
    // The table is part of the record the screen and the remote commands write under the model's lock.
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    text = s->scan_table_text();
  }
  // The file is written after the model's lock is released, so slow storage does not hold up the
  // screen or remote commands.
  return write_scan_table(path, std::move(text));
}

int parm_emi_scan::load_scan_table(const char* path, void* obj) {
  auto* s = static_cast<parm_emi_scan*>(obj);
  if (!s) return -22;
  fs::file_ptr fp(path ? std::fopen(path, "rb") : nullptr);
  if (!fp) {
    std::fprintf(stderr, "[ERR][f: %s(),l:%d]: open file faild, \"%s\"\r\n", "load_scan_table", __LINE__,
                 path ? path : "");
    return -22;
  }
  // Rows are read from just after the header line; without that line the table is left untouched
  // and the answer is -9.
  if (save_ops::load_str(fp.get(), table_header, true)) return -9;
  for (uint8_t n = 0; n < EMI_RANGE_NUM; n++) {
    char line[128];
    // A table cut short keeps the ranges it does not hold; one without a single row holds nothing.
    if (!std::fgets(line, sizeof line, fp.get())) return n > 0 ? 0 : -1;
    int en = 0, rbw_auto = 0, swt_auto = 0, pre = 0;
    // Starts from the present row, so isAutoAtt, which has no column in the file, keeps its value.
    scan_range_data_t r = s->m_scan_t->range[n];
    // Parsed into a copy, so a malformed line ends the load with -1 without half changing its row;
    // rows before it stay loaded.
    if (std::sscanf(line, "%d,%lf,%lf,%d,%lf,%d,%lf,%u,%hhu,%d\n", &en, &r.startFreq, &r.stopFreq, &rbw_auto, &r.rbw,
                    &swt_auto, &r.scanTimes, &r.scanPoints, &r.att, &pre) != 10)
      return -1;
    r.rangeEnable = en != 0;
    r.rbwMode = rbw_auto != 0;
    r.scanTimesMode = swt_auto != 0;
    r.preampEnable = pre != 0;
    clamp_row(r, s->cispr());
    s->m_scan_t->range[n] = r;
    // The table is adjusted after each row rather than once at the end, so it is already
    // consistent if a later line is missing or malformed.
    s->updateScanPara();
    s->refreshScanInfo();
    m_update++;
  }
  return 0;
}
