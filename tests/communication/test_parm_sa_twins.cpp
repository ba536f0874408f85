// The SCPI accessor twins of the SA parameter classes on the SA objects.
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>

#include "parameter/parm_system/parm_model_lock.h"
#include "tests/parameter/sa/sa_objects_fixture.h"
#include "tests/wait_until.h"

namespace test_parm_sa_twins {
namespace {

using sa_test::NaN;
using sa_test::Objects;

constexpr double MHz = 1e6;
// The shape the command rows bind, which also picks the twin among the keypad forms of the same name.
using set_cb = int (*)(void*, double);

// Adds no members to Objects. The tests hand the fixture's objects to the accessors as untyped
// pointers, then check the outcome in the record or through the matching getter.
class SaTwins : public Objects {};

// The plain selector keeps the settings a measurement already has, while its _default form puts
// them back first. In both cases the span follows the bandwidth at 1.5 times: 4 MHz kept gives 6
// MHz, 2 MHz restored gives 3 MHz.
TEST_F(SaTwins, SelectionWithAndWithoutDefaults) {
  amk().chpwr.integ_bw = 4 * MHz;
  EXPECT_EQ(parm_sa_meas::sel_chpwr(m.get(), 0), 0);
  EXPECT_EQ(sa().meas.base.meas_opt, MEASURE_CHPWR);
  EXPECT_DOUBLE_EQ(amk().chpwr.integ_bw, 4 * MHz);
  EXPECT_DOUBLE_EQ(f->span, 6 * MHz);
  EXPECT_EQ(parm_sa_meas::set_sa(m.get(), 0), 0);
  EXPECT_EQ(sa().meas.base.meas_opt, MEASURE_SWEPT_SA);
  EXPECT_EQ(parm_sa_meas::sel_chpwr_default(m.get(), 0), 0);
  EXPECT_DOUBLE_EQ(amk().chpwr.integ_bw, 2 * MHz);
  EXPECT_DOUBLE_EQ(f->span, 3 * MHz);

  const set_cb sel[] = {
      parm_sa_meas::sel_chpwr, parm_sa_meas::sel_tpwr, parm_sa_meas::sel_obw, parm_sa_meas::sel_toi,
      parm_sa_meas::sel_acp,   parm_sa_meas::sel_spec, parm_sa_meas::sel_cnr, parm_sa_meas::sel_harmo};
  // Must list the measurements in the same order as sel: the loop takes position i in both arrays
  // as measurement number i + 1.
  const set_cb sel_default[] = {
      parm_sa_meas::sel_chpwr_default, parm_sa_meas::sel_tpwr_default, parm_sa_meas::sel_obw_default,
      parm_sa_meas::sel_toi_default,   parm_sa_meas::sel_acp_default,  parm_sa_meas::sel_spec_default,
      parm_sa_meas::sel_cnr_default,   parm_sa_meas::sel_harmo_default};
  for (uint8_t i = 0; i < 8; ++i) {
    EXPECT_EQ(sel[i](m.get(), 0), 0);
    EXPECT_EQ(sa().meas.base.meas_opt, i + 1);
    (void)parm_sa_meas::set_sa(m.get(), 0);
    // Done from the swept analyzer, so the _default call is again a change of measurement. The
    // count of 3 differs from the default 10, so a selector that skipped the reset would show.
    sa_meas_head(&amk(), i + 1).avg->times = 3;
    EXPECT_EQ(sel_default[i](m.get(), 0), 0);
    EXPECT_EQ(sa().meas.base.meas_opt, i + 1);
    EXPECT_EQ(sa_meas_head(&amk(), i + 1).avg->times, 10);
  }
  // The loop ends with the harmonics measurement selected, so the preset is checked on a field of
  // the selected measurement: 5 goes back to 2.
  amk().harmo.times = 5;
  EXPECT_EQ(parm_sa_meas::set_amk_preset(m.get(), 0), 0);
  EXPECT_EQ(amk().harmo.times, 2);
}

// These setters take no measurement number; they write to whichever measurement is selected, here
// cnr. The getters name theirs, so they can read one that is not selected.
TEST_F(SaTwins, AveragingOfTheSelectedMeasurement) {
  (void)parm_sa_meas::sel_cnr(m.get(), 0);
  EXPECT_EQ(parm_sa_meas::set_avgSw(m.get(), 0), 0);
  EXPECT_FALSE(amk().cnr.avg.enable);
  EXPECT_EQ(parm_sa_meas::set_avgMode(m.get(), 3), 0);
  EXPECT_TRUE(amk().cnr.avg.mode);
  // A type out of range is brought to a valid one and still returns 0, whereas the count below
  // reports its correction. The 1.9 that follows is cut to 1, not rounded to 2.
  EXPECT_EQ(parm_sa_meas::set_avg_type(m.get(), 7), 0);
  EXPECT_EQ(amk().cnr.avg.type, AVG_LOG_PWR);
  EXPECT_EQ(parm_sa_meas::set_avg_type(m.get(), 1.9), 0);
  EXPECT_EQ(amk().cnr.avg.type, AVG_POWER);
  // A count of 0.4 is raised to the minimum of 1, and -169 tells the caller that the stored value
  // is not the one sent.
  EXPECT_EQ(parm_sa_meas::set_avgNum(m.get(), 0.4), -169);
  EXPECT_EQ(amk().cnr.avg.times, 1);
  // Averaging was switched off at the start and set_avgSw has not been called since, so it comes
  // back on as a side effect of the setters in between.
  EXPECT_TRUE(amk().cnr.avg.enable);
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_cnr_avgNum(m.get()), 1);
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_cnr_avgSw(m.get()), 1);
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_cnr_avgMode(m.get()), 1);
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_cnr_avgType(m.get()), 1);
  // acp was not selected, so its count still holds the default 10 after cnr's became 1.
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_acp_avgNum(m.get()), 10);
}

