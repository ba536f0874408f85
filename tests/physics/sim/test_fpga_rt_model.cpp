// The real-time path of the hardware device on the simulated instrument: a tone in the scene shows up in
// the spectrum lines, the density bitmap and the power-versus-time buffer the device copies out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "physics/fpga_kra3x_rt.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/wait_until.h"

namespace test_fpga_rt_model {
namespace {

struct frame_free {
  void operator()(fpga_rtsa_frame_t* f) const { std::free(f); }
};

TEST(FpgaRtModel, ToneReadsItsLevelThroughTheRealTimePath) {
  const auto dir = std::filesystem::path(testing::TempDir()) / ("fpga_rt_model_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "target");
  plat::set_root((dir / "target").string());
  {
    // No scene file: the default scene, a -20 dBm tone at 100 MHz.
    auto dev = sim_model_device::create((dir / "none.json").string(), false, 48u << 20);
    fpga_cfg_t c;
    c.data_fmt = FPGA::RT;
    c.set.freq.start = 80e6;
    c.set.freq.stop = 120e6;
    c.set.sweep.points = RT_POINTS;
    c.set.sweep.sw_type = SW_TYPE_FFT;
    c.set.ampt.ref = 0;
    c.rt_rbw_idx = 0;
    c.rt_filter_type = RBW_FILTER_HANN;
    c.rt_det_type = 1;
    c.rt_acquire_time = 0.01;
    const fpga_pre_t pre = dev->reset(nullptr, &c, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(pre.SW.act_time, 0.01);

    std::unique_ptr<fpga_rtsa_frame_t, frame_free> f(
        static_cast<fpga_rtsa_frame_t*>(std::calloc(1, sizeof(fpga_rtsa_frame_t))));
    f->last_num = f->frame_indx = RT_SPECTROGRAM_LINES - 1;
    f->spectrogram.max_power = -INFINITY;
    f->spectrogram.min_power = INFINITY;
    f->pvt_trace_info.update = true;

    const auto until = test_wait::deadline(std::chrono::seconds(20));
    while (f->spectrogram.total < 3 && std::chrono::steady_clock::now() < until) {
      (void)dev->get_RTSA_data(f.get());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(f->spectrogram.total, 3u);
    EXPECT_EQ(f->spectrogram.updateidx, f->last_num);
    EXPECT_EQ(f->frame_indx, f->last_num);

    // 100 MHz lies between points 449 and 450 of 900 over 40 MHz.
    const spemon_trace_t& line = f->spectrogram.trace[f->spectrogram.updateidx];
    EXPECT_NEAR(std::max(line.data[449], line.data[450]), -20.0, 1.5);
    EXPECT_LT(line.data[100], -60.0f);
    EXPECT_NEAR(f->spectrogram.max_power, -20.0, 1.5);
    // Power versus time: the tone's -20 dBm (the noise of 40 MHz at -160 dBm/Hz adds nothing) at every
    // instant of the acquisition.
    EXPECT_NEAR(f->pvt_buf[0], -20.0, 0.05);
    EXPECT_NEAR(f->pvt_buf[450], -20.0, 0.05);
    EXPECT_NEAR(f->pvt_buf[RT_POINTS - 1], -20.0, 0.05);

    // The density bitmap of the newest result: every spectrum hits the tone's column once.
    const density_fpga_t& d = f->tmp_density[0];
    EXPECT_EQ(d.fft_num, SIM_RT_SPECTRA);
    uint32_t hits = 0;
    for (uint32_t row = 0; row < RT_DENSITY_HEIGHT; ++row) hits += d.density_buf[row * RT_POINTS + 449];
    EXPECT_EQ(hits, SIM_RT_SPECTRA);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace test_fpga_rt_model
