// The AD measurement and sweep objects: filter exclusivity, presets and type selection, the waveform and
// demodulation times with their coupling, record checks and state keys.
#include "tests/parameter/ad/ad_fixture.h"

namespace test_parm_ad_meas_sw {
namespace {

using AdMeasSw = AdMode;

// The text with the line of key removed.
std::string without(std::string text, const std::string& key) {
  // The key has to begin its line, since the erase runs from the match through the next newline; a
  // key that isn't there leaves the text as it was.
  const size_t at = text.find(key);
  return at == std::string::npos ? text : text.erase(at, text.find('\n', at) - at + 1);
}

// Each row puts the three filters straight into the record, calls one setter and compares all
// three fields, so a filter that moved without being asked shows up as well. Row two starts from
// low-pass 3 and high-pass 2; setting weighting 1 has to leave 0, 0, 1.
TEST_F(AdMeasSw, AWeightingFilterExcludesLowAndHighPass) {
  enum which { LP, HP, BP };
  const struct {
    uint8_t lp, hp, bp;  // before
    which set;
    uint8_t value;
    uint8_t want_lp, want_hp, want_bp;
  } table[] = {
      {0, 2, 2, LP, 3, 3, 2, 0},  // low-pass on: weighting off, high-pass stays
      {3, 2, 0, BP, 1, 0, 0, 1},  // weighting on: both off
      {0, 0, 1, BP, 0, 0, 0, 0},  // weighting off: nothing else moves
      {4, 0, 0, BP, 0, 4, 0, 0},
      {0, 0, 5, HP, 4, 0, 4, 0},
      {2, 3, 0, HP, 0, 2, 0, 0},  // high-pass off: low-pass stays
      {5, 1, 0, LP, 0, 0, 1, 0},
  };
  // The starting values bypass the setters, because a setter would already apply the exclusion
  // while the row is being prepared.
  parm_ad_meas_t& m = ad().meas;
  for (const auto& r : table) {
    m.lp_fil = r.lp;
    m.hp_fil = r.hp;
    m.bp_fil = r.bp;
    if (r.set == LP) meas()->set_lp_filter(r.value);
    if (r.set == HP) meas()->set_hp_filter(r.value);
    if (r.set == BP) meas()->set_bp_filter(r.value);
    EXPECT_EQ(m.lp_fil, r.want_lp) << int(r.set) << " " << int(r.value);
    EXPECT_EQ(m.hp_fil, r.want_hp) << int(r.set) << " " << int(r.value);
    EXPECT_EQ(m.bp_fil, r.want_bp) << int(r.set) << " " << int(r.value);
  }
}

// The last index allowed is 5 for weighting, 7 for low-pass and 4 for high-pass. One step past it
// the check falls back to 0, filter off, and not to the nearest valid index.
TEST(AdRecordChecks, MeasurementValuesBeyondTheListsAreReset) {
  const struct {
    const char* what;
    uint8_t parm_ad_meas_t::*field;
    uint8_t in, want;
  } table[] = {
      {"weighting 6", &parm_ad_meas_t::bp_fil, 6, 0}, {"weighting 7", &parm_ad_meas_t::bp_fil, 7, 0},
      {"weighting 5", &parm_ad_meas_t::bp_fil, 5, 5}, {"low-pass 8", &parm_ad_meas_t::lp_fil, 8, 0},
      {"low-pass 7", &parm_ad_meas_t::lp_fil, 7, 7},  {"high-pass 5", &parm_ad_meas_t::hp_fil, 5, 0},
      {"high-pass 4", &parm_ad_meas_t::hp_fil, 4, 4},
  };
  for (const auto& r : table) {
    parm_ad_meas_t m{};
    parm_ad_meas::variable_default(&m);
    m.*r.field = r.in;
    parm_ad_meas::variable_check(&m);
    EXPECT_EQ(m.*r.field, r.want) << r.what;
  }
  parm_ad_meas_t m{};
  parm_ad_meas::variable_default(&m);
  m.base.meas_opt = 4;
  // Assigning 7 to a bool would store 1, so the raw byte is copied in to imitate a damaged record.
  // The check must bring it to exactly 1, and the result is read back as a byte for the same
  // reason.
  const uint8_t seven = 7;
  std::memcpy(&m.audio, &seven, 1);
  parm_ad_meas::variable_check(&m);
  EXPECT_EQ(m.base.meas_opt, AD_MEAS_AM);
  uint8_t audio;
  std::memcpy(&audio, &m.audio, 1);
  EXPECT_EQ(audio, 1);
  m.base.meas_opt = AD_MEAS_RDS;
  parm_ad_meas::variable_check(&m);
  EXPECT_EQ(m.base.meas_opt, AD_MEAS_RDS);
}

// The preset puts averaging back to on with 10 sweeps and clears audio and filters, but leaves the
// measurement type alone.
TEST_F(AdMeasSw, ThePresetKeepsTheTypeAndSelectionWithPresetSetsItFirst) {
  parm_ad_meas_t& m = ad().meas;
  m.base.meas_opt = AD_MEAS_FM;
  m.base.avg.enable = false;
  m.base.avg.times = 50;
  m.audio = true;
  m.lp_fil = 2;
  m.hp_fil = 1;
  meas()->measure_preset();
  EXPECT_EQ(m.base.meas_opt, AD_MEAS_FM);
  EXPECT_TRUE(m.base.avg.enable);
  EXPECT_EQ(m.base.avg.times, 10);
  EXPECT_EQ(meas()->get_avg_num_str(), "10");
  EXPECT_FALSE(m.audio);
  // The fields are promoted to int before they are added, so the sum is 0 just when all three
  // filters are off.
  EXPECT_EQ(m.lp_fil + m.hp_fil + m.bp_fil, 0);

  // Starting from AM with a filter and 50 averages tells the two effects apart: FM afterwards
  // shows the selection, the cleared filter and the 10 averages show the preset.
  m.base.meas_opt = AD_MEAS_AM;
  m.bp_fil = 3;
  m.base.avg.times = 50;
  EXPECT_EQ(parm_ad_meas::sel_fm_default(meas(), 0), 0);
  EXPECT_EQ(m.base.meas_opt, AD_MEAS_FM);
  EXPECT_EQ(m.bp_fil, 0);
  EXPECT_EQ(m.base.avg.times, 10);
  EXPECT_EQ(parm_ad_meas::sel_am(meas(), 0), 0);
  EXPECT_EQ(m.base.meas_opt, AD_MEAS_AM);
}

// With the coupling on, 0.01 s gives 0.36 s, while 0.05 s would give 1.8 s and is held at 1 s. A
// waveform time out of range is clamped and answered with -169, and the demodulation time follows
// the clamped value: 0 becomes 1 us, hence 36 us.
TEST_F(AdMeasSw, TheDemodulationTimeFollows36TimesTheWaveformTimeWhileAutomatic) {
  parm_ad_sw_t& s = ad().sw;
  ASSERT_TRUE(s.dem_state);
  const struct {
    double wfm;
    int ret;
    double want_wfm, want_dem;
  } table[] = {{0.01, 0, 0.01, 0.36}, {0.05, 0, 0.05, 1}, {2, -169, 1, 1}, {0, -169, 1e-6, 36e-6}};
  for (const auto& r : table) {
    std::string out;
    EXPECT_EQ(sw()->set_wfm_time(r.wfm, &out), r.ret) << r.wfm;
    EXPECT_DOUBLE_EQ(s.wfm_time, r.want_wfm) << r.wfm;
    EXPECT_DOUBLE_EQ(s.dem_time, r.want_dem) << r.wfm;
    // The text is filled in only when the value was clamped; an accepted value leaves the caller's
    // string empty.
    EXPECT_EQ(out, r.ret ? parm_base::time_to_str(r.want_wfm, 3) : "") << r.wfm;
    EXPECT_EQ(*sw()->get_wfm_time_str(), parm_base::time_to_str(r.want_wfm, 3));
  }
  EXPECT_DOUBLE_EQ(parm_ad_sw::get_wfm_time(), 1e-6);
}

TEST_F(AdMeasSw, EntriesOfTheDemodulationTimeSwitchItsCouplingOff) {
  parm_ad_sw_t& s = ad().sw;
  EXPECT_EQ(sw()->set_dem_time(0.5), 0);  // the member leaves the coupling
  EXPECT_TRUE(s.dem_state);
  // The static form is the user's entry and makes the time manual, unlike the member of the same
  // name above.
  EXPECT_EQ(parm_ad_sw::set_dem_time(sw(), 0.2, nullptr), 0);
  EXPECT_FALSE(s.dem_state);
  EXPECT_DOUBLE_EQ(s.dem_time, 0.2);
  (void)sw()->set_wfm_time(0.001);
  // Had the coupling still been on, the 1 ms waveform time would have moved this to 36 ms.
  EXPECT_DOUBLE_EQ(s.dem_time, 0.2);

  // Switching the coupling on recomputes the time at once from the 1 ms waveform time, 36 x 0.001
  // = 0.036, and the call answers the new state and not an error code.
  EXPECT_EQ(sw()->set_dem_state(1), 1);
  EXPECT_DOUBLE_EQ(s.dem_time, 0.036);
  EXPECT_EQ(*sw()->get_dem_time_str(), parm_base::time_to_str(0.036, 3));
  EXPECT_EQ(parm_ad_sw::set_dem_time_dirkey(sw(), PARM_KEY_UP), 0);  // 36 ms -> 50 ms
  EXPECT_FALSE(s.dem_state);
  EXPECT_DOUBLE_EQ(s.dem_time, 0.05);
  // Switching it off keeps the time last in force.
  EXPECT_EQ(sw()->set_dem_state(0), 0);
  EXPECT_DOUBLE_EQ(s.dem_time, 0.05);
  (void)parm_ad_sw::set_wfm_time_dirkey(sw(), PARM_KEY_LEFT);  // 1 ms -> 750 us
  EXPECT_DOUBLE_EQ(s.wfm_time, 0.00075);
}

// A stored point count is overridden when the objects are built, so an older value such as 501
// does not survive.
TEST_F(AdMeasSw, EveryBuildUses1001Points) {
  ad().sw.base.points = 501;
  rebuild();
  EXPECT_EQ(ad().sw.base.points, 1001u);
  EXPECT_EQ(parm_sweep::get_pts(), 1001u);
}

TEST(AdRecordState, SweepAndMeasurementKeys) {
  parm_test::set_limits(3.6e9, 40001);
  parm_ad_sw_t s{};
  s.base.points = 1001;
  s.base.man_swt = 0.002;
  s.wfm_time = 0.002;
  s.dem_time = 0.072;
  s.dem_state = true;
  const std::string text = parm_test::saved([&](FILE* fp) { return parm_ad_sw::save_state(fp, &s); });
  EXPECT_NE(text.find("demod_time_auto:,1\ndemod_time:,0.072000\ndemod_wave_time:,0.002000\n"), std::string::npos);

  std::string bad = text;
  // The counts 20 and 25 are the lengths of the texts being replaced; they must change together
  // with the key names or the number format.
  bad.replace(bad.find("demod_time:,0.072000"), 20, "demod_time:,5");
  bad.replace(bad.find("demod_wave_time:,0.002000"), 25, "demod_wave_time:,0");
  parm_ad_sw_t back{};
  ASSERT_EQ(parm_ad_sw::load_state(bad.c_str(), bad.size(), &back), 0);
  // Loading replaces a time out of range by a fixed value, not by the nearest limit as the setters
  // do: 5 becomes 0.1 and not 1. The automatic flag is 1 here, yet the result isn't 36 x 0.002, so
  // loading doesn't apply the coupling either.
  EXPECT_DOUBLE_EQ(back.dem_time, 0.1);
  EXPECT_DOUBLE_EQ(back.wfm_time, 0.002);

  parm_ad_meas_t m{};
  parm_ad_meas::variable_default(&m);
  m.audio = true;
  m.lp_fil = 7;
  m.hp_fil = 3;
  std::string mt = parm_test::saved([&](FILE* fp) { return parm_ad_meas::save_state(fp, &m); });
  EXPECT_NE(mt.find("meas_audio_play:,1\nmeas_lowpass_fil:,7\nmeas_highpass_fil:,3\nmeas_bandpass_fil:,0\n"),
            std::string::npos);
  // Without the last key: -5, with the keys before it taken and no check run.
  mt = without(mt, "meas_bandpass_fil:");
  parm_ad_meas_t got{};
  // 9 lies past the weighting list, so the record check would turn it into 0; finding it untouched
  // shows that the check was skipped.
  got.bp_fil = 9;
  EXPECT_EQ(parm_ad_meas::load_state(mt.c_str(), mt.size(), &got), -5);
  EXPECT_TRUE(got.audio);
  EXPECT_EQ(got.lp_fil, 7);
  EXPECT_EQ(got.hp_fil, 3);
  EXPECT_EQ(got.bp_fil, 9);
}

}  // namespace
}  // namespace test_parm_ad_meas_sw
