// Display traces taken out of a published VSA result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "measure/mtd_vsa.h"

namespace test_vsa_result {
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

// The publication copies each array only up to its count: the copy must read as a whole copy of the
// record, also after a smaller capture follows a larger one (the larger one's tail is cleared) and
// for every array of the record (the symbols up to the time count).
TEST(VsaResult, CopyUsedReadsAsAWholeCopy) {
  auto filled = [](uint32_t ct, uint32_t cf, uint32_t dt, uint32_t df, float seed) {
    auto r = std::make_unique<mtd_vsa_result_t>();
    vsa_data_t& v = r->vsa;
    v.cap.time_size = ct, v.cap.freq_size = cf, v.dem.size_time = dt, v.dem.size_freq = df;
    for (uint32_t k = 0; k < ct; ++k) v.cap.time_trace[k] = {seed + k, -seed};
    for (uint32_t k = 0; k < cf; ++k) v.cap.freq_trace[k] = {seed, float(k)};
    for (cf32_t* a : {v.dem.meas_time, v.dem.ref_time, v.dem.evm_time, v.dem.mag_time, v.dem.pha_time})
      for (uint32_t k = 0; k < dt; ++k) a[k] = {seed * 2, float(k) + seed};
    for (cf32_t* a : {v.dem.meas_freq, v.dem.ref_freq, v.dem.evm_freq})
      for (uint32_t k = 0; k < df; ++k) a[k] = {float(k), seed * 3};
    for (uint32_t k = 0; k < dt; ++k) v.dem.symbol[k] = k % 16 + 1;
    v.numberic.EVM = {seed, seed * 2, 7};
    v.numberic.Epha.idx = 3;
    return r;
  };
  auto same = [](const vsa_data_t& a, const vsa_data_t& b) {
    // data_ptr holds no pointers here: the whole record compares byte for byte.
    return std::memcmp(&a, &b, sizeof(vsa_data_t)) == 0;
  };
  auto dst = std::make_unique<mtd_vsa_result_t>();
  const struct {
    uint32_t ct, cf, dt, df;
  } passes[] = {{49152, 65536, 40941, 65536}, {384, 512, 61, 64}, {1000, 2048, 777, 1024}, {0, 0, 0, 0},
                {k_vsa_trace_max, k_vsa_trace_max, k_vsa_trace_max, k_vsa_trace_max}, {5, 8, 3, 4}};
  float seed = 1;
  for (const auto& p : passes) {
    auto src = filled(p.ct, p.cf, p.dt, p.df, seed++);
    mtd_vsa::copy_used(&dst->vsa, src->vsa);
    EXPECT_TRUE(same(dst->vsa, src->vsa)) << p.ct << " " << p.cf << " " << p.dt << " " << p.df;
  }
  // Counts past the arrays (a record from elsewhere) are cut to the arrays.
  auto src = filled(10, 10, 10, 10, 9);
  src->vsa.cap.time_size = 1u << 30;
  mtd_vsa::copy_used(&dst->vsa, src->vsa);
  EXPECT_EQ(dst->vsa.cap.time_size, 1u << 30);
  EXPECT_EQ(dst->vsa.cap.time_trace[9].re, 18.0f);
}

}  // namespace test_vsa_result
