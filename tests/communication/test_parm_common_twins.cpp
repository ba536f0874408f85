// The accessor twins of the common parameter classes, on the SA objects.
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>

#include "parameter/parm_system/parm_model_lock.h"
#include "tests/parameter/sa/sa_objects_fixture.h"
#include "tests/wait_until.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_parm_common_twins {
namespace {

using sa_test::NaN;
using sa_test::Objects;

// Frequencies here are in hertz, so 100 * MHz is 1e8.
constexpr double MHz = 1e6;
// The shapes the command rows bind, which also pick the twin among the keypad forms of the same name.
using set_cb = int (*)(void*, double);
using get_cb = double (*)(void*);

// Adds one helper to the shared objects. It writes the generator switch straight into the record,
// so a test can meet that precondition without going through the twins it is checking.
class CommonTwins : public Objects {
 protected:
  // The reference-trace switch follows only a running generator.
  void tg_on() { sa().tg.sw = true; }
};

// The offset moves the displayed centre, start and stop but not the span. With a stored centre of
// 100 MHz, a span of 10 MHz and an offset of 1 MHz, the start reads 100 - 5 + 1 = 96 MHz and the
// stop 106 MHz, still 10 MHz apart.
TEST_F(CommonTwins, CentreStartAndStopAnswerWithTheOffset) {
  // The centre goes in before the offset on purpose: entered after it, 100 MHz would be taken as a
  // displayed value and stored as 99 MHz.
  ASSERT_EQ(parm_freq::set_center(f.get(), 100 * MHz), 0);
  ASSERT_EQ(parm_freq::set_span(f.get(), 10 * MHz), 0);
  ASSERT_EQ(parm_freq::set_offset(f.get(), 1 * MHz), 0);
  EXPECT_DOUBLE_EQ(parm_freq::get_center(f.get()), 101 * MHz);
  EXPECT_DOUBLE_EQ(parm_freq::get_start(f.get()), 96 * MHz);
  EXPECT_DOUBLE_EQ(parm_freq::get_stop(f.get()), 106 * MHz);
  EXPECT_DOUBLE_EQ(parm_freq::get_span(f.get()), 10 * MHz);
  EXPECT_DOUBLE_EQ(parm_freq::get_offset(f.get()), 1 * MHz);
  // An entered centre is a displayed one: the stored centre leaves the offset out.
  ASSERT_EQ(parm_freq::set_center(f.get(), 201 * MHz), 0);
  // Reads the stored field itself, past the getter that adds the offset: 201 - 1 = 200 MHz.
  EXPECT_DOUBLE_EQ(f->center, 200 * MHz);
  EXPECT_DOUBLE_EQ(parm_freq::get_center(f.get()), 201 * MHz);
}

// The fraction is dropped before the comparison, so 75.9 counts as 75 while 74.9 becomes 74 and
// falls to 50 ohm. 1e300 fits no integer type, and it too has to end at 50 ohm.
TEST_F(CommonTwins, LoadIsSeventyFiveOhmOnlyForSeventyFive) {
  const struct {
    double value;
    double ohm;
  } cases[] = {{75, 75}, {75.9, 75}, {76, 50}, {74.9, 50}, {50, 50}, {-75, 50}, {1e300, 50}};
  for (const auto& c : cases) {
    // A value that is neither 50 nor 75 is not refused: the setter returns 0 and 50 ohm is used.
    EXPECT_EQ(parm_ampt::set_load(a.get(), c.value), 0) << c.value;
    EXPECT_DOUBLE_EQ(parm_ampt::get_load(a.get()), c.ohm) << c.value;
    // The record keeps the load as a flag, true for 75 ohm, and the getter turns it back into
    // ohms.
    EXPECT_EQ(sa().ampt.base.load, c.ohm == 75) << c.value;
  }
}

// One pair of twins works on two quantities. With a span, set_zoomIn doubles it and set_zoomOut
// halves it; in zero span the same factors go to the sweep time and the span stays 0. The steps
// build on each other, so their order matters.
TEST_F(CommonTwins, ZoomScalesTheSpanOrInZeroSpanTheSweepTime) {
  ASSERT_EQ(parm_freq::set_center(f.get(), 100 * MHz), 0);
  ASSERT_EQ(parm_freq::set_span(f.get(), 10 * MHz), 0);
  EXPECT_EQ(parm_freq::set_zoomIn(f.get(), 0), 0);
  EXPECT_DOUBLE_EQ(f->span, 20 * MHz);
  EXPECT_EQ(parm_freq::set_zoomOut(f.get(), 0), 0);
  EXPECT_DOUBLE_EQ(f->span, 10 * MHz);
  // Half of 150 Hz would be 75 Hz, below the limit, so the zoom stops at 100 Hz. It still returns
  // 0: this clamp is not reported.
  ASSERT_EQ(parm_freq::set_span(f.get(), 150), 0);
  EXPECT_EQ(parm_freq::set_zoomOut(f.get(), 0), 0);
  EXPECT_DOUBLE_EQ(f->span, 100);  // the narrowest span

  // The 7 does not become the span; the call selects zero span and returns 0. The 100 Hz in use
  // until now is what set_lastSpan brings back further down.
  EXPECT_EQ(parm_freq::set_zeroSpan(f.get(), 7), 0);
  EXPECT_DOUBLE_EQ(f->span, 0);
  // Zooming in zero span starts from the time in use, which is planted here in place of an
  // engine's report: 0.01 s doubled gives a manual time of 0.02 s.
  s->set_fact_sw_time(0.01);
  EXPECT_EQ(parm_freq::set_zoomIn(f.get(), 0), 0);
  EXPECT_DOUBLE_EQ(sa().sw.base.man_swt, 0.02);
  EXPECT_DOUBLE_EQ(f->span, 0);
  // The time in use is planted again as 0.02 s, so that halving it gives 0.01 s.
  s->set_fact_sw_time(0.02);
  EXPECT_EQ(parm_freq::set_zoomOut(f.get(), 0), 0);
  EXPECT_DOUBLE_EQ(sa().sw.base.man_swt, 0.01);
  EXPECT_DOUBLE_EQ(f->span, 0);

  // The span before the last change comes back; full span covers the instrument.
  EXPECT_EQ(parm_freq::set_lastSpan(f.get(), 0), 0);
  // The two zooms in zero span changed only the sweep time, so the remembered span is still 100
  // Hz.
  EXPECT_DOUBLE_EQ(f->span, 100);
  EXPECT_EQ(parm_freq::set_fullSpan(f.get(), 0), 0);
  // Full span is 20 MHz narrower than max_freq(), which is the highest stop frequency and not a
  // width.
  EXPECT_DOUBLE_EQ(f->span, parm_freq::max_freq() - 20e6);
}

// Switches: any value but 0 is on.
TEST_F(CommonTwins, BooleanTwinsTakeAnyNonZeroAsOn) {
  // Has to come before the loop, or the set_ref_traceEn row could not read back 1.
  tg_on();
  // The object travels as void*, so the compiler cannot check that it belongs to the functions
  // beside it. A new row must pair each setter and getter with an object of their own class.
  const struct {
    set_cb set;
    get_cb get;
    void* obj;
  } rows[] = {
      {parm_freq::set_autoStep, parm_freq::get_autoStep, f.get()},
      {parm_ampt::set_preAmp, parm_ampt::get_preAmp, a.get()},
      {parm_ampt::set_autoAtt, parm_ampt::get_autoAtt, a.get()},
      {parm_ampt::set_calibrator, parm_ampt::get_calibrator, a.get()},
      {parm_ampt::set_YBar, parm_ampt::get_YBar, a.get()},
      {parm_bw::set_autoRbw, parm_bw::get_autoRbw, b.get()},
      {parm_bw::set_autoVbw, parm_bw::get_autoVbw, b.get()},
      {parm_bw::set_bwFilter, parm_bw::get_bwFilter, b.get()},
      {parm_marker::set_lineEn, parm_marker::get_lineEn, mk.get()},
      {parm_marker::set_tableEn, parm_marker::get_tableEn, mk.get()},
      {parm_meas::set_limitTest, parm_meas::get_limitTest, m.get()},
      {parm_meas::set_dispLineSw, parm_meas::get_dispLineSw, m.get()},
      {parm_meas::ena_avg, parm_meas::get_avg_state, m.get()},
      {parm_meas::set_limitEn, parm_meas::get_limitEn, m.get()},
      {parm_meas::set_limitMarEn, parm_meas::get_limitMarEn, m.get()},
      {parm_meas::set_limitType, parm_meas::get_limitType, m.get()},
      {parm_peak::set_pkConti, parm_peak::get_pkConti, p.get()},
      {parm_peak::set_pkMargLine, parm_peak::get_pkMargLine, p.get()},
      {parm_peak::set_autoPkThres, parm_peak::get_autoPkThres, p.get()},
      {parm_peak::set_autoPkExcur, parm_peak::get_autoPkExcur, p.get()},
      {parm_sweep::set_autoSwt, parm_sweep::get_autoSwt, s.get()},
      {parm_sweep::set_swtRule, parm_sweep::get_swtRule, s.get()},
      {parm_tg::set_normalizeEn, parm_tg::get_normalizeEn, g.get()},
      {parm_tg::set_ref_traceEn, parm_tg::get_ref_traceEn, g.get()},
      {parm_trigger::set_trig_edge, parm_trigger::get_trig_edge, trig.get()},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Each value catches a different mistake: 0.5 would be lost by truncation to an integer, -2.0
    // by a test for greater than zero, and 1.0 is the plain case.
    for (double on : {0.5, -2.0, 1.0}) {
      // Switching off before each value makes sure the 1 read afterwards comes from this call and
      // not from the previous one.
      ASSERT_EQ(rows[i].set(rows[i].obj, 0), 0) << i;
      EXPECT_DOUBLE_EQ(rows[i].get(rows[i].obj), 0) << i;
      ASSERT_EQ(rows[i].set(rows[i].obj, on), 0) << i << " " << on;
      EXPECT_DOUBLE_EQ(rows[i].get(rows[i].obj), 1) << i << " " << on;
    }
  }
}

// Indexes, enumerations and counts: truncated toward zero, 8-bit ones to their low 8 bits.
TEST_F(CommonTwins, IndexTwinsTruncate) {
  // 257 is 256 + 1, so its low 8 bits leave 1, and 3.9 is cut to 3. Unlike the switches above,
  // set_continue and set_autoMode turn 0.5 into 0.
  const struct {
    set_cb set;
    get_cb get;
    void* obj;
    double value, want;
  } rows[] = {
      {parm_marker::set_type, parm_marker::get_type, mk.get(), 257, MARKER_TYPE_NORMAL},
      {parm_marker::set_type, parm_marker::get_type, mk.get(), 3.9, MARKER_TYPE_FIX},
      {parm_trace::set_trace, parm_trace::get_trace, t.get(), 257, 1},
      {parm_trace::set_trace, parm_trace::get_trace, t.get(), 2.9, 2},
      {parm_sweep::set_mode, parm_sweep::get_mode, s.get(), 257, SW_TYPE_FFT},
      {parm_ampt::set_corr, parm_ampt::get_corr, a.get(), 257, 1},
      {parm_ampt::set_corr, parm_ampt::get_corr, a.get(), 4.5, 4},
      {parm_meas::set_limitTrace, parm_meas::get_limitTrace, m.get(), 257, 1},
      {parm_marker::set_mkr, parm_marker::get_mkr, mk.get(), 2.99, 2},
      {parm_sweep::set_continue, parm_sweep::get_continue, s.get(), 0.5, 0},
      {parm_sweep::set_continue, parm_sweep::get_continue, s.get(), -1, 1},  // a negative state toggles
      {parm_sweep::set_autoMode, parm_sweep::get_autoMode, s.get(), 1.5, 1},
      {parm_sweep::set_autoMode, parm_sweep::get_autoMode, s.get(), 0.5, 0},
  };
  // Rows run in table order on shared objects. The toggle row relies on this: the row before it
  // leaves the continue state at 0, so -1 turns it to 1.
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(rows[i].set(rows[i].obj, rows[i].value), 0) << i;
    EXPECT_DOUBLE_EQ(rows[i].get(rows[i].obj), rows[i].want) << i;
  }
}

