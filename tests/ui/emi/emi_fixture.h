// The EMI window test fixture: the mode-window fixture switched to EMI mode, the EMI window opened in the
// stand-in desktop on a scripted engine, results crafted in the window's own buffer, and the engine
// queue's trace hand-overs collected (their blocks freed).
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "measure/mtd_result.h"
#include "method/ipc.h"
#include "mode_fixture.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/sync_msg.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_chart_meter.h"
#include "ui/emi/wnd_emi_chart_sa.h"
#include "ui/emi/wnd_emi_marker_meas.h"
#include "ui/emi/wnd_emi_top.h"

namespace emit {

// The engine the window is given: the fixture's scripted engine, kept for the test.
inline modet::script_engine*& engine() {
  static modet::script_engine* e = nullptr;
  return e;
}

class emi_t : public modet::mode_t {
 public:
  void SetUp() override {
    modet::mode_t::SetUp();
    sys->mode_switch(EMI);
    sys->parameter_init_mode();
    parm_base::event_clear(~0ull);
    parm_base::clear_update(true);
    drain();
    saved_make = wnd_emi::engine_make;
    wnd_emi::engine_make = [](parm_system*) -> mtd_meas* { return engine() = new modet::script_engine(); };
    for (uint8_t n = 0; n < 3; n++) std::filesystem::remove(wnd_emi::trace_store_path(n));
  }
  void TearDown() override {
    close();
    desk.reset();
    wnd_emi::engine_make = saved_make;
    (void)trace_handovers();
    modet::mode_t::TearDown();
  }

  emi_record_t& emi() { return rec(sys->app_parm->parm_EMI); }
  parm_emi_sweep* sweep() { return parm_emi_sweep::getInstance(); }

  // The window opened and loaded, and the disk work its load handed over done.
  wnd_emi* open() {
    if (!desk) desk = std::make_unique<modet::desk_standin>();
    win = std::make_unique<wnd_emi>(desk.get());
    await_load();
    EXPECT_TRUE(parm_store::drain());
    lv_obj_update_layout(lv_scr_act());
    return win.get();
  }
  // The window gone, and the trace store it handed over written.
  void close() {
    win.reset();
    engine() = nullptr;
    EXPECT_TRUE(parm_store::drain());
  }
  mtd_emi_result* buf() { return win->get_result(); }
  // One GUI pass's hand-over of the buffer.
  void pass() { win->set_mtd_data(win->mtd_rst_data); }

  // The traces the window handed to the engine since the last call: index and the block's first level.
  struct handover_t {
    uint8_t idx;
    float first;
    bool update;
  };
  std::vector<handover_t> trace_handovers() {
    std::vector<handover_t> out;
    sync_msg_t m;
    while (ipc_msg_rcv(parm_base::msg_fd[0], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) {
      if (m.type != SYNC_MSG_LOAD_TRACE) continue;
      mtd_trace_t* t = nullptr;
      std::memcpy(&t, m.data + SYNC_LOAD_TRACE_ADDR_OFS, sizeof(t));
      if (t) out.push_back({m.data[0], t->buff[0], t->attr.update});
      std::free(t);
    }
    return out;
  }

  // A scan result of ranges {start, stop, points}, trace t filled by level(i).
  struct range_t {
    double start, stop;
    uint32_t points;
  };
  static void scan_result(mtd_emi_result* r, const std::vector<range_t>& ranges) {
    r->sw_info.count = uint8_t(ranges.size());
    r->sw_info.all_pts = 0;
    r->sw_info.cur_idx = 0;
    for (size_t i = 0; i < ranges.size(); i++) {
      r->sw_info.index[i] = int32_t(i);
      r->sw_info.start[i] = ranges[i].start;
      r->sw_info.stop[i] = ranges[i].stop;
      r->sw_info.points[i] = ranges[i].points;
      r->sw_info.all_pts += ranges[i].points;
      r->sw_info.rbw[i] = 120e3;
      r->sw_info.time[i] = 0.1;
    }
    r->data.info.set.ampt.load = 50;  // a buffer with a result
    r->data.info.set.sweep.points = r->sw_info.all_pts;
  }
  // Stamps r as the engine stamps what it publishes: it has taken the start in force and, when
  // ended, has stopped with r whole.
  static void stamp(mtd_emi_result* r, bool ended) {
    r->data.info.status.req_seq = meas_ticket::in_force().number();
    r->data.info.status.ended = ended;
    if (ended) r->data.info.status.pt_idx = r->data.info.set.sweep.points;
  }

  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<wnd_emi> win;
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
};

}  // namespace emit
