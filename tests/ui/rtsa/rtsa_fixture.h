// The RTSA window test fixture: the mode-window fixture switched to RTSA, the window opened in the
// stand-in desktop without an engine unless a test supplies one, and results crafted in the window's own
// buffer.
#pragma once

#include <sys/time.h>

#include <memory>

#include "mode_fixture.h"
#include "parameter/mode_records/mode_layout.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/rtsa/wnd_rtsa_chart.h"
#include "ui/rtsa/wnd_rtsa_density.h"

namespace rtsat {

class rtsa_t : public modet::mode_t {
 public:
  void SetUp() override {
    modet::mode_t::SetUp();
    sys->mode_switch(RTSA);
    sys->parameter_init_mode();
    parm_base::event_clear(~0ull);
    parm_base::clear_update(true);
    drain();
    saved_make = wnd_rtsa::engine_make;
    wnd_rtsa::engine_make = [](parm_system*) -> mtd_meas* { return nullptr; };
  }
  void TearDown() override {
    win.reset();
    desk.reset();
    wnd_rtsa::engine_make = saved_make;
    modet::mode_t::TearDown();
  }

  rtsa_record_t& rt() { return rec(sys->app_parm->parm_RTSA); }

  // Opens the window in the stand-in desktop, lets the load finish and applies the stored layout.
  wnd_rtsa* open() {
    if (!desk) desk = std::make_unique<modet::desk_standin>();
    win = std::make_unique<wnd_rtsa>(desk.get());
    await_load();
    win->refresh();
    return win.get();
  }

  mtd_rtsa_result_t* buf() { return reinterpret_cast<mtd_rtsa_result_t*>(win->mtd_rst_data); }
  void pass(int n = 1) {
    for (int i = 0; i < n; i++) win->set_mtd_data(win->mtd_rst_data);
  }
  // Selects measurement m and lets the window apply its layout.
  void meas(uint8_t m) {
    rt().meas.base.meas_opt = m;
    win->wnd_refresh();
  }

  // A complete 900-point frame from f0 to f1 stamped (sec, usec), every trace at level with a tone of
  // tone_dbm at point 450; a density result with hit ratio 0.5 in row 10, all cells hit just now.
  void craft(double f0, double f1, float level, float tone_dbm, int64_t sec, int64_t usec = 0) {
    mtd_rtsa_result_t* r = buf();
    mtd_info_t& i = r->data.info;
    i.set.freq.start = f0;
    i.set.freq.stop = f1;
    i.set.ampt.load = 50;
    i.set.sweep.points = RT_POINTS;
    i.set.sweep.sw_time = 0.1;
    i.status.pt_idx = RT_POINTS;
    i.status.time.tv_sec = sec;
    i.status.time.tv_usec = usec;
    i.uuid = uint64_t(sec);
    i.YBar = false;
    for (int t = 0; t < 6; t++) {
      r->data.trace[t].attr.update = true;
      for (uint32_t k = 0; k < RT_POINTS; k++) r->data.trace[t].buff[k] = level;
      r->data.trace[t].buff[450] = tone_dbm;
    }
    for (uint32_t k = 0; k < RT_POINTS; k++) r->meas.pvt.data[k] = level;
    density_t& d = r->meas.density;
    d.height = RT_DENSITY_HEIGHT;
    d.points = RT_POINTS;
    d.aftercountmax = 10;
    d.data_pre_deal = false;
    for (uint32_t k = 0; k < RT_DENSITY_CELLS; k++) {
      d.data[k] = 0;
      d.aftercount[k] = 0;
    }
    for (uint32_t c = 0; c < RT_POINTS; c++) {
      d.data[10 * RT_POINTS + c] = 0.5f;
      d.aftercount[10 * RT_POINTS + c] = 10;
    }
  }

  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<wnd_rtsa> win;
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
};

}  // namespace rtsat