// Quantities pass unchanged to their setter, which reports a clamp.
TEST_F(CommonTwins, QuantityTwinsReportTheirClamp) {
  tg_on();
  // Limits are met from both sides: 3 sweep points are raised to 11 and 5000 averages lowered to
  // 999. The stop row stands before the offset row because get_stop adds the offset to its answer.
  const struct {
    set_cb set;
    get_cb get;
    void* obj;
    double value, stored;
  } rows[] = {
      {parm_freq::set_stop, parm_freq::get_stop, f.get(), 1e12, parm_freq::max_freq()},
      {parm_freq::set_offset, parm_freq::get_offset, f.get(), 123.0, 123.0},
      {parm_bw::set_rbw, parm_bw::get_rbw, b.get(), 30e3, 30e3},
      {parm_ampt::set_ampt_YScale, parm_ampt::get_YScale, a.get(), 1000, 20},
      {parm_tg::set_power, parm_tg::get_power, g.get(), 10, 0},
      {parm_tg::set_power, parm_tg::get_power, g.get(), -12.5, -12.5},
      {parm_trigger::set_trig_delay, parm_trigger::get_trig_delay, trig.get(), 5, 0.5},
      {parm_trigger::set_trig_level, parm_trigger::get_trig_level, trig.get(), 1000, 457.6},
      {parm_sweep::set_swt, parm_sweep::get_swt, s.get(), 1e5, 4000},
      {parm_sweep::set_sw_pts, parm_sweep::get_swtPoints, s.get(), 3, 11},
      {parm_meas::set_avg_num, parm_meas::get_avg_num, m.get(), 5000, 999},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    // A clamp is recognised by the stored value differing from the entered one, and the setter
    // then returns -169 although it has stored the limit. The exact comparison holds because
    // unclamped rows repeat the same literal.
    const int want = rows[i].value == rows[i].stored ? 0 : -169;
    EXPECT_EQ(rows[i].set(rows[i].obj, rows[i].value), want) << i;
    EXPECT_NEAR(rows[i].get(rows[i].obj), rows[i].stored, 1e-4) << i;
  }
}

