/*
 * Holds two independent things: the window of the scan that is shown, and the receiver's meter
 * frequency. The window setters let the common class move start and stop, then settle the
 * automatic flags and recompute the point offsets in m_sw_span from the scan's enabled ranges. The
 * automatic functions reuse those setters and afterwards restore the flags that the setters
 * cleared. The meter frequency takes its own path: it is bounded, stored, passed to the listeners
 * and, in meter mode, sent on to the hardware.
 */
#include "parameter/emi/parm_emi_freq.h"

#include <cmath>

#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/save_format.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_twin.h"

parm_emi_freq* parm_emi_freq::m_pInstance = nullptr;

namespace {

constexpr double same_eps = 1e-7;
constexpr double min_span = 100;  // Hz

}  // namespace

parm_emi_freq::parm_emi_freq(emi_record_t* rec, parm_emi_scan* scan)
    : parm_freq(&rec->freq.base), m_freq_t(&rec->freq), m_sw_t(&rec->sweep), m_pScan(scan) {
  parm_sync_clear(meter_freq_sync_vec);
  check_variable(m_freq_t);
  m_meter_freq = freq_to_str(m_freq_t->meterFreq, -1, 8);
  // The stored window applied through the common setters, which leave the automatic flags alone. They
  // take values with the offset, as entered.
  const double ofs = freq->foffset;
  (void)parm_freq::set_start(freq->start + ofs);
  (void)parm_freq::set_stop(freq->stop + ofs);
  (void)parm_freq::set_span(span);
  (void)parm_freq::set_center(center + ofs);
  set_span_limit_min(min_span);
  // This is the class's own set_span, so widening a stored window of less than 100 Hz also clears
  // both automatic flags.
  if (span < min_span) (void)set_span(min_span);
  update_sw_info();
  m_pInstance = this;
}

parm_emi_freq::~parm_emi_freq() {
  // Another object may have registered itself since; its pointer must stay.
  if (m_pInstance == this) m_pInstance = nullptr;
}

void parm_emi_freq::update_str() {
  parm_freq::update_str();
  m_meter_freq = freq_to_str(m_freq_t->meterFreq, -1, 8);
}

// ---- the visible window ------------------------------------------------------------------------------

void parm_emi_freq::update_sw_info() {
  // The scan given at construction has priority over the global one. With neither, m_sw_span keeps
  // its last content.
  parm_emi_scan* scan = m_pScan ? m_pScan : parm_emi_scan::getInstance();
  if (!scan) return;
  m_sw_span = sw_span_of(freq->start, freq->stop, scan->sw_info());
}

// Walks the ranges twice, once for each end, adding up the points of the ranges passed; the ranges
// must be in ascending order. With 10 to 20 Hz in 100 points and 30 to 40 Hz in 200 points, a
// window of 15 to 35 Hz gives offsets 50 and 100 + 100 = 200.
sw_span_info_t parm_emi_freq::sw_span_of(double S, double P, const emi_sw_info_t& info) {
  sw_span_info_t w;
  w.sw_start = S;
  w.sw_stop = P;
  uint64_t sum = 0;
  uint32_t ofs = 0;
  uint8_t i = 0;
  for (; i < info.count; i++) {
    const double s = info.start[i], e = info.stop[i];
    const uint32_t n = info.points[i];
    // The start lies in a gap or below the first range, so it moves up to the next range. In the
    // example, 25 Hz becomes 30 Hz at offset 100.
    if (S < s) {
      w.sw_start = s;
      break;
    }
    // A start exactly on a range's end belongs to what follows, hence the strict comparison; the
    // stop below uses <= and stays in the range it ends.
    if (S < e) {
      // Linear interpolation within the range; adding 0.5 before the cast rounds to the nearest
      // point.
      ofs = static_cast<uint32_t>(n * (S - s) / (e - s) + 0.5);
      break;
    }
    sum += n;
  }
  w.start_ofs = static_cast<int32_t>(sum + ofs);
  sum = 0;
  ofs = 0;
  for (uint8_t j = 0; j < info.count; j++) {
    const double s = info.start[j], e = info.stop[j];
    const uint32_t n = info.points[j];
    if (P < s) {
      // A stop in a gap falls back to the end of the range before it: 25 Hz becomes 20 Hz at
      // offset 100. Below the first range there is nothing to fall back to, so the stop keeps its
      // value with offset 0.
      w.sw_stop = j == 0 ? P : info.stop[j - 1];
      break;
    }
    if (P <= e) {
      ofs = static_cast<uint32_t>(n * (P - s) / (e - s) + 0.5);
      break;
    }
    sum += n;
  }
  w.stop_ofs = static_cast<int32_t>(sum + ofs);
  return w;
}

