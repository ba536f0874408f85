/*
 * Reads the EMI markers off each scan result, moves frequencies between markers, meter and signal
 * list, and keeps one marker measurement in memory and in a small text file. cal_marker copies the
 * traces and the range table out of the result, and the meter-to-list transfer later works from
 * those copies. A marker measurement takes two steps: meas_asked notes the marker and its
 * frequency, then meas_marker takes the levels, unless set_x_extra saw that marker move in
 * between. The same frequency test decides whether the levels held are forgotten and which marker
 * a measurement read from the file belongs to.
 */
#include "parameter/emi/parm_emi_marker.h"

#include <unistd.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "measure/mtd_result.h"
#include "method/file_write.h"
#include "method/misc.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/save_format.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_twin.h"
#include "platform/platform.h"

parm_emi_marker* parm_emi_marker::m_pInstance = nullptr;

namespace {

constexpr float NEG_INF = -std::numeric_limits<float>::infinity();
constexpr size_t TRACE_PTS = MTD_TRACE_PTS_MAX;

// Indexed by detector kind 0 to 4, in step with level_keys and delta_keys. The texts are written
// to the measurement file and matched when it is read, so changing one makes existing files read
// differently.
const char* const kind_names[5] = {"Peak", "Qp", "EMI_average", "Average", "Negative"};
const char* const level_keys[5] = {"Peak_Amp", "Qp_Amp", "Eavg_Amp", "Avg_Amp", "Nega_Amp"};
const char* const delta_keys[5] = {"Peak_LimitΔ", "Qp_LimitΔ", "Eavg_LimitΔ", "Avg_LimitΔ", "Nega_LimitΔ"};

// Two marker frequencies (Hz) are one: the file keeps the frequency with six decimals.
bool same_freq(double a, double b) { return std::fabs(a - b) <= 1e-3; }

}  // namespace

parm_emi_marker::parm_emi_marker(emi_record_t* rec)
    : parm_marker(&rec->marker.base, rec->marker.mrk, EMI_MARKER_NUM),
      m_mkr_t(&rec->marker),
      m_meas_set_t(&rec->meas.emi),
      m_emiParm(rec),
      m_ampt_dbm(new float[EMI_TRACE_NUM * TRACE_PTS]) {
  // The record is brought into range first, because variables_init uses its marker count and
  // current index.
  check_variable(m_mkr_t);
  variables_init();
  parm_marker::update_str();
  m_pInstance = this;
}

// The save copies the values into a text before it returns, so the posted write needs nothing of
// this object. The instance pointer is cleared only while it still names this object, so a
// successor that has already registered stays reachable.
parm_emi_marker::~parm_emi_marker() {
  (void)save_mkr_data(mkr_meas_path().c_str(), this);
  if (m_pInstance == this) m_pInstance = nullptr;
}

std::string parm_emi_marker::mkr_meas_path() { return plat::path(PT_FILE_DIR) + "/emi_mkr_meas.csv"; }

void parm_emi_marker::variables_init() {
  parm_marker::variables_init();
  if (!m_ampt_dbm) return;  // the common constructor's call: the EMI members come next
  // Only a starting value: a file that loads replaces it with the frequency it holds.
  if (mrk_cur) m_meas_data.freq = mrk_cur->x_arg;
  for (emi_point_t& p : m_mk_pt) p.init();
  // A defaulted record drops the measurement and its file; otherwise the file is read back. The
  // load result is ignored, since without a file the points simply stay as init() left them.
  if (m_meas_set_t->isDefault) {
    meas_clear();
  } else {
    for (emi_point_t& p : m_meas_data.data) p.init();
    m_meas_data.isMeas = false;
    (void)load_mkr_data(mkr_meas_path().c_str(), this);
  }
  // The file carries no flag for a held measurement, so one is taken to exist as soon as a single
  // level of a detector is finite.
  for (const emi_point_t& p : m_meas_data.data)
    for (uint8_t k = 0; k < 5; k++)
      if (std::isfinite(p.base.at(k))) m_meas_data.isMeas = true;
  // Must follow the load, as it compares the markers with the frequency just read.
  m_meas_mkr = kept_meas_marker();
  // Until the first cal_marker a transfer from the trace copy reads minus infinity, not
  // uninitialised memory.
  std::fill(m_ampt_dbm.get(), m_ampt_dbm.get() + EMI_TRACE_NUM * TRACE_PTS, NEG_INF);
  for (uint8_t i = 0; i < marker->mrk_num && i < MARKER_MAX; i++) run_list[i].x_type = MEAS_X_FREQ;
  // With no ranges in it, get_pos_in_sw finds no point for a frequency until a scan result
  // arrives.
  m_rstsw_info = emi_sw_info_t{};
}

