// The AD window test fixture: the mode-window fixture with the system-parameter object switched to AD and
// the AD window opened in the stand-in desktop without an engine, results crafted in its own buffer.
#pragma once

#include <memory>

#include "measure/mtd_ad.h"
#include "mode_fixture.h"
#include "parameter/ad/parm_ad_marker.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_peak.h"
#include "parameter/mode_records/mode_layout.h"
#include "ui/ad/wnd_ad.h"
#include "ui/ad/wnd_ad_chart.h"
#include "ui/ad/wnd_ad_result.h"
#include "ui/ad/wnd_ad_top.h"

namespace adt {

class ad_t : public modet::mode_t {
 public:
  void SetUp() override {
    modet::mode_t::SetUp();
    sys->mode_switch(AD);
    sys->parameter_init_mode();
    parm_base::event_clear(~0ull);
    parm_base::clear_update(true);
    saved_make = wnd_ad::engine_make;
    wnd_ad::engine_make = [](parm_system*) -> mtd_meas* { return nullptr; };
  }
  void TearDown() override {
    win.reset();
    desk.reset();
    wnd_ad::engine_make = saved_make;
    modet::mode_t::TearDown();
  }

  ad_record_t& ad() { return rec(sys->app_parm->parm_AD); }

  // Opens the window in the stand-in desktop and waits for the load to finish.
  wnd_ad* open() {
    if (!desk) desk = std::make_unique<modet::desk_standin>();
    win = std::make_unique<wnd_ad>(desk.get());
    await_load();
    return win.get();
  }
  void close() { win.reset(); }

  mtd_ad_result_t* buf() { return reinterpret_cast<mtd_ad_result_t*>(win->mtd_rst_data); }
  MkSetData_t& cur_marker() { return ad().marker.mrk[ad().marker.base.curMarker % 6]; }
  menu_item* item(uint8_t page, uint8_t k) { return win->page_item(page, k); }

  // A whole result of 1001 points per trace: RF over 63.5 .. 64.5 MHz, a waveform of 5 ms, audio 0 .. 20 kHz,
  // every trace flat at level with a peak of peak at point at.
  void craft(float level, float peak, uint32_t at = 500) {
    mtd_ad_result_t* r = buf();
    r->data.info.set.freq.start = 63.5e6;
    r->data.info.set.freq.stop = 64.5e6;
    r->data.info.set.ampt.load = 50;
    r->data.info.set.sweep.points = 1001;
    r->data.info.status.pt_idx = 1001;
    for (int t = 0; t < 6; t++) {
      for (uint32_t i = 0; i < 1001; i++) r->data.trace[t].buff[i] = level;
      r->data.trace[t].buff[at] = peak;
    }
    r->demod.rf_size = r->demod.af_size = r->demod.dw_size = 1001;
    r->demod.af_start = 0;
    r->demod.af_stop = 20e3;
    r->demod.dw_time = 5e-3;
  }
  void pass(int n = 1) {
    for (int i = 0; i < n; i++) win->set_mtd_data(win->mtd_rst_data);
  }

  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<wnd_ad> win;
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
};

}  // namespace adt