int parm_emi_freq::set_start(double hz, std::string* out) {
  // Remembered because the common setter may move the stop as well.
  const double stop = freq->stop;
  const int ret = parm_freq::set_start(hz, out);
  // A rejected value has changed nothing, so the automatic flags must survive.
  if (ret == parm_clamp::NOT_A_NUMBER) return ret;
  m_freq_t->isAutoStart = false;
  // A stop that was pushed along no longer follows the ranges either; one that stayed in place
  // keeps its flag.
  if (std::fabs(freq->stop - stop) >= same_eps) m_freq_t->isAutoStop = false;
  update_sw_info();
  return ret;
}

int parm_emi_freq::set_stop(double hz, std::string* out) {
  const double start = freq->start;
  const int ret = parm_freq::set_stop(hz, out);
  if (ret == parm_clamp::NOT_A_NUMBER) return ret;
  m_freq_t->isAutoStop = false;
  if (std::fabs(freq->start - start) >= same_eps) m_freq_t->isAutoStart = false;
  update_sw_info();
  return ret;
}

int parm_emi_freq::set_center(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  // Centre and span define both ends at once, so neither end can go on following the ranges.
  m_freq_t->isAutoStart = m_freq_t->isAutoStop = false;
  const int ret = parm_freq::set_center(hz, out);
  update_sw_info();
  return ret;
}

int parm_emi_freq::set_span(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  const int ret = parm_freq::set_span(hz, out);
  m_freq_t->isAutoStart = m_freq_t->isAutoStop = false;
  update_sw_info();
  return ret;
}

// The window never reaches the hardware, and the offset listeners are not told.
void parm_emi_freq::updateCenterSpan() {
  center = (freq->start + freq->stop) / 2;
  const double s = freq->stop - freq->start;
  // lastspan is replaced only on a real change; otherwise a repeated call would overwrite the
  // previous span with the current one.
  if (std::fabs(s - span) >= same_eps) {
    freq->lastspan = span;
    span = s;
  }
  updateFreqStepAuto();
}

void parm_emi_freq::updateStartEnd() {
  double start = center - span / 2;
  // Only the start is cut: centre 40 and span 100 give -10, stored as 0, while the stop remains
  // 90.
  if (start < 0) start = 0;
  const double stop = center + span / 2;
  if (freq->start != start) freq->start = start;
  if (freq->stop != stop) freq->stop = stop;
}

// The setters take the other end along when the window would close, and count that as the user's
// choice of it; an automatic end that moves keeps the other end's automatic flag, so the window follows
// ranges moved above or below it on both ends.
void parm_emi_freq::auto_start(bool on) {
  m_freq_t->isAutoStart = on;
  if (on && (m_pScan || parm_emi_scan::getInstance())) {
    // Read before set_start, which clears this flag if it has to move the stop.
    const bool auto_stop = m_freq_t->isAutoStop;
    (void)set_start(parm_emi_scan::get_sw_en_start() + freq->foffset);
    // Both flags are written after set_start, which has just cleared the start's own.
    m_freq_t->isAutoStart = on;
    m_freq_t->isAutoStop = auto_stop;
  }
}

void parm_emi_freq::auto_stop(bool on) {
  m_freq_t->isAutoStop = on;
  if (on && (m_pScan || parm_emi_scan::getInstance())) {
    // Mirrors auto_start: the start's flag is read before set_stop can clear it.
    const bool auto_start = m_freq_t->isAutoStart;
    (void)set_stop(parm_emi_scan::get_sw_en_stop() + freq->foffset);
    m_freq_t->isAutoStop = on;
    m_freq_t->isAutoStart = auto_start;
  }
}

// Only the first of the two steps from cal_step is used; the left and right keys move the meter
// frequency by it.
double parm_emi_freq::get_fine_step(double hz) {
  double step_pts = 0, step_span = 0;
  parm_emi_marker::cal_step(hz, &step_pts, &step_span);
  return step_pts;
}

// ---- meter frequency ---------------------------------------------------------------------------------

int parm_emi_freq::set_meter_freq(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  m_freq_t->meterFreq = parm_clamp::bound(hz, 0, max_freq(), ret);
  // The frequency must be in the record by now, since a listener may read it there instead of
  // using the argument, as parm_emi_bw::sync_rbw_with_meter does.
  parm_sync_exec(meter_freq_sync_vec, m_freq_t->meterFreq);
  m_meter_freq = freq_to_str(m_freq_t->meterFreq, -1, 8);
  // In other modes the value is only stored and announced.
  if (m_sw_t->mode_type == SW_EMI_METER) update_fpga();
  parm_clamp::report(ret, out, m_meter_freq);
  return ret;
}