TEST_F(SaTwins, SettersForwardAndReportTheirClamp) {
  // The ratio has to stay below 1: a request for 1.0 is stored as 0.9999 and answered with -169.
  EXPECT_EQ(parm_sa_meas::set_obw_pct(m.get(), 1.0), -169);
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_obw_pct(m.get()), 0.9999);
  EXPECT_EQ(parm_sa_meas::set_harmo_swt(m.get(), 0.5), 0);
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_harmo_swt(m.get()), 0.5);
  // The side is a choice rather than a quantity: 5.7 is limited to 2 without a report, and 1.9
  // loses its fraction and becomes 1.
  EXPECT_EQ(parm_sa_meas::set_acp_ofs_side(m.get(), 5.7), 0);
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_acp_ofsSide(m.get()), 2);
  EXPECT_EQ(parm_sa_meas::set_acp_ofs_side(m.get(), 1.9), 0);
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_acp_ofsSide(m.get()), 1);
  // The monitor trace as shown; a clamp is not reported.
  EXPECT_EQ(parm_sa_meas::set_mon_trace(m.get(), 0), 0);
  // The record counts traces from 0 and the accessors count from 1, so a request for 0 is raised
  // to trace 1 and stored as 0.
  EXPECT_EQ(amk().spemon.dis_trace, 0);
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_spec_trace(m.get()), 1);
  EXPECT_EQ(parm_sa_meas::set_mon_trace(m.get(), 12), 0);
  EXPECT_DOUBLE_EQ(parm_sa_meas::get_spec_trace(m.get()), 12);
}

