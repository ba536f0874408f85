/*
 * Checks how resolution and video bandwidths are snapped, limited, coupled to span and sweep type,
 * and saved. The BwRules tests call the static rules directly; the Bw tests work on the fixture's
 * freq, bw and sweep objects and read the outcome from bw_rec and sw_rec. A span change reaches
 * the bandwidth through the frequency object's listener list, and a new RBW may in turn change the
 * sweep type. Setters return 0 for an accepted value, even a snapped one, and -22 for NaN; -169
 * reports certain limits, as the cases show.
 */
#include "tests/parameter/base/test_parm_freq_fixture.h"

namespace test_parm_bw {
namespace {

using namespace parm_test;

class Bw : public Axis {};

// The series is 1-3-10, held between 1 and 3e6. The choice is not the plain nearest distance: 6e3
// is 3e3 away from 3e3 and 4e3 away from 10e3, yet goes to 10e3. Infinities end at the limits.
TEST(BwRules, SnapsToTheSeries) {
  const double cases[][2] = {
      {1.5e3, 1e3}, {2e3, 3e3}, {5e3, 3e3}, {6e3, 10e3}, {5e6, 3e6}, {20e6, 3e6},
      {1, 1},       {0.2, 1},   {-4, 1},    {Inf, 3e6},  {-Inf, 1},  {999.9999, 1e3},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(parm_bw::bw_match_rule(c[0]), c[1]) << c[0];
  EXPECT_DOUBLE_EQ(parm_bw::RVratio_match_rule(0.5), 0.3);
  EXPECT_DOUBLE_EQ(parm_bw::RVratio_match_rule(7), 10);
}

// The expected RBW is a hundredth of the span, taken down to the 1-3 series and at least 1. 2e6
// gives 20e3 and so 10e3, although bw_match_rule would round 20e3 up; 299e6 gives 2.99e6 and so
// 1e6.
TEST(BwRules, BestRbwFromSpan) {
  const double cases[][2] = {
      {100, 1}, {50, 1}, {1e6, 10e3}, {2e6, 10e3}, {3e6, 30e3}, {299e6, 1e6}, {300e6, 3e6}, {101, 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(parm_bw::get_best_rbw(c[0]), c[1]) << c[0];
  // Here the arguments are start and stop: the 3e6 between them gives 30e3, as in the table.
  EXPECT_DOUBLE_EQ(parm_bw::get_best_rbw(1e9, 1.003e9), 30e3);
}

// The rule itself has no upper limit, so 3e6 goes up to 10e6; set_rbw_dirkey holds the result at
// 3e6. An unknown key returns the value as it came.
TEST(BwRules, KnobSteps) {
  struct {
    double from;
    uint32_t key;
    double want;
  } cases[] = {
      {300e3, PARM_KEY_UP, 1e6},  {300e3, PARM_KEY_DOWN, 100e3}, {3e6, PARM_KEY_UP, 10e6},
      {1e3, PARM_KEY_RIGHT, 3e3}, {1e3, PARM_KEY_LEFT, 300},     {2e3, PARM_KEY_RIGHT, 3e3},
      {2e3, PARM_KEY_LEFT, 1e3},  {3e3, PARM_KEY_RIGHT, 10e3},   {3e3, PARM_KEY_LEFT, 1e3},
      {3e3, 42, 3e3},
  };
  for (const auto& c : cases) EXPECT_NEAR(parm_bw::bw_step_rule(c.from, c.key), c.want, c.want * 1e-9) << c.from;
}

TEST_F(Bw, RbwSwitchesTheSweepTypeWhileAutomatic) {
  // Both flags are switched off first so that the later check on AutoSWTTime proves set_rbw turned
  // it on.
  bw_rec.AutoRBW = false;
  sw_rec.AutoSWTTime = false;
  EXPECT_EQ(bw->set_rbw(3e3), 0);
  EXPECT_EQ(sw_rec.mode_type, SW_TYPE_FFT);
  EXPECT_DOUBLE_EQ(bw_rec.rbw, 3e3);
  EXPECT_TRUE(sw_rec.AutoSWTTime);  // FFT sweeps take the automatic time
  EXPECT_EQ(bw->set_rbw(100), 0);
  EXPECT_DOUBLE_EQ(bw_rec.rbw, 100);
  EXPECT_EQ(bw->set_rbw(100e3), 0);
  EXPECT_EQ(sw_rec.mode_type, SW_TYPE_DET);

  // Choosing the type by hand pins it. 100 Hz can then no longer switch to FFT, so the RBW stops
  // at 1 kHz, -169 is returned and out receives the text of the value in force.
  sweep->set_mode_type(SW_TYPE_DET);
  std::string out;
  EXPECT_EQ(bw->set_rbw(100, &out), -169);
  EXPECT_DOUBLE_EQ(bw_rec.rbw, 1e3);
  EXPECT_EQ(out, bw->str_rbw);
  EXPECT_EQ(sw_rec.mode_type, SW_TYPE_DET);
}

TEST_F(Bw, RbwClampTable) {
  bw_rec.AutoVBW = false;
  const double cases[][3] = {{5e6, 3e6, 0}, {20e6, 3e6, 0}, {4e3, 3e3, 0}, {Inf, 3e6, 0}, {-Inf, 1, 0}};
  // With the sweep type free, going past the series limits still counts as success: 20e6 becomes
  // 3e6 and returns 0.
  for (const auto& c : cases) {
    EXPECT_EQ(bw->set_rbw(c[0]), static_cast<int>(c[2])) << c[0];
    EXPECT_DOUBLE_EQ(bw_rec.rbw, c[1]) << c[0];
  }
  // A fixed swept type holds the RBW at 1 kHz and says so.
  sweep->set_mode_type(SW_TYPE_DET);
  EXPECT_EQ(bw->set_rbw(-Inf), -169);
  EXPECT_DOUBLE_EQ(bw_rec.rbw, 1e3);
}

TEST_F(Bw, VbwAndRatio) {
  EXPECT_EQ(bw->set_RVratio(0.5), 0);
  EXPECT_DOUBLE_EQ(bw_rec.rvBWRatio, 0.3);
  EXPECT_EQ(bw->set_RVratio(7), 0);
  EXPECT_DOUBLE_EQ(bw_rec.rvBWRatio, 10);
  EXPECT_EQ(bw->set_RVratio(0.3), 0);
  // Set directly in the record, so that the next set_rbw derives the VBW: 100e3 times 0.3 is 30e3.
  bw_rec.AutoVBW = true;
  bw->set_rbw(100e3);
  EXPECT_DOUBLE_EQ(bw_rec.vbw, 30e3);

  std::string out;
  // The ratio limits come from the bandwidth limits: 3e6 over 1 at the top and 1 over 3e6 at the
  // bottom.
  EXPECT_EQ(bw->set_RVratio(Inf, &out), -169);
  EXPECT_DOUBLE_EQ(bw_rec.rvBWRatio, 3e6);
  EXPECT_EQ(out, bw->str_rv_ratio);
  EXPECT_EQ(bw->set_RVratio(0), -169);
  EXPECT_DOUBLE_EQ(bw_rec.rvBWRatio, 1.0 / 3e6);

  EXPECT_EQ(parm_bw::set_vbw(bw.get(), 0.5, &out), -169);
  EXPECT_FALSE(bw_rec.AutoVBW);  // the keypad switches the automatic VBW off
  EXPECT_DOUBLE_EQ(bw_rec.vbw, 1);
  // Unlike the RBW, a VBW beyond its limits is reported with -169. Snapping inside the range, 20e3
  // to 30e3, still returns 0.
  EXPECT_EQ(bw->set_vbw(4e6), -169);
  EXPECT_DOUBLE_EQ(bw_rec.vbw, 3e6);
  EXPECT_EQ(bw->set_vbw(20e3), 0);
  EXPECT_DOUBLE_EQ(bw_rec.vbw, 30e3);
}

TEST_F(Bw, ZeroSpanSwitchesTheAutomaticModes) {
  freq->set_span(0);
  EXPECT_FALSE(bw_rec.AutoRBW);
  EXPECT_FALSE(bw_rec.AutoVBW);
  EXPECT_FALSE(sw_rec.AutoSWTTime);
  EXPECT_EQ(sw_rec.mode_type, SW_TYPE_DET);
  EXPECT_FALSE(sw_rec.mode_auto);

  // Leaving zero span turns the automatic modes back on, and the RBW becomes 1e6 / 100 = 10e3.
  freq->set_span(1e6);
  EXPECT_TRUE(bw_rec.AutoRBW);
  EXPECT_TRUE(bw_rec.AutoVBW);
  EXPECT_DOUBLE_EQ(bw_rec.rbw, 10e3);
  EXPECT_TRUE(sw_rec.AutoSWTTime);
  EXPECT_TRUE(sw_rec.mode_auto);
  EXPECT_EQ(sw_rec.mode_type, SW_TYPE_FFT);  // 10 kHz goes to FFT while the type is automatic

  // An automatic RBW follows every later span change.
  freq->set_span(300e6);
  EXPECT_DOUBLE_EQ(bw_rec.rbw, 3e6);
  EXPECT_EQ(sw_rec.mode_type, SW_TYPE_DET);
}

TEST_F(Bw, KnobTwinsSwitchAutomaticOff) {
  bw_rec.rbw = 300e3;
  EXPECT_EQ(parm_bw::set_rbw_dirkey(bw.get(), PARM_KEY_UP), 0);
  EXPECT_FALSE(bw_rec.AutoRBW);
  EXPECT_DOUBLE_EQ(bw_rec.rbw, 1e6);
  // The step from 3e6 would be 10e6; it is held at the limit and still returns 0.
  bw_rec.rbw = 3e6;
  EXPECT_EQ(parm_bw::set_rbw_dirkey(bw.get(), PARM_KEY_UP), 0);
  EXPECT_DOUBLE_EQ(bw_rec.rbw, 3e6);
  EXPECT_EQ(parm_bw::set_vbw_dirkey(bw.get(), PARM_KEY_DOWN), 0);
  EXPECT_FALSE(bw_rec.AutoVBW);
}

TEST_F(Bw, NotANumberChangesNothing) {
  const std::vector<uint8_t> before = bytes_of(bw_rec);
  const std::vector<uint8_t> sw_before = bytes_of(sw_rec);
  // Zeroing the counter lets the last check show that no rejected call asked for a hardware
  // update. The records are compared byte by byte, so a change to a field not named here would be
  // noticed too.
  parm_base::clear_update(true);
  std::string out = "untouched";
  EXPECT_EQ(bw->set_rbw(NaN, &out), -22);
  EXPECT_EQ(bw->set_vbw(NaN, &out), -22);
  EXPECT_EQ(bw->set_RVratio(NaN, &out), -22);
  EXPECT_EQ(parm_bw::set_rbw(bw.get(), NaN, &out), -22);
  EXPECT_EQ(parm_bw::set_vbw(bw.get(), NaN, &out), -22);
  EXPECT_EQ(parm_bw::set_RVratio(bw.get(), NaN, &out), -22);
  EXPECT_EQ(parm_bw::sync_bw_with_span(bw.get(), NaN), 0);
  EXPECT_EQ(before, bytes_of(bw_rec));
  EXPECT_EQ(sw_before, bytes_of(sw_rec));
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(parm_base::get_update_flag(), 0u);
}

TEST(BwState, RoundTripAndCheck) {
  parm_bw_t rec{true, false, true, 0.3, 30e3, 10e3};
  const std::string text = saved([&](FILE* fp) { return parm_bw::save_state(fp, &rec); });
  EXPECT_EQ(text,
            "bw_auto_rbw:,1\nbw_auto_vbw:,0\nbw_filter:,1\nbw_ratio:,0.300000\nbw_rbw:,30000.000000\n"
            "bw_vbw:,10000.000000\n");
  parm_bw_t back{};
  EXPECT_EQ(parm_bw::load_state(text.data(), text.size(), &back), 0);
  EXPECT_TRUE(back.AutoRBW && !back.AutoVBW && back.filter);
  EXPECT_DOUBLE_EQ(back.rbw, 30e3);
  EXPECT_DOUBLE_EQ(back.vbw, 10e3);
  // Cutting the text before bw_vbw leaves that key out, and loading then returns -5.
  const std::string cut = text.substr(0, text.find("bw_vbw:"));
  EXPECT_EQ(parm_bw::load_state(cut.data(), cut.size(), &back), -5);

  // Out-of-range fields are repaired in place: ratio 0.5 snaps to 0.3, RBW 5e6 drops to 3e6 and
  // VBW 0 rises to 1.
  parm_bw_t bad{false, false, false, 0.5, 5e6, 0};
  parm_bw::check_variable(&bad);
  EXPECT_DOUBLE_EQ(bad.rvBWRatio, 0.3);
  EXPECT_DOUBLE_EQ(bad.rbw, 3e6);
  EXPECT_DOUBLE_EQ(bad.vbw, 1);
}

}  // namespace
}  // namespace test_parm_bw
