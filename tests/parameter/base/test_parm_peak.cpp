#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "parameter/base/parm_peak.h"
#include "tests/parameter/base/test_parm_marker_fixture.h"

namespace test_parm_peak {
namespace {

using namespace parm_test;

constexpr uint32_t PTS = 1001;  // 1 GHz .. 2 GHz, 1 MHz per point

double hz_at(int32_t id) { return 1e9 + id * 1e6; }

mtd_peak_point entry(int32_t id, float power) {
  mtd_peak_point p;
  p.pt_id = id;
  p.power = power;
  p.frequency = hz_at(id);
  return p;
}

class Peak : public Markers {
 protected:
  void SetUp() override {
    Markers::SetUp();
    parm_peak::default_variable(&peak_rec);
    peak = std::make_unique<parm_peak>(&peak_rec);
    m(0).type = MARKER_TYPE_NORMAL;
    m(0).x_arg = 1.5e9;
    // Peaks in the engines' order, strongest first; then the trace minimum and maximum.
    int i = 0;
    for (int32_t id : {500, 200, 800, 100, 900}) {
      table.table[i] = entry(id, static_cast<float>(-10 - i));
      ++i;
    }
    table.max = entry(500, -10);
    table.min = entry(300, -90);
  }
  void TearDown() override {
    peak.reset();
    Markers::TearDown();
  }
  int search(uint8_t kind) {
    peak->set_pkSeach(kind);
    return peak->set_pkMarker(PTS, &table);
  }