// Nearly every member gets a value of its own, so a getter wired to a neighbouring field or to
// another measurement answers the wrong number.
TEST_F(SaTwins, GettersAnswerTheirMember) {
  parm_meas_sa_amk_t& a = amk();
  a.chpwr.integ_bw = 1.1e6;
  a.tpwr.start = 0.002f;
  a.tpwr.stop = 0.004f;
  a.obw.xdb = -20;
  a.acp.noise_bw = 1.2e6;
  a.acp.integ_bw = 1.3e6;
  a.acp.ofs_freq = 1.4e6;
  a.cnr.car_bw = 1.5e6;
  a.cnr.noise_bw = 1.6e6;
  a.cnr.ofs_freq = 1.7e6;
  a.harmo.fund = 1.8e6;
  a.harmo.times = 6;
  a.toi.avg.enable = false;
  a.tpwr.avg.mode = true;
  a.obw.avg.type = 2;
  a.spemon.avg.times = 44;
  a.harmo.avg.times = 55;
  a.chpwr.avg.times = 66;
  struct row {
    double (*get)(void*);
    double want;
  };
  // The two tpwr times are expected as float literals because the members were set from floats;
  // the double 0.002 differs from the widened 0.002f by more than EXPECT_DOUBLE_EQ allows. The
  // last two rows read defaults not set above.
  const row table[] = {
      {parm_sa_meas::get_chpwr_integ_bw, 1.1e6}, {parm_sa_meas::get_tpwr_startL, 0.002f},
      {parm_sa_meas::get_tpwr_stopL, 0.004f},     {parm_sa_meas::get_obw_xdb, -20},
      {parm_sa_meas::get_acp_noiseBW, 1.2e6},     {parm_sa_meas::get_acp_integBW, 1.3e6},
      {parm_sa_meas::get_acp_ofsFreq, 1.4e6},     {parm_sa_meas::get_cnr_carrBW, 1.5e6},
      {parm_sa_meas::get_cnr_noiBW, 1.6e6},       {parm_sa_meas::get_cnr_ofsFreq, 1.7e6},
      {parm_sa_meas::get_harmo_fun, 1.8e6},       {parm_sa_meas::get_harmo_times, 6},
      {parm_sa_meas::get_toi_avgSw, 0},           {parm_sa_meas::get_tpwr_avgMode, 1},
      {parm_sa_meas::get_obw_avgType, 2},         {parm_sa_meas::get_spec_avgNum, 44},
      {parm_sa_meas::get_harmo_avgNum, 55},       {parm_sa_meas::get_chpwr_avgNum, 66},
      {parm_sa_meas::get_tpwr_avgNum, 10},        {parm_sa_meas::get_spec_avgSw, 1},
  };
  for (size_t i = 0; i < std::size(table); ++i) {
    EXPECT_DOUBLE_EQ(table[i].get(m.get()), table[i].want) << i;
    // A getter has no separate error code: without an object it answers 0, which is also a valid
    // reading for some rows, such as get_toi_avgSw.
    EXPECT_DOUBLE_EQ(table[i].get(nullptr), 0) << i;
  }
}

TEST_F(SaTwins, PeakTableListenTypeAndMeasurementTraces) {
  (void)parm_sa_meas::sel_obw(m.get(), 0);
  // Any state above 1 counts as on, so 2 reads back as 1. Switching the table on also leaves the
  // OBW measurement selected above and returns to the swept analyzer.
  EXPECT_EQ(parm_sa_peak::set_pkTabState(p.get(), 2), 0);
  EXPECT_DOUBLE_EQ(parm_sa_peak::get_pkTabState(p.get()), 1);
  EXPECT_EQ(sa().meas.base.meas_opt, MEASURE_SWEPT_SA);

  // Starts from the FFT sweep so that the forced change to SW_TYPE_DET is visible when a
  // demodulation is chosen.
  sa().sw.base.mode_type = SW_TYPE_FFT;
  EXPECT_EQ(parm_sa_sw::set_demod(s.get(), 2.6), 0);
  EXPECT_EQ(sa().sw.demod.type, SW_DEMODE_AM);
  EXPECT_EQ(sa().sw.base.mode_type, SW_TYPE_DET);
  EXPECT_DOUBLE_EQ(parm_sa_sw::get_demod(s.get()), 2);

  // On the trace the menu points at: here a measurement's.
  (void)parm_sa_meas::sel_acp(m.get(), 0);
  // The measurement has to be selected first, since trace_attr_select is given only the
  // measurement record. The twins below then write through the object that t was pointed at.
  parm_trace_obj* mt = parm_sa_meas::trace_attr_select(&sa().meas);
  (void)t->set_trace_obj(mt);
  EXPECT_EQ(parm_sa_trace::sel_amk_det(t.get(), 2.9), 0);
  EXPECT_EQ(parm_sa_trace::sel_amk_traceType(t.get(), 259), 0);  // the low 8 bits: 3
  EXPECT_EQ(mt->det, TRACE_DET_NEGA);
  EXPECT_EQ(mt->type, TRACE_TYPE_MIN);
  EXPECT_DOUBLE_EQ(parm_sa_trace::get_amk_det(t.get()), 2);
  EXPECT_DOUBLE_EQ(parm_sa_trace::get_amk_traceType(t.get()), 3);
}

