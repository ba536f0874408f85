// The 3.6 GHz board's front end, checked through what it writes into the register window.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/reg_window_ram.h"
#include "physics/rf_36.h"
#include "tests/physics/test_rf_helpers.h"

namespace test_rf_36 {
namespace {

using rf_test::hmc_freq;
using rf_test::hmc_last;

constexpr uint32_t port_lo1 = 0x1020;  // HMC703 (chip bit 0) and HMC833 (chip bit 1)
constexpr uint32_t port_lo23 = 0x1008;  // HMC820 (chip bit 0) and HMC821 (chip bit 1)

struct Rf36 : ::testing::Test {
  reg_window_ram win;
  std::unique_ptr<rf_36> rf;
  void SetUp() override {
    rf = std::make_unique<rf_36>(100e6, &win, reg_window::write_rf);
    win.clear_log();
  }
};

// Frequency of LO2 held in a segment's HMC820 words (doubler on: N counts 200 MHz).
double seg_lo2(const Segment_config36_t& s) {
  rf_test::hmc_t i = rf_test::hmc_decode(s.lo2Data[1]);
  rf_test::hmc_t f = rf_test::hmc_decode(s.lo2Data[2]);
  EXPECT_EQ(i.addr, 3u);
  EXPECT_EQ(f.addr, 4u);
  return (i.value + f.value / 16777216.0) * 200e6;
}

TEST_F(Rf36, BandTableAndIfBandRecord) {
  struct row_t {
    double maxfreq;
    uint32_t fremulti, fdpdiv;
    double delay;
    uint8_t key;
  };
  const row_t expect[] = {{1.134e9, 2, 1, 0.001, 12}, {2.534e9, 2, 1, 0.001, 6}, {100e9, 4, 2, 0.001, 3}};
  ASSERT_EQ(rf->get_segments_num(), 3u);
  for (int b = 0; b < 3; ++b) {
    const rf_36::band_t& t = rf_36::freq_segment_table[b];
    EXPECT_EQ(t.maxfreq, expect[b].maxfreq) << b;
    EXPECT_EQ(t.fremulti, expect[b].fremulti) << b;
    EXPECT_EQ(t.fdpdiv, expect[b].fdpdiv) << b;
    EXPECT_EQ(t.delay, expect[b].delay) << b;
    EXPECT_EQ(t.switch_key, expect[b].key) << b;
  }
  std::vector<double> parts = {1, 2, 3, 4};
  rf->set_rf_part(parts);
  EXPECT_EQ(parts, (std::vector<double>{1.134e9, 2.534e9, 100e9}));

  auto* ifb = rf->get_IF_band_table();
  ASSERT_NE(ifb, nullptr);
  ASSERT_EQ(ifb->size(), 1u);
  EXPECT_EQ((*ifb)[0].IF_index, 1u);
  EXPECT_EQ((*ifb)[0].IF_freq, 5.413e9);
  EXPECT_EQ((*ifb)[0].start_offset, 5.383e9);
  EXPECT_EQ((*ifb)[0].step, 2e6);
  EXPECT_EQ((*ifb)[0].table, std::vector<float>(30, 0.0f));
  EXPECT_EQ(rf->rf_max_freq, 3.6e9);
  EXPECT_EQ(rf->rf_max_TG_freq, 3.6e9);
  EXPECT_EQ(rf->get_tg_cal_addr(), 0x101C);
  EXPECT_EQ(rf->get_IF1_freq(0), 5413000000LL);
  EXPECT_FALSE(rf->is_freq_reverse(3e9));
}

TEST_F(Rf36, FrequencyPartsAndBandDelays) {
  struct {
    double f;
    uint8_t band;
  } cases[] = {{0, 0}, {1.134e9, 0}, {1.134e9 + 1, 1}, {2.534e9, 1}, {2.6e9, 2}, {200e9, 0}};
  for (const auto& c : cases) EXPECT_EQ(rf->get_freq_part(c.f), c.band) << c.f;
  EXPECT_DOUBLE_EQ(rf->get_segments_delays(100e6, 1e9), 0.001);
  EXPECT_DOUBLE_EQ(rf->get_segments_delays(100e6, 2e9), 0.002);
  EXPECT_DOUBLE_EQ(rf->get_segments_delays(2e9, 3.6e9), 0.002);
  EXPECT_DOUBLE_EQ(rf->get_segments_delays(100e6, 3.6e9), 0.003);
}

TEST_F(Rf36, AttenuatorCodeInvertedUpToVersionTwo) {
  struct {
    uint32_t hw;
    double db;
    uint32_t first;
  } cases[] = {
      {2, 10, 212},   // (not 10) and 63 = 53
      {0, 0, 252},    // 63 x 4
      {2, 100, 12},   // clamped to 60: (not 60) and 63 = 3
      {3, 10, 40},    // written as is
      {7, 60, 240},
      {3, -5, 0},     // clamped to 0
      {3, 9.95, 40},  // +0.1 before truncation
  };
  for (const auto& c : cases) {
    win.clear_log();
    rf->hw_version = c.hw;
    rf->set_ch_att(c.db);
    EXPECT_EQ(win.writes_to(0x1004), (std::vector<uint32_t>{c.first, c.first + 1}))
        << "hw " << c.hw << " att " << c.db;
  }
}

TEST_F(Rf36, TrackingGeneratorAttenuators) {
  struct {
    uint32_t hw;
    double level, cal;
    bool first;  // set_tg_att1 (true) or set_tg_att2
    uint32_t value;
  } cases[] = {
      {3, -10, 0, false, 20 * 4 + 1},         // 10 dB in 0.5 dB steps
      {3, -50, 0, false, 63 * 4 + 1},         // at most 31.5 dB
      {3, 5, 0, false, 0 * 4 + 1},            // levels above 0 dBm take no attenuation
      {2, -10, 0, false, (~20u & 63u) * 4 + 1},
      {3, -20, 0, true, 0},                   // the first attenuator only works below -31.5 dBm
      {3, -40, 0, true, 17 * 4},              // 8.5 dB at most
      {3, -45, 2, true, 21 * 4},              // clamped to -40, then calibration added
      {2, -40, 0, true, (~17u & 63u) * 4},
      {3, -35, -3, true, 7 * 4},              // negative calibration counts 0
  };
  for (const auto& c : cases) {
    win.clear_log();
    rf->hw_version = c.hw;
    if (c.first) {
      rf->set_tg_att1(c.level, c.cal);
    } else {
      rf->set_tg_att2(c.level);
    }
    EXPECT_EQ(win.writes_to(0x101C), std::vector<uint32_t>{c.value & 0xFFu})
        << "hw " << c.hw << " level " << c.level << " first " << c.first;
  }
}

TEST_F(Rf36, SwitchByteAndPreamplifierChange) {
  EXPECT_EQ(rf->get_sw_reg_val(true, false, 0), 0x40 | 0x20 | 12);
  EXPECT_EQ(rf->get_sw_reg_val(false, true, 2), 0x10 | 3);
  EXPECT_EQ(rf->get_sw_reg_val(true, true, 4), 0x40 | 0x10 | 6);  // band taken modulo 3

  rf->set_RF_control(true, false, 1);  // preamplifier stays off: one write
  EXPECT_EQ(win.writes_to(0x1000), std::vector<uint32_t>{0x66});
  win.clear_log();
  rf->set_RF_control(true, true, 1);  // switched on: both paths open first, then 1 ms
  EXPECT_EQ(win.writes_to(0x1000), (std::vector<uint32_t>{0x46, 0x56}));
  EXPECT_EQ(win.paused_us(), 1000u);
  win.clear_log();
  rf->set_RF_IN(false);
  rf->set_RF_IN(true);
  EXPECT_EQ(win.writes_to(0x1000), (std::vector<uint32_t>{0x16, 0x56}));
}

TEST_F(Rf36, TrackingGeneratorPowerAndCalibrationSource) {
  rf->set_tg_power_inte_100M(true, false);
  rf->set_tg_power_inte_100M(false, true);
  rf->rf_cal_100M();
  EXPECT_EQ(win.writes_to(0x1018), (std::vector<uint32_t>{2, 1, 1}));
  win.clear_log();
  rf->set_tg_sw_inte_100M(true, false);
  uint32_t reg5 = 0, reg8 = 0;
  // The HMC833 (chip bit 1) at the first IF: N = 5.413 GHz / 2 / 100 MHz = 27.065, fraction truncated.
  ASSERT_TRUE(hmc_last(win, port_lo1, 1, 8, reg8));
  EXPECT_EQ(reg8, 0xC1BEFFu);
  uint32_t n = 0, frac = 0;
  hmc_last(win, port_lo1, 1, 3, n);
  hmc_last(win, port_lo1, 1, 4, frac);
  EXPECT_EQ(n, 27u);
  EXPECT_EQ(frac, static_cast<uint32_t>(0.065 * 16777216.0));
  (void)reg5;
  EXPECT_EQ(win.writes_to(0x1018), std::vector<uint32_t>{2});
}

TEST_F(Rf36, ConstructionProgramsTheStartUpState) {
  reg_window_ram w;
  rf_36 board(100e6, &w, reg_window::write_rf);
  // Attenuator at 60 dB (inverted: the version is not known yet), switches for each band in turn.
  std::vector<uint32_t> att = w.writes_to(0x1004);
  EXPECT_EQ(att, (std::vector<uint32_t>{12, 13}));
  EXPECT_EQ(w.writes_to(0x1000), (std::vector<uint32_t>{0x6C, 0x66, 0x63}));
  // LO3 at 930 MHz (HMC821, N = 2 f / 50 MHz = 37.2), LO2 at 4.547 GHz in integer mode.
  EXPECT_NEAR(hmc_freq(w, port_lo23, 1, 50e6) / 2, 930e6, 1.0);
  uint32_t reg6 = 0;
  ASSERT_TRUE(hmc_last(w, port_lo23, 0, 6, reg6));
  EXPECT_EQ(reg6, 0x2003CAu);
  // LO1 for 100 MHz in calibration mode: 5.513 GHz / 2 = 50 MHz x 55.13.
  uint32_t n = 0, frac = 0;
  hmc_last(w, port_lo1, 0, 3, n);
  hmc_last(w, port_lo1, 0, 4, frac);
  EXPECT_EQ(n, 55u);
  EXPECT_EQ(frac, 2181038u);
  EXPECT_GE(w.paused_us(), 1000u + 1000u + 3 * 2000u + 1000u + 1000u);
}

TEST_F(Rf36, Hmc703WordsForFractionalAndIntegerTuning) {
  double p = rf->set_hmc703_freq(2.75e9 + 12345.0, true);
  std::vector<uint32_t> addrs, values;
  for (uint64_t w : win.rf_words(port_lo1, 4)) {
    rf_test::hmc_t h = rf_test::hmc_decode(w);
    EXPECT_EQ(h.cs, 0u);
    addrs.push_back(h.addr);
    values.push_back(h.value);
  }
  EXPECT_EQ(addrs, (std::vector<uint32_t>{1, 2, 5, 6, 7, 8, 9, 11, 13, 3, 4}));
  EXPECT_EQ(values[1], 2u);
  EXPECT_EQ(values[2], 0xB29D08u);
  EXPECT_EQ(values[3], 0x1D1Eu);
  EXPECT_EQ(values[9], 55u);
  EXPECT_EQ(values[10], static_cast<uint32_t>(std::lround(12345.0 / 50e6 * 16777216.0)));
  EXPECT_NEAR(p, 2.75e9 + 12345.0, 50e6 / 16777216.0);

  win.clear_log();
  EXPECT_EQ(rf->set_hmc703_freq(2.77e9, false), 2.75e9);  // N 55.4 rounded to 55
  uint32_t reg6 = 0, frac = 1;
  hmc_last(win, port_lo1, 0, 6, reg6);
  hmc_last(win, port_lo1, 0, 4, frac);
  EXPECT_EQ(reg6, 0x1D3Eu);
  EXPECT_EQ(frac, 0u);
}

TEST_F(Rf36, Hmc820DividerAndDoubler) {
  struct {
    double f;
    uint32_t div_word, dbl_word;
  } cases[] = {{1.2e9, 0xF80D, 0xAB95}, {3e9, 0xE80D, 0xAB95}, {4.547e9, 0xE80D, 0xA395}};
  for (const auto& c : cases) {
    win.clear_log();
    double p = rf->set_hmc820_freq(port_lo23, c.f, true);
    EXPECT_NEAR(p, c.f, 10.0) << c.f;
    std::vector<uint32_t> reg5;
    for (uint64_t w : win.rf_words(port_lo23, 4)) {
      rf_test::hmc_t h = rf_test::hmc_decode(w);
      if (h.addr == 5) reg5.push_back(h.value);
    }
    EXPECT_EQ(reg5, (std::vector<uint32_t>{c.div_word, c.dbl_word, 0xD11D, 5})) << c.f;
  }
}

TEST_F(Rf36, IntegerBoundaryOffsets) {
  // Band 0 steps LO1 by 100 MHz (f + 5.413 GHz): 190 MHz puts LO1 3 % above 5.6 GHz, 194 MHz at 7 %.
  struct {
    double f;
    int64_t offset;
  } cases[] = {
      {190e6, -3000000},  // 3 %: onto the integer
      {194e6, 3000000},   // 7 %: out to 10 %
      {188e6, -1000000},  {196e6, 1000000},  {150e6, 0}, {200e6, 0},
      {180e6, -3000000},  // 93 %: back to 90 %
      {184e6, 3000000},   // 97 %: onto the next integer
      {3e9, 7000000},     // band 2 steps by 200 MHz: 6.5 % goes to 10 %
  };
  for (const auto& c : cases) EXPECT_EQ(rf->get_offset_for_avoid_integ_side(c.f), c.offset) << c.f;
}

TEST_F(Rf36, FixPointMovesLo1AndLo2TogetherAwayFromTheBoundary) {
  int32_t idx = -1;
  int64_t off = 0, iff = 0;
  double err = rf->set_FixPoint(190e6, -1, idx, off, iff, false);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(off, -3000000);
  EXPECT_EQ(iff, 5413000000LL);
  EXPECT_NEAR(hmc_freq(win, port_lo1, 0, 50e6) * 2, 5.6e9, 1.0);    // LO1 on the integer
  EXPECT_NEAR(hmc_freq(win, port_lo23, 0, 200e6), 4.544e9, 20.0);   // LO2 follows: IF2 stays 866 MHz
  EXPECT_NEAR(err, 0.0, 100.0);

  // Forced fractional tuning keeps the wanted frequency and LO2 at its nominal value.
  win.clear_log();
  idx = -1;
  off = 0;
  err = rf->set_FixPoint(190e6, -1, idx, off, iff, true);
  EXPECT_EQ(idx, -1);
  EXPECT_EQ(off, 0);
  EXPECT_NEAR(hmc_freq(win, port_lo1, 0, 50e6) * 2, 5.603e9, 10.0);
  EXPECT_NEAR(hmc_freq(win, port_lo23, 0, 200e6), 4.547e9, 20.0);
  EXPECT_NEAR(err, 0.0, 100.0);

  // LO1 in calibration mode: no offset, fractional.
  win.clear_log();
  EXPECT_NEAR(rf->set_LO1_FixPoint(190e6, true, -1), 0.0, 10.0);
  EXPECT_NEAR(hmc_freq(win, port_lo1, 0, 50e6) * 2, 5.603e9, 10.0);
}

TEST_F(Rf36, SweepEndsASegmentTenMegahertzBeforeTheSpur) {
  rf_sweep_t sw;
  sw.start = 1.2e9;
  sw.stop = 2.4e9;
  sw.rf_points = 1201;  // 1 MHz steps, span of at least 1 GHz: no boundary avoidance
  double delay = rf->set703Part(sw, false, false);
  EXPECT_DOUBLE_EQ(delay, rf->segs_built() * 0.001);
  uint32_t size = 0, count = 0;
  const uint32_t* data = rf->get_segment_data(size, count);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 68u);
  ASSERT_GE(count, 3u);
  EXPECT_EQ(rf->segment(0).count, 792u);  // 1.2 GHz ... 1.991 GHz
  EXPECT_NEAR(seg_lo2(rf->segment(0)), 4.547e9, 20.0);
  bool shifted = false;
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    total += rf->segment(i).count;
    if (std::fabs(seg_lo2(rf->segment(i)) - 4.527e9) < 20.0) shifted = true;  // -20 MHz across 2.002 GHz
    EXPECT_EQ(rf->segment(i).filter1, 0x10000000u | 0x40 | 0x20 | 6) << i;
    EXPECT_EQ(rf->segment(i).filter2, rf->segment(i).filter1) << i;
    EXPECT_EQ(rf->segment(i).delay, 51200u) << i;           // 1 ms in 19.53125 ns units
    EXPECT_EQ(rf->segment(i).IF_comp, 16777216u) << i;      // no calibration object: 0 dB
  }
  EXPECT_TRUE(shifted);
  EXPECT_EQ(sw.rf_points, total);
}

