// The SA mode's parameter objects over one SA record, built in the system object's order with its
// listeners, on an instrument of a given maximum frequency, with the two measurement queues open. The
// trigger and generator objects are the common ones.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_tg.h"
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
#include "tests/parameter/base/test_parm_freq_fixture.h"

namespace sa_test {

using parm_test::Inf;
using parm_test::NaN;

// The SA defaults of the system object, on the instrument's present maximum frequency.
inline void record_default(sa_record_t& r) {
  const double F = parm_freq::max_freq();
  r.freq.base = parm_freq_t{true, true, 10e6, F - 10e6, 0, 0, 1e6};
  parm_sa_ampt::default_variable(&r.ampt);
  parm_sa_trace::variable_default(&r.trace);
  parm_sa_marker::default_variable(&r.marker);
  r.bw.base = parm_bw_t{true, true, false, 1, 3e6, 3e6};
  r.sw.base = parm_sw_t{true, false, true, SW_TYPE_DET, 1001, 0.001};
  r.sw.demod.type = SW_DEMODE_OFF;
  r.sw.demod.time = 0.1;
  r.trig = parm_trigger_t{};
  parm_peak::default_variable(&r.peak.base);
  parm_sa_meas::variable_default(&r.meas);
  r.tg = parm_tg_t{false, false, -30, 0, 10};
}

// The ten objects over one record, built and wired as the system object does.
struct object_set {
  void create(sa_record_t& r) {
    f = std::make_unique<parm_sa_freq>(&r.freq);
    a = std::make_unique<parm_sa_ampt>(&r.ampt);
    b = std::make_unique<parm_sa_bw>(&r.bw);
    s = std::make_unique<parm_sa_sw>(&r.sw);
    t = std::make_unique<parm_sa_trace>(&r.trace);
    mk = std::make_unique<parm_sa_marker>(&r.marker);
    p = std::make_unique<parm_sa_peak>(&r.peak);
    trig = std::make_unique<parm_trigger>(&r.trig);
    m = std::make_unique<parm_sa_meas>(&r.meas);
    g = std::make_unique<parm_tg>(&r.tg);
    f->updateFreqStepAuto();
    b->set_AutoRBW(-1);
    parm_base::parm_sync_add(f->span_sync_vec, parm_sweep::sync_sw_with_span, s.get());
    parm_base::parm_sync_add(f->span_sync_vec, parm_bw::sync_bw_with_span, b.get());
    parm_base::parm_sync_add(f->span_sync_vec, parm_sa_marker::sync_mrk_with_span, mk.get());
    parm_base::parm_sync_add(f->ofs_sync_vec, parm_marker::sync_mrk_with_ofs, mk.get());
    parm_base::parm_sync_add(s->swt_sync_vec, parm_sa_meas::sync_tpwr_param, m.get());
  }

  void destroy() {
    g.reset();
    m.reset();
    trig.reset();
    p.reset();
    mk.reset();
    t.reset();
    s.reset();
    b.reset();
    a.reset();
    f.reset();
  }

  std::unique_ptr<parm_sa_freq> f;
  std::unique_ptr<parm_sa_ampt> a;
  std::unique_ptr<parm_sa_bw> b;
  std::unique_ptr<parm_sa_sw> s;
  std::unique_ptr<parm_sa_trace> t;
  std::unique_ptr<parm_sa_marker> mk;
  std::unique_ptr<parm_sa_peak> p;
  std::unique_ptr<parm_trigger> trig;
  std::unique_ptr<parm_sa_meas> m;
  std::unique_ptr<parm_tg> g;
};

class Objects : public parm_test::QueueAxis, protected object_set {
 protected:
  void SetUp() override {
    QueueAxis::SetUp();
    Axis::drop();  // the SA objects take the place of the axis' own
    board(3.6e9);
  }
  void TearDown() override {
    destroy();
    QueueAxis::TearDown();
  }

  // A fresh defaulted record and its objects on an instrument whose maximum frequency is max_hz.
  void board(double max_hz) {
    destroy();
    parm_test::set_limits(max_hz, 40001);
    rec = param_SA_t{};
    record_default(sa());
    create();
  }

  // The objects over the record as it is.
  void create() {
    object_set::create(sa());
    parm_base::clear_update(true);
  }

  sa_record_t& sa() { return ::rec(rec); }
  parm_meas_sa_amk_t& amk() { return sa().meas.amk; }
  static uint64_t updates() { return parm_base::get_update_flag(); }

  param_SA_t rec{};
};

}  // namespace sa_test