// Without an object -1; a value that is not a number -22 with the record as it was.
TEST_F(SaTwins, Refusals) {
  const set_cb setters[] = {
      parm_sa_meas::set_sa,           parm_sa_meas::sel_chpwr_default, parm_sa_meas::sel_harmo,
      parm_sa_meas::set_amk_preset,   parm_sa_meas::set_avgSw,         parm_sa_meas::set_avgMode,
      parm_sa_meas::set_avg_type,     parm_sa_meas::set_avgNum,        parm_sa_meas::set_chpwr_integ_BW,
      parm_sa_meas::set_tpwr_start,   parm_sa_meas::set_tpwr_stop,     parm_sa_meas::set_obw_pct,
      parm_sa_meas::set_obw_xdb,      parm_sa_meas::set_acp_noise_bw,  parm_sa_meas::set_acp_integ_bw,
      parm_sa_meas::set_acp_ofs_freq, parm_sa_meas::set_acp_ofs_side,  parm_sa_meas::set_mon_trace,
      parm_sa_meas::set_cnr_carr_bw,  parm_sa_meas::set_cnr_noise_bw,  parm_sa_meas::set_cnr_ofs_freq,
      parm_sa_meas::set_harmo_fund,   parm_sa_meas::set_harmo_times,   parm_sa_meas::set_harmo_swt,
  };
  (void)parm_sa_meas::sel_acp(m.get(), 0);
  // Taken after the selection, which itself changes the record, so that any later difference comes
  // from a refused call.
  const param_SA_t before = rec;
  for (size_t i = 0; i < std::size(setters); ++i) {
    EXPECT_EQ(setters[i](nullptr, 1), -1) << i;
    EXPECT_EQ(setters[i](m.get(), NaN), -22) << i;
  }
  // The void pointer hides the object's type and the compiler cannot catch a wrong pairing, so
  // each setter is listed with the object it works on.
  const std::pair<set_cb, void*> others[] = {
      {parm_sa_peak::set_pkTabState, p.get()},
      {parm_sa_sw::set_demod, s.get()},
      {parm_sa_trace::sel_amk_det, t.get()},
      {parm_sa_trace::sel_amk_traceType, t.get()},
  };
  for (const auto& o : others) {
    EXPECT_EQ(o.first(nullptr, 1), -1);
    EXPECT_EQ(o.first(o.second, NaN), -22);
  }
  // Compares the whole record byte by byte, so a stray write to a field no test names is caught
  // too.
  EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
}

