// The signal model behind the host build's FPGA device: a tone reads its level through the device's own
// conversion and the flat calibration for every attenuation, preamplifier, RBW and detector; the noise
// floor follows the RBW; the detectors keep their order; I/Q captures carry the tone's frequency and an
// AM carrier's depth; the internal reference, the counter and the overload bit behave as the hardware's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

#include "physics/fpga_stream.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/wait_until.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_sim_model {
namespace {

constexpr uint32_t RING = 48u << 20;

double dbm(double v, double load = 50) { return v > 0 ? 10 * std::log10(v * v / load) + 30 : -INFINITY; }

class SimDevice : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) / ("sim_model_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "target");
    plat::set_root((dir_ / "target").string());
    // The flat calibration shipped with the simulated instrument.
    const auto assets = std::filesystem::path(KRAX_ASSETS);
    std::filesystem::copy(assets / "run", plat::path("/run"), std::filesystem::copy_options::recursive);
    std::filesystem::copy(assets / "home", plat::path("/home"), std::filesystem::copy_options::recursive);
    scene_path_ = (dir_ / "scene.json").string();
    dev_ = sim_model_device::create(scene_path_, false, RING);
    cal_ = std::make_unique<CCalFile>(
        "SN", plat::path(std::string(CCalFile::manufacturer_dir) + "/calfile.cal").c_str(), dev_.get());
    samples_.resize(FPGA_FRAME_MAX_RECORDS);
    corr_.assign(FPGA_FRAME_MAX_RECORDS + 1, -99.f);
  }
  void TearDown() override {
    cal_.reset();
    dev_.reset();
    std::filesystem::remove_all(dir_);
  }

  void scene(const std::string& text) { std::ofstream(scene_path_, std::ios::trunc) << text; }

  static fpga_cfg_t swept(double centre, double span, double rbw, uint32_t points) {
    fpga_cfg_t c;
    c.set.freq.start = centre - span / 2;
    c.set.freq.stop = centre + span / 2;
    c.set.BW.rbw = c.set.BW.vbw = rbw;
    c.set.sweep.points = points;
    return c;
  }

  // Programs the configuration as an engine does and reads one whole frame.
  void acquire(const fpga_cfg_t& c) {
    frame_ = fpga_frame_t{};
    frame_.stream.data = samples_.data();
    (void)dev_->reset(cal_.get(), &c, &frame_, corr_.data(), uint32_t(corr_.size()));
    const auto until = test_wait::deadline(std::chrono::seconds(20));
    while (!frame_.stream.completed && std::chrono::steady_clock::now() < until) {
      (void)dev_->stream_read(&frame_);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(frame_.stream.completed);
  }

  // A detector value of point i in dBm, as the engine converts it (power, then the calibration).
  double level(double v, uint32_t i) const { return dbm(v, dev_->config().set.ampt.load) - corr_[i]; }

  std::filesystem::path dir_;
  std::string scene_path_;
  std::unique_ptr<sim_model_device> dev_;
  std::unique_ptr<CCalFile> cal_;
  std::vector<sample_data_t> samples_;
  std::vector<float> corr_;
  fpga_frame_t frame_;
};

TEST_F(SimDevice, ToneReadsItsLevelThroughTheWholeChain) {
  scene(R"({"signals": [{"type": "cw", "freq": 100e6, "level": -30}]})");
  struct case_t {
    double att;
    bool preamp;
    double rbw;
    uint32_t sw_type;
    double ofs;
  };
  const case_t cases[] = {
      {0, false, 1e3, SW_TYPE_DET, 0},  {10, false, 10e3, SW_TYPE_DET, 0}, {30, false, 100e3, SW_TYPE_DET, 0},
      {0, true, 1e6, SW_TYPE_DET, 0},   {20, true, 3e6, SW_TYPE_DET, 0},   {10, false, 300e3, SW_TYPE_DET, 5},
      {0, false, 10e3, SW_TYPE_FFT, 0}, {10, true, 1e3, SW_TYPE_FFT, -3},  {40, false, 100e3, SW_TYPE_FFT, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "att " << k.att << " preamp " << k.preamp << " rbw " << k.rbw << " type "
                                    << k.sw_type << " ofs " << k.ofs);
    fpga_cfg_t c = swept(100e6, 20 * k.rbw, k.rbw, 401);
    c.set.ampt.att = k.att;
    c.set.ampt.amp = k.preamp;
    c.set.ampt.ofs = k.ofs;
    c.set.sweep.sw_type = k.sw_type;
    ASSERT_NO_FATAL_FAILURE(acquire(c));
    const uint32_t n = frame_.vaild_pts;
    ASSERT_GT(n, 2u);
    // The tone sits on the middle point.
    const uint32_t mid = (n - 1) / 2;
    const auto& p = samples_[mid].sa;
    const double want = -30 + k.ofs;
    EXPECT_NEAR(level(p.sam, mid), want, 0.5);
    EXPECT_NEAR(level(p.pos, mid), want, 0.5);
    EXPECT_NEAR(level(p.nor, mid), want, 0.5);
    EXPECT_NEAR(level(p.avg, mid), want, 0.5);
    EXPECT_NEAR(level(p.neg, mid), want, 0.5);
    // Far from the tone only the noise floor is left.
    EXPECT_LT(level(samples_[0].sa.pos, 0), want - 40);
  }
}