TEST_F(Rf36, NarrowSweepSegmentsStayClearOfIntegerBoundaries) {
  rf_sweep_t sw;
  sw.start = 100e6;
  sw.stop = 300e6;
  sw.rf_points = 201;
  rf->set703Part(sw, false, false);
  // LO1 starts at 5.513 GHz (13 % past an integer): the first segment runs to 90 %, 77 points.
  EXPECT_EQ(rf->segment(0).count, 77u);
  EXPECT_NEAR(seg_lo2(rf->segment(0)), 4.547e9, 20.0);
  bool down = false, up = false;
  for (uint32_t i = 0; i < rf->segs_built(); ++i) {
    double lo2 = seg_lo2(rf->segment(i));
    down = down || std::fabs(lo2 - 4.537e9) < 20.0;  // near the next integer: 10 % of the step back
    up = up || lo2 > 4.547e9 + 1e6;                   // just past it: out to 10 %
  }
  EXPECT_TRUE(down);
  EXPECT_TRUE(up);
  EXPECT_GT(rf->segs_built(), 3u);
}

TEST_F(Rf36, SegmentTableStaysWithinItsSizeAndPlansEveryPoint) {
  rf_sweep_t sw;
  sw.start = 100e6;
  sw.stop = 150e6;
  sw.fft_sweep = true;  // 10 MHz steps from 105 MHz, boundary avoidance in FFT mode: short segments
  sw.rf_points = 9000;
  rf->set703Part(sw, false, true);
  // Avoidance runs for the first 237 segments only; the rest of each band is then one segment.
  uint32_t segs = rf->segs_built();
  EXPECT_LE(segs, 240u);
  EXPECT_GT(segs, 237u);
  uint32_t total = 0;
  for (uint32_t i = 0; i < segs; ++i) {
    total += rf->segment(i).count;
    if (i < 237) {
      EXPECT_LE(rf->segment(i).count, 20u) << i;
    }
  }
  EXPECT_GT(rf->segment(segs - 1).count, 1000u);
  EXPECT_EQ(sw.rf_points, total);
  EXPECT_EQ(total, 9000u);
}

TEST_F(Rf36, SinglePointAndEmptySweeps) {
  rf_sweep_t sw;
  sw.start = sw.stop = 1e9;
  sw.rf_points = 1;
  rf->set703Part(sw, false, false);
  EXPECT_EQ(rf->segs_built(), 1u);
  EXPECT_EQ(sw.rf_points, 1u);
  sw.rf_points = 0;
  EXPECT_EQ(rf->set703Part(sw, true, false), 0.0);
  EXPECT_EQ(rf->segs_built(), 0u);
}

}  // namespace
}  // namespace test_rf_36
