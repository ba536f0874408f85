/*
 * Holds the real-time mode's RBW choice and window as indexes, and obtains the RBW in Hz from a
 * function shared by all objects. Setters store the index, update the hardware and then rebuild
 * the texts, which ask that function for the current span. A typed RBW is turned into the nearest
 * choice and stored through the same setter.
 */
#include "parameter/rtsa/parm_rtsa_bw.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"

namespace {

// Set by the program at start-up, read by the GUI and remote-control threads.
std::mutex source_lock;
// Guarded by source_lock. Users copy it under the lock and call the copy afterwards, so a slow
// source does not block other threads and may itself call the functions that take the lock.
parm_rt_rbw_source_t rt_rbw_source;

// An index past the end becomes the last one: 9 of 6 choices gives 5. count must be at least 1.
uint8_t at_most(uint8_t v, uint8_t count) { return v < count ? v : static_cast<uint8_t>(count - 1); }

}  // namespace

parm_rtsa_bw::parm_rtsa_bw(parm_rtsa_bw_t* p) : parm_bw(&p->base), pdata(p) {
  pdata->filter = 0;
  pdata->rbw_idx = 0;
}

parm_rtsa_bw::~parm_rtsa_bw() = default;

void parm_rtsa_bw::set_rt_rbw_source(parm_rt_rbw_source_t source) {
  std::lock_guard<std::mutex> g(source_lock);
  rt_rbw_source = std::move(source);
}

bool parm_rtsa_bw::has_rt_rbw_source() {
  std::lock_guard<std::mutex> g(source_lock);
  return static_cast<bool>(rt_rbw_source);
}

void parm_rtsa_bw::update_str() {
  parm_bw::update_str();
  parm_rt_rbw_source_t source;
  {
    std::lock_guard<std::mutex> g(source_lock);
    source = rt_rbw_source;
  }
  const double rbw = source ? source(parm_freq::get_start(), parm_freq::get_stop(), pdata->rbw_idx, pdata->filter) : 0;
  str_rbw = freq_to_str(rbw, 4, 8);
  str_rbw_short = str_rbw;
}

uint8_t parm_rtsa_bw::set_rbw_idx(uint8_t i) {
  pdata->rbw_idx = at_most(i, RTSA_RBW_NUM);
  update_fpga();
  // The text comes after the store because update_str passes the stored choice to the source.
  update_str();
  return pdata->rbw_idx;
}

uint8_t parm_rtsa_bw::set_bw_filter(uint8_t w) {
  pdata->filter = at_most(w, RTSA_WND_NUM);
  update_fpga();
  update_str();
  return pdata->filter;
}

bool parm_rtsa_bw::set_bw_auto(bool on) {
  pdata->AutoRBW = on;
  // Turning automatic off keeps the present choice; only turning it on selects one.
  if (on) set_rbw_idx(get_base_bw());
  update_fpga();
  update_str();
  return on;
}

int parm_rtsa_bw::set_rbw_near(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  parm_rt_rbw_source_t source;
  {
    std::lock_guard<std::mutex> g(source_lock);
    source = rt_rbw_source;
  }
  if (!source) return parm_clamp::NOT_A_NUMBER;
  const double start = parm_freq::get_start(), stop = parm_freq::get_stop();
  // Window 3 compares choice 0 alone, so the limits below collapse to that single RBW.
  const uint8_t count = pdata->filter == 3 ? 1 : RTSA_RBW_NUM;
  double rbw[RTSA_RBW_NUM] = {};
  double lo = INFINITY, hi = 0;
  for (uint8_t i = 0; i < count; i++) {
    rbw[i] = source(start, stop, i, pdata->filter);
    // Written as a negation so that NaN is skipped along with zero and negative results.
    if (!(rbw[i] > 0)) continue;
    lo = std::min(lo, rbw[i]);
    hi = std::max(hi, rbw[i]);
  }
  // No usable RBW was found, so the stored choice stays as it is.
  if (!(hi > 0)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const double want = parm_clamp::bound(hz, lo, hi, ret);
  // An end choice typed as its text reads (six digits) is that choice, not a clamp.
  if (ret != 0 && std::fabs(want - hz) <= want * 1e-5) ret = 0;
  // Nearest on the logarithmic scale the choices step along.
  uint8_t best = 0;
  double best_dist = INFINITY;
  for (uint8_t i = 0; i < count; i++) {
    if (!(rbw[i] > 0)) continue;
    // With choices of 10 and 20 kHz, 14.5 kHz picks 20: the ratios are 1.45 and 1.38, although 10
    // is closer in Hz. On a tie the lower index stays.
    const double d = std::fabs(std::log(want / rbw[i]));
    if (d < best_dist) best_dist = d, best = i;
  }
  (void)set_rbw_idx(best);
  // str_rbw already shows the new choice, because set_rbw_idx rebuilt it.
  parm_clamp::report(ret, out, str_rbw);
  return ret;
}

int parm_rtsa_bw::set_rbw_near(void* obj, double hz, std::string* out) {
  auto* b = static_cast<parm_rtsa_bw*>(obj);
  if (!b) return -1;
  // Tested before the automatic choice is switched off, so that a NaN entry changes nothing.
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  b->pdata->AutoRBW = false;
  return b->set_rbw_near(hz, out);
}

mat::window::type_t parm_rtsa_bw::wnd_type_conver(uint8_t w) {
  switch (w) {
    case 0:
      return mat::window::GAUSSION;
    case 2:
      return mat::window::BLACKMAN_HARRIS;
    case 3:
      return mat::window::RECT;
    case 4:
      return mat::window::HANN;
    case 5:
      return mat::window::KAISER;
    default:
      return mat::window::FLATTOP;
  }
}
