// The SA window test fixture: the mode-window fixture (system-parameter object in SA mode, private engine
// queue, stand-in desktop) with the SA window opened without an engine unless a test supplies one, and
// results crafted in the window's own buffer.
#pragma once

#include <sys/time.h>

#include <memory>

#include "mode_fixture.h"
#include "parameter/mode_records/mode_layout.h"
#include "ui/spectrum/wnd_spec_chart.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace spect {

class spec_t : public modet::mode_t {
 public:
  void SetUp() override {
    modet::mode_t::SetUp();
    saved_make = wnd_spectrum::engine_make;
    wnd_spectrum::engine_make = [](parm_system*) -> mtd_meas* { return nullptr; };
    wnd_spectrum::lastpeak = timeval{};
    wnd_spectrum::lastpeak_complete = false;
  }
  void TearDown() override {
    win.reset();
    desk.reset();
    wnd_spectrum::engine_make = saved_make;
    modet::mode_t::TearDown();
  }

  sa_record_t& sa() { return rec(sys->app_parm->parm_SA); }

  // Opens the window in the stand-in desktop and waits for the load to finish.
  wnd_spectrum* open() {
    if (!desk) desk = std::make_unique<modet::desk_standin>();
    win = std::make_unique<wnd_spectrum>(desk.get());
    await_load();
    return win.get();
  }
  void close() { win.reset(); }

  mtd_spec_result_t* buf() { return reinterpret_cast<mtd_spec_result_t*>(win->mtd_rst_data); }

  // A complete 1001-point sweep from f0 to f1 over level, every trace updating, with a tone of tone_dbm at
  // point 500.
  void craft(double f0, double f1, float level, float tone_dbm, uint64_t uuid) {
    mtd_spec_result_t* r = buf();
    r->data.info.set.freq.start = f0;
    r->data.info.set.freq.stop = f1;
    r->data.info.set.ampt.load = 50;
    r->data.info.set.BW.rbw = 300e3;
    r->data.info.set.sweep.points = 1001;
    r->data.info.status.pt_idx = 1001;
    r->data.info.uuid = uuid;
    for (int t = 0; t < 6; t++) {
      r->data.trace[t].attr.update = true;
      for (uint32_t i = 0; i < 1001; i++) r->data.trace[t].buff[i] = level;
      r->data.trace[t].buff[500] = tone_dbm;
    }
  }

  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<wnd_spectrum> win;
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
};

}  // namespace spect