TEST_F(SaTwins, MarkerTwinsActOnTheCurrentMarker) {
  (void)f->set_start(1e9);
  (void)f->set_stop(1.01e9);
  mk->set_type(MARKER_TYPE_NORMAL, 3);
  (void)mk->set_x_real(1.002e9, 3);
  // The marker twins take no marker number. Without this call they would act on whichever marker
  // was current, not on marker 3 placed at 1.002 GHz.
  mk->set_cur(3);
  EXPECT_EQ(parm_sa_marker::set_mkrCenter(mk.get(), 0), 0);
  EXPECT_DOUBLE_EQ(f->center, 1.002e9);
  EXPECT_EQ(parm_sa_marker::set_mkrStep(mk.get(), 0), 0);
  EXPECT_DOUBLE_EQ(sa().freq.base.freqStep, 1.002e9);
  EXPECT_EQ(parm_sa_marker::set_mkrStart(mk.get(), 0), 0);
  EXPECT_DOUBLE_EQ(sa().freq.base.start, 1.002e9);
  // No sweep runs in this test, so the marker's level is written by hand for set_mkrRef to copy
  // into the reference level.
  mk->run_list[3].y_val = -25;
  EXPECT_EQ(parm_sa_marker::set_mkrRef(mk.get(), 0), 0);
  EXPECT_DOUBLE_EQ(sa().ampt.base.y_attr.ref, -25);

  EXPECT_EQ(parm_sa_marker::set_func(mk.get(), 2.7), 0);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_func(mk.get()), MARKER_FUN_PWR);
  // Switching N dB on replaces the marker function chosen just above: MARKER_FUN_PWR gives way to
  // MARKER_FUN_CLOSE.
  EXPECT_EQ(parm_sa_marker::set_ndbSw(mk.get(), 1), 0);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_ndbSw(mk.get()), 1);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_func(mk.get()), MARKER_FUN_CLOSE);
  // The N dB value must stay below zero: 0 becomes -0.01 and is reported with -169. The comparison
  // is made in float because the double read back need not equal -0.01 exactly.
  EXPECT_EQ(parm_sa_marker::set_mkrNdb(mk.get(), 0), -169);
  EXPECT_FLOAT_EQ(float(parm_sa_marker::get_ndb(mk.get())), -0.01f);
  // Choosing a scale by hand leaves the automatic choice off; switching that on again drops the
  // chosen scale and goes back to MRK_SCL_FREQ.
  EXPECT_EQ(parm_sa_marker::set_xscale(mk.get(), 3), 0);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_xscale(mk.get()), MRK_SCL_INVTM);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_autoXscale(mk.get()), 0);
  EXPECT_EQ(parm_sa_marker::set_autoXscale(mk.get(), 1), 0);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_xscale(mk.get()), MRK_SCL_FREQ);
  // The gate time follows the same pattern: 0.7 is limited to 0.5 with -169 and automatic reads
  // off, then switching automatic on sets the gate to 0.1.
  EXPECT_EQ(parm_sa_marker::set_countGate(mk.get(), 0.7), -169);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_countGate(mk.get()), 0.5);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_countGateAuto(mk.get()), 0);
  EXPECT_EQ(parm_sa_marker::set_countGateAuto(mk.get(), 1), 0);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_countGate(mk.get()), 0.1);
  EXPECT_EQ(parm_sa_marker::set_countSw(mk.get(), 1), 0);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_countSw(mk.get()), 1);

  const set_cb setters[] = {
      parm_sa_marker::set_mkrCenter, parm_sa_marker::set_mkrStep,   parm_sa_marker::set_mkrStart,
      parm_sa_marker::set_mkrStop,   parm_sa_marker::set_mkrRef,    parm_sa_marker::set_func,
      parm_sa_marker::set_ndbSw,     parm_sa_marker::set_countSw,   parm_sa_marker::set_countGateAuto,
      parm_sa_marker::set_xscale,    parm_sa_marker::set_autoXscale, parm_sa_marker::set_mkrNdb,
      parm_sa_marker::set_countGate,
  };
  const param_SA_t before = rec;
  for (size_t i = 0; i < std::size(setters); ++i) {
    EXPECT_EQ(setters[i](nullptr, 1), -1) << i;
    EXPECT_EQ(setters[i](mk.get(), NaN), -22) << i;
  }
  EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
  EXPECT_DOUBLE_EQ(parm_sa_marker::get_ndb(nullptr), 0);
}

// A remote setter waits for whoever holds the model's lock.
TEST_F(SaTwins, SettersWriteUnderTheModelLock) {
  std::unique_lock<parm_model_mutex> held(parm_model_lock());
  // launch::async forces a second thread. A deferred call would not start until get(), and
  // wait_for would answer deferred instead of timeout.
  auto done = std::async(std::launch::async, [this] { return parm_sa_meas::set_harmo_swt(m.get(), 0.25); });
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_DOUBLE_EQ(amk().harmo.dwell_time, 0.1);
  // Has to come before any wait for the result. The future is destroyed before the lock object and
  // its destructor waits for the setter, so leaving the test with the lock still held would hang.
  held.unlock();
  // An ASSERT, because get() has no time limit and would block for as long as the setter stayed
  // stuck.
  ASSERT_EQ(done.wait_for(test_wait::bound(std::chrono::seconds(10))), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
  EXPECT_DOUBLE_EQ(amk().harmo.dwell_time, 0.25);
}

}  // namespace
}  // namespace test_parm_sa_twins