// A value set remotely is the user's, as on the keypad: the coupling that would replace it goes off.
TEST_F(CommonTwins, AValueSetRemotelySwitchesItsCouplingOff) {
  // The values lie within their ranges, since the loop expects 0 and a clamp would return -169.
  // What the rows leave behind is used after the loop.
  const struct {
    const char* what;
    set_cb set;
    void* obj;
    double value;
    set_cb set_auto;
    get_cb get_auto;
  } rows[] = {
      {"rbw", parm_bw::set_rbw, b.get(), 100e3, parm_bw::set_autoRbw, parm_bw::get_autoRbw},
      {"vbw", parm_bw::set_vbw, b.get(), 10e3, parm_bw::set_autoVbw, parm_bw::get_autoVbw},
      {"sweep time", parm_sweep::set_swt, s.get(), 0.05, parm_sweep::set_autoSwt, parm_sweep::get_autoSwt},
      {"attenuation", parm_ampt::set_ampt_att, a.get(), 20, parm_ampt::set_autoAtt, parm_ampt::get_autoAtt},
      {"peak threshold", parm_peak::set_pkThreshold, p.get(), -90, parm_peak::set_autoPkThres,
       parm_peak::get_autoPkThres},
      {"peak excursion", parm_peak::set_pkExcursion, p.get(), 12, parm_peak::set_autoPkExcur,
       parm_peak::get_autoPkExcur},
      {"centre step", parm_freq::set_step, f.get(), 1 * MHz, parm_freq::set_autoStep, parm_freq::get_autoStep},
  };
  for (const auto& r : rows) {
    // The coupling is switched on and confirmed first; otherwise the final 0 could simply be the
    // state it started in.
    ASSERT_EQ(r.set_auto(r.obj, 1), 0) << r.what;
    ASSERT_DOUBLE_EQ(r.get_auto(r.obj), 1) << r.what;
    EXPECT_EQ(r.set(r.obj, r.value), 0) << r.what;
    EXPECT_DOUBLE_EQ(r.get_auto(r.obj), 0) << r.what;
  }

  // The bandwidths then stay through span changes; coupled again, the RBW follows the span.
  ASSERT_EQ(parm_bw::set_rbw(b.get(), 100e3), 0);
  ASSERT_EQ(parm_freq::set_span(f.get(), 50 * MHz), 0);
  EXPECT_DOUBLE_EQ(parm_bw::get_rbw(b.get()), 100e3);
  // The 10 kHz was left by the "vbw" row of the table.
  EXPECT_DOUBLE_EQ(parm_bw::get_vbw(b.get()), 10e3);
  ASSERT_EQ(parm_bw::set_autoRbw(b.get(), 1), 0);
  // Coupling again recalculates at once, without another span change: the 50 MHz span gives 300
  // kHz in place of the manual 100 kHz.
  EXPECT_DOUBLE_EQ(parm_bw::get_rbw(b.get()), 300e3);
  // Attenuation stays through a reference-level change.
  ASSERT_EQ(parm_ampt::set_ampt_ref(a.get(), 10), 0);
  // The 20 dB comes from the "attenuation" row; with the coupling off, a new reference level must
  // not move it.
  EXPECT_DOUBLE_EQ(parm_ampt::get_att(a.get()), 20);
}

