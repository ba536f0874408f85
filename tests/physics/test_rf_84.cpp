// The 8.4 GHz board's front end, checked through what it writes into the register window and the
// segment table it builds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "hardware/cal_file.h"

#include "physics/reg_window_ram.h"
#include "physics/rf_84.h"
#include "tests/physics/test_rf_helpers.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_rf_84 {
namespace {

using rf_test::hmc_freq;
using rf_test::hmc_last;
using rf_test::lmx_last;

constexpr uint32_t port_lo1 = 0x1020;
constexpr uint32_t port_lo3 = 0x1008;
constexpr uint32_t port_tg = 0x1030;
constexpr uint32_t port_lo2 = 0x103C;

// A board whose VCO set-ups prefer integer tuning, to reach the integer-mode paths.
class rf_84_integer : public rf_84 {
 public:
  using rf_84::rf_84;
  void integer_only() {
    for (VCO_config_t& v : VCO_group) v.frac_mode = false;
  }
};

struct Rf84 : ::testing::Test {
  reg_window_ram win;
  std::unique_ptr<rf_84> rf;
  void SetUp() override {
    rf = std::make_unique<rf_84>(100e6, &win, reg_window::write_rf);
    win.clear_log();
  }
};

// LO2 of a segment from its LMX2592 words (prescale 2, no doubler below 7.1 GHz).
double seg_lo2(const Segment_config84_t& s) {
  uint32_t n = (s.lo2Data[0] & 0xFFFFu) / 2;
  uint32_t num = (s.lo2Data[3] & 0xFFFFu) | ((s.lo2Data[4] & 0xFFFFu) << 16);
  uint32_t den = (s.lo2Data[5] & 0xFFFFu) | ((s.lo2Data[6] & 0xFFFFu) << 16);
  return (n + static_cast<double>(num) / den) * 200e6;
}

double seg_lo3(const Segment_config84_t& s) {
  uint32_t n = (s.lo3Data[0] & 0xFFFFu) / 2;
  uint32_t num = (s.lo3Data[3] & 0xFFFFu) | ((s.lo3Data[4] & 0xFFFFu) << 16);
  uint32_t den = (s.lo3Data[5] & 0xFFFFu) | ((s.lo3Data[6] & 0xFFFFu) << 16);
  return (n + static_cast<double>(num) / den) * 100e6;
}

// LO1 at the start of a segment: HMC703 start N (registers 3 and 4) x 50 MHz x the band's division.
double seg_lo1_start(const Segment_config84_t& s, double division) {
  rf_test::hmc_t i = rf_test::hmc_decode(s.lo1Data[4]);
  rf_test::hmc_t f = rf_test::hmc_decode(s.lo1Data[5]);
  EXPECT_EQ(i.addr, 3u);
  EXPECT_EQ(f.addr, 4u);
  return (i.value + f.value / 16777216.0) * 50e6 * division;
}

TEST(Rf84Tables, BandTable) {
  struct row_t {
    double maxfreq, delay;
    int path, vco, low;
  };
  const row_t expect[8] = {
      {290e6, 0.001, 1, 0, 1},  {990e6, 0.001, 1, 1, 1},  {1.64e9, 0.001, 1, 3, 1},
      {2.68e9, 0.001, 1, 4, 1}, {3.84e9, 0.001, 2, 5, 1}, {6.1e9, 0.001, 2, 7, 1},
      {7.32e9, 0.001, 1, 4, 0}, {100e9, 0.001, 1, 5, 0},
  };
  for (int b = 0; b < 8; ++b) {
    const rf_84::band_t& t = rf_84::freq_segment_table[b];
    EXPECT_EQ(t.maxfreq, expect[b].maxfreq) << b;
    EXPECT_EQ(t.delay, expect[b].delay) << b;
    EXPECT_EQ(t.path, expect[b].path) << b;
    EXPECT_EQ(t.vco_index, expect[b].vco) << b;
    EXPECT_EQ(t.low_freq_part, expect[b].low) << b;
  }
}

TEST_F(Rf84, VcoTable) {
  struct seg_t {
    double ghz;
    uint32_t reg9, loop;
  };
  struct vco_t {
    uint32_t code, h703, hard;
    std::vector<seg_t> scan, fix;
  };
  const vco_t expect[9] = {
      {40, 1, 2, {{8.6, 0x3FFFFF, 0}}, {{8.6, 0xBFFFFF, 0}}},
      {42, 1, 2, {{8.9, 0xBFCA14, 1}, {9.15, 0xBFFFFF, 1}, {9.25, 0xBFCA14, 0}},
       {{8.55, 0x9FCA14, 1}, {8.85, 0x9FFFFF, 1}, {9.05, 0x9FCA14, 0}, {9.25, 0x9FFFFF, 0}}},
      {33, 1, 2, {{9.05, 0xBFCA14, 1}, {9.35, 0xBFFFFF, 1}, {9.6, 0xBFCA14, 0}},
       {{9.25, 0xBFCA14, 1}, {9.6, 0xBFFFFF, 1}}},
      {44, 1, 2, {{9.6, 0x3FFFFF, 1}, {9.8, 0xBFE850, 1}}, {{9.61, 0x9FCA14, 1}, {9.8, 0xBFCA14, 0}}},
      {13, 1, 2, {{10.25, 0xBFE850, 1}, {10.9, 0xBFCA14, 0}}, {{10.25, 0xBFCA14, 0}}},
      {4, 2, 2, {{12.2, 0x3FFFFF, 1}}, {{11.7, 0xBFE850, 1}, {12.2, 0x3FFFFF, 0}}},
      {5, 2, 2, {{11.0, 0xBFE850, 1}, {12.6, 0x3FFFFF, 0}}, {{11.0, 0xBFE850, 1}, {12.6, 0x3FFFFF, 0}}},
      {6, 2, 2, {{13.0, 0x3FFFFF, 1}, {13.7, 0xBFCA14, 1}, {14.6, 0x3FFF, 0}},
       {{13.0, 0x3FFFFF, 1}, {13.7, 0xBFCA14, 0}, {14.6, 0x3FFF, 1}}},
      {7, 2, 2, {{16.3, 0xBFCA14, 1}}, {{16.3, 0xBFCA14, 1}}},
  };
  const auto& group = rf->vco_group();
  ASSERT_EQ(group.size(), 9u);
  auto same = [](const std::vector<vco_BestPhaseNoise_Cfg_segment_t>& got, const std::vector<seg_t>& want,
                 int v) {
    ASSERT_EQ(got.size(), want.size()) << "vco " << v;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].maxfreq, want[i].ghz * 1e9) << "vco " << v << " row " << i;
      EXPECT_EQ(got[i].reg9, want[i].reg9) << "vco " << v << " row " << i;
      EXPECT_EQ(got[i].loop_sel, want[i].loop) << "vco " << v << " row " << i;
    }
  };
  for (int v = 0; v < 9; ++v) {
    EXPECT_EQ(group[v].code, expect[v].code) << v;
    EXPECT_TRUE(group[v].frac_mode) << v;
    EXPECT_EQ(group[v].h703_divid, expect[v].h703) << v;
    EXPECT_EQ(group[v].hard_divid, expect[v].hard) << v;
    same(group[v].scan_segment, expect[v].scan, v);
    same(group[v].fix_segment, expect[v].fix, v);
  }
}

