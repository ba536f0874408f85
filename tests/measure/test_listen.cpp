// Listen demodulation: the two demodulators, and AM and FM blocks of I/Q that end as a 1 kHz tone in the
// 44.1 kHz audio queue.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "hardware/dev_snd.h"
#include "measure/mtd_ad.h"
#include "measure/mtd_listen.h"

namespace test_listen {
namespace {

constexpr double FS = 256000;  // I/Q sample rate of the blocks below

// I/Q of a carrier `offset` Hz from the centre, amplitude a(t) and phase p(t).
template <class A, class P>
void make_iq(std::vector<float>& i, std::vector<float>& q, size_t n, A amp, P phase) {
  i.resize(n);
  q.resize(n);
  for (size_t k = 0; k < n; ++k) {
    double t = double(k) / FS;
    i[k] = float(amp(t) * std::cos(phase(t)));
    q[k] = float(amp(t) * std::sin(phase(t)));
  }
}

TEST(AdDemodulators, AmEnvelopeAndFmFrequency) {
  std::vector<float> i, q, out(4096);
  // 50 % AM at 1 kHz on a carrier 3 kHz off the centre.
  make_iq(i, q, 4096, [](double t) { return 0.01 * (1 + 0.5 * std::cos(2 * M_PI * 1000 * t)); },
          [](double t) { return 2 * M_PI * 3000 * t + 0.3; });
  EXPECT_EQ(mtd_ad::am_demodlutor(i.data(), q.data(), out.data(), 4096), 4096u);
  double peak = 0;
  for (float v : out) peak = std::max(peak, double(std::fabs(v)));
  EXPECT_NEAR(peak, 0.5, 0.02);

  // A carrier 12.5 kHz above the centre reads the same throughout, the last sample included: the sine of
  // the phase step, in Hz (close to 12.5 kHz; the sine falls behind the step as the step grows).
  make_iq(i, q, 4096, [](double) { return 0.2; }, [](double t) { return 2 * M_PI * 12500 * t; });
  EXPECT_EQ(mtd_ad::fm_demodlutor(i.data(), q.data(), out.data(), 4096, int32_t(FS)), 4096u);
  const double expect = FS / (2 * M_PI) * std::sin(2 * M_PI * 12500 / FS);
  EXPECT_NEAR(expect, 12500, 200);
  for (size_t k = 0; k < 4096; k += 511) EXPECT_NEAR(out[k], expect, 2) << k;
  EXPECT_EQ(out[4095], out[4094]);

  // No signal: silence, never NaN.
  std::vector<float> zero(16, 0.0f), o(16, 7.0f);
  mtd_ad::am_demodlutor(zero.data(), zero.data(), o.data(), 16);
  mtd_ad::fm_demodlutor(zero.data(), zero.data(), o.data() + 8, 8, int32_t(FS));
  for (float v : o) EXPECT_EQ(v, 0.0f);
  // One sample: nothing before it to read.
  EXPECT_EQ(mtd_ad::fm_demodlutor(zero.data(), zero.data(), o.data(), 1, int32_t(FS)), 1u);
  EXPECT_EQ(o[0], 0.0f);
}

class Listen : public ::testing::Test {
 protected:
  void SetUp() override {
    pcm_sample_clear();
    ASSERT_EQ(listen_filter_design(FS, ch, af), 0);
  }
  void TearDown() override { pcm_sample_clear(); }

  // The block as the FPGA delivers it: four I/Q pairs per record.
  void load(const std::vector<float>& i, const std::vector<float>& q) {
    records.assign(i.size() / 4, sample_data_t{});
    for (size_t k = 0; k < i.size(); ++k) {
      records[k / 4].iq.real[k % 4] = i[k];
      records[k / 4].iq.imag[k % 4] = q[k];
    }
    frame.stream.data = records.data();
    frame.stream.cap_num = uint32_t(records.size());
    frame.stream.pt_num = uint32_t(i.size());
    frame.stream.pt_idx = uint32_t(i.size());
    frame.stream.completed = true;
  }