TEST_F(SimDevice, EmiCalibrationImpulsesReadThroughTheWholeChain) {
  // The device writes the weighting column of the CISPR bandwidth; the model weighs the quasi-peak by it,
  // so each band's calibration impulses read the 60 dBuV tone they stand for.
  struct case_t {
    double rbw, area, width;  // Hz, V s (EMF), s
    uint32_t meter_c;         // the column's METER_C register
  };
  const case_t cases[] = {{9e3, 0.316e-6, 1e-6, 12}, {120e3, 0.044e-6, 50e-9, 2}, {9e3, 0.316e-6, 1e-6, 12}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.rbw);
    const double v = k.area / std::sqrt(2) / k.width;
    char text[160];
    std::snprintf(text, sizeof text,
                  R"({"signals": [{"type": "pulse", "freq": 100e6, "level": %.6f, "period": 0.01, "width": %g}]})",
                  dbm(v), k.width);
    scene(text);
    fpga_cfg_t c = swept(100e6, 10 * k.rbw, k.rbw, 11);
    c.data_fmt = FPGA::SW_EMI;
    c.set.BW.cispr = true;
    c.set.det.state.QP = 1;
    // The dwell an engine gives the quasi-peak: at least the charge and meter times a point.
    c.set.sweep.swt_auto = false;
    c.set.sweep.sw_time = 11 * 0.2;
    ASSERT_NO_FATAL_FAILURE(acquire(c));
    EXPECT_EQ(dev_->sim_window().read(kra3x_reg::EMI_WEIGHT + 0x14), k.meter_c);
    const uint32_t mid = (frame_.vaild_pts - 1) / 2;
    EXPECT_NEAR(level(samples_[mid].sa.emi_qp, mid), -47.0, 1.5);
    EXPECT_GE(samples_[mid].sa.pos, samples_[mid].sa.emi_qp);
    EXPECT_GE(samples_[mid].sa.emi_qp, samples_[mid].sa.emi_avg);
  }
}

TEST_F(SimDevice, EveryAveragingTypeReadsTheTone) {
  scene(R"({"signals": [{"type": "cw", "freq": 100e6, "level": -25}]})");
  for (uint8_t avg : {fpga_avg::AVG_VOLTAFE, fpga_avg::AVG_POWER, fpga_avg::AVG_LOG_PWR}) {
    SCOPED_TRACE(int(avg));
    fpga_cfg_t c = swept(100e6, 200e3, 10e3, 201);
    c.set.det.avg_type = avg;
    ASSERT_NO_FATAL_FAILURE(acquire(c));
    const uint32_t mid = (frame_.vaild_pts - 1) / 2;
    EXPECT_NEAR(level(samples_[mid].sa.avg, mid), -25, 0.5);
  }
}

// Mean power (dBm) of a detector over the frame.
double mean_dbm(const std::vector<sample_data_t>& s, uint32_t n, int which) {
  double sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const auto& p = s[i].sa;
    const double v = which == 0 ? p.sam : which == 1 ? p.pos : which == 2 ? p.neg : p.avg;
    sum += v * v / 50;
  }
  return 10 * std::log10(sum / n) + 30;
}

TEST_F(SimDevice, NoiseFloorRisesTenDecibelsPerDecadeOfRbw) {
  scene(R"({"noise_dbm_hz": -130, "signals": []})");
  double prev = 0;
  for (double rbw : {1e3, 10e3, 100e3, 1e6}) {
    SCOPED_TRACE(rbw);
    fpga_cfg_t c = swept(500e6, 100 * rbw, rbw, 1001);
    c.set.det.avg_type = fpga_avg::AVG_POWER;
    ASSERT_NO_FATAL_FAILURE(acquire(c));
    const double floor = mean_dbm(samples_, frame_.vaild_pts, 3);
    EXPECT_NEAR(floor, -130 + 10 * std::log10(rbw), 0.5);
    if (rbw > 1e3) {
      EXPECT_NEAR(floor - prev, 10, 0.5);
    }
    prev = floor;
  }
}

TEST_F(SimDevice, DetectorsKeepTheirOrder) {
  scene(R"({"noise_dbm_hz": -140, "signals": [{"type": "cw", "freq": 100e6, "level": -95},
            {"type": "pulse", "freq": 100.4e6, "level": -60, "period": 1e-3, "width": 1e-4}]})");
  fpga_cfg_t c = swept(100e6, 1e6, 10e3, 1001);
  c.set.sweep.swt_auto = false;
  c.set.sweep.sw_time = 0.5;  // several values per point, so the peaks stand apart
  ASSERT_NO_FATAL_FAILURE(acquire(c));
  const uint32_t n = frame_.vaild_pts;
  for (uint32_t i = 0; i < n; ++i) {
    const auto& p = samples_[i].sa;
    ASSERT_GE(p.pos, p.sam) << i;
    ASSERT_LE(p.neg, p.sam) << i;
    ASSERT_GE(p.pos, p.avg) << i;
    ASSERT_LE(p.neg, p.avg) << i;
    ASSERT_TRUE(p.nor == p.pos || p.nor == p.neg) << i;
  }
  const double pos = mean_dbm(samples_, n, 1), sam = mean_dbm(samples_, n, 0),
               neg = mean_dbm(samples_, n, 2);
  EXPECT_GT(pos, sam + 3);
  EXPECT_GT(sam, neg + 3);
}