int parm_emi_freq::set_meter_freq(void* obj, double hz, std::string* out) {
  auto* f = static_cast<parm_emi_freq*>(obj);
  return f ? f->set_meter_freq(hz, out) : -1;
}

// Up and down move by a tenth of the visible span, so a 1 MHz window gives 100 kHz steps. A step
// past either limit is bounded by set_meter_freq.
int parm_emi_freq::OnKey_meter_freq(void* obj, uint32_t key) {
  auto* f = static_cast<parm_emi_freq*>(obj);
  if (!f) return -1;
  const double m = f->m_freq_t->meterFreq;
  double step = 0;
  switch (key) {
    case PARM_KEY_UP:
      step = f->span / 10;
      break;
    case PARM_KEY_DOWN:
      step = -f->span / 10;
      break;
    case PARM_KEY_RIGHT:
      step = f->get_fine_step(m);
      break;
    case PARM_KEY_LEFT:
      step = -f->get_fine_step(m);
      break;
    // Other keys leave the step at 0, yet the unchanged frequency still goes through
    // set_meter_freq and reaches the listeners.
    default:
      break;
  }
  return f->set_meter_freq(m + step);
}

// ---- records -----------------------------------------------------------------------------------------

void parm_emi_freq::check_variable(parm_emi_freq_t* rec) {
  if (!rec) return;
  parm_freq::check_variable(&rec->base);
  const double F = max_freq();
  double& m = rec->meterFreq;
  // NaN needs its own test because it compares false with both limits.
  if (std::isnan(m) || m < 0) m = 0;
  if (m > F) m = F;
}

int parm_emi_freq::save_state(FILE* fp, const parm_emi_freq_t* rec) {
  // The key texts, including the blank inside the last two, must match those in load_state, or
  // saved settings are no longer found.
  if (parm_freq::save_state(fp, &rec->base) || save_ops::save_key_var(fp, "freq_meter:", rec->meterFreq) ||
      save_ops::save_key_var(fp, "freq_start auto:", rec->isAutoStart) ||
      save_ops::save_key_var(fp, "freq_stop auto:", rec->isAutoStop))
    return -5;
  return 0;
}

int parm_emi_freq::load_state(const char* buff, size_t size, parm_emi_freq_t* rec) {
  if (parm_freq::load_state(buff, size, &rec->base) ||
      save_ops::load_key_varx(buff, size, "freq_meter:", rec->meterFreq) ||
      save_ops::load_key_varx(buff, size, "freq_start auto:", rec->isAutoStart) ||
      save_ops::load_key_varx(buff, size, "freq_stop auto:", rec->isAutoStop))
    return -5;
  // Reached only when all keys were found; a missing one returns -5 before the values are checked.
  check_variable(rec);
  return 0;
}

// ---- remote accessors --------------------------------------------------------------------------------

int parm_emi_freq::set_meter_freq(void* obj, double hz) {
  return emi_twin::set(static_cast<parm_emi_freq*>(obj), hz, [&](parm_emi_freq& f) { return f.set_meter_freq(hz); });
}
int parm_emi_freq::set_auto_start(void* obj, double on) {
  // auto_start returns nothing, so the comma expression supplies the 0 that reports success.
  return emi_twin::set(static_cast<parm_emi_freq*>(obj), on,
                       [&](parm_emi_freq& f) { return f.auto_start(on != 0), 0; });
}
int parm_emi_freq::set_auto_stop(void* obj, double on) {
  return emi_twin::set(static_cast<parm_emi_freq*>(obj), on, [&](parm_emi_freq& f) { return f.auto_stop(on != 0), 0; });
}
// Changes only the stored scale flag; the window and its offsets stay as they are.
int parm_emi_freq::set_scale_type(void* obj, double linear) {
  return emi_twin::set(static_cast<parm_emi_freq*>(obj), linear, [&](parm_emi_freq& f) {
    f.sel_scale_type(linear != 0);
    return 0;
  });
}
double parm_emi_freq::get_meter_freq(void* obj) {
  return emi_twin::get(static_cast<parm_emi_freq*>(obj), [](parm_emi_freq& f) { return f.m_freq_t->meterFreq; });
}
double parm_emi_freq::get_auto_start(void* obj) {
  return emi_twin::get(static_cast<parm_emi_freq*>(obj), [](parm_emi_freq& f) { return f.m_freq_t->isAutoStart; });
}
double parm_emi_freq::get_auto_stop(void* obj) {
  return emi_twin::get(static_cast<parm_emi_freq*>(obj), [](parm_emi_freq& f) { return f.m_freq_t->isAutoStop; });
}
double parm_emi_freq::get_scale_type(void* obj) {
  return emi_twin::get(static_cast<parm_emi_freq*>(obj), [](parm_emi_freq& f) { return f.m_freq_t->base.XBar; });
}
