#include "parameter/rtsa/parm_rtsa_bw.h"

#include <mutex>
#include <utility>

#include "parameter/base/parm_freq.h"

namespace {

// Set by the program at start-up, read by the GUI and remote-control threads.
std::mutex source_lock;
parm_rt_rbw_source_t rt_rbw_source;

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
  if (on) set_rbw_idx(get_base_bw());
  update_fpga();
  update_str();
  return on;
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