// The sweep-time query answers the time in use: the engine's while automatic, the manual time otherwise.
TEST_F(CommonTwins, SweepTimeAnswersTheTimeInUse) {
  // Setting a time also ends the automatic mode, so the getter answers this 1 ms.
  ASSERT_EQ(parm_sweep::set_swt(s.get(), 0.001), 0);
  EXPECT_DOUBLE_EQ(parm_sweep::get_swt(s.get()), 0.001);
  ASSERT_EQ(parm_sweep::set_autoSwt(s.get(), 1), 0);
  s->set_fact_sw_time(0.06225);
  EXPECT_DOUBLE_EQ(parm_sweep::get_swt(s.get()), 0.06225);
  // The overload without an object has to agree with the twin.
  EXPECT_DOUBLE_EQ(parm_sweep::get_swt(s.get()), parm_sweep::get_swt());
  // Switched off, the time in use becomes the manual time.
  ASSERT_EQ(parm_sweep::set_autoSwt(s.get(), 0), 0);
  // The earlier manual time of 0.001 s does not return: the automatic time was copied over it.
  EXPECT_DOUBLE_EQ(parm_sweep::get_swt(s.get()), 0.06225);
  ASSERT_EQ(parm_sweep::set_swt(s.get(), 0.002), 0);
  // A later report from the engine must not show through while the time is manual.
  s->set_fact_sw_time(0.5);
  EXPECT_DOUBLE_EQ(parm_sweep::get_swt(s.get()), 0.002);
}