// Phase steps of an I/Q capture, as the median of arg(x[n+1] conj x[n]).
double median_step(const std::vector<std::complex<double>>& x) {
  std::vector<double> d;
  for (size_t i = 0; i + 1 < x.size(); ++i) d.push_back(std::arg(x[i + 1] * std::conj(x[i])));
  std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
  return d[d.size() / 2];
}

std::vector<std::complex<double>> iq_of(const std::vector<sample_data_t>& s, size_t n) {
  std::vector<std::complex<double>> x;
  for (size_t i = 0; i < n; ++i) x.emplace_back(s[i / 4].iq.real[i % 4], s[i / 4].iq.imag[i % 4]);
  return x;
}

TEST_F(SimDevice, IqCaptureOfAToneTurnsByItsOffset) {
  scene(R"({"signals": [{"type": "cw", "freq": 100.03e6, "level": -30}]})");
  fpga_cfg_t c;
  c.data_fmt = FPGA::IQ_PAIRS;
  c.IQ.rf_freq = 100000000;
  c.IQ.ifbw = 1000000;
  c.IQ.acq_len = 4096;
  ASSERT_NO_FATAL_FAILURE(acquire(c));
  ASSERT_EQ(frame_.stream.pt_num, 4096u);
  const double fs = double(get_match_fs_IQ(2e6));
  const auto x = iq_of(samples_, 4096);
  EXPECT_NEAR(median_step(x), 2 * M_PI * 30e3 / fs, 1e-3);
  double p = 0;
  for (const auto& v : x) p += std::norm(v);
  EXPECT_NEAR(dbm(std::sqrt(p / x.size())), -30, 0.5);
}

// An I/Q capture of the model converted as the device converts it; false when the converter clipped.
bool capture(const sim_sweep_t& sw, const sim_scene_t& scene, double t0, uint64_t seed,
             std::vector<std::complex<double>>* x) {
  std::vector<fpga_data_t> rec(sw.records);
  std::vector<sample_data_t> s(sw.records);
  const bool over = sim_model_iq(sw, scene, t0, seed, rec.data());
  const float f0 = float(1 / sim_model_scale(sw));
  const float factors[FPGA_FACTOR_NUM] = {f0, f0, f0, f0, f0, f0, f0};
  data_conver_for_IQ(s.data(), rec.data(), rec.size(), factors, 0);
  *x = iq_of(s, size_t(sw.records) * 4);
  return !over;
}

// Mean power near frequency f (relative units): the capture mixed down by f and summed over Hann-weighted
// blocks of 256 samples (a filter a few fs / 256 wide with low side lobes).
double power_near(const std::vector<std::complex<double>>& x, double f, double fs) {
  constexpr size_t B = 256;
  double p = 0;
  size_t blocks = 0;
  for (size_t b = 0; b + B <= x.size(); b += B, ++blocks) {
    std::complex<double> acc = 0;
    for (size_t i = b; i < b + B; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i - b) / B);
      acc += w * x[i] * std::polar(1.0, -2 * M_PI * f * double(i) / fs);
    }
    p += std::norm(acc) / B;
  }
  return p / blocks;
}

TEST(SimModelIq, PolarityAndAmEnvelope) {
  sim_scene_t scene;
  scene.noise_dbm_hz = -170;
  sim_signal_t tone;
  tone.freq = 10.2e6, tone.level = -20;
  scene.signals = {tone};
  sim_sweep_t sw;
  sw.fmt = FPGA::IQ_PAIRS;
  sw.records = 16384;
  sw.iq_centre = 10e6;
  sw.iq_rate = 1.6e6;
  std::vector<std::complex<double>> x;
  for (bool neg : {false, true}) {
    SCOPED_TRACE(neg);
    sw.iq_negative = neg;
    ASSERT_TRUE(capture(sw, scene, 0.25, 7, &x));
    EXPECT_NEAR(median_step(x), (neg ? -1 : 1) * 2 * M_PI * 200e3 / 1.6e6, 1e-4);
  }

  sw.iq_negative = false;
  for (double depth : {0.3, 0.8}) {
    SCOPED_TRACE(depth);
    sim_signal_t am;
    am.kind = sim_sig_kind::am, am.freq = 10.05e6, am.level = -20, am.mod_freq = 1e3, am.depth = depth;
    scene.signals = {am};
    ASSERT_TRUE(capture(sw, scene, 0.0, 3, &x));
    double hi = 0, lo = INFINITY;
    for (const auto& v : x) hi = std::max(hi, std::abs(v)), lo = std::min(lo, std::abs(v));
    EXPECT_NEAR((hi - lo) / (hi + lo), depth, 0.01);
    EXPECT_NEAR(dbm((hi + lo) / 2), -20, 0.1);  // the carrier keeps its level
  }

  // Outside the capture band nothing arrives.
  tone.freq = 11e6;
  scene.signals = {tone};
  ASSERT_TRUE(capture(sw, scene, 0.0, 3, &x));
  double p = 0;
  for (const auto& v : x) p += std::norm(v);
  EXPECT_LT(dbm(std::sqrt(p / x.size())), -100);
}