TEST_F(Rf84, SpurTable) {
  struct row_t {
    uint32_t hw;
    int low, oif, type;
    double freq, bw, offset;
  };
  const row_t expect[19] = {
      {2, 1, 2, 0, 8.42e9, 6e6, 20e6},         {2, 1, 1, 1, 8634666666.67, 20e6, -20e6},
      {3, 1, 1, 0, 8.94e9, 6e6, 20e6},         {2, 1, 1, 0, 9.78e9, 6e6, -40e6},
      {2, 1, 1, 0, 10.07e9, 6e6, -40e6},       {2, 1, 1, 0, 10.32e9, 6e6, -40e6},
      {2, 1, 2, 0, 10.556e9, 6e6, -20e6},      {2, 1, 1, 0, 10.59e9, 6e6, 20e6},
      {2, 1, 1, 1, 11.4e9, 100e6, 50e6},       {3, 1, 1, 0, 12.22e9, 6e6, 20e6},
      {2, 1, 2, 0, 12.63e9, 11e6, 20e6},       {2, 1, 2, 0, 12.952e9, 6e6, -20e6},
      {2, 1, 1, 0, 12.99e9, 6e6, 20e6},        {3, 1, 1, 0, 13.02e9, 6e6, 20e6},
      {2, 1, 1, 0, 13.04e9, 6e6, 20e6},        {2, 1, 1, 0, 13.86e9, 11e6, 40e6},
      {2, 1, 1, 0, 14.12e9, 11e6, 20e6},       {3, 0, 2, 0, 10.2e9, 6e6, -20e6},
      {2, 0, 2, 0, 11.08e9, 6e6, -20e6},
  };
  const auto& t = rf->spur_table();
  ASSERT_EQ(t.size(), 19u);
  for (size_t i = 0; i < 19; ++i) {
    EXPECT_EQ(t[i].hw_version, expect[i].hw) << i;
    EXPECT_EQ(t[i].low_part, expect[i].low) << i;
    EXPECT_EQ(t[i].offset_if, expect[i].oif) << i;
    EXPECT_EQ(t[i].type, expect[i].type) << i;
    EXPECT_DOUBLE_EQ(t[i].ibs_freq, expect[i].freq) << i;
    EXPECT_DOUBLE_EQ(t[i].bw, expect[i].bw) << i;
    EXPECT_DOUBLE_EQ(t[i].offset, expect[i].offset) << i;
  }
}

