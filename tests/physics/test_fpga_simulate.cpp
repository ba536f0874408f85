// The simulated FPGA device: pacing and values of its synthetic sweep and I/Q points, its real-time
// line and density bitmap, and the peak shaper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include "parameter/base/parm_ampt.h"
#include "physics/fpga_kra3x_rt.h"
#include "physics/fpga_simulate.h"
#include "physics/rf_dev.h"

namespace test_fpga_simulate {
namespace {

struct sim_frame {
  std::vector<sample_data_t> data = std::vector<sample_data_t>(FPGA_FRAME_MAX_RECORDS);
  fpga_frame_t f;
  sim_frame(uint32_t pt_num) {
    f.stream.data = data.data();
    f.stream.pt_num = pt_num;
  }
};

fpga_cfg_t swept(uint32_t points, double sw_time) {
  fpga_cfg_t c;
  c.set.freq.start = 1e9;
  c.set.freq.stop = 1.5e9;
  c.set.sweep.points = points;
  c.set.sweep.sw_time = sw_time;
  return c;
}

class FpgaSimulate : public ::testing::Test {
 protected:
  parm_ampt_t rec{};
  parm_ampt ampt{&rec};  // the voltage conversion needs an amplitude object (50 ohm)
};

TEST_F(FpgaSimulate, DeviceReportsRealTimeSupportAndTunesNothing) {
  fpga_simulate d;
  EXPECT_TRUE(d.get_attribute().RT_support);
  ASSERT_NE(d.prf, nullptr);
  EXPECT_EQ(fpga_dev::instance, &d);
  // The plain front end tunes nothing.
  EXPECT_DOUBLE_EQ(d.prf->get_IF_freq(), 64e6);
  EXPECT_FALSE(d.prf->is_freq_reverse(1e9));
}

TEST_F(FpgaSimulate, SweptPointsArriveAtTheSweepTimesPace) {
  // 101 points in 10 ms: ten points per call, the last call brings the 101st and completes the frame.
  const fpga_cfg_t c = swept(101, 0.01);
  sim_frame s(101);
  const float lo = parm_ampt::dBmToV_f(-100), hi = parm_ampt::dBmToV_f(-81);
  uint32_t got = 0;
  for (int call = 0; call < 10; ++call) {
    EXPECT_EQ(fpga_simulate::data_simulator(&c, &s.f, 0), 10) << call;
    EXPECT_FALSE(s.f.stream.completed);
    got += 10;
    EXPECT_EQ(s.f.stream.pt_idx, got);
  }
  EXPECT_EQ(fpga_simulate::data_simulator(&c, &s.f, 0), 1);
  EXPECT_TRUE(s.f.stream.completed);
  for (uint32_t p = 0; p < 101; ++p) {
    const auto& v = s.data[p].sa;
    ASSERT_GE(v.sam, lo * 0.999f) << p;
    ASSERT_LE(v.sam, hi * 1.001f) << p;
    ASSERT_EQ(v.sam, v.nor);
    ASSERT_EQ(v.sam, v.avg);
    ASSERT_FLOAT_EQ(v.pos, v.sam + 20);
    ASSERT_FLOAT_EQ(v.neg, v.sam - 20);
  }
  // The next call starts a new frame.
  EXPECT_EQ(fpga_simulate::data_simulator(&c, &s.f, 0), 10);
  EXPECT_EQ(s.f.stream.pt_idx, 10u);
}

TEST_F(FpgaSimulate, SlowSweepWaitsForEachPoint) {
  // 10 points in 1 s: a hundredth of a point per call, so a point every 100 calls.
  fpga_simulate d;
  *d.fpga = swept(10, 1.0);
  sim_frame s(10);
  for (int call = 1; call < 100; ++call) {
    ASSERT_EQ(fpga_simulate::data_simulator(d.fpga, &s.f, 0), -1) << call;
  }
  EXPECT_EQ(fpga_simulate::data_simulator(d.fpga, &s.f, 0), 1);
  EXPECT_EQ(s.f.stream.pt_idx, 1u);
  // Through the device the waiting calls add nothing.
  for (int call = 1; call < 100; ++call) ASSERT_EQ(d.stream_read(&s.f), 0u) << call;
  EXPECT_EQ(d.stream_read(&s.f), 1u);
}

TEST_F(FpgaSimulate, IqFrameIsAMinus10dBmToneFourSamplesPerRecord) {
  fpga_cfg_t c = swept(1001, 0.001);
  c.data_fmt = FPGA::IQ_PAIRS;
  sim_frame s(1000);
  EXPECT_EQ(fpga_simulate::data_simulator(&c, &s.f, 1e6), 1000);
  EXPECT_TRUE(s.f.stream.completed);
  EXPECT_EQ(s.f.stream.pt_idx, 999u);
  const float v = parm_ampt::dBmToV_f(-10);
  for (uint32_t i = 0; i < 1000; ++i) {
    const auto& r = s.data[i / 4].iq;
    const float mag = std::hypot(r.real[i % 4], r.imag[i % 4]);
    ASSERT_NEAR(mag, v, v * 0.01f) << i;
  }
  EXPECT_EQ(s.data[250].iq.real[0], 0.0f);  // nothing past the frame
}

TEST_F(FpgaSimulate, RealTimeLineAndDensityBitmap) {
  fpga_simulate d;
  std::unique_ptr<fpga_rtsa_frame_t, void (*)(void*)> f(
      static_cast<fpga_rtsa_frame_t*>(std::calloc(1, sizeof(fpga_rtsa_frame_t))), std::free);
  f->density.height = RT_DENSITY_HEIGHT;
  f->spectrogram.updateidx = RT_SPECTROGRAM_LINES - 1;
  f->spectrogram.total = RT_SPECTROGRAM_LINES;

  ASSERT_TRUE(d.get_RTSA_data(f.get()));
  EXPECT_EQ(f->spectrogram.updateidx, 0u);  // wraps at 8192
  EXPECT_EQ(f->spectrogram.total, RT_SPECTROGRAM_LINES);
  for (uint32_t i = 0; i < RT_POINTS; ++i) {
    const float v = f->spectrogram.trace[0].data[i];
    ASSERT_GE(v, -60.0f) << i;
    ASSERT_LE(v, -20.0f) << i;
  }

  const density_fpga_t& b = f->tmp_density[0];
  EXPECT_EQ(b.fft_num, 100u);
  for (uint32_t col = 0; col < RT_POINTS; ++col) {
    uint32_t hits = 0;
    for (uint32_t row = 0; row < RT_DENSITY_HEIGHT; ++row) {
      const uint16_t h = b.density_buf[row * RT_POINTS + col];
      if (h != 0) {
        EXPECT_GE(row, 40u);  // values of -60 .. -20 dB land in rows 40 .. 80
        EXPECT_LE(row, 80u);
      }
      hits += h;
    }
    ASSERT_EQ(hits, 100u) << col;
  }

  // A short image: every value lands in its last row, whose count stops at 99.
  f->density.height = 30;
  ASSERT_TRUE(d.get_RTSA_data(f.get()));
  EXPECT_EQ(f->spectrogram.updateidx, 1u);
  for (uint32_t col = 0; col < RT_POINTS; ++col) {
    ASSERT_EQ(b.density_buf[29 * RT_POINTS + col], 99u) << col;
    ASSERT_EQ(b.density_buf[40 * RT_POINTS + col], 0u) << col;
  }
}

TEST_F(FpgaSimulate, PeakShapesTheDetectorsAroundItsFrequency) {
  fpga_cfg_t c = swept(101, 0.01);  // 5 MHz per point
  sim_frame s(101);
  for (auto& r : s.data) r.sa = {1, 1, 1, 1, 1, 0, 0};
  // 50 MHz wide: 10 points centred on point 50; only 48 .. 60 may change.
  EXPECT_EQ(fpga_simulate::peak_simulator(&c, &s.f, 1.25e9, 50e6, -10, 48, 60), 0);
  const float v = parm_ampt::dBmToV_f(-10);
  EXPECT_EQ(s.data[47].sa.sam, 1.0f);
  EXPECT_EQ(s.data[61].sa.sam, 1.0f);
  EXPECT_EQ(s.data[46].sa.sam, 1.0f);  // in the shape, but outside the allowed range
  // The shape peaks at its centre with the level's voltage.
  EXPECT_NEAR(s.data[50].sa.pos, v, v * 1e-4);
  EXPECT_LT(s.data[48].sa.nor, s.data[50].sa.nor);
  EXPECT_EQ(s.data[50].sa.emi_qp, 0.0f);
}

}  // namespace
}  // namespace test_fpga_simulate
