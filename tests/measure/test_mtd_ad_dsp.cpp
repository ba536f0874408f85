// One demodulation pass on synthetic I/Q: AM depth, FM deviation and carrier offset, the traces and the
// audio handed to the loudspeaker queue.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "hardware/dev_snd.h"
#include "measure/mtd_ad_dsp.h"
#include "measure/mtd_meas.h"
#include "measure/trace_frame.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_mtd_ad_dsp {
namespace {

constexpr double FS = 256000;
constexpr uint32_t N = 65536;
constexpr double AMP = 0.1;  // volts of the carrier

ad_dsp_cfg_t base_cfg() {
  ad_dsp_cfg_t c;
  c.sample_rate = FS;
  c.sample_size = N;
  c.rbw = 1000;
  c.af_rbw = 50;
  c.ch_bw = 100000;
  c.span = 200000;
  c.af_start = 0;
  c.af_stop = 20000;
  c.wfm_time = 0.005;
  c.dem_time = 0.1;
  return c;
}

struct ad_fixture : ::testing::Test {
  void SetUp() override {
    tf = std::make_unique<trace_frame_t>();
    mtd_meas::trace_frame_reset(tf.get(), true);
    const trace_type_t types[MTD_TRACE_NUM] = {TRACE_TYPE_CLEAR, TRACE_TYPE_CLEAR, TRACE_TYPE_AVG,
                                              TRACE_TYPE_MAX,   TRACE_TYPE_MIN,   TRACE_TYPE_CLEAR};
    for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) {
      tf->trace[t].attr.update = true;
      tf->trace[t].attr.type = types[t];
    }
    tf->info.avg_hold_num = 4;
    ASSERT_EQ(dsp.setup(base_cfg()), 0);
    i.resize(N);
    q.resize(N);
  }
  void am(double depth, double fm) {
    for (uint32_t k = 0; k < N; ++k) {
      i[k] = float(AMP * (1 + depth * std::sin(2 * M_PI * fm * k / FS)));
      q[k] = 0;
    }
  }
  void fm(double dev, double fm, double offset) {
    for (uint32_t k = 0; k < N; ++k) {
      const double t = k / FS;
      const double ph = 2 * M_PI * offset * t + dev / fm * std::sin(2 * M_PI * fm * t);
      i[k] = float(AMP * std::cos(ph));
      q[k] = float(AMP * std::sin(ph));
    }
  }
  uint32_t run(uint8_t type) {
    dsp.load_iq(i.data(), q.data(), N, 1.0f);
    return dsp.process(type, tf.get(), &r);
  }

  mtd_ad_dsp dsp;
  std::unique_ptr<trace_frame_t> tf;
  dem_result_t r{};
  std::vector<float> i, q;
};

TEST_F(ad_fixture, SizesFollowTheBandwidthsAndTimes) {
  EXPECT_EQ(dsp.rf_act_num, 487u);  // ceil(256 kHz * 1.9 / 1 kHz)
  EXPECT_EQ(dsp.rf_fft_num, 512u);
  EXPECT_EQ(dsp.af_fft_num, 16384u);
  EXPECT_EQ(dsp.dw_dat_size, 1280u);
  EXPECT_EQ(dsp.dm_dat_size, 25600u);
  EXPECT_FALSE(dsp.af_fil_ena);

  // A resolution bandwidth far wider than the rate: a window of 4 samples and a 256-point FFT.
  ad_dsp_cfg_t c = base_cfg();
  c.rbw = 10e6;
  c.lp_fil = 2;
  c.hp_fil = 3;
  ASSERT_EQ(dsp.setup(c), 0);
  EXPECT_EQ(dsp.rf_act_num, 4u);
  EXPECT_EQ(dsp.rf_fft_num, 256u);
  EXPECT_TRUE(dsp.af_fil_ena);

  // A low-pass edge at or above the Nyquist frequency (300 kHz at 256 kHz) filters nothing: left out.
  c.lp_fil = 7;
  c.hp_fil = 0;
  ASSERT_EQ(dsp.setup(c), 0);
  EXPECT_FALSE(dsp.af_fil_ena);

  c.sample_size = 200;  // shorter than the channel filter
  EXPECT_EQ(dsp.setup(c), -22);
  c = base_cfg();
  c.sample_rate = 0;
  EXPECT_EQ(dsp.setup(c), -22);
}