uint8_t parm_emi_marker::kept_meas_marker() const {
  // The file keeps the frequency only: the current marker when it stands there, else the first open
  // marker that does, else the current one.
  const uint8_t cur = mod_idx(marker->curMarker);
  // The current marker wins even when another marker stands at the same frequency; among the
  // others the lowest index wins.
  if (meas_at(mrk_list[cur].x_arg)) return cur;
  const uint8_t n = marker->mrk_num < EMI_MARKER_NUM ? marker->mrk_num : EMI_MARKER_NUM;
  for (uint8_t i = 0; i < n; i++)
    if (mrk_list[i].type != MARKER_TYPE_CLOSE && meas_at(mrk_list[i].x_arg)) return i;
  return cur;
}

bool parm_emi_marker::meas_at(double f) const { return same_freq(f, m_meas_data.freq); }

// ---- read-out ----------------------------------------------------------------------------------------

int32_t parm_emi_marker::get_pos_in_sw(double f, const emi_sw_info_t& info) {
  // Points of the ranges already passed. The trace stores the ranges one after another, so a
  // position is this offset plus the place inside the range.
  int64_t o = 0;
  for (uint8_t i = 0; i < info.count && i < EMI_RANGE_NUM; i++) {
    const double s = info.start[i], e = info.stop[i];
    // The first range that holds f wins, so a frequency shared by two ranges belongs to the
    // earlier one. The test e > s keeps a zero-width range out of the division.
    if (s <= f && f <= e && e > s) {
      // With two ranges of 101 points, a frequency halfway through the second gives 101 + 50.5,
      // truncated to 151. At the stop of the last range the sum reaches all_pts, which the next
      // line brings back to the last point.
      int64_t pos = o + static_cast<int64_t>(info.points[i] * (f - s) / (e - s));
      if (pos >= static_cast<int64_t>(info.all_pts)) pos = static_cast<int64_t>(info.all_pts) - 1;
      return static_cast<int32_t>(pos);
    }
    o += info.points[i];
  }
  return -1;
}

const float* parm_emi_marker::get_result_x(const mtd_result_t* rst, double* min, double* max, uint32_t* pts,
                                           uint8_t idx) {
  // Without a result only the point count is written; min and max keep what the caller had in
  // them.
  if (!rst) {
    if (pts) *pts = 0;
    return nullptr;
  }
  const auto* er = reinterpret_cast<const mtd_emi_result*>(rst);
  // A reference trace out of range reads the first trace, so the buffer index stays valid.
  const uint8_t tr = mrk_list[mod_idx(idx)].ref_tr < EMI_TRACE_NUM ? mrk_list[mod_idx(idx)].ref_tr : 0;
  if (min) *min = er->sw_info.min_start;
  if (max) *max = er->sw_info.max_stop;
  if (pts) *pts = er->sw_info.all_pts;
  // The pointer leads into the result itself and is good only as long as that buffer is.
  return er->data.trace[tr].buff;
}

// The limits come from the present frequency settings but the point count from the last scan
// taken, so the two can differ after a frequency change until the next result.
void parm_emi_marker::get_meas_x(double* min, double* max, uint32_t* pts, uint8_t* x_type, uint8_t) {
  if (min) *min = parm_freq::get_start();
  if (max) *max = parm_freq::get_stop();
  if (pts) *pts = m_rstsw_info.all_pts;
  if (x_type) *x_type = MEAS_X_FREQ;
}

