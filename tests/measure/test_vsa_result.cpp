// Display traces taken out of a published VSA result.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "measure/mtd_vsa.h"

namespace {

std::unique_ptr<mtd_vsa_result_t> result_with(uint32_t cap_fft, uint32_t dmd_time) {
  auto r = std::make_unique<mtd_vsa_result_t>();
  vsa_data_t& v = r->vsa;
  v.cap.time_size = 384;
  v.cap.freq_size = cap_fft;
  v.dem.size_time = dmd_time;
  v.dem.size_freq = 64;
  for (uint32_t k = 0; k < cap_fft; ++k) v.cap.freq_trace[k] = {0.1f, 0.0f};
  for (uint32_t k = 0; k < dmd_time; ++k) v.dem.pha_time[k] = {float(k), 0.0f};
  return r;
}

}  // namespace

TEST(VsaResult, KindsAndSizes) {
  auto r = result_with(512, 61);
  uint32_t n = 99;
  EXPECT_EQ(mtd_vsa::get_comp_data(10, 0, &n, nullptr, 0, r.get()), nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(mtd_vsa::get_comp_data(9, 0, &n, nullptr, 0, r.get()), r->vsa.dem.pha_time);
  EXPECT_EQ(n, 61u);
  EXPECT_EQ(mtd_vsa::get_comp_data(1, 0, &n, nullptr, 0, r.get()), r->vsa.cap.freq_trace);
  EXPECT_EQ(n, 512u);
  EXPECT_EQ(mtd_vsa::get_comp_data(7, 0, &n, nullptr, 0, r.get()), r->vsa.dem.evm_freq);
  EXPECT_EQ(n, 64u);
  // A record claiming more points than its arrays hold is cut to the arrays.
  r->vsa.dem.size_time = 1u << 30;
  mtd_vsa::get_comp_data(2, 0, &n, nullptr, 0, r.get());
  EXPECT_EQ(n, k_vsa_trace_max);
}

TEST(VsaResult, CaptureSpectrumInDbmAndFormats) {
  auto r = result_with(512, 61);
  std::vector<float> out(1000, -1.0f);
  uint32_t n = 0;
  mtd_vsa::get_comp_data(1, 0, &n, out.data(), 1000, r.get());
  EXPECT_EQ(mtd_vsa::complex_to_real(1, 0, r->vsa.cap.freq_trace, 512, out.data(), 1000), 401u);  // 0.78125 * 512 + 1
  EXPECT_NEAR(out[0], 10 * std::log10(20 * 0.01), 1e-4);  // 0.1 V rms into 50 ohm: -6.99 dBm
  EXPECT_EQ(mtd_vsa::complex_to_real(1, 4, r->vsa.cap.freq_trace, 512, out.data(), 1000), 0u);
  EXPECT_EQ(mtd_vsa::complex_to_real(9, 2, r->vsa.dem.pha_time, 61, out.data(), 1000), 61u);
  EXPECT_EQ(out[60], 60.0f);
  EXPECT_EQ(mtd_vsa::complex_to_real(9, 7, r->vsa.dem.pha_time, 61, out.data(), 1000), 61u);
  EXPECT_EQ(out[60], 0.0f);
  EXPECT_EQ(mtd_vsa::complex_to_real(9, 0, r->vsa.dem.pha_time, 0, out.data(), 1000), 0u);
}

// A buffer one value short of the count is left untouched and nothing is reported as written.
TEST(VsaResult, ShortBufferWritesNothing) {
  auto r = result_with(512, 61);
  std::vector<float> out(400, -1.0f);
  EXPECT_EQ(mtd_vsa::complex_to_real(1, 1, r->vsa.cap.freq_trace, 512, out.data(), 400), 0u);
  for (float v : out) ASSERT_EQ(v, -1.0f);
}