  parm_peak_t peak_rec{};
  std::unique_ptr<parm_peak> peak;
  mtd_peak_t table;
};

TEST_F(Peak, DefaultsAndInstance) {
  EXPECT_FALSE(peak_rec.pkConti || peak_rec.pkTable || peak_rec.pkThresholdDis);
  EXPECT_TRUE(peak_rec.pkAutoThreashold && peak_rec.pkAutoExcursion);
  EXPECT_FLOAT_EQ(peak_rec.pkThreshold, -140);
  EXPECT_FLOAT_EQ(peak_rec.pkExcursion, 50);
  EXPECT_EQ(parm_peak::getInstance(), peak.get());
  EXPECT_EQ(peak->peakSearch, PEAK_NONE);
  EXPECT_EQ(peak->mrk_idx, -1);
  EXPECT_EQ(peak->get_threshold_str(), parm_ampt::power_to_string(-140, -1));
  EXPECT_EQ(peak->get_excursion_str(), parm_base::log_to_str(50, "dB", 2));
}

TEST_F(Peak, WalkingThePeakTable) {
  struct {
    uint8_t kind;
    int ret;
    int32_t at;  // point the marker is on afterwards
    int32_t idx;  // table entry it was moved to
  } steps[] = {
      {PEAK_SEARCH, 0, 500, 0},
      {PEAK_NEXT, 0, 200, 1},
      {PEAK_NEXT, 0, 800, 2},
      {PEAK_LEFT, 0, 500, 0},   // the nearest peak left of 800
      {PEAK_LEFT, 0, 200, 1},
      {PEAK_LEFT, 0, 100, 3},
      {PEAK_LEFT, -22, 100, 3},  // nothing left of the leftmost peak
      {PEAK_RIGHT, 0, 200, 1},
      {PEAK_RIGHT, 0, 500, 0},
      {PEAK_RIGHT, 0, 800, 2},
      {PEAK_RIGHT, 0, 900, 4},
      {PEAK_RIGHT, -22, 900, 4},
      {PEAK_NEXT, -22, 900, 4},  // entry 5 is empty
      {PEAK_MIN_SEARCH, 0, 300, 4},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(search(s.kind), s.ret) << int(s.kind) << " to " << s.at;
    EXPECT_DOUBLE_EQ(m(0).x_arg, hz_at(s.at)) << int(s.kind) << " to " << s.at;
    EXPECT_EQ(peak->mrk_idx, s.idx) << int(s.kind) << " to " << s.at;
    EXPECT_EQ(peak->peakSearch, PEAK_NONE);
  }
  EXPECT_EQ(peak->set_pkMarker(PTS, &table), 1);  // nothing pending
}

TEST_F(Peak, EdgesOfTheTable) {
  // The last point of the sweep is not a peak to the right.
  table.table[4] = entry(1000, -20);
  peak->mrk_idx = 2;  // at 800
  EXPECT_EQ(search(PEAK_RIGHT), -22);
  // Next from the last entry of a full table.
  for (int i = 0; i < 20; i++) table.table[i] = entry(10 + i, -20);
  peak->mrk_idx = 19;
  m(0).x_arg = 1.3e9;
  EXPECT_EQ(search(PEAK_NEXT), -22);
  EXPECT_DOUBLE_EQ(m(0).x_arg, 1.3e9);
  // An entry index out of range starts over at the first entry.
  peak->mrk_idx = 42;
  EXPECT_EQ(search(PEAK_NEXT), 0);
  EXPECT_EQ(peak->mrk_idx, 1);
}

// A table from a trace with no measured point holds empty entries whose frequency is 0 Hz: every search
// finds no peak and leaves the marker (and its reference) where they were.
TEST_F(Peak, AnEmptyTableMovesNoMarker) {
  m(0).ref_mk = 1;
  m(1).type = MARKER_TYPE_FIX;
  m(1).x_arg = 1.2e9;
  for (uint8_t kind : {PEAK_SEARCH, PEAK_MIN_SEARCH, PEAK_PEAK_SEARCH, PEAK_NEXT, PEAK_LEFT, PEAK_RIGHT}) {
    table = mtd_peak_t{};
    peak->mrk_idx = 0;
    m(0).x_arg = 1.5e9;
    peak->set_pkSeach(kind);  // peak-to-peak fixes the reference where the marker stands
    const double ref = m(1).x_arg;
    EXPECT_EQ(peak->set_pkMarker(PTS, &table), -22) << int(kind);
    EXPECT_DOUBLE_EQ(m(0).x_arg, 1.5e9) << int(kind);
    EXPECT_DOUBLE_EQ(m(1).x_arg, ref) << int(kind);
    EXPECT_EQ(peak->peakSearch, PEAK_NONE) << "the request is used up";
  }
  // Continuous search over an empty table neither moves the marker nor stops, and asks for no message on
  // every result.
  table = mtd_peak_t{};
  peak->set_pkContinue(true);
  EXPECT_EQ(peak->set_pkMarker(PTS, &table), 1);
  EXPECT_DOUBLE_EQ(m(0).x_arg, 1.5e9);
  EXPECT_TRUE(peak_rec.pkConti);
}

TEST_F(Peak, SearchMarksTheAmplitudeUnfixedAndSwitchesAnOffMarkerOn) {
  m(0).type = MARKER_TYPE_CLOSE;
  EXPECT_EQ(search(PEAK_SEARCH), 0);
  EXPECT_EQ(m(0).type, MARKER_TYPE_NORMAL);
  EXPECT_TRUE(std::isinf(m(0).y_val));
  EXPECT_DOUBLE_EQ(m(0).x_arg, hz_at(500));
}

TEST_F(Peak, SearchMovesTheMarkerOffAHiddenTrace) {
  m(0).ref_tr = 3;  // trace 3 is hidden; trace 0 is shown and active
  peak->set_pkSeach(PEAK_SEARCH);
  EXPECT_EQ(m(0).ref_tr, 0);
}

TEST_F(Peak, ContinuousSearch) {
  peak->set_pkContinue(true);
  EXPECT_EQ(peak->set_pkMarker(PTS, &table), 0);
  EXPECT_DOUBLE_EQ(m(0).x_arg, hz_at(500));
  // A fixed current marker stops it without moving.
  m(0).type = MARKER_TYPE_FIX;
  m(0).x_arg = 1.1e9;
  EXPECT_EQ(peak->set_pkMarker(PTS, &table), 0);
  EXPECT_FALSE(peak_rec.pkConti);
  EXPECT_DOUBLE_EQ(m(0).x_arg, 1.1e9);
  // Switching it on turns an off marker on.
  m(0).type = MARKER_TYPE_CLOSE;
  peak->set_pkContinue(true);
  EXPECT_EQ(m(0).type, MARKER_TYPE_NORMAL);
}

TEST_F(Peak, PeakToPeak) {
  m(0).ref_mk = 1;
  m(1).type = MARKER_TYPE_CLOSE;
  EXPECT_EQ(search(PEAK_PEAK_SEARCH), 0);
  EXPECT_EQ(m(0).type, MARKER_TYPE_DELTA);
  EXPECT_EQ(m(1).type, MARKER_TYPE_FIX);
  EXPECT_DOUBLE_EQ(m(1).x_arg, hz_at(500));
  EXPECT_TRUE(std::isinf(m(1).y_val));
  EXPECT_DOUBLE_EQ(m(0).x_arg, hz_at(300));
  EXPECT_FLOAT_EQ(m(0).y_val, -90);
}

TEST_F(Peak, ThresholdAndExcursion) {
  std::string out;
  EXPECT_EQ(peak->set_pkSeachThreshold(500, &out), -169);
  EXPECT_FLOAT_EQ(peak->using_threshold, 457.6f);
  EXPECT_FLOAT_EQ(peak_rec.pkThreshold, -140);  // automatic: the stored value stays
  EXPECT_EQ(out, peak->get_threshold_str());
  EXPECT_EQ(peak->set_pkSeachExcursion(-3, &out), -169);
  EXPECT_FLOAT_EQ(peak->using_excursion, 0);
  // The engine's automatic value becomes the manual one when the switch goes off.
  EXPECT_EQ(peak->set_pkSeachThreshold(-95.3), 0);
  peak->set_AutoThreashold(false);
  EXPECT_FLOAT_EQ(peak_rec.pkThreshold, -95.3f);
  EXPECT_EQ(peak->set_pkSeachExcursion(12), 0);
  peak->set_AutoExcursion(false);
  EXPECT_FLOAT_EQ(peak_rec.pkExcursion, 12);
  // The keypad twin switches the automatic value off itself.
  peak_rec.pkAutoThreashold = true;
  EXPECT_EQ(parm_peak::set_pkSeachThreshold(peak.get(), -80, nullptr), 0);
  EXPECT_FALSE(peak_rec.pkAutoThreashold);
  EXPECT_FLOAT_EQ(peak_rec.pkThreshold, -80);
  // Dragging the line in dB.
  EXPECT_EQ(parm_peak::set_threshold_vec(nullptr, -5, true), 0);
  EXPECT_FLOAT_EQ(peak_rec.pkThreshold, -85);
  EXPECT_EQ(parm_peak::set_excursion_vec(nullptr, 3, true), 0);
  EXPECT_FLOAT_EQ(peak_rec.pkExcursion, 15);
  // An amplitude offset moves the threshold in force, not the stored one.
  parm_peak::sync_ampt_with_ofs(peak.get(), 10);
  EXPECT_FLOAT_EQ(peak->using_threshold, -75);
  EXPECT_FLOAT_EQ(peak_rec.pkThreshold, -85);
}

TEST_F(Peak, NotANumberIsRefused) {
  peak_rec.pkAutoThreashold = true;
  peak_rec.pkAutoExcursion = true;
  const auto before = bytes_of(peak_rec);
  const float t = peak->using_threshold, e = peak->using_excursion;
  EXPECT_EQ(peak->set_pkSeachThreshold(NaN), -22);
  EXPECT_EQ(peak->set_pkSeachExcursion(NaN), -22);
  EXPECT_EQ(parm_peak::set_pkSeachThreshold(peak.get(), NaN, nullptr), -22);
  EXPECT_EQ(parm_peak::set_pkSeachExcursion(peak.get(), NaN, nullptr), -22);
  EXPECT_EQ(parm_peak::set_threshold_vec(peak.get(), NaN, true), -22);
  EXPECT_EQ(parm_peak::set_excursion_vec(peak.get(), NaN, false), -22);
  EXPECT_EQ(bytes_of(peak_rec), before);
  EXPECT_FLOAT_EQ(peak->using_threshold, t);
  EXPECT_FLOAT_EQ(peak->using_excursion, e);
  EXPECT_EQ(parm_peak::set_pkSearch(nullptr, 0), -1);
  EXPECT_EQ(parm_peak::set_pkPeak(peak.get(), 0), 0);
  EXPECT_EQ(peak->peakSearch, PEAK_PEAK_SEARCH);
}

TEST_F(Peak, PreparingATable) {
  mtd_peak_t t;
  t.start = 1e9;
  t.stop = 2e9;
  t.f_ofs = 10e6;
  t.pts = PTS;
  t.pkThreshold = -101.5f;
  t.pkExcurion = 6;
  t.table[0].pt_id = 0;
  t.table[0].frequency = 1.2109e9;  // 200.9 points above start + offset
  t.table[1].pt_id = 0;
  t.table[1].frequency = 1.51e9;
  t.table[3].pt_id = 7;  // behind the first empty entry: left alone
  t.max.pt_id = 0;
  t.max.frequency = 1.51e9;
  peak->cal_peak(&t);
  EXPECT_EQ(t.table[0].pt_id, 200);
  EXPECT_EQ(t.table[1].pt_id, 500);
  EXPECT_EQ(t.table[3].pt_id, 7);
  EXPECT_EQ(t.max.pt_id, 500);
  EXPECT_EQ(t.min.pt_id, -1);
  EXPECT_FLOAT_EQ(peak->using_threshold, -101.5f);
  EXPECT_FLOAT_EQ(peak->using_excursion, 6);
  EXPECT_FLOAT_EQ(peak_rec.pkThreshold, -140);
  // Zero span: the entries' times on the sweep time.
  mtd_peak_t z;
  z.start = z.stop = 1e9;
  z.time = 0.01;
  z.pts = PTS;
  z.table[0].pt_id = 0;
  z.table[0].time = 0.002505;  // 250.5 points
  peak->cal_peak(&z);
  EXPECT_EQ(z.table[0].pt_id, 250);
}

TEST(PeakRecord, StateKeysAndBounds) {
  parm_peak_t a{true, false, true, false, true, -77.5f, 33};
  const std::string text = saved([&](FILE* fp) { return parm_peak::save_state(fp, &a); });
  EXPECT_EQ(text,
            "peak_continue:,1\npeak_table:,0\npeak_threshold_show:,1\npeak_threshold_auto:,0\n"
            "peak_excursion_auto:,1\npeak_threshold:,-77.500\npeak_excursion:,33.000\n");
  parm_peak_t b{};
  ASSERT_EQ(parm_peak::load_state(text.data(), text.size(), &b), 0);
  EXPECT_EQ(saved([&](FILE* fp) { return parm_peak::save_state(fp, &b); }), text);
  const std::string wild = "peak_continue:,0\npeak_table:,0\npeak_threshold_show:,0\npeak_threshold_auto:,0\n"
                           "peak_excursion_auto:,0\npeak_threshold:,900\npeak_excursion:,-4\n";
  ASSERT_EQ(parm_peak::load_state(wild.data(), wild.size(), &b), 0);
  EXPECT_FLOAT_EQ(b.pkThreshold, 457.6f);
  EXPECT_FLOAT_EQ(b.pkExcursion, 0);
  const std::string cut = text.substr(0, text.find("peak_excursion:"));
  EXPECT_EQ(parm_peak::load_state(cut.data(), cut.size(), &b), -5);
}

}  // namespace
}  // namespace test_parm_peak