TEST(SimModelIq, DigitalCarriersHaveTheirPowerAndStayInTheirBand) {
  sim_scene_t scene;
  scene.noise_dbm_hz = -200;
  sim_sweep_t sw;
  sw.records = 8192;
  sw.iq_rate = 3.2e6;
  std::vector<std::complex<double>> x;
  for (auto kind : {sim_sig_kind::psk, sim_sig_kind::qam, sim_sig_kind::fsk}) {
    SCOPED_TRACE(int(kind));
    sim_signal_t d;
    d.kind = kind, d.freq = 0, d.level = -30, d.symbol_rate = 100e3, d.order = kind == sim_sig_kind::qam ? 16 : 4;
    d.deviation = 20e3;
    scene.signals = {d};
    ASSERT_TRUE(capture(sw, scene, 0.0, 11, &x));
    double p = 0;
    for (const auto& v : x) p += std::norm(v);
    EXPECT_NEAR(dbm(std::sqrt(p / x.size())), -30, 1.0);
    // The shaped carrier occupies about its symbol rate: 400 kHz away it is more than 40 dB down.
    EXPECT_GT(10 * std::log10(power_near(x, 0, 3.2e6) / power_near(x, 400e3, 3.2e6)), 40);
  }
}

// The root-raised-cosine pulse of roll-off b at t symbols from its centre (unit energy per symbol).
double rrc(double t, double b) {
  if (std::fabs(t) < 1e-9) return 1 - b + 4 * b / M_PI;
  if (std::fabs(std::fabs(t) - 1 / (4 * b)) < 1e-9)
    return b / std::sqrt(2.0) * ((1 + 2 / M_PI) * std::sin(M_PI / (4 * b)) + (1 - 2 / M_PI) * std::cos(M_PI / (4 * b)));
  return (std::sin(M_PI * t * (1 - b)) + 4 * b * t * std::cos(M_PI * t * (1 + b))) / (M_PI * t * (1 - 16 * b * b * t * t));
}

// A clean shaped carrier is what an ideal receiver reads clean: through an uncut matched filter its
// symbol instants fall on the constellation, with nothing of the neighbouring symbols. A pulse cut at
// 16 symbols left 0.38 % EVM (roll-off 0.22) and 0.16 % (0.35) there.
TEST(SimModelIq, ShapedSymbolsCarryNoInterferenceOfTheirNeighbours) {
  struct row_t {
    sim_sig_kind kind;
    uint32_t order;
    double rolloff;
  };
  const row_t rows[] = {{sim_sig_kind::psk, 4, 0.22}, {sim_sig_kind::qam, 16, 0.22}, {sim_sig_kind::psk, 4, 0.35}};
  constexpr int sps = 32, reach = 64;  // capture samples per symbol; matched filter symbols either side
  sim_sweep_t sw;
  sw.records = 8192;
  sw.iq_rate = 3.2e6;
  std::vector<double> h(2 * reach * sps + 1);
  std::vector<std::complex<double>> x;
  for (const row_t& r : rows) {
    SCOPED_TRACE(testing::Message() << "order " << r.order << ", roll-off " << r.rolloff);
    for (size_t j = 0; j < h.size(); ++j) h[j] = rrc((double(j) - reach * sps) / sps, r.rolloff);
    sim_scene_t scene;
    scene.noise_dbm_hz = -200;
    sim_signal_t d;
    d.kind = r.kind, d.freq = 0, d.level = -30, d.symbol_rate = sw.iq_rate / sps, d.order = r.order;
    d.rolloff = r.rolloff, d.symbol_phase = 0;  // symbol k at sample k * sps, carrier phase 0
    scene.signals = {d};
    ASSERT_TRUE(capture(sw, scene, 0.0, 5, &x));
    std::vector<std::complex<double>> y;
    for (size_t k = reach; (k + reach) * sps < x.size(); ++k) {
      std::complex<double> acc = 0;
      for (size_t j = 0; j < h.size(); ++j) acc += x[k * sps - reach * sps + j] * h[j];
      y.push_back(acc);
    }
    ASSERT_GT(y.size(), 500u);
    // Decided on the format's points (unit mean power) with the gain fitted to the decisions.
    const int side = int(std::lround(std::sqrt(double(r.order))));
    const double norm = std::sqrt(2.0 * (r.order - 1) / 3.0);
    auto decide = [&](std::complex<double> v) {
      if (r.kind == sim_sig_kind::psk) return std::polar(1.0, M_PI / 4 + M_PI / 2 * std::round((std::arg(v) - M_PI / 4) / (M_PI / 2)));
      auto axis = [&](double a) {
        const double m = std::clamp(std::round((a * norm + side - 1) / 2), 0.0, double(side - 1));
        return (2 * m - side + 1) / norm;
      };
      return std::complex<double>(axis(v.real()), axis(v.imag()));
    };
    double rms = 0;
    for (const auto& v : y) rms += std::norm(v);
    std::complex<double> g = std::sqrt(rms / double(y.size()));
    for (int pass = 0; pass < 3; ++pass) {
      std::complex<double> num = 0;
      double den = 0;
      for (const auto& v : y) {
        const std::complex<double> s = decide(v / g);
        num += v * std::conj(s), den += std::norm(s);
      }
      g = num / den;
    }
    double err = 0, pw = 0;
    for (const auto& v : y) {
      const std::complex<double> s = decide(v / g);
      err += std::norm(v / g - s), pw += std::norm(s);
    }
    EXPECT_LT(std::sqrt(err / pw), 5e-4) << "EVM of the symbol instants, of the rms";
  }
}