  // Every queued audio sample (left channel; both carry the same).
  static std::vector<double> captured() {
    std::vector<double> a;
    while (pcm_16_ch2_ll_t* blk = pcm_sample_get()) {
      for (uint32_t k = 0; k < blk->frame; ++k) {
        EXPECT_EQ(blk->data[k].l, blk->data[k].r);
        a.push_back(blk->data[k].l);
      }
      std::free(blk);
    }
    return a;
  }

  // Amplitude of the frequency f in audio a at 44.1 kHz, skipping the filters' settling at the start.
  static double level(const std::vector<double>& a, double f) {
    std::complex<double> s = 0;
    size_t first = 200, n = 0;
    for (size_t k = first; k < a.size(); ++k, ++n) s += a[k] * std::polar(1.0, -2 * M_PI * f * double(k) / 44100);
    return n ? 2 * std::abs(s) / double(n) : 0;
  }

  float ch[LISTEN_FIL_TAPS] = {};
  float af[LISTEN_FIL_TAPS] = {};
  std::vector<sample_data_t> records;
  fpga_frame_t frame;
};

TEST_F(Listen, AmToneInTheAudio) {
  std::vector<float> i, q;
  const size_t n = size_t(FS * 0.1);  // 0.1 s
  make_iq(i, q, n, [](double t) { return 0.05 * (1 + 0.5 * std::cos(2 * M_PI * 1000 * t)); },
          [](double t) { return 2 * M_PI * 5000 * t; });
  load(i, q);
  int32_t got = listen_demod(frame, LISTEN_AM, FS, uint32_t(n), ch, af);
  EXPECT_NEAR(got, 4410, 2);
  std::vector<double> a = captured();
  ASSERT_EQ(a.size(), size_t(got));
  double tone = level(a, 1000);
  EXPECT_NEAR(tone, 0.5 * 32767, 0.15 * 0.5 * 32767);  // the modulation index at full scale
  for (double f : {300.0, 500.0, 2000.0, 3000.0, 5000.0}) EXPECT_LT(level(a, f), tone / 30) << f;
}

TEST_F(Listen, FmToneInTheAudio) {
  // 1 kHz tone at 10 kHz deviation: a fifth of full scale.
  std::vector<float> i, q;
  const size_t n = size_t(FS * 0.1);
  make_iq(i, q, n, [](double) { return 0.05; },
          [](double t) { return 10000.0 / 1000 * std::sin(2 * M_PI * 1000 * t); });
  load(i, q);
  int32_t got = listen_demod(frame, LISTEN_FM, FS, uint32_t(n), ch, af);
  EXPECT_NEAR(got, 4410, 2);
  std::vector<double> a = captured();
  double tone = level(a, 1000);
  EXPECT_NEAR(tone, 0.2 * 32767, 0.15 * 0.2 * 32767);
  for (double f : {500.0, 2000.0, 3000.0}) EXPECT_LT(level(a, f), tone / 30) << f;
}

TEST_F(Listen, RefusesWhatItCannotDemodulate) {
  std::vector<float> i(4000, 0.1f), q(4000, 0.0f);
  load(i, q);
  EXPECT_EQ(listen_demod(frame, LISTEN_OFF, FS, 4000, ch, af), -22);
  EXPECT_EQ(listen_demod(frame, 3, FS, 4000, ch, af), -22);
  EXPECT_EQ(listen_demod(frame, LISTEN_AM, 0, 4000, ch, af), -22);
  EXPECT_EQ(listen_filter_design(0, ch, af), -22);
  // A size beyond what the frame holds reads only the frame's samples.
  EXPECT_NEAR(listen_demod(frame, LISTEN_AM, FS, 1000000, ch, af), 4000 * 44100 / FS, 2);
  frame.stream.data = nullptr;
  EXPECT_EQ(listen_demod(frame, LISTEN_AM, FS, 4000, ch, af), -22);
  EXPECT_TRUE(captured().size() > 0);
}

}  // namespace
}  // namespace test_listen