int parm_emi_marker::cal_marker(mtd_result_t* rst) {
  if (!rst) return -22;
  const auto* er = reinterpret_cast<const mtd_emi_result*>(rst);
  // set_mrk_to runs without a result at hand, so the traces are kept here for it.
  for (uint8_t t = 0; t < EMI_TRACE_NUM; t++)
    std::copy(er->data.trace[t].buff, er->data.trace[t].buff + TRACE_PTS, m_ampt_dbm.get() + t * TRACE_PTS);
  // Set before the loop, which looks up each marker's point in this table.
  m_rstsw_info = er->sw_info;
  const uint8_t n = marker->mrk_num < EMI_MARKER_NUM ? marker->mrk_num : EMI_MARKER_NUM;
  for (uint8_t i = 0; i < n; i++) {
    MkSetData_t& mk = mrk_list[i];
    // A closed marker keeps its old read-out; the text pass below skips it too.
    if (mk.type == MARKER_TYPE_CLOSE) continue;
    run_marker& run = run_list[i];
    run.x_val = run.x_val_dis = mk.x_arg;
    run.x_str = x_arg_to_str(i);
    double lo = 0, hi = 0;
    uint32_t N = 0;
    const float* data = get_result_x(rst, &lo, &hi, &N, i);
    const double x = mk.x_arg;
    // Above the scan the position is N, one past the last point; below it, or in a gap between
    // ranges, it is -1. Both give minus infinity as level.
    const int32_t pos = x > hi ? static_cast<int32_t>(N) : (x < lo ? -1 : get_pos_in_sw(x, m_rstsw_info));
    run.x_pos = pos;
    // At the scan's point count the trace holds no scan point: no level there either.
    const float level = (pos < 0 || !data || static_cast<uint32_t>(pos) >= N || pos >= static_cast<int32_t>(TRACE_PTS))
                            ? NEG_INF
                            : data[pos];
    // A fixed marker takes its level once, while its stored value is still infinite, and holds it
    // through later scans. If it stood where there is no level, it stays infinite and tries again
    // at the next result.
    if (mk.type == MARKER_TYPE_FIX) {
      if (std::isinf(mk.y_val)) (void)set_y_real(level, static_cast<int8_t>(i));
      run.y_val = mk.y_val;
    } else {
      run.y_val = level;
    }
    run.y_val_dis = run.y_val;
  }
  // A second pass, so that the values of all open markers are in place before the first text is
  // built.
  for (uint8_t i = 0; i < n; i++)
    if (mrk_list[i].type != MARKER_TYPE_CLOSE) run_list[i].y_str = y_arg_to_str(i, run_list[i].y_val);
  return 0;
}

void parm_emi_marker::set_ref_tr(uint8_t tr, int8_t idx) {
  // A negative index means the current marker.
  const uint8_t i = idx < 0 ? marker->curMarker : mod_idx(static_cast<unsigned>(idx));
  if (i >= EMI_MARKER_NUM) return;
  // Choosing a trace for a closed marker opens it, placed in the middle of the frequency window.
  if (mrk_list[i].type == MARKER_TYPE_CLOSE) {
    set_type(MARKER_TYPE_NORMAL, static_cast<int8_t>(i));
    double lo = 0, hi = 0;
    get_meas_x(&lo, &hi, nullptr, nullptr, i);
    (void)set_x_real((lo + hi) / 2, static_cast<int8_t>(i));
  }
  mrk_list[i].ref_tr = tr < EMI_TRACE_NUM ? tr : EMI_TRACE_NUM - 1;
}

void parm_emi_marker::set_close_all_extra() { m_mkr_t->isMkWindow = false; }