TEST(Rf84Tables, MashSeedTableAndIndex) {
  const uint8_t expect[100] = {
      61, 0, 26, 14, 0, 0, 72, 8, 37, 0,    7, 59, 53, 0, 0, 22, 14, 0, 54, 0,
      12, 0, 62, 15, 0, 0, 20, 21, 33, 0,   34, 3, 12, 0, 0, 51, 13, 0, 10, 0,
      1, 0, 26, 73, 0, 0, 18, 56, 6, 0,     7, 7, 21, 0, 0, 26, 33, 0, 10, 0,
      21, 0, 26, 4, 0, 0, 129, 37, 53, 0,   54, 7, 143, 0, 0, 53, 14, 0, 141, 0,
      10, 0, 22, 14, 0, 0, 15, 28, 21, 0,   3, 4, 15, 0, 0, 62, 73, 0, 10, 0,
  };
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rf_84::mash_seed[i], expect[i]) << i;
  struct {
    double f;
    uint32_t seed;
  } cases[] = {
      {5651e6, 61}, {5653.9e6, 26}, {5717e6, 129}, {5751e6, 61},
      {5650e6, 22},  // (5650 - 5651) wraps in unsigned 64-bit: 2^64 - 1 mod 100 = 15
      {5551e6, 14},  // 2^64 - 100 mod 100 = 16
  };
  for (const auto& c : cases) EXPECT_EQ(rf_84::get_mash_seed(c.f), c.seed) << c.f;
}