// The limit-line twins act on the line remote commands address, not on the one the menu shows.
TEST_F(CommonTwins, LimitTwinsActOnTheRemoteLine) {
  // Index 2 is used below, so the test stops here if the record has fewer than three lines.
  ASSERT_GE(sa().meas.base.limit_num, 3);
  m->limit_select(0);
  ASSERT_EQ(m->set_scpi_limit_index(2), 0);
  EXPECT_EQ(parm_meas::set_limitType(m.get(), 1), 0);
  EXPECT_EQ(parm_meas::set_limit_mar(m.get(), -7), 0);
  // 300 is beyond the limit: 200 is stored, as read back below, and the clamp is reported.
  EXPECT_EQ(parm_meas::set_limit_y_ofs(m.get(), 300), -169);
  EXPECT_TRUE(sa().meas.base.limits[2].type);
  EXPECT_FALSE(sa().meas.base.limits[0].type);
  EXPECT_DOUBLE_EQ(parm_meas::get_limitType(m.get()), 1);
  EXPECT_DOUBLE_EQ(parm_meas::get_limitMar(m.get()), -7);
  EXPECT_DOUBLE_EQ(parm_meas::get_limitYOfs(m.get()), 200);
  EXPECT_DOUBLE_EQ(parm_meas::get_limit(m.get()), 0);
}

