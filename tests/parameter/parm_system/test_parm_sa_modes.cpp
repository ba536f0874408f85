// The SA mode on the system parameter object: its own classes, their defaults, and what survives a
// rebuild and a state file.
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_modes.h"
#include "tests/parameter/parm_system/parm_system_fixture.h"

namespace test_parm_sa_modes {
namespace {

// Checks a live parm_system in SA mode: the classes it is built of, their default record values,
// and how settings come through a mode change or a state file. The fixture builds the object,
// enters SA and clears the events, so each test starts from a settled mode. Tests set values
// mainly through the mode objects and read them back from the SA record in the live block. The
// objects are looked up anew at each call, so no test holds on to a pointer from before a rebuild.
class SaMode : public ParmSystem {
 protected:
  void SetUp() override {
    ParmSystem::SetUp();
    config("DEV_NAME KRAX-SIM\n");
    s_ = make();
    enter(SA);
  }

  // The switch goes before the init, so that the objects are built for mode m. Clearing all 64
  // event bits last keeps what the build raised out of the test.
  void enter(MODE m) {
    s_->mode_switch(m);
    s_->parameter_init_mode();
    parm_base::event_clear(~0ull);
  }

  // Saves the state, loads it back into the live block and rebuilds, as a recall does.
  void recall() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    const std::string p = dir_ + "/r.sta";
    ASSERT_EQ(parm_system::save_state(p), 0);
    ASSERT_EQ(parm_system::load_state(p, false), 0);
    s_->load_reset();
    s_->parameter_init_mode();
  }

  // A reference into the live block: writing through it changes the record without passing a
  // setter.
  sa_record_t& sa() { return rec(s_->app_parm->parm_SA); }
  parm_sa_meas* meas() { return dynamic_cast<parm_sa_meas*>(s_->meas); }
  parm_sa_sw* sweep() { return dynamic_cast<parm_sa_sw*>(s_->sw); }
  parm_sa_marker* marker() { return dynamic_cast<parm_sa_marker*>(s_->marker); }