TEST_F(Rf84, IfBandTablesAndBandQueries) {
  auto* t = rf->get_IF_band_table();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->size(), 3u);
  const double freq[3] = {8.16e9, 3.52e9, 2.46e9};
  const uint32_t index[3] = {1, 1, 2};
  const double start[3] = {-50e6, -50e6, -20e6};
  const size_t len[3] = {100, 100, 40};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*t)[i].IF_index, index[i]) << i;
    EXPECT_EQ((*t)[i].IF_freq, freq[i]) << i;
    EXPECT_EQ((*t)[i].start_offset, start[i]) << i;
    EXPECT_EQ((*t)[i].step, 1e6) << i;
    EXPECT_EQ((*t)[i].table, std::vector<float>(len[i], 0.0f)) << i;
  }
  // 7 GHz lies in band 6: first IF 3.52 GHz, LO2 5.98 GHz, not reversed.
  EXPECT_EQ(rf->get_freq_part(7e9), 6);
  EXPECT_EQ(rf->get_IF1_freq(6), 3520000000LL);
  EXPECT_EQ(rf->get_Lo2_freq(6), 5.98e9);
  EXPECT_FALSE(rf->is_freq_reverse(7e9));
  EXPECT_TRUE(rf->is_freq_reverse(1e9));
  EXPECT_EQ(rf->get_IF1_freq(5), 8160000000LL);
  EXPECT_EQ(rf->get_Lo2_freq(0), 5.7e9);
  struct {
    double f;
    int band;
  } parts[] = {{0, 0}, {290e6, 0}, {290e6 + 1, 1}, {6.1e9, 5}, {7.33e9, 7}, {200e9, 0}};
  for (const auto& p : parts) EXPECT_EQ(rf->get_freq_part(p.f), p.band) << p.f;
  std::vector<double> v;
  rf->set_rf_part(v);
  EXPECT_EQ(v, (std::vector<double>{290e6, 990e6, 1.64e9, 2.68e9, 3.84e9, 6.1e9, 7.32e9, 100e9}));
  EXPECT_DOUBLE_EQ(rf->get_segments_delays(100e6, 8e9), 0.008);
  EXPECT_DOUBLE_EQ(rf->get_segments_delays(1e9, 1.5e9), 0.001);
  EXPECT_EQ(rf->rf_max_freq, 8.4e9);
  EXPECT_EQ(rf->rf_max_TG_freq, 6e9);
}

TEST_F(Rf84, AttenuatorNeverInverted) {
  for (uint32_t hw : {0u, 2u, 3u, 7u}) {
    win.clear_log();
    rf->hw_version = hw;
    rf->set_ch_att(10);
    EXPECT_EQ(win.writes_to(0x1004), (std::vector<uint32_t>{21, 20})) << hw;
  }
  struct {
    double db;
    uint32_t code;
  } cases[] = {{0, 0}, {60, 60}, {75, 60}, {-3, 0}, {9.95, 10}, {9.8, 9}};
  for (const auto& c : cases) {
    win.clear_log();
    rf->set_ch_att(c.db);
    EXPECT_EQ(win.writes_to(0x1004), (std::vector<uint32_t>{c.code * 2 + 1, c.code * 2})) << c.db;
  }
}

TEST_F(Rf84, TrackingGeneratorAttenuators) {
  struct {
    double level, cal;
    bool first;
    uint32_t value;
  } cases[] = {
      {-10, 0, false, 40},         // 10 dB in 0.5 dB codes, x 2
      {-50, 0, false, 124},        // clamped to -40, at most 31 dB
      {3, 0, false, 0},
      {-40, 0, true, 16 * 4 + 1},  // 9 dB over 31 limited to 8 dB
      {-35, 2.6, true, 14 * 4 + 1},  // 4 dB + round(2.6)
      {-20, 0, true, 1},
      {-20, 40, true, 62 * 4 + 1},  // at most 31 dB
      {-35, -2, true, 8 * 4 + 1},   // negative calibration counts 0
  };
  for (const auto& c : cases) {
    win.clear_log();
    if (c.first) {
      rf->set_tg_att1(c.level, c.cal);
    } else {
      rf->set_tg_att2(c.level);
    }
    EXPECT_EQ(win.writes_to(0x101C), std::vector<uint32_t>{c.value & 0xFFu})
        << "level " << c.level << " cal " << c.cal << " first " << c.first;
  }
}