TEST_F(CommonTwins, NotANumberChangesNothingAndNoObjectAnswersMinusOne) {
  const struct {
    set_cb set;
    void* obj;
  } rows[] = {
      {parm_freq::set_center, f.get()},          {parm_freq::set_span, f.get()},
      {parm_freq::set_autoStep, f.get()},        {parm_ampt::set_ampt_ref, a.get()},
      {parm_ampt::set_load, a.get()},            {parm_ampt::set_Yunit, a.get()},
      {parm_ampt::set_corrEn, a.get()},          {parm_bw::set_vbw, b.get()},
      {parm_bw::set_autoRbw, b.get()},           {parm_marker::set_mkr, mk.get()},
      {parm_marker::set_type, mk.get()},         {parm_marker::set_mkr_ampt, mk.get()},
      {parm_meas::set_avgType, m.get()},         {parm_meas::set_limitCopy, m.get()},
      {parm_meas::set_limit_x_ofs, m.get()},     {parm_meas::set_DisplayLine, m.get()},
      {parm_peak::set_pkThreshold, p.get()},     {parm_sweep::set_continue, s.get()},
      {parm_sweep::set_sw_pts, s.get()},         {parm_tg::set_ref_value, g.get()},
      {parm_tg::set_tgEn, g.get()},              {parm_trace::set_trace, t.get()},
      {parm_trace::set_detType, t.get()},        {parm_trigger::set_trig_type, trig.get()},
      {parm_trigger::set_trig_level, trig.get()},
  };
  // Taken before any call, so the single comparison after the loop covers the whole record and
  // also shows a write to a field that no row names.
  const param_SA_t before = rec;
  for (size_t i = 0; i < std::size(rows); ++i) {
    // NaN makes every ordering comparison false, so a range check alone can let it through; the
    // setters have to refuse it explicitly, with -22.
    EXPECT_EQ(rows[i].set(rows[i].obj, NaN), -22) << i;
    // The value 1 is an ordinary number, so the -1 is due to the null object alone.
    EXPECT_EQ(rows[i].set(nullptr, 1), -1) << i;
  }
  EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
  const get_cb getters[] = {parm_freq::get_center, parm_ampt::get_load, parm_marker::get_type,
                            parm_meas::get_limitEn, parm_trace::get_detType, parm_trigger::get_trig_level};
  // Getters have no error code to return: without an object they answer 0, not -1.
  for (get_cb get : getters) EXPECT_DOUBLE_EQ(get(nullptr), 0);
}

// A remote setter, also one of the trace, peak and limit twins, waits for whoever holds the model's lock.
TEST_F(CommonTwins, SettersWriteUnderTheModelLock) {
  const std::function<int()> setters[] = {
      [this] { return parm_freq::set_center(f.get(), 123 * MHz); },
      [this] { return parm_trace::set_traceType(t.get(), 2); },
      [this] { return parm_peak::set_pkSearch(p.get(), 0); },
      [this] { return parm_meas::set_limitDel(m.get(), 0); },
  };
  for (size_t i = 0; i < std::size(setters); ++i) {
    // The lock is taken before the setter's thread starts, so the setter cannot slip in first.
    std::unique_lock<parm_model_mutex> held(parm_model_lock());
    // std::launch::async forces a separate thread. A deferred task would not run until get(), and
    // wait_for would answer deferred instead of timeout.
    auto done = std::async(std::launch::async, setters[i]);
    // This wait needs no scaling: on a slow machine the setter is only more likely to be still
    // unfinished.
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << i;
    // The lock must be released before the scope ends. The future is destroyed before the lock,
    // and its destructor waits for the setter, which would then wait for the lock forever.
    held.unlock();
    ASSERT_EQ(done.wait_for(test_wait::bound(std::chrono::seconds(10))), std::future_status::ready) << i;
    EXPECT_EQ(done.get(), 0) << i;
  }
  // The blocked write was delayed, not dropped: the centre from the first setter has arrived.
  EXPECT_DOUBLE_EQ(f->center, 123 * MHz);
}

}  // namespace
}  // namespace test_parm_common_twins
