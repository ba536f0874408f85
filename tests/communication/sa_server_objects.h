// The SA parameter objects over one defaulted record, reached by the SCPI server's rows: for programs
// that run the server without a system object (fuzzing, benchmarks). Call before the server is made.
#pragma once

#include <thread>

#include "communication/scpi_server.h"
#include "method/ipc.h"
#include "method/logger.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/sync_msg.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_bw.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_sw.h"
#include "parameter/sa/parm_sa_trace.h"

namespace sa_server_objects {

// Stands in for the measurement engine: takes and drops every message the setters send it, which would
// otherwise fill the queue and hold the next sender. Started once; the queues must be open.
inline void drain_engine_queue() {
  static const bool started = [] {
    std::thread([] {
      for (;;) {
        sync_msg_t m;
        (void)ipc_msg_rcv(parm_base::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), 0, 0);
      }
    }).detach();
    return true;
  }();
  (void)started;
}

// Builds the objects on an instrument of 3.6 GHz and 40001 points and points the server's slots at them;
// without a system object the server keeps those slots. The objects live as long as the program.
inline void bind(param_SA_t& record) {
  static void* objects[10];
  parm_base::dev_status.plat.RF_freq_max = 3.6e9;
  parm_base::dev_status.plat.TG_freq_max = 3.6e9;
  parm_base::dev_status.max_pts = 40001;
  sa_record_t& r = rec(record);
  r.freq.base = parm_freq_t{true, false, 10e6, 3.59e9, 0, 0, 1e6};
  parm_sa_ampt::default_variable(&r.ampt);
  parm_sa_trace::variable_default(&r.trace);
  parm_sa_marker::default_variable(&r.marker);
  r.bw.base = parm_bw_t{true, true, false, 1, 3e6, 3e6};
  r.sw.base = parm_sw_t{true, false, true, SW_TYPE_DET, 1001, 0.001};
  r.trig = parm_trigger_t{};
  parm_peak::default_variable(&r.peak.base);
  parm_sa_meas::variable_default(&r.meas);
  r.tg = parm_tg_t{false, false, -30, 0, 10};
  objects[0] = new parm_sa_freq(&r.freq);
  objects[1] = new parm_sa_ampt(&r.ampt);
  objects[2] = new parm_sa_bw(&r.bw);
  objects[3] = new parm_sa_marker(&r.marker);
  objects[4] = new parm_sa_sw(&r.sw);
  objects[5] = new parm_sa_trace(&r.trace);
  objects[6] = new parm_tg(&r.tg);
  objects[7] = new parm_trigger(&r.trig);
  objects[8] = new parm_sa_peak(&r.peak);
  objects[9] = new parm_sa_meas(&r.meas);
  scpi_server::freq = &objects[0];
  scpi_server::ampt = &objects[1];
  scpi_server::bw = &objects[2];
  scpi_server::marker = &objects[3];
  scpi_server::sw = &objects[4];
  scpi_server::trace = &objects[5];
  scpi_server::tg = &objects[6];
  scpi_server::trigger = &objects[7];
  scpi_server::peak = &objects[8];
  scpi_server::meas = &objects[9];
}

// The one server of the program, its rows on the objects over record.
inline scpi_server* server(param_SA_t& record) {
  static scpi_server* s = [&record] {
    Logger::sys_init();
    parm_base::msg_queue_init();
    drain_engine_queue();
    bind(record);
    return new scpi_server(nullptr);
  }();
  return s;
}

}  // namespace sa_server_objects