TEST_F(Rf84, SwitchByteLoPowerAndCalibrationSource) {
  EXPECT_EQ(rf->get_sw_reg_val(true, false, 0), 0x2D);
  EXPECT_EQ(rf->get_sw_reg_val(false, true, 4), 0xCE);
  EXPECT_EQ(rf->get_sw_reg_val(true, false, 6), 0x31);
  rf->set_RF_control(true, true, 0);  // preamplifier switched on: only bits 5-6 first
  EXPECT_EQ(win.writes_to(0x1000), (std::vector<uint32_t>{0x40, 0x4D}));
  EXPECT_EQ(win.paused_us(), 1000u);
  rf->set_RF_control(true, true, 3);
  rf->set_RF_IN(false);
  rf->set_RF_IN(true);
  EXPECT_EQ(win.writes_to(0x1000), (std::vector<uint32_t>{0x40, 0x4D, 0x4D, 0xCD, 0x4D}));

  win.clear_log();
  uint32_t before = rf->lo_power();
  rf->set_power(8, true);
  rf->set_power(-1, true);
  EXPECT_TRUE(win.writes().empty());
  rf->set_tg_power_inte_100M(true, true);
  EXPECT_EQ(rf->lo_power(), before | 0x41u | 0x02u);
  rf->set_tg_power_inte_100M(false, false);
  EXPECT_EQ(rf->lo_power(), before & ~0x43u);
  rf->rf_cal_100M();
  EXPECT_EQ(win.writes_to(0x1030), std::vector<uint32_t>{2});

  EXPECT_EQ(rf->DDS_FFT_Start_freq(0, false), 0x40000000u);
  EXPECT_EQ(rf->DDS_FFT_Start_freq(0, true), 0xA7000000u);
  EXPECT_EQ(rf->DDS_FFT_Start_freq(6, true), 0x27000000u);
  EXPECT_EQ(rf->get_VCO_loop_partv(2, 1), 0x10480000u | 44u | 16u);
  EXPECT_EQ(rf->get_VCO_loop_partv(0, 0), 0x10480000u | (40u & 0x2Fu));
}

TEST_F(Rf84, ConstructionProgramsTheStartUpState) {
  reg_window_ram w;
  rf_84 board(100e6, &w, reg_window::write_rf);
  // LO power switches 2, 3, 4, 0 (0x41), 5 one after the other, then all five written at once.
  EXPECT_EQ(w.writes_to(0x1018), (std::vector<uint32_t>{4, 12, 28, 0x5D, 0x7D, 31}));
  EXPECT_EQ(w.writes_to(0x1814), std::vector<uint32_t>{0});
  EXPECT_EQ(w.writes_to(0x1000), std::vector<uint32_t>{0x2D});  // band of 1 GHz, RF input
  EXPECT_EQ(w.writes_to(0x1004), (std::vector<uint32_t>{1, 0}));
  // LO1 for 1 GHz in calibration mode: 9.16 GHz from the HMC703 at 4.58 GHz, loop select on.
  EXPECT_EQ(w.writes_to(0x1048), std::vector<uint32_t>{44u | 0x10u});
  EXPECT_NEAR(hmc_freq(w, port_lo1, 0, 50e6) * 2, 9.16e9, 10.0);
  uint32_t reg9 = 0;
  ASSERT_TRUE(hmc_last(w, port_lo1, 0, 9, reg9));
  EXPECT_EQ(reg9, 0xBFCA0Au);
  // The tracking generator's LMX2592 starts with its reset word; 46 words follow.
  std::vector<uint64_t> tg = w.rf_words(port_tg, 3);
  ASSERT_EQ(tg.size(), 47u);
  EXPECT_EQ(tg.front(), 0x221Eu);
  EXPECT_EQ(tg.back(), 0x00221Cu);
  uint32_t v = 0;
  ASSERT_TRUE(lmx_last(w, port_tg, 0x1E, v));
  EXPECT_EQ(v, 0x0035u);  // doubler on
  // LO2 at 5.7 GHz: N 28.5 with prescale 2.
  ASSERT_TRUE(lmx_last(w, port_lo2, 0x26, v));
  EXPECT_EQ(v, 56u);
  ASSERT_TRUE(lmx_last(w, port_lo2, 0x2D, v));
  EXPECT_EQ(v, 500000u & 0xFFFFu);
  ASSERT_TRUE(lmx_last(w, port_lo2, 0x2C, v));
  EXPECT_EQ(v, 500000u >> 16);
  // LO3 at 2.396 GHz: 23 + 24/25 (960/1000 reduced), no reset word.
  std::vector<uint64_t> lo3 = w.rf_words(port_lo3, 3);
  ASSERT_EQ(lo3.size(), 46u);
  EXPECT_EQ(lo3.front(), 0x460000u);
  ASSERT_TRUE(lmx_last(w, port_lo3, 0x26, v));
  EXPECT_EQ(v, 46u);
  ASSERT_TRUE(lmx_last(w, port_lo3, 0x2D, v));
  EXPECT_EQ(v, 24u);
  ASSERT_TRUE(lmx_last(w, port_lo3, 0x29, v));
  EXPECT_EQ(v, 25u);
  EXPECT_GE(w.paused_us(), 100000u);
}