void parm_emi_marker::set_x_extra(double x, uint8_t idx) {
  // The levels and limit deltas held were measured at the measured marker's frequency: beside another
  // frequency they would read as that frequency's (a limit failure where there is none). A move of that
  // marker forgets them until it is measured again; another marker's move leaves them.
  if (m_meas_pending && idx == m_asked_mkr && !same_freq(x, m_asked_at)) m_moved_while_pending = true;
  // The comparison needs the old frequency, so it comes before the new one is stored. meas_forget
  // resets levels and flag but not the frequency, which follows the marker.
  if (idx == m_meas_mkr) {
    if (!meas_at(x)) meas_forget();
    m_meas_data.freq = x;
  }
  parm_emi_meter* meter = parm_emi_meter::getInstance();
  parm_emi_freq* f = parm_emi_freq::getInstance();
  // With coupling on, the meter follows whichever marker was moved, not just the current one.
  if (meter && meter->m_meter_t->isCoupleMarker && f) (void)f->set_meter_freq(x);
}

// ---- transfers ---------------------------------------------------------------------------------------

int parm_emi_marker::set_mrk_to(uint8_t transfer) {
  parm_emi_freq* f = parm_emi_freq::getInstance();
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  if (!f || !sig) return 0;
  if (mrk_cur->type == MARKER_TYPE_CLOSE) set_type(MARKER_TYPE_NORMAL, -1);
  const uint8_t tr = mrk_cur->ref_tr < EMI_TRACE_NUM ? mrk_cur->ref_tr : 0;
  const double meter = m_emiParm->freq.meterFreq;
  switch (transfer) {
    // Passes m_mk_pt, which this class only initialises, where transfer 1 passes the measured
    // points.
    case 0:
      return sig->addSig(mrk_cur->x_arg, static_cast<float>(run_cur->y_val), m_mk_pt, tr);
    case 1:
      if (!m_meas_data.isMeas) return 0;
      return sig->addSig(mrk_cur->x_arg, static_cast<float>(run_cur->y_val), m_meas_data.data, tr);
    case 2:
      return set_x_val(meter);
    case 3:
      return f->set_meter_freq(mrk_cur->x_arg);
    case 4:
      sig->replaceSigFreq(meter, -1);
      return 0;
    // Finds the meter's point in the kept range table, rounding to the nearest where get_pos_in_sw
    // truncates: 101 points from 0 to 100 with the meter at 50 give 50.5, so 51 here and 50 there.
    // Outside the ranges the index starts as all_pts.
    case 5: {
      int64_t idx = m_rstsw_info.all_pts;
      int64_t o = 0;
      for (uint8_t i = 0; i < m_rstsw_info.count && i < EMI_RANGE_NUM; i++) {
        const double s = m_rstsw_info.start[i], e = m_rstsw_info.stop[i];
        if (s <= meter && meter <= e && e > s) {
          idx = o + std::llround(m_rstsw_info.points[i] * (meter - s) / (e - s));
          break;
        }
        o += m_rstsw_info.points[i];
      }
      // The index is held within both the sweep's point limit and the trace length, as it goes
      // straight into the trace copy.
      const int64_t top = static_cast<int64_t>(parm_sweep::max_pts() ? parm_sweep::max_pts() : TRACE_PTS) - 1;
      if (idx > top) idx = top;
      if (idx > static_cast<int64_t>(TRACE_PTS) - 1) idx = TRACE_PTS - 1;
      if (idx < 0) idx = 0;
      return sig->addSig(meter, m_ampt_dbm[tr * TRACE_PTS + static_cast<size_t>(idx)], m_mk_pt, tr);
    }
    default:
      return transfer;
  }
}

// Opening the window needs an open marker to show, so a closed current one is switched to normal.
// Closing it writes the measurement held to the file.
bool parm_emi_marker::set_meas_wnd(bool on) {
  m_mkr_t->isMkWindow = on;
  if (on && mrk_cur->type == MARKER_TYPE_CLOSE) set_type(MARKER_TYPE_NORMAL, -1);
  if (!on) (void)save_mkr_data(mkr_meas_path().c_str(), this);
  return on;
}