TEST_F(ad_fixture, AmDepthCarrierAndModulationFrequency) {
  // The RF spectrum's window (1 kHz RBW) holds two modulation periods: the carrier comes from the whole
  // capture, not from it.
  am(0.5, 1000);
  ASSERT_EQ(run(0), N - 200);
  EXPECT_EQ(r.type, 0);
  EXPECT_NEAR(r.am.peak[0][2], 0.5, 0.005);
  EXPECT_NEAR(r.am.peak[0][3], 0.5 / std::sqrt(2.0), 0.005);
  EXPECT_NEAR(r.am.mod_freq, 1000, 16);
  // The carrier alone, without the sidebands' 10 log10(1.125) dB.
  const double carrier_dbm = 10 * std::log10(AMP * AMP / 50 * 1000);
  EXPECT_NEAR(r.am.carr_pwr, carrier_dbm, 0.3);
  // The waveform trace is the modulation index, the RF trace peaks at the carrier level.
  EXPECT_NEAR(tf->trace[1].buff[0], 0.0, 0.02);  // triggered on a rising zero crossing
  EXPECT_GT(tf->trace[1].buff[10], 0.0f);
  EXPECT_NEAR(tf->trace[0].buff[500], carrier_dbm, 0.5);
  // AM audio spectrum reads dB relative to 1 %: the 1 kHz line of depth 0.5 sits near 34 dB.
  const uint32_t line = uint32_t(std::lround(1000.0 / 20000 * 1000));
  EXPECT_NEAR(tf->trace[5].buff[line], 20 * std::log10(0.5) + 40, 1.0);
}

TEST_F(ad_fixture, FmDeviationAndCarrierOffset) {
  struct {
    double dev, offset;
  } cases[] = {{5000, 0}, {5000, 1000}, {0, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "deviation " << c.dev << " offset " << c.offset);
    mtd_meas::trace_frame_reset(tf.get(), true);
    fm(c.dev, 1000, c.offset);
    ASSERT_EQ(run(1), N - 200);
    EXPECT_EQ(r.type, 1);
    EXPECT_NEAR(r.fm_carr_err, c.offset, 10);
    EXPECT_NEAR(r.fm.carr_pwr, 10 * std::log10(AMP * AMP / 50 * 1000), 0.05);
    if (c.dev > 0) {
      EXPECT_NEAR(r.fm.peak[0][0] - r.fm_carr_err, c.dev, c.dev * 0.01);
      EXPECT_NEAR(r.fm.mod_freq, 1000, 16);
      // The offset sits at 0 Hz of the audio: its window skirts are no distortion of the tone.
      EXPECT_GE(r.fm.SINAD, 50);
    }
  }
}

TEST_F(ad_fixture, AudioSpectrumBeyondTheChannelShowsNothing) {
  ad_dsp_cfg_t c = base_cfg();
  c.ch_bw = 20000;  // half of it is 10 kHz: the upper half of the 0 .. 20 kHz display
  ASSERT_EQ(dsp.setup(c), 0);
  am(0.3, 1000);
  ASSERT_GT(run(0), 0u);
  EXPECT_TRUE(std::isfinite(tf->trace[5].buff[499]));
  for (uint32_t k : {501u, 700u, 1000u}) EXPECT_TRUE(std::isinf(tf->trace[5].buff[k])) << k;
}

TEST_F(ad_fixture, HoldAndAverageTracesCollectPasses) {
  tf->info.avg_hold_active = true;
  for (double depth : {0.2, 0.6}) {
    am(depth, 1000);
    ASSERT_GT(run(0), 0u);
    tf->info.avg_hold_cnt += 1;
  }
  // The max hold keeps the deeper pass, the min hold its troughs, the average lies between.
  EXPECT_NEAR(r.am.peak[1][0], 0.6, 0.01);
  EXPECT_NEAR(r.am.peak[1][1], -0.6, 0.01);
  EXPECT_NEAR(r.am.peak[0][2], 0.4, 0.01);
}