TEST_F(Rf84, IntegerBoundaryOffsets) {
  // Band 0: LO1 = f + 8.16 GHz in 100 MHz steps. Offsets of 1 kHz .. 25 MHz get 25 MHz added.
  struct {
    uint32_t hw;
    double f, offset;
  } cases[] = {
      {2, 43e6, -3e6 + 25e6},  // 3 %
      {2, 47e6, 3e6 + 25e6},   // 7 %
      {2, 57e6, 0},
      {2, 40e6, 0},                              // on the integer: nothing to move
      {3, 43e6, 22e6 - 0.073141592654 * 100e6},  // lands on a whole percent: moved towards zero
  };
  for (const auto& c : cases) {
    rf->hw_version = c.hw;
    EXPECT_NEAR(rf->get_offset_for_avoid_integ_side(c.f), c.offset, 1e-3) << c.f << " hw " << c.hw;
  }
}

TEST_F(Rf84, FixPointAtASpurMovesLo1AndLo2) {
  rf->hw_version = 2;
  // 1.62 GHz puts LO1 on the 9.78 GHz spur: both LOs move by -40 MHz, the IF follows.
  int32_t idx = -1;
  int64_t off = 0, iff = 0;
  double err = rf->set_FixPoint(1.62e9, -1, idx, off, iff, false);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(off, -40000000);
  EXPECT_EQ(iff, 8160000000LL);
  EXPECT_NEAR(hmc_freq(win, port_lo1, 0, 50e6) * 2, 9.74e9, 10.0);
  uint32_t v = 0;
  ASSERT_TRUE(lmx_last(win, port_lo2, 0x26, v));
  EXPECT_EQ(v, 56u);  // 5.66 GHz = 200 MHz x 28.3
  ASSERT_TRUE(lmx_last(win, port_lo2, 0x2D, v));
  EXPECT_EQ(v, 300000u & 0xFFFFu);
  EXPECT_EQ(win.writes_to(0x1048), std::vector<uint32_t>{44u | 16u});
  uint32_t reg9 = 0;
  hmc_last(win, port_lo1, 0, 9, reg9);
  EXPECT_EQ(reg9, 0xBFE850u);  // scan list entry up to 9.8 GHz
  EXPECT_NEAR(err, 0.0, 1000.0);

  // A version 3 board does not have this spur.
  int32_t i2 = -1;
  double o2 = 0;
  rf->hw_version = 3;
  EXPECT_FALSE(rf->get_offset_for_avoid_ibs(1.62e9, i2, o2));
  rf->hw_version = 2;
  EXPECT_TRUE(rf->get_offset_for_avoid_ibs(1.62e9 + 5e6, i2, o2));
  EXPECT_EQ(i2, 1);
  EXPECT_EQ(o2, 40e6);  // spur below LO1: the offset's sign flips
  // The high bands have no fixed-tuning spur search.
  EXPECT_FALSE(rf->get_offset_for_avoid_ibs(7.56e9, i2, o2));
}