// ---- marker measurement ------------------------------------------------------------------------------

void parm_emi_marker::meas_marker(const mtd_emi_result* rst, parm_emi_measure* meas) {
  if (!rst || !mrk_cur) return;
  // Measured where the marker stood when it was asked for, not where it stands now, and that marker's
  // even when another one has been made current since.
  const bool elsewhere = m_meas_pending && m_moved_while_pending;
  // A result that arrives with no request noted goes to the current marker.
  const uint8_t measured = m_meas_pending ? m_asked_mkr : mod_idx(marker->curMarker);
  m_meas_pending = m_moved_while_pending = false;
  if (elsewhere) return;
  m_meas_mkr = measured;
  m_meas_data.freq = mrk_list[measured].x_arg;
  m_meas_data.isMeas = true;
  // Without meas just the frequency, the flag and the file are updated; the levels stay as they
  // were.
  if (meas) {
    const parm_emi_meas_det_t& dets = m_emiParm->meas.emi.measDet;
    for (uint8_t i = 0; i < EMI_DET_NUM; i++) {
      const uint8_t t = dets.det[i].detType;
      // detType indexes the level array; a kind past the last one leaves its position untouched.
      if (t > TRACE_DET_EMI_NEGA) continue;
      emi_point_t& p = m_meas_data.data[i];
      p.base.at(t) = rst->mtd_mk.at(t);
      const uint8_t l = dets.det[i].limit < LIMIT_LINE_MAX ? dets.det[i].limit : LIMIT_LINE_MAX - 1;
      const parm_limit_t& line = m_emiParm->meas.base.limits[l];
      if (line.ena) {
        // Starts from the delta held, so that value stays if the check does not write one.
        float diff = p.delta.at(t);
        (void)meas->limit_check(&meas->limit_pt_ll[l], m_meas_data.freq, p.base.at(t), line.x_ofs, line.y_ofs,
                                line.type, line.margin_ena, line.margin_db, &diff);
        p.delta.at(t) = diff;
      } else {
        // With the limit line off there is no delta, and one from an earlier measurement must not
        // remain.
        p.delta.at(t) = NEG_INF;
      }
    }
  }
  (void)save_mkr_data(mkr_meas_path().c_str(), this);
}

void parm_emi_marker::meas_discard(int8_t base_pos, int8_t delta_pos) {
  if (base_pos >= 0 && base_pos < EMI_DET_NUM) m_meas_data.data[base_pos].base.init();
  if (delta_pos >= 0 && delta_pos < EMI_DET_NUM) m_meas_data.data[delta_pos].delta.init();
}

// The file stays as it is, unlike in meas_clear. The counter is raised so that a reader comparing
// it sees the change.
void parm_emi_marker::meas_forget() {
  for (emi_point_t& p : m_meas_data.data) p.init();
  m_meas_data.isMeas = false;
  if (parm_emi_re_meas* r = parm_emi_re_meas::getInstance()) r->m_update_mrk++;
}

// Call it when the measurement is requested, before the marker can move. A second request replaces
// the first and clears its moved mark.
void parm_emi_marker::meas_asked() {
  m_meas_pending = true;
  m_moved_while_pending = false;
  m_asked_mkr = mod_idx(marker->curMarker);
  m_asked_at = mrk_list[m_asked_mkr].x_arg;
}

void parm_emi_marker::meas_clear() {
  for (emi_point_t& p : m_meas_data.data) p.init();
  m_meas_data.isMeas = false;
  parm_store::post_remove(mkr_meas_path());
}

// ---- keys --------------------------------------------------------------------------------------------