TEST(SimModelSweep, InternalReferenceAndItsWithholding) {
  sim_scene_t scene = sim_scene_default();
  scene.signals[0].freq = 50e6;  // the scene's tone is elsewhere
  sim_sweep_t sw;
  sw.start = 99.9e6, sw.stop = 100.1e6, sw.records = 201, sw.rbw = 10e3, sw.att = 20;
  std::vector<fpga_data_t> rec(sw.records);
  auto peak_dbm = [&] {
    double best = -INFINITY;
    for (const auto& r : rec) best = std::max(best, dbm(r.sa.pos / sim_model_scale(sw)));
    return best;
  };
  (void)sim_model_sweep(sw, scene, 0, 1, rec.data());
  EXPECT_LT(peak_dbm(), -100);  // only noise at 100 MHz
  sw.internal_ref = true;
  (void)sim_model_sweep(sw, scene, 0, 1, rec.data());
  EXPECT_NEAR(peak_dbm(), SIM_REF_DBM, 0.5);
  scene.reference = false;
  (void)sim_model_sweep(sw, scene, 0, 1, rec.data());
  EXPECT_LT(peak_dbm(), -100);
}

TEST(SimModelSweep, OverloadClipsAndIsReported) {
  sim_scene_t scene = sim_scene_default();
  scene.signals[0].level = 30;
  sim_sweep_t sw;
  sw.start = 99e6, sw.stop = 101e6, sw.records = 101, sw.rbw = 100e3;
  std::vector<fpga_data_t> rec(sw.records);
  EXPECT_TRUE(sim_model_sweep(sw, scene, 0, 1, rec.data()));
  EXPECT_EQ(rec[50].sa.pos, uint32_t(SIM_ADC_MAX_COUNTS));
  sw.att = 30;
  EXPECT_FALSE(sim_model_sweep(sw, scene, 0, 1, rec.data()));
}

TEST_F(SimDevice, InternalReferenceWhileSwitchedIn) {
  fpga_cfg_t c = swept(100e6, 100e3, 1e3, 101);  // the self-calibration's set-up
  c.set.ampt.att = 20;
  c.inter_100M = true;
  auto peak = [&] {
    double best = -INFINITY;
    for (uint32_t i = 0; i < frame_.vaild_pts; ++i) best = std::max(best, level(samples_[i].sa.pos, i));
    return best;
  };
  scene(R"({"signals": [{"type": "cw", "freq": 50e6, "level": -30}]})");
  ASSERT_NO_FATAL_FAILURE(acquire(c));
  EXPECT_NEAR(peak(), SIM_REF_DBM, 0.5);
  scene(R"({"reference": false, "signals": [{"type": "cw", "freq": 100e6, "level": -30}]})");
  ASSERT_NO_FATAL_FAILURE(acquire(c));
  EXPECT_LT(peak(), -100);  // withheld, and the input is not seen either
  c.inter_100M = false;
  ASSERT_NO_FATAL_FAILURE(acquire(c));
  EXPECT_NEAR(peak(), -30, 0.5);
}

TEST_F(SimDevice, OverloadBitFollowsTheInput) {
  scene(R"({"signals": [{"type": "cw", "freq": 100e6, "level": 30}]})");
  fpga_cfg_t c = swept(100e6, 2e6, 100e3, 101);
  ASSERT_NO_FATAL_FAILURE(acquire(c));
  EXPECT_TRUE(dev_->get_adc_state());
  c.set.ampt.att = 40;
  ASSERT_NO_FATAL_FAILURE(acquire(c));
  EXPECT_FALSE(dev_->get_adc_state());
}