TEST_F(ad_fixture, RfMaxHoldComparesPowersNotDisplayUnits) {
  tf->trace[0].attr.type = TRACE_TYPE_MAX;
  const double dbm[2] = {10 * std::log10(AMP * AMP / 50 * 1000), 10 * std::log10(AMP * AMP / 4 / 50 * 1000)};
  for (int p = 0; p < 2; ++p) {
    am(0, 1000);
    if (p == 1)
      for (uint32_t k = 0; k < N; ++k) i[k] /= 2;  // 6 dB weaker
    ASSERT_GT(run(0), 0u);
    EXPECT_NEAR(tf->trace[0].buff[500], dbm[0], 0.5) << "pass " << p;  // the stronger pass is held
    tf->info.avg_hold_cnt += 1;
  }
  EXPECT_GT(dbm[0] - dbm[1], 5.9);
}

TEST_F(ad_fixture, WithoutRisingZeroCrossingTheWaveformStartsAtZero) {
  // A steady carrier offset gives a constant positive frequency: no crossing, the first sample shows.
  fm(0, 1000, 2000);
  ASSERT_GT(run(1), 0u);
  EXPECT_NEAR(tf->trace[1].buff[0], 2000, 5);
}

TEST_F(ad_fixture, FmAudioIsScaledToHalfTheChannelAndResampled) {
  EXPECT_EQ(dsp.audio_out(1), -22);  // nothing demodulated yet
  fm(5000, 1000, 0);
  ASSERT_GT(run(1), 0u);
  pcm_sample_clear();
  EXPECT_GE(dsp.audio_out(1), 0);
  const auto& a = dsp.audio();
  EXPECT_NEAR(double(a.size()), 25600 * 44100.0 / FS, 2);
  float peak = 0;
  for (float v : a) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak / 32767, 5000 / 50000.0, 0.01);  // 5 kHz of a 50 kHz half channel
  pcm_sample_clear();
}

TEST_F(ad_fixture, WeightingSixAndSevenLeaveTheAudioAlone) {
  for (uint8_t bp : {6, 7}) {
    ad_dsp_cfg_t c = base_cfg();
    c.bp_fil = bp;
    ASSERT_EQ(dsp.setup(c), 0);
    EXPECT_EQ(dsp.af_bpf_coeff, nullptr);
    std::vector<float> s(1000, 0.5f), before = s;
    dsp.dem_filter(s.data(), uint32_t(s.size()));
    EXPECT_EQ(s, before);
  }
}

}  // namespace

// A blank record: a capture shorter than a trace and empty spectrum ranges. Whole traces are still
// filled from what the capture holds, the rest reads 0, and nothing is read past the buffers.
TEST(AdDspShortCapture, TracesTakeOnlyWhatTheCaptureHolds) {
  ad_dsp_cfg_t c = base_cfg();
  c.sample_size = 300;
  c.rbw = 100000;
  c.af_rbw = 20000;
  c.span = 0;
  c.af_start = c.af_stop = 0;
  mtd_ad_dsp dsp;
  ASSERT_EQ(dsp.setup(c), 0);
  ASSERT_LT(dsp.rf_fft_num, AD_TRACE_PTS);
  auto tf = std::make_unique<trace_frame_t>();
  mtd_meas::trace_frame_reset(tf.get(), true);
  for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) tf->trace[t].attr.update = true;
  std::vector<float> i(c.sample_size, float(AMP)), q(c.sample_size, 0.0f);
  dsp.load_iq(i.data(), q.data(), c.sample_size, 1.0f);
  dem_result_t r{};
  (void)dsp.process(0, tf.get(), &r);
  for (uint32_t k = 0; k < AD_TRACE_PTS; ++k) {
    ASSERT_TRUE(std::isfinite(tf->amp_watt[0][k])) << k;
    ASSERT_TRUE(std::isfinite(tf->amp_watt[5][k])) << k;
  }
}
}  // namespace test_mtd_ad_dsp