void parm_emi_marker::cal_step(double f, double* step_pts, double* step_span) {
  double pts = 0, wide = 0;
  parm_emi_freq* freq = parm_emi_freq::getInstance();
  parm_emi_scan* scan = parm_emi_scan::getInstance();
  if (freq && scan) {
    const emi_sw_info_t& info = scan->sw_info();
    // For a window of 1000 Hz the wide step is 100 Hz. In a range from 0 to 100 Hz with 101 points
    // the fine step is 1 Hz; outside the ranges it is 1000 / 200 = 5 Hz.
    wide = (freq->freq->stop - freq->freq->start) / 10;
    int hit = -1;
    for (uint8_t i = 0; i < info.count; i++)
      if (info.start[i] <= f && f <= info.stop[i]) {
        hit = i;
        break;
      }
    // Ranges hold at least 11 points, so the spacing is finite.
    if (hit >= 0 && info.points[hit] > 1) {
      pts = (info.stop[hit] - info.start[hit]) / (info.points[hit] - 1);
      // Keeps the up and down keys from moving less than the left and right keys do.
      if (pts > wide) wide = pts;
    } else {
      pts = (freq->freq->stop - freq->freq->start) / 200;
    }
  }
  if (step_pts) *step_pts = pts;
  if (step_span) *step_span = wide;
}

double parm_emi_marker::freq_dirkey_step_rule(double x, uint32_t key) {
  double pts = 0, span = 0;
  cal_step(x, &pts, &span);
  switch (key) {
    case PARM_KEY_UP:
      return x + span;
    case PARM_KEY_DOWN:
      return x - span;
    case PARM_KEY_RIGHT:
      return x + pts;
    case PARM_KEY_LEFT:
      return x - pts;
    default:
      return x;
  }
}

int parm_emi_marker::set_freq_dirkey(void* obj, uint32_t key) {
  auto* m = static_cast<parm_emi_marker*>(obj);
  if (!m || !m->mrk_cur) return -1;
  return m->set_x_real(freq_dirkey_step_rule(m->mrk_cur->x_arg, key), -1);
}

// ---- remote accessors --------------------------------------------------------------------------------

int parm_emi_marker::meter_replace_sig(void* obj, double n) {
  return emi_twin::set(static_cast<parm_emi_marker*>(obj), n, [&](parm_emi_marker& m) {
    parm_emi_freq* f = parm_emi_freq::getInstance();
    parm_emi_signal* sig = parm_emi_signal::getInstance();
    if (!f || !sig) return -1;
    // The remote number counts from 1, so 3 addresses index 2. Zero, negative or too large numbers
    // become -1, which stands for the selected signal.
    const int64_t i = parm_clamp::to_int<int64_t>(n) - 1;
    sig->replaceSigFreq(m.m_emiParm->freq.meterFreq, i < 0 || i > 0x7fffffff ? -1 : static_cast<int32_t>(i));
    return 0;
  });
}

int parm_emi_marker::set_mrk_to(void* obj, double transfer) {
  return emi_twin::set(static_cast<parm_emi_marker*>(obj), transfer, [&](parm_emi_marker& m) {
    const uint8_t t = emi_twin::index8(transfer);
    // An unknown transfer is refused with -1; for a known one the outcome of the transfer is
    // dropped and 0 returned.
    if (t > 5) return -1;
    (void)m.set_mrk_to(t);
    return 0;
  });
}

int parm_emi_marker::set_meas_wnd(void* obj, double on) {
  return emi_twin::set(static_cast<parm_emi_marker*>(obj), on,
                       [&](parm_emi_marker& m) { return m.set_meas_wnd(on != 0) ? 1 : 0; });
}

double parm_emi_marker::get_meas_wnd(void* obj) {
  return emi_twin::get(static_cast<parm_emi_marker*>(obj), [](parm_emi_marker& m) { return m.m_mkr_t->isMkWindow; });
}

// ---- the marker-measurement file ---------------------------------------------------------------------