TEST_F(SimDevice, CounterFindsTheCarrier) {
  scene(R"({"signals": [{"type": "cw", "freq": 100.0004e6, "level": -30}]})");
  fpga_cfg_t c = swept(100e6, 1e6, 1e3, 101);
  ASSERT_NO_FATAL_FAILURE(acquire(c));
  counter_meas_t m{};
  m.mk_freq = 100e6;
  EXPECT_NEAR(dev_->counter_meas(&m, 0.01), 100.0004e6, 0.5);
  m.mk_freq = 300e6;  // nothing there: no count
  EXPECT_EQ(dev_->counter_meas(&m, 0.01), -1);
}

TEST_F(SimDevice, ReportsRealTimeSupportAndWritesRealTimeResults) {
  EXPECT_TRUE(dev_->get_attribute().RT_support);
  scene(R"({"signals": [{"type": "cw", "freq": 100e6, "level": -30}]})");
  fpga_cfg_t c = swept(100e6, 40e6, 0, 900);
  c.data_fmt = FPGA::RT;
  c.set.sweep.sw_type = SW_TYPE_FFT;
  c.rt_rbw_idx = 0;
  c.rt_filter_type = RBW_FILTER_GAUSS;
  c.rt_det_type = 1;
  c.rt_acquire_time = 0.01;
  (void)dev_->reset(cal_.get(), &c, nullptr, nullptr);
  const auto until = test_wait::deadline(std::chrono::seconds(20));
  while (dev_->sim_window().read(rt_reg::WRITE_IDX) < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(dev_->sim_window().read(rt_reg::WRITE_IDX), 3u);
  // A new real-time set-up restarts the index as it is programmed: an engine that starts counting its
  // lines afresh with it never sees the old index (it would read the ring round to it, unwritten lines
  // included, once the index restarted below it).
  (void)dev_->reset(cal_.get(), &c, nullptr, nullptr);
  EXPECT_LE(dev_->sim_window().read(rt_reg::WRITE_IDX), 1u);
  // Back to a swept format: the lines stop.
  ASSERT_NO_FATAL_FAILURE(acquire(swept(100e6, 1e6, 10e3, 101)));
  const uint32_t w = dev_->sim_window().read(rt_reg::WRITE_IDX);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(dev_->sim_window().read(rt_reg::WRITE_IDX), w);
}

TEST(SimModelRt, LinesAndDensityShowTheTone) {
  sim_scene_t scene = sim_scene_default();
  sim_rt_t rt;
  rt.sw.start = 80e6, rt.sw.stop = 120e6, rt.sw.rbw = 100e3;
  rt.ofs = 3;
  rt.ref = 0, rt.div = 10;
  rt.det = 1;
  std::vector<int16_t> line(RT_POINTS), pvt(RT_POINTS);
  auto density = std::make_unique<density_fpga_t>();
  (void)sim_model_rt(rt, scene, 0, 5, line.data(), density.get(), pvt.data());
  const uint32_t mid = 450;  // 100 MHz lies between points 449 and 450 of 900 over 40 MHz
  const double top = std::max(line[mid - 1], line[mid]) / 128.0;
  EXPECT_NEAR(top, -20 + 3, 1.0);
  EXPECT_LT(line[100] / 128.0, -80);
  EXPECT_EQ(density->fft_num, SIM_RT_SPECTRA);
  // Every spectrum hits the tone's column in the row of its level: row 0 at the reference level (0 dBm),
  // row 99 ten divisions below it (-100 dBm).
  uint32_t hits = 0;
  for (uint32_t row = 0; row < RT_DENSITY_HEIGHT; ++row) hits += density->density_buf[row * RT_POINTS + mid - 1];
  EXPECT_EQ(hits, SIM_RT_SPECTRA);
  const uint32_t row = uint32_t(std::lround((0 - -17) / 100.0 * 99));
  uint32_t near = 0;
  for (uint32_t r = row - 2; r <= row + 2; ++r)
    near += density->density_buf[r * RT_POINTS + mid - 1] + density->density_buf[r * RT_POINTS + mid];
  EXPECT_GE(near, SIM_RT_SPECTRA);
}

TEST(SimModelRt, PowerVersusTimeFollowsTheCarriersInTheSpan) {
  sim_rt_t rt;
  rt.sw.start = 80e6, rt.sw.stop = 120e6, rt.sw.rbw = 100e3;
  rt.ofs = 3;
  rt.acq_time = 0.01;  // 900 records of 11.1 us
  auto density = std::make_unique<density_fpga_t>();
  std::vector<int16_t> line(RT_POINTS), pvt(RT_POINTS);
  auto level_at = [&](uint32_t i) { return pvt[i] / 128.0; };

  // A tone: its level, plus the offset, at every instant, whatever its place in the span.
  sim_scene_t tone = sim_scene_default();
  tone.signals[0].freq = 85e6;
  (void)sim_model_rt(rt, tone, 0, 5, line.data(), density.get(), pvt.data());
  for (uint32_t i : {0u, 449u, 899u}) EXPECT_NEAR(level_at(i), -20 + 3, 0.05) << i;

  // A pulse train of 1 ms period and 0.25 ms width: on at the first quarter of each period, down to the
  // noise of 40 MHz (-160 dBm/Hz: -84 dBm) between.
  sim_scene_t pulsed = sim_scene_default();
  pulsed.signals[0].kind = sim_sig_kind::pulse;
  pulsed.signals[0].level = -30;
  pulsed.signals[0].period = 1e-3;
  pulsed.signals[0].width = 0.25e-3;
  (void)sim_model_rt(rt, pulsed, 0, 5, line.data(), density.get(), pvt.data());
  EXPECT_NEAR(level_at(10), -27, 0.05);   // 0.11 ms: on
  EXPECT_NEAR(level_at(50), -81, 0.5);    // 0.56 ms: off
  EXPECT_NEAR(level_at(100), -27, 0.05);  // 1.11 ms: on again
  uint32_t on = 0;
  for (uint32_t i = 0; i < RT_POINTS; ++i) on += level_at(i) > -50;
  EXPECT_NEAR(on, RT_POINTS / 4, 12);

  // A carrier outside the span adds nothing.
  sim_scene_t outside = sim_scene_default();
  outside.signals[0].freq = 500e6;
  (void)sim_model_rt(rt, outside, 0, 5, line.data(), density.get(), pvt.data());
  EXPECT_NEAR(level_at(450), -81, 0.5);
}

}  // namespace

