/*
 * Tests how the sweep object bounds sweep time and point count, steps the time by key, calls
 * listeners and queues run-state messages, and how its record is saved, loaded and bounded. The
 * Sweep tests act on the fixture's shared freq and sweep objects and then read the record sw_rec,
 * so return value, text and stored value are checked against each other. Where a test asks if a
 * call requested an update, it clears the update flag just before that call. The SweepState test
 * works on plain records with no sweep object.
 */
#include "tests/parameter/base/test_parm_freq_fixture.h"

namespace test_parm_sweep {
namespace {

using namespace parm_test;

class Sweep : public QueueAxis {
 protected:
  // Reading consumes the message, so a test has to read in the order in which its calls queued
  // them. With nothing queued the result is -1.
  int next_run_state() { return next_byte(SYNC_MSG_RUN_STATE); }
};

// One input with its expected outcome: ret is 0 when the value was accepted and -169 when it was
// clamped, and want is the time in seconds that ends up stored.
struct swt_case_t {
  bool zero_span;
  double in;
  int ret;
  double want;
};

// The lower limit depends on the span: 1 us at zero span, 1 ms otherwise. The upper limit is 4000
// s, and infinities clamp like any other value out of range.
TEST_F(Sweep, SweepTimeLimits) {
  // 0.0009999999999 lies 1e-13 below the 1 ms limit. It is stored as 1e-3 but returns 0, so the
  // range check has to tolerate rounding noise.
  const swt_case_t cases[] = {
      {true, 1e-6, 0, 1e-6},          {false, 1e-6, -169, 1e-3},     {false, 0.0009999999999, 0, 1e-3},
      {false, 4000.5, -169, 4000},     {false, Inf, -169, 4000},      {true, -Inf, -169, 1e-6},
      {false, 0.25, 0, 0.25},          {true, 0, -169, 1e-6},
  };
  for (const auto& c : cases) {
    // Must come before set_swt, because the span picks the limit: the same 1e-6 is accepted at
    // zero span and raised to 1e-3 at 1 MHz.
    freq->set_span(c.zero_span ? 0 : 1e6);
    std::string out;
    EXPECT_EQ(sweep->set_swt(c.in, &out), c.ret) << c.in;
    EXPECT_DOUBLE_EQ(sw_rec.man_swt, c.want) << c.in;
    EXPECT_DOUBLE_EQ(parm_sweep::get_swt(), c.want) << c.in;
    // out is new in each pass, so this also proves that an accepted value writes no text; the text
    // is handed out only after a clamp.
    EXPECT_EQ(out, c.ret ? sweep->str_swt : "") << c.in;
  }
  std::string out;
  sweep->set_swt(4000.5, &out);
  EXPECT_EQ(out, "4 ks");
}

TEST_F(Sweep, SweepTimeListenersAndMarkerTexts) {
  std::vector<double> calls;
  // The listener appends to calls through this pointer, so calls has to stay alive for the second
  // set_swt below as well.
  parm_base::parm_sync_add(sweep->swt_sync_vec, record_value, &calls);
  // Static because a lambda without captures can't reach an ordinary local. It is reset by hand
  // since its value would survive a repeated run in the same process.
  static int refreshed;
  refreshed = 0;
  parm_sweep::set_marker_refresh([] { refreshed++; });
  sweep->set_swt(0.5);
  parm_sweep::set_marker_refresh(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_DOUBLE_EQ(calls[0], 0.5);
  EXPECT_EQ(refreshed, 1);
  sweep->set_swt(0.6);  // no marker object: nothing to refresh
  EXPECT_EQ(refreshed, 1);
}

TEST_F(Sweep, Points) {
  // Each row is input, stored count, return value. The range is 11 to 40001, and a negative count
  // ends at 11 instead of wrapping to a huge unsigned number.
  const int cases[][3] = {{5, 11, -169}, {10, 11, -169}, {11, 11, 0}, {40001, 40001, 0}, {40002, 40001, -169},
                          {-3, 11, -169}};
  for (const auto& c : cases) {
    EXPECT_EQ(sweep->set_sw_pts(c[0]), c[2]) << c[0];
    EXPECT_EQ(sw_rec.points, static_cast<uint32_t>(c[1])) << c[0];
  }
  // Lowers the maximum point count to 1001, so 2001.7 is now clamped and the text names the limit,
  // not the input.
  set_limits(3e9, 1001);
  std::string out;
  EXPECT_EQ(parm_sweep::set_sw_pts(sweep.get(), 2001.7, &out), -169);
  EXPECT_EQ(sw_rec.points, 1001u);
  EXPECT_EQ(out, "1001");
  // 1e300 fits no integer type, and converting it would be undefined, so the bound has to be
  // applied while the value is still a double. A null text pointer is accepted here.
  EXPECT_EQ(parm_sweep::set_sw_pts(sweep.get(), 1e300, nullptr), -169);
  EXPECT_EQ(sw_rec.points, 1001u);
  // Positions count from zero: with 1001 points the last one is 1000, and 1001 is the first
  // overflow. A negative position does not count as overflow.
  EXPECT_FALSE(sweep->pos_overflow(1000));
  EXPECT_TRUE(sweep->pos_overflow(1001));
  EXPECT_FALSE(sweep->pos_overflow(-1));
}

// UP and DOWN move between coarse values such as 1, 1.5 and 10, while RIGHT and LEFT move by a
// tenth of the decade, 3.7 ms to 3.8 ms. A key that is not known, 99, steps like LEFT. The rule
// applies no limit itself: 0.9 ms is below what set_swt accepts outside zero span.
TEST_F(Sweep, KnobSteps) {
  struct {
    double from;
    uint32_t key;
    double want;
  } cases[] = {
      {1e-3, PARM_KEY_UP, 1.5e-3},   {1.5e-3, PARM_KEY_DOWN, 1e-3}, {3.7e-3, PARM_KEY_RIGHT, 3.8e-3},
      {1e-3, PARM_KEY_LEFT, 0.9e-3}, {2e-3, 99, 1.9e-3},            {7.5, PARM_KEY_UP, 10},
  };
  for (const auto& c : cases) EXPECT_NEAR(parm_sweep::swt_step_rule(c.from, c.key), c.want, c.want * 1e-9) << c.from;

  sweep->set_swt(1e-3);
  // Set by hand so that the key step can be seen to end automatic mode.
  sw_rec.AutoSWTTime = true;
  EXPECT_EQ(parm_sweep::set_sw_time_dirkey(sweep.get(), PARM_KEY_UP), 0);
  EXPECT_FALSE(sw_rec.AutoSWTTime);
  EXPECT_NEAR(sw_rec.man_swt, 1.5e-3, 1e-12);
}

TEST_F(Sweep, AutomaticTimeTakesTheReportedTime) {
  sweep->set_fact_sw_time(12.3e-3);
  EXPECT_EQ(sweep->str_swt, "12.3 ms");
  EXPECT_DOUBLE_EQ(sw_rec.man_swt, 0.01);  // a report leaves the manual time
  parm_base::clear_update(true);
  // Leaving automatic mode turns the last reported time into the manual one, so 0.01 becomes
  // 12.3e-3 and the sweep time does not jump.
  EXPECT_FALSE(sweep->set_AutoSWT(false));
  EXPECT_DOUBLE_EQ(sw_rec.man_swt, 12.3e-3);
  EXPECT_GT(parm_base::get_update_flag(), 0u);

  parm_base::clear_update(true);
  EXPECT_TRUE(sweep->set_AutoSWT(true));
  EXPECT_GT(parm_base::get_update_flag(), 0u);  // the engine computes and reports the time
  freq->set_span(0);
  sweep->set_AutoSWT(true);
  // Cleared after the span and mode calls, so that the flag tells about reset_sw_time alone, which
  // requests nothing at zero span.
  parm_base::clear_update(true);
  sweep->reset_sw_time();
  EXPECT_EQ(parm_base::get_update_flag(), 0u);
}

TEST_F(Sweep, RunStateMessages) {
  // -1 toggles the state, which starts as continuous. The two toggles, set_single and the final 5
  // queue one message each, and the closing -1 proves there were no extra ones.
  EXPECT_FALSE(sweep->set_continue(-1));
  EXPECT_EQ(next_run_state(), MEAS::SINGLE);
  EXPECT_TRUE(sweep->set_continue(-1));
  EXPECT_EQ(next_run_state(), MEAS::CONTINUE);
  sweep->set_single();
  EXPECT_FALSE(sweep->sweep_continue);
  EXPECT_EQ(next_run_state(), MEAS::SINGLE);
  EXPECT_TRUE(sweep->set_continue(5));
  EXPECT_EQ(next_run_state(), MEAS::CONTINUE);
  EXPECT_EQ(next_run_state(), -1);
}

TEST_F(Sweep, TypeAndRule) {
  // Choosing a type by hand ends automatic choice. FFT is picked so that the return to automatic
  // below visibly changes the type.
  sweep->set_mode_type(SW_TYPE_FFT);
  EXPECT_FALSE(sw_rec.mode_auto);
  EXPECT_EQ(parm_sweep::get_sw_mode(), SW_TYPE_FFT);
  sweep->set_mode_auto(1);
  EXPECT_TRUE(sw_rec.mode_auto);
  EXPECT_EQ(sw_rec.mode_type, SW_TYPE_DET);  // the 1 MHz RBW of the span picks swept
  EXPECT_TRUE(sweep->set_swtRule(true));
  EXPECT_TRUE(sw_rec.swtRules);
}

TEST_F(Sweep, NotANumberChangesNothing) {
  // Comparing the raw bytes covers the whole record without naming its fields. fact_swt lives in
  // the object, not the record, so it is kept separately.
  const std::vector<uint8_t> before = bytes_of(sw_rec);
  const double fact = sweep->fact_swt;
  parm_base::clear_update(true);
  std::string out = "untouched";
  EXPECT_EQ(sweep->set_swt(NaN, &out), -22);
  EXPECT_EQ(parm_sweep::set_swt(sweep.get(), NaN, &out), -22);
  EXPECT_EQ(parm_sweep::set_sw_pts(sweep.get(), NaN, &out), -22);
  // Returns 0 where the setters return -22, yet it must leave the record alone just the same.
  EXPECT_EQ(parm_sweep::sync_sw_with_span(sweep.get(), NaN), 0);
  EXPECT_EQ(before, bytes_of(sw_rec));
  EXPECT_EQ(sweep->fact_swt, fact);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(parm_base::get_update_flag(), 0u);
}

TEST(SweepState, KeysBoundsAndNoObject) {
  set_limits(3e9, 40001);
  // No sweep object exists here, so the getters answer with fixed fallbacks: 10 points and a time
  // of 0.
  EXPECT_EQ(parm_sweep::get_pts(), 10u);
  EXPECT_EQ(parm_sweep::get_swt(), 0);
  // Six fields but five saved keys: the third value, false, does not appear in the text.
  parm_sw_t rec{true, true, false, SW_TYPE_FFT, 501, 0.125};
  const std::string text = saved([&](FILE* fp) { return parm_sweep::save_state(fp, &rec); });
  EXPECT_EQ(text, "sw_auto_time:,1\nsw_rule:,1\nsw_mode:,1\nsw_points:,501\nsw_time:,0.125000\n");
  parm_sw_t back{};
  EXPECT_EQ(parm_sweep::load_state(text.data(), text.size(), &back), 0);
  EXPECT_EQ(back.points, 501u);
  EXPECT_DOUBLE_EQ(back.man_swt, 0.125);

  // sw_points is missing. Loading goes key by key and stops there with -5, so the three values
  // before it are already stored and sw_time, though present, is not read.
  const std::string cut = "sw_auto_time:,1\nsw_rule:,1\nsw_mode:,7\nsw_time:,9000\n";
  parm_sw_t part{};
  EXPECT_EQ(parm_sweep::load_state(cut.data(), cut.size(), &part), -5);
  EXPECT_TRUE(part.AutoSWTTime);
  EXPECT_TRUE(part.swtRules);
  EXPECT_EQ(part.mode_type, 7);  // read before the missing key, left unbounded
  EXPECT_EQ(part.man_swt, 0);

  // The record check knows no span and uses the wide range of 1 us to 4000 s. An unknown type, 9,
  // falls back to SW_TYPE_DET.
  parm_sw_t bad{false, false, false, 9, 50000, 1e-9};
  parm_sweep::check_variable(&bad);
  EXPECT_EQ(bad.mode_type, SW_TYPE_DET);
  EXPECT_EQ(bad.points, 40001u);
  EXPECT_DOUBLE_EQ(bad.man_swt, 1e-6);
  bad.points = 3;
  bad.man_swt = 5000;
  parm_sweep::check_variable(&bad);
  EXPECT_EQ(bad.points, 11u);
  EXPECT_DOUBLE_EQ(bad.man_swt, 4000);
}

}  // namespace
}  // namespace test_parm_sweep
