// Auto-tune and listen demodulation on the simulated instrument: scene -> device -> search or audio.
// Auto-tune on a 100 MHz carrier ends with the carrier centred and the reference level 10 dB above it,
// and reports failure without a signal; listening to an AM carrier queues its 1 kHz tone at 44.1 kHz.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "hardware/cal_file.h"
#include "hardware/dev_snd.h"
#include "measure/mtd_autotune.h"
#include "measure/mtd_listen.h"
#include "measure/mtd_meas.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"

namespace {

class KitOnModel : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) / ("kit_model_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "target");
    plat::set_root((dir_ / "target").string());
    // The flat calibration shipped with the simulated instrument.
    const auto assets =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "assets";
    std::filesystem::copy(assets / "run", plat::path("/run"), std::filesystem::copy_options::recursive);
    std::filesystem::copy(assets / "home", plat::path("/home"), std::filesystem::copy_options::recursive);
    records_.assign(MTD_STREAM_PTS, sample_data_t{});
    frame_.stream.data = records_.data();
    frame_.stream.cap_num = MTD_STREAM_PTS;
  }
  void TearDown() override {
    cal_.reset();
    dev_.reset();
    pcm_sample_clear();
    std::filesystem::remove_all(dir_);
  }

  void start(const std::string& scene_json) {
    const std::string scene = (dir_ / "scene.json").string();
    std::ofstream(scene) << scene_json;
    (void)mtd_meas::get_fpga_dev();  // the process's device first, so that the model's is the current one
    dev_ = sim_model_device::create(scene, false, 48u << 20);
    cal_ = std::make_unique<CCalFile>(
        "SN", plat::path(std::string(CCalFile::manufacturer_dir) + "/calfile.cal").c_str(), dev_.get());
  }

  // Programs cfg and reads the stream until the frame is complete (at most 5 s).
  bool acquire(fpga_cfg_t& cfg, fpga_pre_t* pre) {
    fpga_pre_t p = dev_->reset(cal_.get(), &cfg, &frame_, nullptr);
    if (pre != nullptr) *pre = p;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      (void)dev_->stream_read(&frame_);
      if (frame_.stream.completed) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // One auto-tune sweep: the normal detector's points in dBm and their peak table.
  bool sweep(const autotune_t& a, mtd_peak_t* table) {
    fpga_cfg_t cfg;
    autotune_config(a, cfg);
    if (!acquire(cfg, nullptr)) return false;
    mtd_info_t info;
    info.set = cfg.set;
    const uint32_t n = std::min(cfg.set.sweep.points, frame_.stream.pt_idx);
    info.set.sweep.points = n;
    trace_.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const double v = frame_.stream.data[i].sa.nor;
      trace_[i] = v > 0 ? float(10 * std::log10(v * v / 50) + 30) : -400.0f;
    }
    mtd_meas::peak_calculate(trace_.data(), n, table, info, autotune_peak_settings(), -1);
    return true;
  }

  std::filesystem::path dir_;
  std::unique_ptr<sim_model_device> dev_;
  std::unique_ptr<CCalFile> cal_;
  std::vector<sample_data_t> records_;
  fpga_frame_t frame_;
  std::vector<float> trace_;
};

TEST_F(KitOnModel, AutoTuneCentresTheCarrier) {
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 100e6, "level": -20}]})");
  autotune_t a;
  mtd_peak_t last{};
  ASSERT_TRUE(autotune_run(a, 3e9, [this](const autotune_t& s, mtd_peak_t* t) { return sweep(s, t); }, &last));
  const double span = a.stop - a.start;
  EXPECT_LT(span, 100e6);
  EXPECT_NEAR(a.start + span / 2, 100e6, span / 1000 * 2);  // within two points of the carrier
  EXPECT_NEAR(autotune_ref_level(last), -10, 1.0);
}

TEST_F(KitOnModel, AutoTuneWithoutSignalFails) {
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": []})");
  autotune_t a;
  mtd_peak_t last{};
  EXPECT_FALSE(autotune_run(a, 3e9, [this](const autotune_t& s, mtd_peak_t* t) { return sweep(s, t); }, &last));
  EXPECT_EQ(a.att, 0);
  EXPECT_EQ(a.repeat, AUTOTUNE_REPEAT_MAX);
}

TEST_F(KitOnModel, ListenAmPlaysTheTone) {
  start(R"({"noise_dbm_hz": -150, "reference": false,
            "signals": [{"type": "am", "freq": 100e6, "level": -30, "mod_freq": 1e3, "depth": 0.5}]})");
  fpga_cfg_t cfg;
  cfg.init();
  cfg.set.freq.start = cfg.set.freq.stop = 100e6;
  cfg.IQ.rf_freq = 100000000;
  cfg.IQ.ifbw = uint64_t(LISTEN_IF_BW);
  cfg.IQ.acq_time = 0.1;
  cfg.IQ.acq_len = 0;
  cfg.data_fmt = FPGA::IQ_PAIRS;
  fpga_pre_t pre;
  ASSERT_TRUE(acquire(cfg, &pre));
  ASSERT_GT(pre.IQ.sample_rate, 2 * LISTEN_CH_CUTOFF);
  float ch[LISTEN_FIL_TAPS], af[LISTEN_FIL_TAPS];
  ASSERT_EQ(listen_filter_design(pre.IQ.sample_rate, ch, af), 0);
  pcm_sample_clear();
  int32_t got = listen_demod(frame_, LISTEN_AM, pre.IQ.sample_rate, uint32_t(pre.IQ.sample_len), ch, af);
  ASSERT_GT(got, 1000);

  std::vector<double> audio;
  while (pcm_16_ch2_ll_t* blk = pcm_sample_get()) {
    for (uint32_t k = 0; k < blk->frame; ++k) audio.push_back(blk->data[k].l);
    std::free(blk);
  }
  ASSERT_EQ(audio.size(), size_t(got));
  auto level = [&](double f) {
    std::complex<double> s = 0;
    for (size_t k = 200; k < audio.size(); ++k) s += audio[k] * std::polar(1.0, -2 * M_PI * f * double(k) / 44100);
    return 2 * std::abs(s) / double(audio.size() - 200);
  };
  const double tone = level(1000);
  EXPECT_NEAR(tone, 0.5 * 32767, 0.2 * 0.5 * 32767);  // depth 0.5 at full scale
  for (double f : {500.0, 2000.0, 3000.0}) EXPECT_LT(level(f), tone / 20) << f;
}

}  // namespace