namespace {

// One swept frame of the model converted as the device converts it.
std::vector<sample_data_t> sweep_of(const sim_sweep_t& sw, const sim_scene_t& scene, double t0) {
  std::vector<fpga_data_t> rec(sw.records);
  std::vector<sample_data_t> s(sw.records);
  (void)sim_model_sweep(sw, scene, t0, 9, rec.data());
  const float f0 = float(1 / sim_model_scale(sw));
  const float factors[FPGA_FACTOR_NUM] = {f0, f0, f0, f0, f0, f0, f0};
  if (sw.fmt == FPGA::SW_EMI)
    data_conver_for_EMI(s.data(), rec.data(), rec.size(), factors, sw.avg_type);
  else
    data_conver_for_SA(s.data(), rec.data(), rec.size(), factors, sw.avg_type);
  return s;
}

TEST(SimModelSweep, EmiRecordsCarryEveryDetector) {
  sim_scene_t scene = sim_scene_default();
  scene.signals[0].level = -40;
  sim_sweep_t sw;
  sw.fmt = FPGA::SW_EMI;
  sw.start = 99.5e6, sw.stop = 100.5e6, sw.records = 101, sw.rbw = 120e3, sw.att = 10, sw.sweep_time = 1;
  const auto s = sweep_of(sw, scene, 0);
  const auto& p = s[50].sa;
  for (float v : {p.pos, p.neg, p.avg, p.emi_avg, p.emi_qp}) EXPECT_NEAR(dbm(v), -40, 0.5);
  EXPECT_LT(dbm(s[0].sa.emi_qp), -90);
}

TEST(SimModelSweep, PulsedCarrierInZeroSpanAndAmEnvelope) {
  sim_scene_t scene;
  sim_signal_t pulse;
  pulse.kind = sim_sig_kind::pulse, pulse.freq = 1e9, pulse.level = -10, pulse.period = 1e-3, pulse.width = 2.5e-4;
  scene.signals = {pulse};
  sim_sweep_t sw;
  sw.start = sw.stop = 1e9, sw.records = 1000, sw.rbw = 1e6, sw.sweep_time = 10e-3;  // 10 us a point
  auto s = sweep_of(sw, scene, 0);
  // A quarter of the time on: 250 points at -10 dBm, the others at the noise floor.
  uint32_t on = 0;
  for (const auto& v : s) on += dbm(v.sa.sam) > -11 ? 1 : 0;
  EXPECT_NEAR(on, 250, 2);
  // Points longer than the period see the pulse at their peak and its duty cycle in their average.
  sw.sweep_time = 10;
  s = sweep_of(sw, scene, 0);
  EXPECT_NEAR(dbm(s[10].sa.pos), -10, 0.5);
  EXPECT_NEAR(dbm(s[10].sa.avg), -10 + 20 * std::log10(0.25), 0.5);

  sim_signal_t am;
  am.kind = sim_sig_kind::am, am.freq = 1e9, am.level = -20, am.mod_freq = 1e3, am.depth = 0.5;
  scene.signals = {am};
  sw.sweep_time = 10e-3;
  s = sweep_of(sw, scene, 0);
  double hi = 0, lo = INFINITY;
  for (const auto& v : s) hi = std::max<double>(hi, v.sa.sam), lo = std::min<double>(lo, v.sa.sam);
  EXPECT_NEAR((hi - lo) / (hi + lo), 0.5, 0.01);
  // Swept, the sidebands stand 6 dB below the carrier at depth / 2 each.
  sw.start = 1e9 - 5e3, sw.stop = 1e9 + 5e3, sw.records = 1001, sw.rbw = 100;
  s = sweep_of(sw, scene, 0);
  EXPECT_NEAR(dbm(s[500].sa.pos), -20, 0.5);
  EXPECT_NEAR(dbm(s[600].sa.pos), -20 + 20 * std::log10(0.25), 0.5);
  EXPECT_NEAR(dbm(s[400].sa.pos), -20 + 20 * std::log10(0.25), 0.5);
}

}  // namespace