  parm_system* s_ = nullptr;
};

TEST_F(SaMode, TheModeIsBuiltOfTheSaClassesAndTheirListeners) {
  EXPECT_NE(dynamic_cast<parm_sa_freq*>(s_->freq), nullptr);
  EXPECT_NE(dynamic_cast<parm_sa_ampt*>(s_->ampt), nullptr);
  EXPECT_NE(dynamic_cast<parm_sa_bw*>(s_->bw), nullptr);
  EXPECT_NE(dynamic_cast<parm_sa_trace*>(s_->trace), nullptr);
  EXPECT_NE(dynamic_cast<parm_sa_peak*>(s_->peak), nullptr);
  ASSERT_NE(sweep(), nullptr);
  ASSERT_NE(marker(), nullptr);
  ASSERT_NE(meas(), nullptr);
  EXPECT_EQ(parm_meas::getInstance(), s_->meas);
  // The sweep time reaches the time-power window.
  meas()->measure_select(MEASURE_TPWR);
  // The start of 0.008 lies beyond the new sweep time of 0.005, so moving the stop alone is not
  // enough: the window must become 0 to 0.005.
  sa().meas.amk.tpwr.start = 0.008f;
  (void)parm_sweep::set_swt(s_->sw, 0.005, nullptr);
  EXPECT_FLOAT_EQ(sa().meas.amk.tpwr.start, 0);
  EXPECT_FLOAT_EQ(sa().meas.amk.tpwr.stop, 0.005f);
}

TEST_F(SaMode, DefaultsOfTheSaClasses) {
  s_->parameter_default_mode();
  const sa_record_t& r = sa();
  for (int t = 0; t < TRACE_MAX; ++t) {
    EXPECT_EQ(r.trace.trace[t].det, TRACE_DET_NORMAL) << t;
    // The operands are the next two traces, wrapping at 6: trace 4 takes 5 and 0, trace 5 takes 0
    // and 1.
    EXPECT_EQ(r.trace.sa[t].operand1, (t + 1) % 6) << t;
    EXPECT_EQ(r.trace.sa[t].operand2, (t + 2) % 6) << t;
  }
  EXPECT_DOUBLE_EQ(r.meas.amk.chpwr.integ_bw, 2e6);
  EXPECT_DOUBLE_EQ(r.meas.amk.harmo.fund, parm_system::get_max_freq() / 2);
  EXPECT_EQ(r.meas.amk.obw.avg.times, 10);
  EXPECT_TRUE(r.meas.amk.obw.avg.enable);
  EXPECT_DOUBLE_EQ(r.ampt.base.y_attr.div, 10);
  EXPECT_EQ(r.ampt.base.corr_num, 10);
  for (const mrk_sa_attr_t& a : r.marker.sa) {
    // The half-power point: 10 * log10(0.5) is about -3.01 dB.
    EXPECT_FLOAT_EQ(a.NdB, -3.01f);
    EXPECT_TRUE(a.scl_auto);
  }
  EXPECT_TRUE(r.marker.auto_gate);
  EXPECT_DOUBLE_EQ(r.marker.count_gate, 0.1);
}

TEST_F(SaMode, ATimeAxisBandOfTenMillisecondsSurvivesRebuildAndRecall) {
  (void)s_->freq->set_span(0);
  s_->marker->set_type(MARKER_TYPE_NORMAL, 4);
  // With the span at 0 the x axis is time, so 0.01 is a band of 10 ms. The span therefore has to
  // be set first.
  ASSERT_EQ(marker()->set_band_span_real(0.01, 4), 0);
  marker()->set_function(MARKER_FUN_PWR, 4);
  enter(AD);
  enter(SA);
  EXPECT_DOUBLE_EQ(sa().marker.sa[4].band_span, 0.01);
  recall();
  EXPECT_DOUBLE_EQ(sa().marker.sa[4].band_span, 0.01);
  EXPECT_EQ(marker()->get_mrk_func(4), "Power");
}

TEST_F(SaMode, MarkerSettingsRoundTripThroughAStateFile) {
  s_->marker->set_type(MARKER_TYPE_NORMAL, 2);
  // The setters below take no marker index; they act on the current marker, which is why the
  // results are looked for in sa[2].
  s_->marker->set_cur(2);
  marker()->set_scale_type(MRK_SCL_PERIOD);
  ASSERT_EQ(marker()->set_ndb(-6), 0);
  ASSERT_EQ(marker()->set_count_gate(0.2), 0);
  (void)marker()->set_count_sw(true, false);
  // A copy, because recall() rewrites the live block; after can be a reference since nothing
  // changes the block later.
  const parm_sa_marker_t before = sa().marker;
  recall();
  const parm_sa_marker_t& after = sa().marker;
  EXPECT_EQ(after.sa[2].scl_type, MRK_SCL_PERIOD);
  // Nobody set this directly: choosing a scale type turned the automatic off, as setting the gate
  // time did with auto_gate. Both are true by default.
  EXPECT_FALSE(after.sa[2].scl_auto);
  EXPECT_FLOAT_EQ(after.sa[2].NdB, -6);
  EXPECT_TRUE(after.sa[2].ndb_sw);
  EXPECT_TRUE(after.count_sw);
  EXPECT_FALSE(after.auto_gate);
  EXPECT_DOUBLE_EQ(after.count_gate, 0.2);
  EXPECT_EQ(after.base.curMarker, before.base.curMarker);
  EXPECT_DOUBLE_EQ(after.mrk[2].x_arg, before.mrk[2].x_arg);
}

TEST_F(SaMode, AListenTimeOfThreeSecondsSurvivesRebuildAndRecall) {
  ASSERT_EQ(sweep()->set_dem_time(3), 0);
  enter(AD);
  enter(SA);
  EXPECT_DOUBLE_EQ(sa().sw.demod.time, 3);
  EXPECT_EQ(sweep()->get_dem_time_str(), "3 s");
  recall();
  EXPECT_DOUBLE_EQ(sa().sw.demod.time, 3);
}

TEST_F(SaMode, MeasurementSettingsSurviveRebuildAndRecall) {
  // The selection comes first because the average count goes to the selected measurement: the 17
  // ends up in acp.avg.
  meas()->measure_select(MEASURE_ACP);
  ASSERT_EQ(meas()->set_acp_ofs_freq(5e6), 0);
  ASSERT_EQ(meas()->set_avg_num(17), 0);
  ASSERT_EQ(meas()->set_mon_trace(42), 0);
  enter(AD);
  enter(SA);
  EXPECT_EQ(sa().meas.base.meas_opt, MEASURE_ACP);
  // avg_attr points into the record, so the rebuild has to aim it at the ACP average again.
  EXPECT_EQ(meas()->avg_attr, &sa().meas.amk.acp.avg);
  EXPECT_EQ(meas()->get_avg_num_str(), "17");
  EXPECT_EQ(meas()->get_mon_trace_str(), "1");  // the check starts the monitor at its first trace
  // Written straight into the record after the rebuild, so only the trip through the file is
  // tested for it.
  sa().meas.amk.acp.ofs_side = 2;
  recall();
  EXPECT_DOUBLE_EQ(sa().meas.amk.acp.ofs_freq, 5e6);
  EXPECT_EQ(sa().meas.amk.acp.ofs_side, 2);
  EXPECT_EQ(sa().meas.amk.acp.avg.times, 17);
}

TEST_F(SaMode, StateFileKeysOfTheSaClasses) {
  const std::string p = dir_ + "/k.sta";
  ASSERT_EQ(parm_system::save_state(p), 0);
  const std::string good = read_all(p);
  // The line ends are part of the patterns, so a value must match in full; two patterns run into
  // the next line and so fix the order of the keys too.
  for (const char* key : {"sw_sa_demod:,0\n", "trace[5]_ofs:,0.000\n", "meas_mornitor_trace:,0\n",
                          "meas[HAR]_avg_mode:,0\nTG_ena:", "marker[9]_auto_xcale:,1\n",
                          "marker_sa_cnt_gate:,0.100000\npeak_continue:"})
    EXPECT_NE(good.find(key), std::string::npos) << key;

  struct row {
    const char* what;
    std::string from, to;
    int ret;
  };
  // An empty replacement drops the line: some keys may be absent, others make the load return -5.
  // Values out of range do not fail the load but are corrected, such as 50 harmonics to 10.
  const row table[] = {
      {"no monitor trace", "meas_mornitor_trace:,0\n", "", 0},
      {"no harmonics count", "meas_har_times:,2\n", "", -5},
      {"no listen type", "sw_sa_demod:,0\n", "", -5},
      {"no math offset", "trace[5]_ofs:,0.000\n", "", -5},
      {"50 harmonics", "meas_har_times:,2\n", "meas_har_times:,50\n", 0},
      {"200 traces", "trace_num:,6\n", "trace_num:,200\n", 0},
      {"measurement 12", "meas_option:,0\n", "meas_option:,12\n", 0},
      {"no auto gate", "marker_sa_cnt_auto_gate:,1\n", "", 0},
      {"no marker function", "marker[3]_func:,0\n", "", -5},
      {"99 markers", "marker_num:,10\n", "marker_num:,99\n", 0},
  };
  for (const row& r : table) {
    std::string text = good;
    // Each row starts from the good text, so changes do not add up. The pattern must be present,
    // or replace() throws on npos.
    text.replace(text.find(r.from), r.from.size(), r.to);
    write_all(p, text);
    EXPECT_EQ(parm_system::load_state(p, false), r.ret) << r.what;
    if (r.ret != 0) continue;
    // Read from load_param, as no load_reset() has moved the loaded block into the live one.
    const sa_record_t& got = rec(s_->load_param.load()->parm_SA);
    EXPECT_EQ(got.meas.base.meas_opt, MEASURE_SWEPT_SA) << r.what;
    EXPECT_EQ(got.meas.amk.harmo.times, std::string(r.to).find(",50") != std::string::npos ? 10 : 2) << r.what;
    EXPECT_EQ(got.trace.base.trace_num, TRACE_MAX) << r.what;
    EXPECT_EQ(got.marker.base.mrk_num, MARKER_MAX) << r.what;
    EXPECT_TRUE(got.marker.auto_gate) << r.what;
  }
}

}  // namespace
}  // namespace test_parm_sa_modes