TEST_F(Rf84, IntegerModeErrorMovesTheIfByWholeMegahertz) {
  reg_window_ram w;
  rf_84_integer board(100e6, &w, reg_window::write_rf);
  board.integer_only();
  w.clear_log();
  // 88.7 MHz: LO1 8.2487 GHz; integer mode reaches 8.25 GHz (+1.3 MHz): the IF moves by 1 MHz and
  // 0.3 MHz is left for the DDS.
  int32_t idx = -1;
  int64_t off = 0, iff = 0;
  double err = board.set_FixPoint(88.7e6, -1, idx, off, iff, false);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(off, 1000000);
  EXPECT_NEAR(err, 300000.0, 1000.0);
  uint32_t ref_div = 0;
  hmc_last(w, port_lo1, 0, 2, ref_div);
  EXPECT_EQ(ref_div, 4u);  // 25 MHz phase detector in integer mode
  uint32_t v = 0;
  ASSERT_TRUE(lmx_last(w, port_lo2, 0x2D, v));
  EXPECT_EQ(v, 505000u & 0xFFFFu);  // LO2 at 5.701 GHz
}

TEST_F(Rf84, SweepAcrossASpurSplitsTheSegmentAndShiftsLo1AndLo2) {
  rf->hw_version = 2;
  rf_sweep_t sw;
  sw.start = 1.0e9;
  sw.stop = 1.63e9;
  sw.rf_points = 631;  // LO1 9.16 .. 9.79 GHz in 1 MHz steps, across the 9.78 GHz spur
  rf->set703Part(sw, false, false);
  ASSERT_GE(rf->segs_built(), 2u);
  const Segment_config84_t& s0 = rf->segment(0);
  const Segment_config84_t& s1 = rf->segment(1);
  // The first segment runs up to the spur's lower edge (9.774 GHz): 614 steps, and the LO1 step word,
  // rounded down, adds the point that reaches it.
  EXPECT_EQ(s0.count, 615u);
  EXPECT_NEAR(seg_lo2(s0), 5.7e9, 1000.0);
  EXPECT_NEAR(seg_lo1_start(s0, 2), 9.16e9, 10.0);
  EXPECT_NEAR(9.16e9 + (s0.count - 1) * 1e6, 9.774e9, 1e3);
  // The next one crosses the spur up to its upper edge with LO1 and LO2 40 MHz lower.
  EXPECT_NEAR(seg_lo2(s1), 5.66e9, 1000.0);
  EXPECT_NEAR(seg_lo1_start(s1, 2), 9.775e9 - 40e6, 2e3);
  EXPECT_GE(seg_lo1_start(s1, 2) + 40e6 + (s1.count - 1) * 1e6, 9.786e9 - 1e3);
  EXPECT_LE(s1.count, 14u);
  EXPECT_NEAR(seg_lo3(s1), 2.396e9, 1.0);
  uint32_t total = 0;
  for (uint32_t i = 0; i < rf->segs_built(); ++i) {
    const Segment_config84_t& s = rf->segment(i);
    total += s.count;
    EXPECT_EQ(s.filter1, 0x10000000u | 0x2Du) << i;
    EXPECT_EQ(s.filter2, 0x10480000u | 44u | 16u) << i;
    EXPECT_EQ(s.DDS_Start_freq, 0x40000000u) << i;
    EXPECT_EQ(s.TG_LO, 0u) << i;
    EXPECT_EQ(s.delay, 51200u) << i;
    EXPECT_EQ(s.IF_comp, 16777216u) << i;
  }
  EXPECT_EQ(sw.rf_points, total);
  uint32_t size = 0, count = 0;
  EXPECT_NE(rf->get_segment_data(size, count), nullptr);
  EXPECT_EQ(size, 132u);
  EXPECT_EQ(count, rf->segs_built());

  // With the tracking generator on, no spur is avoided.
  sw.rf_points = 631;
  sw.tg_on = true;
  rf->set703Part(sw, false, false);
  EXPECT_EQ(rf->segs_built(), 1u);
  EXPECT_EQ(sw.rf_points, rf->segment(0).count);
}

