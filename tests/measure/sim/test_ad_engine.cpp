// The analog demodulation engine on the simulated instrument: scene -> engine -> published result, with
// the engine's own thread, queue and device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "hardware/cal_file.h"
#include "hardware/dev_snd.h"
#include "measure/mtd_ad.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/mode_records/mode_records.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/measure/sim/model_root.h"
#include "tests/measure/sim/test_ad_record.h"

namespace {

using clk = std::chrono::steady_clock;

class AdEngine : public model_root::engine_test<mtd_ad, mtd_ad_result_t> {
 protected:
  void TearDown() override {
    engine_test::TearDown();
    pcm_sample_clear();
  }

  void start(const std::string& scene, const ad_test_opts& o) { engine_test::start(scene, ad_test_record(o)); }

  // The n-th published pass with demodulated data (the first ones may predate the settings), within 20 s.
  bool passes(int n) {
    int seen = 0;
    uint32_t last = 0;
    return wait_result([&](const mtd_ad_result_t& r) {
      if (!std::isfinite(r.data.trace[1].buff[0]) || uint32_t(r.data.info.status.time.tv_usec) == last) return false;
      last = uint32_t(r.data.info.status.time.tv_usec);
      return ++seen >= n;
    });
  }
};

TEST_F(AdEngine, AmDepthAndCarrierPower) {
  start(R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 1e6, "level": -30, "mod_freq": 1e3,
            "depth": 0.5}]})",
        {0, false, false, 1e6});
  ASSERT_TRUE(passes(3));
  const dem_result_t& d = result_->demod;
  EXPECT_EQ(d.type, 0);
  EXPECT_NEAR(d.am.peak[0][2], 0.5, 0.005);
  EXPECT_NEAR(d.am.mod_freq, 1000, 20);
  EXPECT_NEAR(d.am.carr_pwr, -30, 1.0);
  EXPECT_EQ(d.rf_size, AD_TRACE_PTS);
  EXPECT_DOUBLE_EQ(d.af_stop, 20e3);
  // Without averaging only the spectra and the live waveform update: the average trace stays empty.
  EXPECT_TRUE(std::isinf(result_->data.trace[2].buff[0]));
  EXPECT_EQ(result_->data.trace[5].attr.type, TRACE_TYPE_CLEAR);
}

TEST_F(AdEngine, FmDeviationAndOffset) {
  // The carrier sits 1 kHz above the capture centre.
  start(R"({"noise_dbm_hz": -150, "signals": [{"type": "fm", "freq": 1.001e6, "level": -30, "mod_freq": 1e3,
            "deviation": 5e3}]})",
        {1, true, true, 1e6});
  ASSERT_TRUE(passes(3));
  const dem_result_t& d = result_->demod;
  EXPECT_EQ(d.type, 1);
  EXPECT_NEAR(d.fm_carr_err, 1000, 20);
  EXPECT_NEAR(d.fm.peak[0][0] - d.fm_carr_err, 5000, 50);
  EXPECT_NEAR(d.fm.mod_freq, 1000, 20);
  // With audio on the demodulated signal reaches the loudspeaker queue.
  engine_.reset();
  pcm_16_ch2_ll_t* block = pcm_sample_get();
  ASSERT_NE(block, nullptr);
  EXPECT_GT(block->frame, 0u);
  std::free(block);
}

TEST_F(AdEngine, AudioOffQueuesNothing) {
  start(R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 1e6, "level": -30, "mod_freq": 1e3,
            "depth": 0.3}]})",
        {0, true, false, 1e6});
  ASSERT_TRUE(passes(3));
  EXPECT_NEAR(result_->demod.am.peak[0][2], 0.3, 0.01);
  engine_.reset();
  EXPECT_EQ(pcm_sample_get(), nullptr);
}

const char* const kFm = R"({"noise_dbm_hz": -150, "signals": [{"type": "fm", "freq": 1e6, "level": -30,
  "mod_freq": 2e3, "deviation": 3e3}]})";

TEST_F(AdEngine, SingleRunStopsOnceTheAverageIsComplete) {
  start(kFm, {1, true, false, 1e6});
  const uint8_t single = MEAS::SINGLE;
  send(SYNC_MSG_RUN_STATE, &single, 1);
  const auto until = clk::now() + std::chrono::seconds(20);
  while (engine_->get_run_state() != MEAS::STOP && clk::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(engine_->get_run_state(), MEAS::STOP);
  // The pass that stopped has published its result once the engine has gone through another one.
  ASSERT_TRUE(settle());
  (void)engine_->get_result_buff(result_.get(), sizeof(mtd_ad_result_t));
  EXPECT_EQ(result_->data.info.avg_hold_cnt, 4u);
  EXPECT_NEAR(result_->demod.fm.peak[0][0], 3000, 60);
  // Stopped: no capture after that one, however many passes go by.
  const timeval last = result_->data.info.status.time;
  ASSERT_TRUE(settle());
  ASSERT_TRUE(settle());
  (void)engine_->get_result_buff(result_.get(), sizeof(mtd_ad_result_t));
  EXPECT_EQ(result_->data.info.status.time.tv_sec, last.tv_sec);
  EXPECT_EQ(result_->data.info.status.time.tv_usec, last.tv_usec);
  EXPECT_EQ(result_->data.info.avg_hold_cnt, 4u);
}

TEST_F(AdEngine, NewSettingsThroughTheQueueSwitchTheDemodulation) {
  start(kFm, {0, false, false, 1e6});
  ASSERT_TRUE(passes(2));
  EXPECT_EQ(result_->demod.type, 0);
  const param_AD_t r = ad_test_record({1, false, false, 1e6});
  send(SYNC_MSG_PARAM, &r, sizeof(r));
  const auto until = clk::now() + std::chrono::seconds(20);
  while (clk::now() < until && !(engine_->get_result_buff(result_.get(), sizeof(mtd_ad_result_t)) == 0 &&
                                 result_->demod.type == 1 && std::isfinite(result_->data.trace[1].buff[0])))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(result_->demod.type, 1);
  ASSERT_TRUE(passes(2));
  EXPECT_NEAR(result_->demod.fm.mod_freq, 2000, 20);
  EXPECT_NEAR(result_->demod.fm.peak[0][0], 3000, 60);
}

}  // namespace
