// The settings of the SA measurements: ranges, the span each one keeps, the key steps, refusals.
#include <cstring>
#include <functional>

#include "tests/parameter/sa/sa_objects_fixture.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_parm_sa_settings {
namespace {

using sa_test::Inf;
using sa_test::NaN;
using sa_test::Objects;

constexpr double MHz = 1e6;
constexpr double GHz = 1e9;
const double k_boards[] = {3.6e9, 8.4e9};  // the maximum frequencies of the two boards

// The fixture adds one string that a test's setter calls share. A setter that clamps writes the
// stored value's text into it, and an accepted value leaves it alone, so a test that expects an
// empty string has to clear it first.
class Settings : public Objects {
 protected:
  std::string out;
};

// The expected numbers fix the ratio at 1.5: a bandwidth of 4 MHz takes the 3 MHz span to 6 MHz.
// The span needs this widening because the bandwidth also becomes the span's lower limit.
TEST_F(Settings, ChannelPowerSpanKeepsItsProportionToTheBandwidth) {
  for (double F : k_boards) {
    SCOPED_TRACE(F);
    board(F);
    // The pass for the first board ends with a clamp, which leaves its text in the string. Without
    // this the check for an empty text would fail on the second board.
    out.clear();
    (void)f->set_span(3 * MHz);
    EXPECT_EQ(m->set_chpwr_integ_BW(4 * MHz, &out), 0);
    EXPECT_DOUBLE_EQ(f->span, 6 * MHz);
    EXPECT_DOUBLE_EQ(f->span_limit_min, 4 * MHz);
    EXPECT_EQ(m->get_chp_integ_str(), "4.000000 MHz");
    EXPECT_EQ(out, "");
    // 1.5 times the maximum does not fit: the span becomes the bandwidth.
    EXPECT_EQ(m->set_chpwr_integ_BW(2 * F, &out), -169);
    EXPECT_DOUBLE_EQ(amk().chpwr.integ_bw, F);
    EXPECT_DOUBLE_EQ(f->span, F);
    EXPECT_EQ(out, m->get_chp_integ_str());
    // An infinity is clamped to the end of the range it points at, here 100, and reported with
    // -169. Only a value that is not a number gets the refusal -22.
    EXPECT_EQ(m->set_chpwr_integ_BW(-Inf), -169);
    EXPECT_DOUBLE_EQ(amk().chpwr.integ_bw, 100);
  }
}

// The window obeys start <= stop <= sweep time, and the setters clamp against the current
// neighbours. The order of the calls therefore matters: the same start can be accepted or clamped
// depending on the stop stored before it.
TEST_F(Settings, TimePowerWindowStaysInsideTheSweep) {
  for (double F : k_boards) {
    SCOPED_TRACE(F);
    board(F);
    m->measure_select(MEASURE_TPWR);
    // The clamps below land on exactly this sweep time, so the test stops here if the board does
    // not start with 10 ms.
    ASSERT_DOUBLE_EQ(parm_sweep::get_swt(), 0.01f);
    EXPECT_EQ(m->set_tpwr_start(0.02, &out), -169);  // above the stop
    EXPECT_FLOAT_EQ(amk().tpwr.start, 0.01f);
    EXPECT_EQ(out, "10 ms");
    EXPECT_EQ(m->set_tpwr_stop(0.5), -169);  // above the sweep time
    EXPECT_FLOAT_EQ(amk().tpwr.stop, 0.01f);
    EXPECT_EQ(m->set_tpwr_start(0.008), 0);
    (void)s->set_swt(0.005);
    // Shortening the sweep to 5 ms pulls the stop in from 10 ms. The start of 8 ms would then lie
    // beyond the stop, and it goes back to 0 rather than to the new stop.
    EXPECT_FLOAT_EQ(amk().tpwr.start, 0);
    EXPECT_FLOAT_EQ(amk().tpwr.stop, 0.005f);
    EXPECT_EQ(m->get_tp_stop_str(), "5 ms");
    EXPECT_EQ(m->set_tpwr_start(0.00123456789012), 0);
    EXPECT_FLOAT_EQ(amk().tpwr.start, 0.0012345679f);  // kept to 0.1 ns
  }
  // Another measurement keeps the window whatever the sweep time.
  m->measure_select(MEASURE_OBW);
  // The loop leaves the stop at 5 ms. With the occupied bandwidth selected the call returns -22,
  // and the stop stays at 5 ms although the sweep time passed in is only 1 ms.
  EXPECT_EQ(parm_sa_meas::sync_tpwr_param(m.get(), 0.001), -22);
  EXPECT_FLOAT_EQ(amk().tpwr.stop, 0.005f);
}

// The percentage is stored as a fraction from 0.1 to 0.9999 and multiplied by 100 only for the
// text, so 1.0 means 100 % and is already too large. The x dB value has to stay negative, with
// -0.1 as its upper end.
TEST_F(Settings, OccupiedBandwidthLimits) {
  EXPECT_EQ(m->set_obw_pct(1.0, &out), -169);
  EXPECT_DOUBLE_EQ(amk().obw.pct, 0.9999);
  EXPECT_EQ(out, "99.99 %");
  EXPECT_EQ(m->set_obw_pct(Inf), -169);
  EXPECT_DOUBLE_EQ(amk().obw.pct, 0.9999);
  EXPECT_EQ(m->set_obw_pct(0.05), -169);
  EXPECT_DOUBLE_EQ(amk().obw.pct, 0.1);
  EXPECT_EQ(m->set_obw_xdb(0, &out), -169);
  EXPECT_FLOAT_EQ(amk().obw.xdb, -0.1f);
  EXPECT_EQ(out, "-0.1 dB");
  EXPECT_EQ(m->set_obw_xdb(-30), 0);
  EXPECT_EQ(m->get_obw_xdb_str(), "-30 dB");
}

TEST_F(Settings, AdjacentChannelsKeepTheSpanTheyNeed) {
  for (double F : k_boards) {
    SCOPED_TRACE(F);
    board(F);
    (void)f->set_span(5 * MHz);
    // The channels need twice the offset plus the adjacent bandwidth: 2 * 3 MHz + 2 MHz = 8 MHz. A
    // span of 5 MHz is too narrow and is widened to that, and the same figure becomes the lower
    // limit.
    EXPECT_DOUBLE_EQ(m->set_acp_update_span(2 * MHz, 2 * MHz, 3 * MHz), 8 * MHz);
    EXPECT_DOUBLE_EQ(f->span, 8 * MHz);
    EXPECT_DOUBLE_EQ(f->span_limit_min, 8 * MHz);
    (void)f->set_span(20 * MHz);
    EXPECT_DOUBLE_EQ(m->set_acp_update_span(2 * MHz, 2 * MHz, 3 * MHz), 8 * MHz);
    // 20 MHz already has room for the 8 MHz, so the span is left as the user set it. The call
    // still returns the need and not the span.
    EXPECT_DOUBLE_EQ(f->span, 20 * MHz);
    // A bandwidth of F with an offset of 1 needs F + 2, which is beyond the maximum. The -1 tells
    // the caller that no span can hold these channels.
    EXPECT_DOUBLE_EQ(m->set_acp_update_span(2 * MHz, F, 1), -1);

    // An offset beyond the maximum becomes the largest that fits.
    EXPECT_EQ(m->set_acp_ofs_freq(F, &out), -169);
    // This is the span rule solved for the offset. On the 3.6 GHz board it gives (3600 - 2) / 2 =
    // 1799 MHz.
    EXPECT_DOUBLE_EQ(amk().acp.ofs_freq, (F - 2 * MHz) / 2);
    EXPECT_EQ(out, m->get_acp_offset_str());
    EXPECT_EQ(m->set_acp_ofs_freq(Inf), -169);
    EXPECT_DOUBLE_EQ(amk().acp.ofs_freq, (F - 2 * MHz) / 2);
    EXPECT_EQ(m->set_acp_ofs_freq(-1), -169);
    EXPECT_DOUBLE_EQ(amk().acp.ofs_freq, 0);
    // A wider adjacent channel moves the offset in; only its own clamp is reported.
    EXPECT_EQ(m->set_acp_ofs_freq(3 * MHz), 0);
    EXPECT_EQ(m->set_acp_integ_bw(F - 2 * MHz), 0);
    // The bandwidth leaves 2 MHz of the range, 1 MHz on either side, so the offset drops from 3
    // MHz to 1 MHz. The need is then (F - 2 MHz) + 2 * 1 MHz = F, which is why the span ends at
    // the maximum.
    EXPECT_DOUBLE_EQ(amk().acp.ofs_freq, 1 * MHz);
    EXPECT_DOUBLE_EQ(amk().acp.integ_bw, F - 2 * MHz);
    EXPECT_DOUBLE_EQ(f->span, F);
  }
  // This choice is corrected without a report: the return is 0 although 2 is stored instead of 5.
  EXPECT_EQ(m->set_acp_ofs_side(5), 0);
  EXPECT_EQ(amk().acp.ofs_side, 2);
}

TEST_F(Settings, SettingsThatCannotBeFittedAreKeptAndReported) {
  // Channels fitted on the 8.4 GHz range, then a lower maximum (as when the generator's range applies).
  board(8.4e9);
  // The offset of 4 GHz needs a little over 8 GHz, which fits below 8.4 GHz but not below 3.6 GHz.
  // The 4 GHz carrier set next is wider than the lower maximum by itself.
  EXPECT_EQ(m->set_acp_ofs_freq(4 * GHz), 0);
  EXPECT_EQ(m->set_cnr_carr_bw(4 * GHz), 0);
  EXPECT_EQ(m->set_cnr_ofs_freq(2.1 * GHz), 0);
  parm_test::set_limits(3.6e9, 40001);
  // The copy is taken after the limits change, so the comparisons below cover only what the two
  // setters do.
  const param_SA_t before = rec;
  const uint64_t updates_before = updates();

  EXPECT_EQ(m->set_acp_noise_bw(1 * MHz, &out), -169);
  EXPECT_EQ(out, "2.000000 MHz");
  EXPECT_EQ(m->get_acp_noise_str(), "2.000000 MHz");
  // Half the carrier is 2 GHz, while half of the 3.6 GHz range is 1.8 GHz, so there is no valid
  // offset to clamp to. The setter then keeps the stored 2.1 GHz, reports it in the text and
  // returns -169.
  EXPECT_EQ(m->set_cnr_ofs_freq(0, &out), -169);
  EXPECT_EQ(out, "2.100000000 GHz");
  EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
  EXPECT_EQ(updates(), updates_before);
}

// A noise band lies on both sides of the carrier, which gives two rules: the offset is at least
// half the carrier plus half the noise band, and the noise band plus twice the offset is at most
// F. The last value set wins, and the others move to keep both rules.
TEST_F(Settings, CarrierAndNoiseBandsMakeRoomForEachOther) {
  for (double F : k_boards) {
    SCOPED_TRACE(F);
    board(F);
    (void)f->set_span(10 * MHz);
    // This is a reference into the live record, so the checks see the result of the latest setter
    // without reading the record again.
    const parm_meas_cnr_t& c = amk().cnr;
    EXPECT_EQ(m->set_cnr_noise_bw(1 * GHz), 0);
    EXPECT_DOUBLE_EQ(c.ofs_freq, 501 * MHz);  // moved out of the carrier band
    // The offset is 1 MHz + 500 MHz = 501 MHz for a 2 MHz carrier, and the span is 1000 + 2 * 501
    // = 2002 MHz.
    EXPECT_DOUBLE_EQ(f->span, 2.002 * GHz);
    EXPECT_DOUBLE_EQ(f->span_limit_min, 2.002 * GHz);
    // A wider carrier narrows the noise band and moves the offset.
    EXPECT_EQ(m->set_cnr_carr_bw(F - 1 * GHz), 0);
    // With F = 3.6 GHz the carrier takes 2.6 GHz and leaves 1 GHz, or 0.5 GHz for the noise band
    // on either side. The offset is then 1.3 + 0.25 = 1.55 GHz.
    EXPECT_DOUBLE_EQ(c.noise_bw, 0.5 * GHz);
    EXPECT_DOUBLE_EQ(c.ofs_freq, F / 2 - 0.25 * GHz);
    EXPECT_EQ(m->get_cnr_integ_str(), "500.000000 MHz");
    // A wider noise band narrows the carrier.
    EXPECT_EQ(m->set_cnr_noise_bw(1 * GHz), 0);
    EXPECT_DOUBLE_EQ(c.car_bw, F - 2 * GHz);
    EXPECT_DOUBLE_EQ(c.ofs_freq, F / 2 - 0.5 * GHz);
    EXPECT_LE(c.noise_bw + 2 * c.ofs_freq, F);
    // The bands now fill the range exactly, so the lowest and the highest offset are the same
    // value. For F = 3.6 GHz both are 1.3 GHz: 0.8 + 0.5 from below and (3.6 - 1) / 2 from above.
    // Requests for 0 and for F therefore end at the same place.
    EXPECT_EQ(m->set_cnr_ofs_freq(0), -169);
    EXPECT_EQ(m->set_cnr_ofs_freq(F), -169);
    EXPECT_DOUBLE_EQ(c.ofs_freq, F / 2 - 0.5 * GHz);
    EXPECT_EQ(m->set_cnr_carr_bw(F), -169);
    // The carrier has to leave 100 for the noise band on either side, hence F - 200. In the same
    // way the noise band below leaves 100 for the carrier and shares the rest between two sides.
    EXPECT_DOUBLE_EQ(c.car_bw, F - 200);
    EXPECT_EQ(m->set_cnr_noise_bw(F), -169);
    EXPECT_DOUBLE_EQ(c.noise_bw, (F - 100) / 2);
  }
}

TEST_F(Settings, MonitorTraceIsShownFromOneAndSentNowhere) {
  const uint64_t before = updates();
  EXPECT_EQ(m->set_mon_trace(0, &out), -169);
  EXPECT_EQ(amk().spemon.dis_trace, 0);
  EXPECT_EQ(out, "1");
  EXPECT_EQ(m->set_mon_trace(300.4, &out), 0);
  // The record counts from 0 while the setter and the text count from 1: 300.4 is taken as trace
  // 300 and stored as 299.
  EXPECT_EQ(amk().spemon.dis_trace, 299);
  EXPECT_EQ(m->get_mon_trace_str(), "300");
  EXPECT_EQ(m->set_mon_trace(Inf), -169);
  EXPECT_EQ(amk().spemon.dis_trace, 299);
  EXPECT_EQ(updates(), before);
}

TEST_F(Settings, HarmonicsFitBelowTheMaximum) {
  for (double F : k_boards) {
    SCOPED_TRACE(F);
    board(F);
    // The low fundamental comes first because the count is limited by the room: ten harmonics of
    // 100 MHz reach 1 GHz, which fits on both boards.
    EXPECT_EQ(m->set_harmo_fund(100 * MHz), 0);
    EXPECT_EQ(m->set_harmo_times(10), 0);
    EXPECT_EQ(amk().harmo.times, 10);
    EXPECT_EQ(m->set_harmo_fund(F / 3 + 1 * MHz), 0);  // only three harmonics' worth of room: two fit
    EXPECT_EQ(amk().harmo.times, 2);
    EXPECT_EQ(m->get_harmo_times_str(), "2");
    EXPECT_EQ(m->set_harmo_times(1, &out), -169);
    EXPECT_EQ(amk().harmo.times, 2);
    EXPECT_EQ(out, "2");
    EXPECT_EQ(m->set_harmo_times(5), -169);
    EXPECT_EQ(amk().harmo.times, 2);
    EXPECT_EQ(m->set_harmo_fund(F), -169);
    // At least two harmonics have to fit, so the fundamental can be at most F / 2. The count of 1
    // refused above comes from the same minimum of two.
    EXPECT_DOUBLE_EQ(amk().harmo.fund, F / 2);
    EXPECT_EQ(m->set_harmo_fund(10), -169);
    EXPECT_DOUBLE_EQ(amk().harmo.fund, 100);
  }
  EXPECT_EQ(m->set_harmo_dwell(-Inf, &out), -169);
  EXPECT_DOUBLE_EQ(amk().harmo.dwell_time, 1e-3);
  EXPECT_EQ(out, "1 ms");
  EXPECT_EQ(m->set_harmo_dwell(1000), -169);
  EXPECT_DOUBLE_EQ(amk().harmo.dwell_time, 100);
}

// Each key form steps its own value from the stored one: keys 17, 18 (coarse), 19, 20 (fine) and one
// the forms do not know.
TEST_F(Settings, KeyFormsStepTheirOwnWay) {
  using amk_t = parm_meas_sa_amk_t;
  // One row drives one key form. The put function writes the record directly and not through a
  // setter, so the start value is neither clamped nor coupled to other fields; want holds the
  // results in the order of the keys array.
  struct row {
    const char* name;
    int (*key)(void*, uint32_t);
    std::function<void(amk_t&, double)> put;
    std::function<double(const amk_t&)> get;
    double start;
    double want[5];
  };
  // The coarse steps are not alike: the channel bandwidth goes from 2 MHz up to 3 MHz but down to
  // 1.5 MHz, while the time start moves by an even 1 ms. The monitor trace and the harmonic count
  // move by 1 for coarse and fine keys.
  const row table[] = {
      {"chp", parm_sa_meas::set_chp_integ_bw_dirkey, [](amk_t& a, double v) { a.chpwr.integ_bw = v; },
       [](const amk_t& a) { return a.chpwr.integ_bw; }, 2e6, {3e6, 1.5e6, 2.01e6, 1.99e6, 2e6}},
      {"tp start", parm_sa_meas::set_tpwr_start_dirkey, [](amk_t& a, double v) { a.tpwr.start = float(v); },
       [](const amk_t& a) { return a.tpwr.start; }, 0.002, {0.003, 0.001, 0.0021, 0.0019, 0.002}},
      {"tp stop", parm_sa_meas::set_tpwr_stop_dirkey, [](amk_t& a, double v) { a.tpwr.stop = float(v); },
       [](const amk_t& a) { return a.tpwr.stop; }, 0.005, {0.006, 0.004, 0.0051, 0.0049, 0.005}},
      {"obw pct", parm_sa_meas::set_obw_pct_dirkey, [](amk_t& a, double v) { a.obw.pct = v; },
       [](const amk_t& a) { return a.obw.pct; }, 0.5, {0.51, 0.49, 0.501, 0.499, 0.5}},
      {"obw xdb", parm_sa_meas::set_obw_xdb_dirkey, [](amk_t& a, double v) { a.obw.xdb = float(v); },
       [](const amk_t& a) { return a.obw.xdb; }, -26, {-25, -27, -25.9, -26.1, -26}},
      {"acp noise", parm_sa_meas::set_acp_noise_dirkey, [](amk_t& a, double v) { a.acp.noise_bw = v; },
       [](const amk_t& a) { return a.acp.noise_bw; }, 2e6, {3e6, 1.5e6, 2.04e6, 1.96e6, 2e6}},
      {"acp integ", parm_sa_meas::set_acp_integ_dirkey, [](amk_t& a, double v) { a.acp.integ_bw = v; },
       [](const amk_t& a) { return a.acp.integ_bw; }, 2e6, {3e6, 1.5e6, 2.04e6, 1.96e6, 2e6}},
      {"acp ofs", parm_sa_meas::set_acp_ofs_dirkey, [](amk_t& a, double v) { a.acp.ofs_freq = v; },
       [](const amk_t& a) { return a.acp.ofs_freq; }, 3e6, {5e6, 2e6, 3.04e6, 2.96e6, 3e6}},
      {"monitor", parm_sa_meas::set_mon_trace_dirkey, [](amk_t& a, double v) { a.spemon.dis_trace = int(v); },
       [](const amk_t& a) { return a.spemon.dis_trace; }, 10, {11, 9, 11, 9, 10}},
      {"cnr carrier", parm_sa_meas::set_cnr_carr_dirkey, [](amk_t& a, double v) { a.cnr.car_bw = v; },
       [](const amk_t& a) { return a.cnr.car_bw; }, 2e6, {3e6, 1.5e6, 2.04e6, 1.96e6, 2e6}},
      {"cnr noise", parm_sa_meas::set_cnr_noise_dirkey, [](amk_t& a, double v) { a.cnr.noise_bw = v; },
       [](const amk_t& a) { return a.cnr.noise_bw; }, 2e6, {3e6, 1.5e6, 2.04e6, 1.96e6, 2e6}},
      {"cnr ofs", parm_sa_meas::set_cnr_ofs_dirkey, [](amk_t& a, double v) { a.cnr.ofs_freq = v; },
       [](const amk_t& a) { return a.cnr.ofs_freq; }, 3e6, {5e6, 2e6, 3.04e6, 2.96e6, 3e6}},
      {"fundamental", parm_sa_meas::set_harmo_fund_dirkey, [](amk_t& a, double v) { a.harmo.fund = v; },
       [](const amk_t& a) { return a.harmo.fund; }, 1.5e9, {2.5e9, 0.5e9, 1.6e9, 1.4e9, 1.5e9}},
      {"count", parm_sa_meas::set_harmo_times_dirkey, [](amk_t& a, double v) { a.harmo.times = uint16_t(v); },
       [](const amk_t& a) { return a.harmo.times; }, 5, {6, 4, 6, 4, 5}},
      {"dwell", parm_sa_meas::set_harmo_dwell_dirkey, [](amk_t& a, double v) { a.harmo.dwell_time = v; },
       [](const amk_t& a) { return a.harmo.dwell_time; }, 0.1, {0.15, 0.075, 0.15, 0.075, 0.1}},
  };
  const uint32_t keys[5] = {PARM_KEY_UP, PARM_KEY_DOWN, PARM_KEY_RIGHT, PARM_KEY_LEFT, 21};
  for (const row& r : table) {
    for (int k = 0; k < 5; ++k) {
      // The board is set up again for each key so that steps do not add up. It has to be the 8.4
      // GHz one, because the fundamental steps up to 2.5 GHz and a 3.6 GHz board would clamp that
      // to 1.8 GHz.
      board(8.4e9);
      (void)s->set_swt(0.01);  // room for the time-power stop
      (void)f->set_span(100 * MHz);
      amk().harmo.fund = 100 * MHz;  // room for the count
      r.put(amk(), r.start);
      EXPECT_EQ(r.key(m.get(), keys[k]), 0) << r.name << " key " << keys[k];
      // The tolerance is relative because the values run from milliseconds to gigahertz and some
      // fields are floats. The absolute value keeps it positive for the x dB row.
      EXPECT_NEAR(r.get(amk()), r.want[k], std::fabs(r.want[k]) * 1e-6) << r.name << " key " << keys[k];
    }
  }
  // The fine step follows the size of the value: 10 MHz at 2 GHz, 1 kHz at 5 kHz and 1 at 500. The
  // first argument gives the direction, 1 for up and 0 for down.
  EXPECT_DOUBLE_EQ(set_chp_integ_bw_dirkey_hor(1, 2e9), 2.01e9);
  EXPECT_DOUBLE_EQ(set_chp_integ_bw_dirkey_hor(0, 5e3), 4e3);
  EXPECT_DOUBLE_EQ(set_chp_integ_bw_dirkey_hor(1, 500), 501);
  EXPECT_EQ(parm_sa_meas::set_obw_pct_dirkey(nullptr, PARM_KEY_UP), -1);
}

// A value that is not a number is refused by every setter and leaves the record byte for byte.
TEST_F(Settings, NotANumberChangesNothing) {
  const std::function<int()> setters[] = {
      [&] { return m->set_chpwr_integ_BW(NaN); },  [&] { return m->set_tpwr_start(NaN); },
      [&] { return m->set_tpwr_stop(NaN); },       [&] { return m->set_obw_pct(NaN); },
      [&] { return m->set_obw_xdb(NaN); },         [&] { return m->set_acp_noise_bw(NaN); },
      [&] { return m->set_acp_integ_bw(NaN); },    [&] { return m->set_acp_ofs_freq(NaN); },
      [&] { return m->set_mon_trace(NaN); },       [&] { return m->set_cnr_carr_bw(NaN); },
      [&] { return m->set_cnr_noise_bw(NaN); },    [&] { return m->set_cnr_ofs_freq(NaN); },
      [&] { return m->set_harmo_fund(NaN); },      [&] { return m->set_harmo_times(NaN); },
      [&] { return m->set_harmo_dwell(NaN); },     [&] { return m->set_avg_num(NaN); },
      [&] { return parm_sa_meas::set_obw_pct(m.get(), NaN, nullptr); },
      [&] { return s->set_dem_time(NaN); },        [&] { return t->set_math_ofs(NaN); },
  };
  // The measurement is selected before the copy and the counter are taken, so that the selection
  // itself does not count as a change.
  m->measure_select(MEASURE_TPWR);
  const param_SA_t before = rec;
  const uint64_t updates_before = updates();
  for (size_t i = 0; i < std::size(setters); ++i) {
    EXPECT_EQ(setters[i](), -22) << i;
    // Comparing after each setter, and not once at the end, lets the printed index name the one
    // that wrote something.
    EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0) << i;
  }
  EXPECT_EQ(updates(), updates_before);
}

}  // namespace
}  // namespace test_parm_sa_settings
