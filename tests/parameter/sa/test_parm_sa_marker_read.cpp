// The SA markers on results and axes: N dB, the band functions, the x scales with their entries and
// texts, and the markers' passage into and out of zero span.
#include <cmath>
#include <string>

#include "tests/parameter/sa/sa_marker_levels.h"
#include "tests/parameter/sa/sa_objects_fixture.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_parm_sa_marker_read {
namespace {

using parm_test::make_result;
using parm_test::result_ptr;
using sa_test::Inf;
using sa_test::NaN;
using sa_test::Objects;

// Runs the marker calculation and the marker setters on built traces and compares what they leave
// in the shared SA record and in the markers' run list. A test shapes the axis through the
// frequency object, places markers, hands a result to cal_marker and reads run(i) afterwards. Two
// tests run tables on fresh objects, so they call SetUp and TearDown themselves for each row. The
// order matters throughout: axis first, then type and position, then the function, then the
// calculation.
constexpr double MHz = 1e6;
constexpr double GHz = 1e9;
constexpr double kRbw = 100e3;
// 1001 points make 1000 intervals over 10 MHz, so 1.005 GHz falls exactly on index 500, where the
// tone sits.
constexpr uint32_t kPts = 1001;
constexpr double kStart = 1 * GHz, kStop = 1.01 * GHz;  // 10 kHz between points

class MarkerRead : public Objects {
 protected:
  // The 10 ms sweep time gives the frequency axis a second reading: one point is 10 μs and 1 MHz
  // is 1 ms. Tables call this again for each row, so it must leave the same state on every call.
  void SetUp() override {
    Objects::SetUp();
    (void)f->set_start(kStart);
    (void)f->set_stop(kStop);
    (void)parm_sweep::set_swt(s.get(), 0.01, nullptr);
  }
  // A result of the axis with a -20 dBm tone at 1.005 GHz over a floor of -100 dBm per point.
  result_ptr tone_result(double floor = -100) {
    // The result carries its own start, stop, bandwidth and sweep time. They repeat the fixture's
    // axis here and have to be changed along with it.
    result_ptr r = make_result(kPts, sa_test::tones({{1.005 * GHz, -20}}, kRbw, floor, kPts, kStart, kStop), kStart,
                               kStop);
    sa_test::result_set_rbw(r.get(), kRbw);
    sa_test::result_set_sweep_time(r.get(), 0.01);
    return r;
  }
  // The ASSERT needs a position that the setter takes unchanged. A failure leaves only this
  // helper, not the calling test, so the checks after it still run. Positions that may be limited
  // go through set_x_real directly.
  void place(int i, double x, uint8_t type = MARKER_TYPE_NORMAL) {
    mk->set_type(type, static_cast<int8_t>(i));
    ASSERT_EQ(mk->set_x_real(x, static_cast<int8_t>(i)), 0);
  }
  mrk_sa_attr_t& attr(int i) { return sa().marker.sa[i]; }
  run_marker& run(int i) { return mk->run_list[i]; }
};

// ---- N dB -----------------------------------------------------------------------------------------

TEST_F(MarkerRead, NdbBandwidthOfAGaussianTone) {
  place(0, 1.005 * GHz);
  // There is no set_ndb_sw call here, so the reading below has to come from set_ndb alone.
  ASSERT_EQ(mk->set_ndb(-3.01), 0);
  result_ptr r = tone_result();
  mk->cal_marker(r.get());
  // The width is the distance between two edges, each found between points 10 kHz apart, hence
  // twice the error of one edge.
  EXPECT_NEAR(run(0).ndb_bw, sa_test::gauss_width(kRbw, -3.01f), 2 * sa_test::gauss_edge_error(kRbw, -3.01f, 10e3));
  EXPECT_EQ(run(0).ndb_str, "-3.01 dB\n" + parm_base::freq_to_str(run(0).ndb_bw, -1, 8));
  EXPECT_LT(run(0).ndb_pos[0], 500u);
  EXPECT_GT(run(0).ndb_pos[1], 500u);
  EXPECT_EQ(run(0).ndb_pos[0] + run(0).ndb_pos[1], 1000u);  // symmetric about the tone
}

TEST_F(MarkerRead, NdbOfAPeakWhosePointsFallOnTheLevel) {
  const float level = -3.01f;  // 0 dBm at the peak, the default N dB below it
  // The same float stands at both ends, so these points equal the searched level exactly and no
  // rounding decides the outcome.
  const float shape[7] = {level, -2, -1, 0, -1, -2, level};
  result_ptr r = make_result(kPts, [&](uint32_t, uint32_t n) { return n >= 497 && n <= 503 ? shape[n - 497] : -50.0f; },
                             kStart, kStop);
  place(0, 1.005 * GHz);
  (void)mk->set_ndb_sw(true, 0);
  mk->cal_marker(r.get());
  // A point on the level is itself the edge: 497 and 503 are six intervals apart, 6 * 10 kHz = 60
  // kHz. Stepping on to 496 or 504, which lie at -50, would widen the result.
  EXPECT_EQ(run(0).ndb_pos[0], 497u);
  EXPECT_EQ(run(0).ndb_pos[1], 503u);
  EXPECT_DOUBLE_EQ(run(0).ndb_bw, 6 * 10e3);
}

TEST_F(MarkerRead, NoNdbResult) {
  result_ptr flat = make_result(kPts, [](uint32_t, uint32_t) { return -80.0f; }, kStart, kStop);
  result_ptr tone = tone_result();
  struct row {
    const char* what;
    mtd_result_t* result;
    float ndb;
    bool zero_span;
  };
  const row table[] = {
      {"flat floor", flat.get(), -3.01f, false},
      {"N dB of 0", tone.get(), 0, false},
      {"time axis", tone.get(), -3.01f, true},
  };
  // Each row takes away one thing the width needs: a trace that falls 3.01 dB below the marker, a
  // level other than the marker's own, or a frequency axis.
  for (const row& c : table) {
    SetUp();  // a fresh axis each
    if (c.zero_span) (void)f->set_span(0);
    place(0, c.zero_span ? 0.005 : 1.005 * GHz);
    (void)mk->set_ndb_sw(true, 0);
    // Written straight into the record, so the row with 0 reaches the calculation whatever the
    // setter would do with it.
    attr(0).NdB = c.ndb;
    // A value that is not NaN, so the NaN below has to come from cal_marker.
    run(0).ndb_bw = 1;
    mk->cal_marker(c.result);
    EXPECT_TRUE(std::isnan(run(0).ndb_bw)) << c.what;
    EXPECT_EQ(run(0).ndb_str, "---") << c.what;
    // Without a width both edges collapse onto the marker's point. That is index 500 in every row,
    // since 0.005 s is also the middle of the 10 ms sweep.
    EXPECT_EQ(run(0).ndb_pos[0], 500u) << c.what;
    EXPECT_EQ(run(0).ndb_pos[1], 500u) << c.what;
    TearDown();
  }
  // The last row has torn the objects down, and gtest calls TearDown once more after the body, so
  // there must be something to tear down.
  SetUp();
}

// ---- band functions -------------------------------------------------------------------------------

TEST_F(MarkerRead, BandPowerNoiseAndDensity) {
  // With the floor at -200 dBm the band holds practically only the tone, so its power must come
  // out at the tone's -20 dBm.
  result_ptr r = tone_result(-200);
  place(0, 1.005 * GHz);
  ASSERT_EQ(mk->set_band_span(1 * MHz, nullptr, 0), 0);
  mk->set_function(MARKER_FUN_PWR, 0);
  mk->cal_marker(r.get());
  const double power = run(0).func_val;
  EXPECT_NEAR(power, -20, 0.1);
  EXPECT_EQ(run(0).func_str, parm_ampt::power_to_string(power, -1));
  // The band of 1 MHz is integrated over its 101 points of 10 kHz.
  const double density = power - 10 * std::log10(1.01e6);
  // Both functions must agree: about -20 - 60.04 = -80.04 dBm for each hertz, with the unit text
  // extended by /Hz.
  for (uint8_t fn : {MARKER_FUN_NOISE, MARKER_FUN_DEN}) {
    mk->set_function(fn, 0);
    mk->cal_marker(r.get());
    EXPECT_NEAR(run(0).func_val, density, 1e-6) << int(fn);
    EXPECT_EQ(run(0).func_str, parm_ampt::power_to_string(run(0).func_val, -1) + "/Hz") << int(fn);
  }

  // A delta marker reads the difference to its reference's level.
  sa().marker.mrk[1].ref_mk = 0;
  // The band of 1.0015 to 1.0025 GHz is 3 MHz away from the tone and sees only the floor.
  place(1, 1.002 * GHz, MARKER_TYPE_DELTA);
  ASSERT_EQ(mk->set_band_span(1 * MHz, nullptr, 1), 0);
  mk->set_function(MARKER_FUN_PWR, 1);
  mk->cal_marker(r.get());
  // 101 floor points of 10 kHz hold 1.01 MHz / 100 kHz = 10.1 bandwidths, so the band power is
  // -200 + 10.04 = -189.96 dBm. What is subtracted is the reference's point level y_val, not its
  // band power.
  EXPECT_NEAR(run(1).func_val, -200 + 10 * std::log10(1.01e6 / kRbw) - run(0).y_val, 0.1);
  // A difference is shown in dB. The leading space in the comparison rules out a text that ends in
  // dBm.
  EXPECT_EQ(run(1).func_str.substr(run(1).func_str.size() - 3), " dB");
  mk->set_function(MARKER_FUN_NOISE, 1);
  mk->cal_marker(r.get());
  EXPECT_EQ(run(1).func_str.substr(run(1).func_str.size() - 6), " dB/Hz");

  // A band beyond the trace has no value.
  for (uint8_t fn : {MARKER_FUN_PWR, MARKER_FUN_NOISE, MARKER_FUN_DEN}) {
    place(2, 1.0095 * GHz);
    // The band runs from 1.0085 to 1.0105 GHz and so passes the stop at 1.01 GHz, though the
    // marker itself is on the trace.
    ASSERT_EQ(mk->set_band_span_real(2 * MHz, 2), 0);
    mk->set_function(fn, 2);
    run(2).func_val = 0;
    mk->cal_marker(r.get());
    EXPECT_TRUE(std::isnan(run(2).func_val)) << int(fn);
  }
}

TEST_F(MarkerRead, BandPastTheSweepTimeHasNoValue) {
  (void)f->set_span(0);
  result_ptr r = tone_result();
  place(0, 0.009);
  ASSERT_EQ(mk->set_band_span_real(0.004, 0), 0);  // 7 .. 11 ms of a 10 ms sweep
  for (uint8_t fn : {MARKER_FUN_PWR, MARKER_FUN_NOISE, MARKER_FUN_DEN}) {
    mk->set_function(fn, 0);
    run(0).func_val = 0;
    mk->cal_marker(r.get());
    EXPECT_TRUE(std::isnan(run(0).func_val)) << int(fn);
  }
  (void)mk->set_band_span_real(0.001, 0);
  // The band is now 8.5 to 9.5 ms, wholly inside the sweep, so the same marker has a value again.
  mk->set_function(MARKER_FUN_PWR, 0);
  mk->cal_marker(r.get());
  EXPECT_FALSE(std::isnan(run(0).func_val));
}

TEST_F(MarkerRead, XTextAtTheTracesResolution) {
  struct row {
    double span;
    double x;
    const char* text;
  };
  const row table[] = {
      {1 * MHz, 1.000123456e9, "1.000 123 GHz"},
      {0.4, 1.000123456e9, "1.000 123 456 GHz"},
  };
  for (const row& c : table) {
    // The digits follow the spacing of the result's points, not the fixture's axis: 1 MHz / 1000 =
    // 1 kHz ends the text at the kHz group. A span of 0.4 Hz gives 0.4 mHz, yet the text stops at
    // whole hertz.
    result_ptr r = make_result(kPts, [](uint32_t, uint32_t) { return -80.0f; }, 1 * GHz, 1 * GHz + c.span);
    place(0, c.x);
    mk->cal_marker(r.get());
    EXPECT_EQ(run(0).x_str_pre, c.text) << c.span;
  }
}

// ---- scales -------------------------------------------------------------------------------------------

TEST_F(MarkerRead, EntriesAndTextsByAxisScaleAndType) {
  struct row {
    bool zero_span;
    uint8_t scale;
    bool delta;    // relative to marker 1, placed at 1.001 GHz (0.001 s in zero span)
    double entry;  // NaN: no entry, the marker stays at `stored`
    // 0 for an entry taken as given, -169 for one that was limited, as 2e12 Hz is to 1e12 Hz.
    int ret;
    double stored;
    const char* text;
  };
  // Entries are converted to the axis's own unit. On the frequency axis 0.005 s is half of the 10
  // ms sweep, so 1 GHz + 5 MHz; 200 Hz of inverse time is 1 / 200 = 5 ms and lands there too. A
  // delta adds its reference: 2 ms is 2 MHz, and 1.001 + 0.002 = 1.003 GHz. In zero span the
  // frequency scale shows the center, and for a delta 0 Hz. The inverse of a zero distance is
  // shown as dashes.
  const row table[] = {
      {false, MRK_SCL_FREQ, false, 1.005e9, 0, 1.005e9, "1.005000000 GHz"},
      {false, MRK_SCL_FREQ, false, 2e12, -169, 1e12, "1.000000000000 THz"},
      {false, MRK_SCL_PERIOD, false, 1e-9, 0, 1e9, "1 ns"},
      {false, MRK_SCL_PERIOD, false, NaN, 0, 1e3, "1 ms"},
      {false, MRK_SCL_TIME, false, 0.005, 0, 1.005e9, "5 ms"},
      {false, MRK_SCL_INVTM, false, 200, 0, 1.005e9, "200 Hz"},
      {false, MRK_SCL_FREQ, true, 1e6, 0, 1.002e9, "1.000000 MHz"},
      {false, MRK_SCL_TIME, true, 0.002, 0, 1.003e9, "2 ms"},
      {false, MRK_SCL_PERIOD, true, 0, 0, 1.001e9, "--- s"},
      {true, MRK_SCL_TIME, false, 0.002, 0, 0.002, "2 ms"},
      {true, MRK_SCL_INVTM, false, 500, 0, 0.002, "500 Hz"},
      {true, MRK_SCL_FREQ, false, NaN, 0, 0.002, "1.005000000 GHz"},
      {true, MRK_SCL_FREQ, true, NaN, 0, 0.004, "0 Hz"},
      {true, MRK_SCL_INVTM, true, NaN, 0, 0.001, "--- Hz"},
  };
  for (const row& c : table) {
    SCOPED_TRACE(testing::Message() << (c.zero_span ? "time axis, scale " : "frequency axis, scale ") << int(c.scale)
                                    << (c.delta ? ", delta" : ""));
    SetUp();
    if (c.zero_span) (void)f->set_span(0);
    place(1, c.zero_span ? 0.001 : 1.001 * GHz);
    // The reference is chosen before marker 0 becomes a delta, and both start at the same x, so
    // the distance is zero until an entry moves it.
    sa().marker.mrk[0].ref_mk = 1;
    place(0, c.zero_span ? 0.001 : 1.001 * GHz, c.delta ? MARKER_TYPE_DELTA : MARKER_TYPE_NORMAL);
    // set_scale_type and set_x_val take no index and act on the current marker.
    mk->set_cur(0);
    mk->set_scale_type(c.scale);
    if (std::isnan(c.entry)) {
      (void)mk->set_x_real(c.stored, 0);
    } else {
      EXPECT_EQ(mk->set_x_val(c.entry), c.ret);
    }
    // x_arg holds the absolute position for a delta too: the entry of 1 MHz is stored as 1.002
    // GHz, and only the text shows the distance.
    EXPECT_NEAR(sa().marker.mrk[0].x_arg, c.stored, std::fabs(c.stored) * 1e-12);
    EXPECT_EQ(mk->x_arg_to_str(0), c.text);
    TearDown();
  }
  SetUp();
}

TEST_F(MarkerRead, OffsetAndGroupedInverseTime) {
  (void)f->set_offset(1 * MHz);
  place(0, 50 * MHz);
  EXPECT_EQ(mk->set_x_val(100 * MHz), 0);
  // Entry and text include the offset, the stored position does not: 100 - 1 = 99 MHz.
  EXPECT_DOUBLE_EQ(sa().marker.mrk[0].x_arg, 99 * MHz);
  EXPECT_EQ(mk->get_x_str(), "100.000000 MHz");
  EXPECT_DOUBLE_EQ(run(0).x_val_dis, 100 * MHz);

  (void)f->set_offset(0);
  (void)f->set_span(0);
  mk->set_scale_type(MRK_SCL_INVTM);
  const struct {
    double t;
    const char* text;
  } table[] = {{2000, "500 μHz"}, {2, "500 mHz"}, {0.002, "500 Hz"}};
  // Times far beyond the 10 ms sweep are used to reach the small units: 1 / 2000 s = 0.0005 Hz,
  // shown as 500 μHz.
  for (const auto& c : table) {
    (void)mk->set_x_real(c.t, 0);
    EXPECT_EQ(mk->sa_x_arg_to_str(0, 0, ' '), c.text) << c.t;
    EXPECT_DOUBLE_EQ(run(0).x_val_dis, 1 / c.t) << c.t;
  }
}

// ---- zero span ----------------------------------------------------------------------------------------

TEST_F(MarkerRead, MarkersFollowTheSpanIntoAndOutOfZeroSpan) {
  (void)f->set_start(100 * MHz);
  (void)f->set_stop(110 * MHz);
  const double T = 0.02;
  (void)parm_sweep::set_swt(s.get(), T, nullptr);
  place(0, 105 * MHz);
  ASSERT_EQ(mk->set_band_span_real(1 * MHz, 0), 0);
  (void)mk->set_ndb_sw(true, 0);
  (void)f->set_span(0);
  // The marker keeps its relative place: 105 MHz is the middle of 100 to 110 MHz, so it goes to 10
  // ms of 20 ms. The 1 MHz band is a tenth of the span and becomes 2 ms, which puts its left edge
  // at 10 - 1 = 9 ms.
  EXPECT_NEAR(sa().marker.mrk[0].x_arg, T / 2, 1e-12);
  EXPECT_NEAR(attr(0).band_span, T / 10, 1e-12);
  EXPECT_EQ(attr(0).scl_type, MRK_SCL_TIME);
  EXPECT_FALSE(attr(0).ndb_sw);
  EXPECT_EQ(run(0).x_type, MEAS_X_TIME);
  EXPECT_NEAR(run(0).band_left, T / 2 - T / 20, 1e-12);

  // Marker-to acts only on the level in zero span.
  run(0).y_val = -17;
  const double center = f->center, step = sa().freq.base.freqStep;
  // A time position has no frequency to hand on, so these four must leave center and step as they
  // were.
  for (uint8_t to : {MARKER_TO_CENTER, MARKER_TO_CENTER_STEP, MARKER_TO_START, MARKER_TO_STOP}) mk->set_mrk_to(to);
  EXPECT_DOUBLE_EQ(f->center, center);
  EXPECT_DOUBLE_EQ(sa().freq.base.freqStep, step);
  mk->set_mrk_to(MARKER_TO_REF);
  EXPECT_DOUBLE_EQ(sa().ampt.base.y_attr.ref, -17);

  // Back with the span and start then in force; beyond the maximum frequency it stops there.
  (void)mk->set_x_real(10 * T, 0);
  (void)f->set_span(1 * GHz);
  EXPECT_EQ(run(0).x_type, MEAS_X_FREQ);
  EXPECT_EQ(attr(0).scl_type, MRK_SCL_FREQ);
  // At 10 T the marker was ten sweep lengths along, which maps to 10 GHz past the start on a 1 GHz
  // span and is cut to the maximum. The band scales without a limit: 2 ms of 20 ms is 100 MHz.
  EXPECT_DOUBLE_EQ(sa().marker.mrk[0].x_arg, parm_freq::max_freq());
  EXPECT_NEAR(attr(0).band_span, T / 10 / T * 1 * GHz, 1e-3);
}

TEST_F(MarkerRead, MarkerToOnTheFrequencyAxis) {
  place(0, 1.004 * GHz);
  sa().marker.mrk[1].ref_mk = 0;
  place(1, 1.006 * GHz, MARKER_TYPE_DELTA);
  (void)f->set_offset(1 * MHz);
  mk->set_cur(1);
  mk->set_mrk_to(MARKER_TO_CENTER_STEP);
  EXPECT_DOUBLE_EQ(sa().freq.base.freqStep, 2 * MHz);  // the delta's distance
  mk->set_mrk_to(MARKER_TO_CENTER);
  // The center takes the delta's absolute position, not its distance of 2 MHz, and the 1 MHz
  // offset does not enter the stored value.
  EXPECT_DOUBLE_EQ(f->center, 1.006 * GHz);
  mk->set_cur(0);
  mk->set_mrk_to(MARKER_TO_START);
  EXPECT_DOUBLE_EQ(sa().freq.base.start, 1.004 * GHz);
  // The start already stands at 1.004 GHz, so a stop at the same frequency would leave no span.
  // The stop wins and the start gives way by 100 Hz.
  mk->set_mrk_to(MARKER_TO_STOP);
  EXPECT_DOUBLE_EQ(sa().freq.base.stop, 1.004 * GHz);
  EXPECT_DOUBLE_EQ(sa().freq.base.start, 1.004 * GHz - 100);  // the smallest span
  // A marker without a reading leaves the reference level alone.
  const double ref = sa().ampt.base.y_attr.ref;
  run(0).y_val = Inf;
  mk->set_mrk_to(MARKER_TO_REF);
  EXPECT_DOUBLE_EQ(sa().ampt.base.y_attr.ref, ref);
}

}  // namespace
}  // namespace test_parm_sa_marker_read
