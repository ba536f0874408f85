// An AD record defaulted and set by the AD objects, handed to the AD engine on the simulated instrument.
#include <chrono>
#include <cmath>
#include <thread>

#include "measure/mtd_ad.h"
#include "tests/measure/sim/model_root.h"
#include "tests/parameter/ad/ad_fixture.h"

namespace test_parm_ad_engine {
namespace {

using clk = std::chrono::steady_clock;

class AdEngineRecord : public AdMode {
 protected:
  void TearDown() override {
    engine_.reset();
    cal_.reset();
    dev_.reset();
    if (!model_.empty()) model_root::close(model_);
    AdMode::TearDown();
  }

  // The n-th published result with a demodulated waveform, within 30 s.
  bool passes(int n) {
    const auto until = test_wait::deadline(std::chrono::seconds(30));
    int seen = 0;
    int64_t last = -1;
    while (clk::now() < until) {
      if (engine_->get_result_buff(result_.get(), sizeof(mtd_ad_result_t)) == 0 &&
          std::isfinite(result_->data.trace[TRACE_AD_DW].buff[0]) && result_->data.info.status.time.tv_usec != last) {
        last = result_->data.info.status.time.tv_usec;
        if (++seen >= n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::filesystem::path model_;
  std::unique_ptr<sim_model_device> dev_;
  std::unique_ptr<CCalFile> cal_;
  std::unique_ptr<mtd_ad> engine_;
  std::unique_ptr<mtd_ad_result_t> result_ = std::make_unique<mtd_ad_result_t>();
};

TEST_F(AdEngineRecord, TheDefaultedAmRecordReadsTheScenesModulationDepth) {
  // The factory record (built over by the fixture), set to AM with its preset through the objects.
  meas()->measure_select(AD_MEAS_AM);
  meas()->measure_preset();
  ASSERT_EQ(freq()->set_center(64e6), 0);
  const param_AD_t record = s_->app_parm->parm_AD;

  model_ = model_root::open("ad_record");
  dev_ = model_root::device((model_ / "scene.json").string(),
                            R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 64e6, "level": -30,
                                "mod_freq": 1e3, "depth": 0.5}]})");
  cal_ = model_root::calibration(dev_.get());
  engine_ = std::make_unique<mtd_ad>(record, dev_.get(), cal_.get());
  // Averaging runs over ten passes: wait for a full one.
  ASSERT_TRUE(passes(12));
  const dem_result_t& d = result_->demod;
  EXPECT_EQ(d.type, AD_MEAS_AM);
  EXPECT_NEAR(d.am.peak[0][2], 0.5, 0.005);
  EXPECT_NEAR(d.am.mod_freq, 1000, 20);
  EXPECT_DOUBLE_EQ(d.af_stop, 20e3);
  EXPECT_NEAR(d.dw_time, 0.002, 1e-9);
}

}  // namespace
}  // namespace test_parm_ad_engine
