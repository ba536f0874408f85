/*
 * Checks the plain calculations behind the VSA demodulation, which need no parameter object. The
 * size tests turn a symbol rate, a symbol count and the samples per symbol into sample counts, FFT
 * lengths and axis ranges. The constellation tests fill a caller's array with points, and the last
 * test uses such an array to map symbols to points and to decide received points back to symbols.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "parameter/vsa/param_vsa_calc.h"

namespace test_param_vsa_calc {

using calc = param_vsa_meas_calc;

// The capture lasts 1.2 times the 250 μs of 16 symbols: 300 μs * 1.28 MHz = 384 samples, and the
// FFT is the next power of two. One bin is 1.28 MHz / 512 = 2.5 kHz, so 1 MHz gives 400 steps and
// 401 points. The demodulated part has 15 * 4 + 1 = 61 points.
TEST(VsaSize, DefaultsWithFlatTop) {
  const vsa_demod_size_t s = calc::cal_vsa_size(64000, 16, 4, calc::wnd_type_conver(1));
  EXPECT_DOUBLE_EQ(s.cap_fs, 1.28e6);
  EXPECT_DOUBLE_EQ(s.dmd_fs, 256e3);
  EXPECT_EQ(s.cap_time_size, 384u);
  EXPECT_NEAR(s.cap_time_range[0], -40.625e-6, 1e-12);
  EXPECT_NEAR(s.cap_time_range[1], 258.59375e-6, 1e-12);
  EXPECT_EQ(s.cap_fft_len, 512u);
  EXPECT_EQ(s.cap_freq_size, 401u);
  EXPECT_DOUBLE_EQ(s.cap_freq_range[0], -500e3);
  EXPECT_DOUBLE_EQ(s.cap_freq_range[1], 500e3);
  EXPECT_EQ(s.dmd_time_size, 61u);
  EXPECT_DOUBLE_EQ(s.dmd_time_range[1], 15.0);
  EXPECT_EQ(s.dmd_fft_len, 64u);
  EXPECT_EQ(s.dmd_freq_size, 51u);
  EXPECT_DOUBLE_EQ(s.dmd_freq_range[0], -100e3);
  EXPECT_NEAR(s.cap_freq_rbw, 12731.3, 0.1);
  EXPECT_NEAR(s.dmd_freq_rbw, 16029.0, 0.1);
}

TEST(VsaSize, FastRateWithHann) {
  const vsa_demod_size_t s = calc::cal_vsa_size(6.4e6, 2048, 4, calc::wnd_type_conver(0));
  EXPECT_DOUBLE_EQ(s.cap_fs, 25.6e6);
  // 384 μs at 25.6 MHz is 9830.4 samples, and the fraction is dropped.
  EXPECT_EQ(s.cap_time_size, 9830u);
  EXPECT_EQ(s.cap_fft_len, 16384u);
  EXPECT_EQ(s.cap_freq_size, 12801u);
  EXPECT_EQ(s.dmd_time_size, 8189u);
  EXPECT_EQ(s.dmd_fft_len, 8192u);
  EXPECT_EQ(s.dmd_freq_size, 6401u);
  EXPECT_DOUBLE_EQ(s.cap_freq_range[1] - s.cap_freq_range[0], 20e6);
}

TEST(VsaConst, QamCornersArePeakOne) {
  cf32_t c[16];
  EXPECT_FLOAT_EQ(calc::comm_digital_const(2, 16, c, 'm'), 1.0f);
  EXPECT_NEAR(c[0].re, 0.7071068f, 1e-6);
  EXPECT_NEAR(c[15].im, -0.7071068f, 1e-6);
  // Point 5 is an inner one. The levels are in the ratio 3 to 1, so it lies at a third of the
  // corner's 0.7071.
  EXPECT_NEAR(c[5].re, 0.7071068f / 3, 1e-6);
}

// Every format gives M distinct points on or inside the unit circle with peak exactly 1.
TEST(VsaConst, EveryFormatHasDistinctPoints) {
  const std::pair<uint8_t, uint32_t> formats[] = {{0, 2}, {0, 4}, {0, 8}, {0, 16}, {1, 2},
                                                   {1, 4}, {1, 8}, {1, 16}, {2, 16}};
  for (const auto& f : formats) {
    cf32_t c[16];
    // The filler lies far outside the unit circle, so a point that the function does not write
    // fails the check below.
    for (auto& p : c) p = {99.0f, 99.0f};
    EXPECT_FLOAT_EQ(calc::comm_digital_const(f.first, f.second, c, 'M'), 1.0f);
    std::set<std::pair<long, long>> pts;
    for (uint32_t k = 0; k < f.second; ++k) {
      EXPECT_LE(std::hypot(c[k].re, c[k].im), 1.0f + 1e-6f);
      // Rounding to a ten-thousandth makes points that differ only by float error equal, so the
      // size of the set is the number of truly distinct points.
      pts.insert({std::lround(c[k].re * 1e4), std::lround(c[k].im * 1e4)});
    }
    EXPECT_EQ(pts.size(), f.second) << "type " << int(f.first) << " M " << f.second;
  }
  cf32_t c[16];
  EXPECT_NEAR(calc::comm_digital_const(0, 16, c, 'M'), 1.0f, 1e-6);
  EXPECT_NEAR(c[1].re, -13.0f / 15, 1e-6);
  EXPECT_EQ(calc::comm_digital_const(2, 4, c, 'M'), 0.0f);  // no 4-point QAM
}

TEST(VsaConst, MappingAndDemapping) {
  cf32_t c[16];
  calc::comm_digital_const(2, 16, c, 'M');
  // Symbol 16 is one past the last point and is mapped to point 0.
  const uint32_t sym[3] = {16, 5, 0};
  cf32_t y[3];
  EXPECT_EQ(calc::comm_symbol_mapping(sym, 3, 16, c, y), 3u);
  EXPECT_EQ(y[0].re, c[0].re);
  EXPECT_EQ(y[1].im, c[5].im);
  // Midway between points 0 and 1 decides the lower index; a slightly moved point its neighbour.
  const cf32_t rx[3] = {{(c[0].re + c[1].re) / 2, c[0].im}, {c[6].re + 0.01f, c[6].im}, {-2.0f, -2.0f}};
  uint32_t out[3];
  EXPECT_EQ(calc::comm_symbol_demapping(rx, 3, 16, c, out), 3u);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 6u);
  EXPECT_EQ(out[2], 15u);
}

}  // namespace test_param_vsa_calc
