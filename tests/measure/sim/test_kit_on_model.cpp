// The measurement kit, auto-tune and listen demodulation on the simulated instrument: scene -> device ->
// sweep -> figures. The measured figures are checked against what the scene puts in: tone and band levels,
// the occupied bandwidth of a PSK carrier's own spectrum, intermodulation products, harmonics. Auto-tune on
// a 100 MHz carrier ends with the carrier centred and the reference level 10 dB above it, and reports
// failure without a signal; listening to an AM carrier queues its 1 kHz tone at 44.1 kHz.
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
#include "measure/mtd_sa_meas.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/measure/sim/model_root.h"

namespace test_kit_on_model {
namespace {

class KitOnModel : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = model_root::open("kit_model");
    records_.assign(MTD_STREAM_PTS, sample_data_t{});
    frame_.stream.data = records_.data();
    frame_.stream.cap_num = MTD_STREAM_PTS;
  }
  void TearDown() override {
    cal_.reset();
    dev_.reset();
    pcm_sample_clear();
    model_root::close(dir_);
  }

  void start(const std::string& scene_json) {
    dev_ = model_root::device((dir_ / "scene.json").string(), scene_json);
    cal_ = model_root::calibration(dev_.get());
  }

  // Programs cfg and reads the stream until the frame is complete (at most 30 s: the model computes
  // digital carriers sample by sample, slowly under the sanitizers on a loaded machine).
  bool acquire(fpga_cfg_t& cfg, fpga_pre_t* pre) {
    fpga_pre_t p = dev_->reset(cal_.get(), &cfg, &frame_, nullptr);
    if (pre != nullptr) *pre = p;
    const auto until = test_wait::deadline(std::chrono::seconds(30));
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

  // A sweep with the power-averaging detector (noise-like carriers read their mean power); its dBm values
  // go to v and its settings to info. Zero span when start equals stop (sweep time t).
  bool spectrum(double start, double stop, double rbw, uint32_t points, mtd_info_t& info, std::vector<float>& v,
                double t = 0) {
    fpga_cfg_t cfg;
    cfg.init();
    param_set_t& s = cfg.set;
    s.freq.start = start;
    s.freq.stop = stop;
    s.freq.offset = 0;
    s.ampt.att = 10;
    s.ampt.amp = false;
    s.ampt.ofs = 0;
    s.BW.rbw = s.BW.vbw = rbw;
    s.sweep.points = points;
    s.sweep.swt_auto = t <= 0;
    s.sweep.sw_time = t > 0 ? t : 0.1;
    s.sweep.sw_type = 0;
    s.det.state.all = 0;
    s.det.state.AVG = 1;
    s.det.avg_type = fpga_avg::AVG_POWER;
    cfg.data_fmt = FPGA::SW_SA;
    if (!acquire(cfg, nullptr)) return false;
    info = mtd_info_t{};
    info.set = cfg.set;
    const uint32_t n = std::min(points, frame_.stream.pt_idx);
    if (n != points) return false;
    v.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const double a = frame_.stream.data[i].sa.avg;
      v[i] = a > 0 ? float(10 * std::log10(a * a / 50) + 30) : -400.0f;
    }
    return true;
  }

  std::filesystem::path dir_;
  std::unique_ptr<sim_model_device> dev_;
  std::unique_ptr<CCalFile> cal_;
  std::vector<sample_data_t> records_;
  fpga_frame_t frame_;
  std::vector<float> trace_;
};

TEST_F(KitOnModel, ChannelPowerOfATone) {
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 100e6, "level": -30}]})");
  mtd_info_t info;
  std::vector<float> v;
  ASSERT_TRUE(spectrum(95e6, 105e6, 30e3, 1001, info, v));
  parm_meas_chpwr_t s{};
  s.integ_bw = 2e6;
  rst_meas_chpwr_t r{};
  cal_chpwr(r, info, v.data(), s);
  EXPECT_NEAR(r.pch, -30, 0.5);
}

TEST_F(KitOnModel, ObwOfAPskCarrier) {
  // 1 Msymbol/s, roll-off 0.35: the 99 % power bandwidth of the raised-cosine spectrum the scene draws.
  const double rs = 1e6, alpha = 0.35;
  start(R"({"noise_dbm_hz": -170, "reference": false, "signals": [{"type": "psk", "freq": 100e6, "level": -20,
            "symbol_rate": 1e6, "order": 4, "rolloff": 0.35}]})");
  auto psd = [&](double df) {
    const double a = std::fabs(df), f1 = (1 - alpha) * rs / 2, f2 = (1 + alpha) * rs / 2;
    if (a <= f1) return 1.0;
    if (a >= f2) return 0.0;
    return 0.5 * (1 + std::cos(M_PI / (alpha * rs) * (a - f1)));
  };
  double half = 0;  // the power above the carrier frequency
  const double h = 10;
  for (double f = 0; f < rs; f += h) half += psd(f + h / 2) * h;
  double outside = 0, edge = rs;
  while (outside < 0.01 * half) {  // 0.5 % of the whole power on each side
    edge -= h;
    outside += psd(edge + h / 2) * h;
  }
  const double b99 = 2 * edge;

  mtd_info_t info;
  std::vector<float> v;
  ASSERT_TRUE(spectrum(98e6, 102e6, 10e3, 1001, info, v));
  parm_meas_obw_t s{};
  s.pct = 0.99;
  s.xdb = -26;
  rst_meas_obw_t r{};
  cal_obw(r, info, v.data(), s);
  EXPECT_NEAR(r.bandwidth, b99, 0.05 * b99);
  EXPECT_NEAR(r.freq_err, 0, 20e3);
  EXPECT_NEAR(r.total_pwr, -20, 0.5);
}

