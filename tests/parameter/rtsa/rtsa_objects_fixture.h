// The nine RTSA objects over one RTSA record, built in the system object's order with the sweep-time
// listener of the PvT axis, on a temporary target root: the record set as the mode defaults set it, a
// 10 .. 20 MHz span and an acquisition time of 32 ms.
#pragma once

#include <cstring>
#include <memory>

#include "parameter/rtsa/parm_rtsa_ampt.h"
#include "parameter/rtsa/parm_rtsa_bw.h"
#include "parameter/rtsa/parm_rtsa_freq.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "parameter/rtsa/parm_rtsa_peak.h"
#include "parameter/rtsa/parm_rtsa_sw.h"
#include "parameter/rtsa/parm_rtsa_trace.h"
#include "parameter/rtsa/parm_rtsa_trigger.h"
#include "tests/parameter/rtsa/rtsa_fixture.h"

namespace rtsa_test {

// An RTSA record as the mode defaults set it, spanning 10 .. 20 MHz with an acquisition time of 32 ms.
inline void default_record(rtsa_record_t& r) {
  std::memset(&r, 0, sizeof(rtsa_record_t));
  r.freq.base.start = 10e6;
  r.freq.base.stop = 20e6;
  r.freq.base.AutofreqStep = true;
  r.freq.pvt_x_scale = 0.025;
  r.freq.pvt_x_auto_scale = true;
  parm_rtsa_ampt::default_variable(&r.ampt);
  r.bw.base.rbw = r.bw.base.vbw = 3e6;
  r.bw.base.rvBWRatio = 1;
  r.sw.base.AutoSWTTime = true;
  r.sw.base.man_swt = 0.032;
  r.sw.base.points = 900;
  parm_sa_trace::variable_default(&r.trace.base);
  parm_rtsa_marker::default_variable(&r.marker);
  parm_rtsa_meas::default_variable(&r.meas, 0, 6, 6);
}

// The nine objects over one record, built and dropped in the system object's order.
struct objects_t {
  void build(rtsa_record_t& r) {
    freq = std::make_unique<parm_rtsa_freq>(&r.freq);
    ampt = std::make_unique<parm_rtsa_ampt>(&r.ampt);
    bw = std::make_unique<parm_rtsa_bw>(&r.bw);
    sw = std::make_unique<parm_rtsa_sw>(&r.sw);
    trace = std::make_unique<parm_rtsa_trace>(&r.trace);
    marker = std::make_unique<parm_rtsa_marker>(&r.marker);
    peak = std::make_unique<parm_rtsa_peak>(&r.peak);
    trig = std::make_unique<parm_rtsa_trigger>(&r.trig);
    meas = std::make_unique<parm_rtsa_meas>(&r.meas);
    parm_base::parm_sync_add(sw->swt_sync_vec, parm_rtsa_freq::sync_Auto_PVT_x_scale, freq.get());
  }
  void drop() {
    meas.reset();
    trig.reset();
    peak.reset();
    marker.reset();
    trace.reset();
    sw.reset();
    bw.reset();
    ampt.reset();
    freq.reset();
  }

  std::unique_ptr<parm_rtsa_freq> freq;
  std::unique_ptr<parm_rtsa_ampt> ampt;
  std::unique_ptr<parm_rtsa_bw> bw;
  std::unique_ptr<parm_rtsa_sw> sw;
  std::unique_ptr<parm_rtsa_trace> trace;
  std::unique_ptr<parm_rtsa_marker> marker;
  std::unique_ptr<parm_rtsa_peak> peak;
  std::unique_ptr<parm_rtsa_trigger> trig;
  std::unique_ptr<parm_rtsa_meas> meas;
};

class Objects : public Root, protected objects_t {
 protected:
  void SetUp() override {
    Root::SetUp();
    ampt_.reset();  // the RTSA amplitude object is the active one here
    rec_ = std::make_unique<rtsa_record_t>();
    default_record(*rec_);
    build();
  }
  void TearDown() override {
    drop();
    Root::TearDown();
  }
  void build() { objects_t::build(*rec_); }

  std::unique_ptr<rtsa_record_t> rec_;
};

}  // namespace rtsa_test