TEST_F(Rf84, ShiftedSegmentCarriesTheIfBandLevelChange) {
  // The first IF's band is 2 dB lower 40 MHz below its centre: the segment tuned there gains 2 dB.
  std::string no_file = ::testing::TempDir() + "rf84_no_calfile.cal";
  CCalFile cal("SN", no_file.c_str());
  std::vector<CCalFile::IF_band_table_t>* bands = rf->get_IF_band_table();
  (*bands)[0].table[9] = -2.0f;  // entry 9: offset -50 MHz + 10 x 1 MHz
  cal.set_IF_band_table(bands);
  rf->hw_version = 2;
  rf_sweep_t sw;
  sw.start = 1.0e9;
  sw.stop = 1.63e9;
  sw.rf_points = 631;
  rf->set703Part(sw, false, false);
  cal.set_IF_band_table(nullptr);
  ASSERT_GE(rf->segs_built(), 2u);
  EXPECT_EQ(rf->segment(0).IF_comp, 16777216u);
  EXPECT_EQ(rf->segment(1).IF_comp, static_cast<uint32_t>(std::lround(std::pow(10.0, 0.1) * 16777216.0)));
}

TEST_F(Rf84, SweepAcrossAHighBandSpurShiftsLo2AndLo3) {
  rf->hw_version = 2;
  rf_sweep_t sw;
  sw.start = 7.5e9;
  sw.stop = 7.6e9;
  sw.rf_points = 101;  // LO1 11.02 .. 11.12 GHz across the 11.08 GHz spur of the second IF
  rf->set703Part(sw, false, false);
  ASSERT_GE(rf->segs_built(), 3u);
  const Segment_config84_t& s0 = rf->segment(0);
  const Segment_config84_t& s1 = rf->segment(1);
  EXPECT_NEAR(11.02e9 + (s0.count - 1) * 1e6, 11.074e9, 1e3);  // up to the spur's lower edge
  EXPECT_NEAR(seg_lo2(s0), 5.98e9, 1000.0);
  EXPECT_NEAR(seg_lo3(s0), 2.396e9, 1.0);
  EXPECT_GE(seg_lo1_start(s1, 4) + (s1.count - 1) * 1e6, 11.086e9 - 1e3);
  EXPECT_LE(s1.count, 14u);
  EXPECT_NEAR(seg_lo2(s1), 6.0e9, 1000.0);   // +20 MHz
  EXPECT_NEAR(seg_lo3(s1), 2.416e9, 1.0);    // +20 MHz: the second IF moves, 64 MHz stays
  EXPECT_NEAR(seg_lo1_start(s1, 4), 11.075e9, 2e3);  // LO1 not shifted
  EXPECT_NEAR(seg_lo2(rf->segment(2)), 5.98e9, 1000.0);  // back to normal after the spur
}

TEST_F(Rf84, Lmx2592ReportsTheFrequencyItProgrammed) {
  EXPECT_NEAR(rf->set_lmx2592_freq(port_lo2, 5.66e9), 5.66e9, 1.0);
  EXPECT_NEAR(rf->set_lmx2592_freq(port_tg, 8.16e9), 8.16e9, 1.0);
  // Below 3.55 GHz the output divider (3) is on: the result is the output, not the VCO frequency.
  win.clear_log();
  EXPECT_NEAR(rf->set_lmx2592_freq(port_lo2, 3e9), 3e9, 1.0);
  uint32_t v = 0;
  ASSERT_TRUE(lmx_last(win, port_lo2, 0x30, v));
  EXPECT_EQ(v, 0x03FCu);
  ASSERT_TRUE(lmx_last(win, port_lo2, 0x26, v));
  EXPECT_EQ(v, 2u * 45u);  // 3 x 3 GHz / 100 MHz / 2 = 45
}

TEST_F(Rf84, GreatestCommonDivisor) {
  EXPECT_EQ(rf_84::get_max_common_divisor(0, 5), 1u);
  EXPECT_EQ(rf_84::get_max_common_divisor(12, 18), 6u);
  EXPECT_EQ(rf_84::get_max_common_divisor(7, 0), 7u);  // returns instead of looping
  EXPECT_EQ(rf_84::get_max_common_divisor(160000, 1000000), 40000u);
}

}  // namespace
}  // namespace test_rf_84