int parm_emi_marker::save_mkr_data(const char* path, void* obj, std::function<void(int)> done) {
  auto* m = static_cast<parm_emi_marker*>(obj);
  if (!m || !path) return -22;
  if (!parm_emi_re_meas::getInstance()) return -22;
  const parm_emi_meas_det_t& dets = m->m_emiParm->meas.emi.measDet;
  uint8_t kind[EMI_DET_NUM];
  // A kind outside the name tables is written as peak, which keeps the lookups below in bounds.
  for (uint8_t i = 0; i < EMI_DET_NUM; i++) kind[i] = dets.det[i].detType <= 4 ? dets.det[i].detType : 0;
  std::string text;
  char b[64];
  auto line = [&text](const char* l) { text += std::string(l) + "\n"; };
  line("Marker Measure");
  std::snprintf(b, sizeof b, "Frequency,%lf", m->m_meas_data.freq);
  line(b);
  std::snprintf(b, sizeof b, "%s,%s,%s,%s", "Detectors", kind_names[kind[0]], kind_names[kind[1]], kind_names[kind[2]]);
  line(b);
  // One level line and one delta line per detector, in the order of the names above; load_mkr_data
  // reads them back in that order.
  for (uint8_t i = 0; i < EMI_DET_NUM; i++) {
    std::snprintf(b, sizeof b, "%s,%f", level_keys[kind[i]],
                  static_cast<double>(m->m_meas_data.data[i].base.at(kind[i])));
    line(b);
    std::snprintf(b, sizeof b, "%s,%f", delta_keys[kind[i]],
                  static_cast<double>(m->m_meas_data.data[i].delta.at(kind[i])));
    line(b);
  }
  parm_store::post(path, std::move(text), std::move(done));
  return 0;
}

// Values go into the object as they are read, so an error partway leaves the earlier ones in
// place.
int parm_emi_marker::load_mkr_data(const char* path, void* obj) {
  auto* m = static_cast<parm_emi_marker*>(obj);
  if (!m || !path) return -22;
  fs::file_ptr fp = parm_store::open_read(path);
  if (!fp) return -22;
  FILE* f = fp.get();
  double freq = 0;
  int r = save_ops::load_key_var(f, "Frequency", freq, true);
  if (r) return r;
  m->m_meas_data.freq = freq;
  std::string pair;
  r = save_ops::load_key_pair_str(f, "Detectors", pair, true);
  if (r) return r;
  std::vector<std::string> names;
  misc::string_split(pair, names, ",");
  // Other than three names ends the load without an error: the frequency is taken, the levels are
  // not.
  if (names.size() != 3) return 0;
  for (uint8_t i = 0; i < EMI_DET_NUM; i++) {
    uint8_t kind = 0;  // an unknown name counts as peak
    for (uint8_t k = 0; k < 5; k++)
      if (names[i] == kind_names[k]) kind = k;
    float level = 0, delta = 0;
    if ((r = save_ops::load_key_var(f, level_keys[kind], level, true)) != 0) return r;
    m->m_meas_data.data[i].base.at(kind) = level;
    if ((r = save_ops::load_key_var(f, delta_keys[kind], delta, true)) != 0) return r;
    m->m_meas_data.data[i].delta.at(kind) = delta;
  }
  return 0;
}

// ---- state keys --------------------------------------------------------------------------------------

void parm_emi_marker::check_variable(parm_emi_marker_t* rec) {
  if (rec) parm_marker::check_variable(&rec->base, rec->mrk, EMI_MARKER_NUM, EMI_TRACE_NUM);
}

int parm_emi_marker::save_state(FILE* fp, const parm_emi_marker_t* rec) {
  if (parm_marker::save_state(fp, &rec->base, rec->mrk) ||
      save_ops::save_key_var(fp, "marker_window:", rec->isMkWindow))
    return -5;
  return 0;
}

// Fields are written directly into rec, and the range check runs only after a full load. After -5
// the record may be partly loaded and unchecked.
int parm_emi_marker::load_state(const char* buff, size_t size, parm_emi_marker_t* rec) {
  if (parm_marker::load_state(buff, size, &rec->base, rec->mrk, EMI_MARKER_NUM) ||
      save_ops::load_key_varx(buff, size, "marker_window:", rec->isMkWindow))
    return -5;
  check_variable(rec);
  return 0;
}