TEST_F(KitOnModel, ToiOfTwoTones) {
  // Tones at 100 and 100.1 MHz, third-order products 60 dB below them: intercept +20 dBm.
  start(R"({"noise_dbm_hz": -160, "reference": false, "signals": [
            {"type": "cw", "freq": 100e6, "level": -10}, {"type": "cw", "freq": 100.1e6, "level": -10},
            {"type": "cw", "freq": 99.9e6, "level": -70}, {"type": "cw", "freq": 100.2e6, "level": -70}]})");
  mtd_info_t info;
  std::vector<float> v;
  ASSERT_TRUE(spectrum(99.5e6, 100.5e6, 3e3, 1001, info, v));
  rst_meas_toi_t r{};
  cal_toi(r, info, v.data());
  EXPECT_NEAR(r.lower_tone_ampt, -10, 0.5);
  EXPECT_NEAR(r.upper_tone_ampt, -10, 0.5);
  EXPECT_NEAR(r.lower_3rd_ampt, -70, 0.5);
  EXPECT_NEAR(r.upper_3rd_ampt, -70, 0.5);
  EXPECT_NEAR(r.toi, 20, 1.0);
  EXPECT_NEAR(r.delta, -60, 1.0);
}

TEST_F(KitOnModel, AcpAndCnr) {
  // A 1.5 Msymbol/s carrier with neighbours 30 dB (upper) and 40 dB (lower) below it, 3 MHz away.
  start(R"({"noise_dbm_hz": -160, "reference": false, "signals": [
            {"type": "psk", "freq": 100e6, "level": -20, "symbol_rate": 1.5e6, "rolloff": 0.2},
            {"type": "psk", "freq": 103e6, "level": -50, "symbol_rate": 1.5e6, "rolloff": 0.2},
            {"type": "psk", "freq": 97e6, "level": -60, "symbol_rate": 1.5e6, "rolloff": 0.2}]})");
  mtd_info_t info;
  std::vector<float> v;
  ASSERT_TRUE(spectrum(95e6, 105e6, 10e3, 2001, info, v));
  parm_meas_acp_t s{};
  s.noise_bw = s.integ_bw = 2e6;
  s.ofs_freq = 3e6;
  rst_meas_acp_t r{};
  cal_acp(r, info, v.data(), s);
  EXPECT_NEAR(r.main_pwr, -20, 0.5);
  EXPECT_NEAR(r.lower_dbc, -40, 0.5);
  EXPECT_NEAR(r.upper_dbc, -30, 0.5);

  // A tone 50 dB above the noise in 1 MHz.
  dev_.reset();
  cal_.reset();
  start(R"({"noise_dbm_hz": -140, "reference": false, "signals": [{"type": "cw", "freq": 100e6, "level": -30}]})");
  ASSERT_TRUE(spectrum(95e6, 105e6, 10e3, 2001, info, v));
  parm_meas_cnr_t c{};
  c.car_bw = c.noise_bw = 1e6;
  c.ofs_freq = 3e6;
  rst_meas_cnr_t n{};
  cal_cnr(n, info, v.data(), c);
  EXPECT_NEAR(n.car_pwr, -30, 0.5);
  EXPECT_NEAR(n.noise_pwr, -80, 0.5);
  EXPECT_NEAR(n.ratio, 50, 0.7);
}

TEST_F(KitOnModel, HarmonicsOfATone) {
  // 0 dBm at 100 MHz, second harmonic at -40 dBm, third at -50 dBm.
  start(R"({"noise_dbm_hz": -160, "reference": false, "signals": [
            {"type": "cw", "freq": 100e6, "level": 0}, {"type": "cw", "freq": 200e6, "level": -40},
            {"type": "cw", "freq": 300e6, "level": -50}]})");
  std::vector<float> all;
  uint32_t pts[HARMO_NUM_MAX] = {};
  for (uint32_t k = 0; k < 3; ++k) {
    mtd_info_t info;
    std::vector<float> v;
    ASSERT_TRUE(spectrum((k + 1) * 100e6, (k + 1) * 100e6, 10e3, 100, info, v, 0.01));
    pts[k] = uint32_t(v.size());
    all.insert(all.end(), v.begin(), v.end());
  }
  rst_meas_harmo_t r{};
  cal_harmonics(r, all.data(), pts, 3);
  EXPECT_NEAR(r.ampt, 0, 0.5);
  EXPECT_NEAR(r.ampt_dbc[0], -40, 0.5);
  EXPECT_NEAR(r.ampt_dbc[1], -50, 0.5);
  EXPECT_NEAR(r.thd_per, 100 * std::sqrt(1e-4 + 1e-5), 0.06);
  EXPECT_NEAR(r.thd_dbc, 10 * std::log10(1e-4 + 1e-5), 0.5);
}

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
}  // namespace test_kit_on_model