namespace {

TEST(SimModel, ExtremeScenesStayBounded) {
  // Every member at the edge of its range: nothing overflows, allocates without bound or loops long.
  sim_scene_t scene;
  scene.noise_dbm_hz = 0;
  sim_signal_t fm;
  fm.kind = sim_sig_kind::fm, fm.freq = 1e6, fm.level = 50, fm.mod_freq = 1e-9, fm.deviation = 1e9;
  sim_signal_t psk;
  psk.kind = sim_sig_kind::psk, psk.freq = 1e6, psk.level = 50, psk.symbol_rate = 1e9;
  sim_signal_t slow;
  slow.kind = sim_sig_kind::fsk, slow.freq = 1e6, slow.level = -200, slow.symbol_rate = 1, slow.order = 8;
  sim_signal_t pulse;
  pulse.kind = sim_sig_kind::pulse, pulse.freq = 100e9, pulse.level = 50, pulse.period = 1e-9, pulse.width = 1e-9;
  scene.signals = {fm, psk, slow, pulse};
  sim_sweep_t sw;
  sw.start = 0, sw.stop = 100e9, sw.records = 2001, sw.rbw = 1, sw.sweep_time = 1e4, sw.preamp = true;
  std::vector<fpga_data_t> rec(sw.records);
  EXPECT_TRUE(sim_model_sweep(sw, scene, 1e6, 1, rec.data()));
  sw.fmt = FPGA::SW_EMI;
  sw.avg_type = fpga_avg::AVG_POWER;
  EXPECT_TRUE(sim_model_sweep(sw, scene, 0, 1, rec.data()));
  sw.iq_centre = 1e6, sw.iq_rate = 1e3, sw.records = 1024;
  EXPECT_TRUE(sim_model_iq(sw, scene, 0, 1, rec.data()));
  // A configuration without defined frequencies reads nothing rather than anything undefined.
  sw.start = sw.stop = sw.iq_centre = std::nan("");
  (void)sim_model_iq(sw, scene, 0, 1, rec.data());
  sw.records = 101;
  for (uint8_t fmt : {FPGA::SW_SA, FPGA::SW_EMI}) {
    sw.fmt = fmt;
    (void)sim_model_sweep(sw, scene, 0, 1, rec.data());
  }
}

}  // namespace

namespace {

// Scenes beyond what the scene file lets through (it refuses them, with their line): a tone far below
// any reading, no noise at all, levels without a value and a tone far above the converter's range. Every
// detector still reads a power above zero and below infinity, as the engines take its logarithm.
TEST(SimModel, EveryReadingHasAPowerWhateverTheScene) {
  const double nan = std::nan("");
  struct case_t {
    const char* name;
    double noise;  // dBm/Hz
    double level;  // dBm of a tone at 100 MHz (NaN: a tone without a level)
  };
  const case_t cases[] = {
      {"-300 dBm tone, least noise", -250, -300},
      {"no noise, no level", -INFINITY, nan},
      {"noise without a value", nan, -20},
      {"+200 dBm tone", -160, 200},
  };
  float factors[FPGA_FACTOR_NUM];
  for (auto& f : factors) f = float(std::pow(10.0, -SIM_ADC_DB / 20));
  for (const auto& k : cases) {
    sim_scene_t scene;
    scene.noise_dbm_hz = k.noise;
    sim_signal_t tone;
    tone.level = k.level;
    scene.signals = {tone};
    for (double rbw : {1e3, 3e6}) {
      for (uint8_t fmt : {FPGA::SW_SA, FPGA::SW_EMI}) {
        for (uint8_t avg : {fpga_avg::AVG_VOLTAFE, fpga_avg::AVG_POWER, fpga_avg::AVG_LOG_PWR}) {
          SCOPED_TRACE(testing::Message() << k.name << ", rbw " << rbw << ", format " << int(fmt) << ", average "
                                          << int(avg));
          sim_sweep_t sw;
          sw.fmt = fmt, sw.avg_type = avg, sw.rbw = rbw;
          sw.start = 99e6, sw.stop = 101e6, sw.records = 2001, sw.sweep_time = 0.05;
          std::vector<fpga_data_t> rec(sw.records);
          (void)sim_model_sweep(sw, scene, 0, 7, rec.data());
          std::vector<sample_data_t> v(sw.records);
          if (fmt == FPGA::SW_SA)
            data_conver_for_SA(v.data(), rec.data(), rec.size(), factors, avg);
          else
            data_conver_for_EMI(v.data(), rec.data(), rec.size(), factors, avg);
          size_t bad = 0;
          for (const auto& p : v) {
            const auto& a = p.sa;
            for (float x : {a.pos, a.neg, a.avg, fmt == FPGA::SW_SA ? a.sam : a.emi_qp,
                            fmt == FPGA::SW_SA ? a.nor : a.emi_avg})
              bad += std::isfinite(20 * std::log10(x)) ? 0 : 1;
          }
          EXPECT_EQ(bad, 0u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace test_sim_model
