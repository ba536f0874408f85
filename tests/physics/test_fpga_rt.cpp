// The real-time data path of the hardware device: RBW planning, the span tables, the window load, the
// real-time set-up, and the copy of new results out of the ring through the write-index protocol.
#include <gtest/gtest.h>

#include <cstring>

#include "method/math/window.h"
#include "physics/fpga_kra3x_rt.h"
#include "test_fpga_rt_fixture.h"

namespace test_fpga_rt {
namespace {

float as_float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// ---- reading: the write-index protocol ----------------------------------------------------------------

class FpgaRtRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bench_ = new rt_bench; }
  static void TearDownTestSuite() {
    delete bench_;
    bench_ = nullptr;
  }
  void SetUp() override {
    f = make_rt_frame();
    b().set_write_index(0);
  }
  static rt_bench& b() { return *bench_; }

  rt_frame_ptr f;
  static rt_bench* bench_;
};
rt_bench* FpgaRtRead::bench_ = nullptr;

TEST_F(FpgaRtRead, NothingWrittenOrNothingNewLeavesTheFrame) {
  EXPECT_FALSE(b().dev->get_RTSA_data(f.get()));  // register 0: nothing written yet
  b().set_write_index(RT_SPECTROGRAM_LINES);      // newest line 8191, which was handled last
  EXPECT_FALSE(b().dev->get_RTSA_data(f.get()));
  EXPECT_EQ(f->spectrogram.total, 0u);
  EXPECT_EQ(f->frame_indx, RT_SPECTROGRAM_LINES - 1);

  b().put_line(4, int16_t(-128 * 40));
  b().set_write_index(5);
  ASSERT_TRUE(b().dev->get_RTSA_data(f.get()));
  EXPECT_EQ(f->last_num, 4u);
  // Last one handled plus one in the register: the same newest line, so nothing new.
  EXPECT_FALSE(b().dev->get_RTSA_data(f.get()));
  EXPECT_EQ(f->spectrogram.total, 5u);
}

TEST_F(FpgaRtRead, CopiesTheLinesInBetweenAndWrapsAt8192) {
  // The frame stands at line 8189; the FPGA has written 8190, 8191, 0, 1 and 2.
  f->last_num = f->frame_indx = 8189;
  const uint32_t lines[] = {8190, 8191, 0, 1, 2};
  for (uint32_t i = 0; i < 5; ++i) b().put_line(lines[i], int16_t(-128 * 10 * int(i + 1)));
  b().put_line(3, int16_t(0));  // not yet reported: must stay untouched
  f->spectrogram.trace[3].data[0] = 123.0f;
  b().set_write_index(3);

  ASSERT_TRUE(b().dev->get_RTSA_data(f.get()));
  EXPECT_EQ(f->spectrogram.total, 5u);
  EXPECT_EQ(f->spectrogram.updateidx, 2u);
  EXPECT_EQ(f->frame_indx, 2u);
  EXPECT_EQ(f->last_num, 2u);
  for (uint32_t i = 0; i < 5; ++i) {
    const spemon_trace_t& t = f->spectrogram.trace[lines[i]];
    EXPECT_FLOAT_EQ(t.data[0], -10.0f * (i + 1)) << lines[i];
    EXPECT_FLOAT_EQ(t.data[RT_POINTS - 1], -10.0f * (i + 1)) << lines[i];
  }
  EXPECT_FLOAT_EQ(f->spectrogram.trace[3].data[0], 123.0f);
  EXPECT_FLOAT_EQ(f->spectrogram.max_power, -10.0f);
  EXPECT_FLOAT_EQ(f->spectrogram.min_power, -50.0f);
}

TEST_F(FpgaRtRead, AWholeRingOfLinesCountsAt8192) {
  // The index came round to the line handled last by another road (last_num differs): 8192 lines.
  f->frame_indx = 7;
  f->last_num = 100;
  f->spectrogram.total = 8000;
  b().set_write_index(8);
  ASSERT_TRUE(b().dev->get_RTSA_data(f.get()));
  EXPECT_EQ(f->spectrogram.total, RT_SPECTROGRAM_LINES);
  EXPECT_EQ(f->frame_indx, 7u);
}

TEST_F(FpgaRtRead, ValuesComeFromThePacketsTailIncluded) {
  std::vector<int16_t> v(RT_POINTS);
  for (uint32_t i = 0; i < RT_POINTS; ++i) v[i] = int16_t(int(i) * 16 - 7200);
  b().put_line(0, v);
  b().set_write_index(1);
  ASSERT_TRUE(b().dev->get_RTSA_data(f.get()));
  const spemon_trace_t& t = f->spectrogram.trace[0];
  for (uint32_t i = 0; i < RT_POINTS; ++i) ASSERT_FLOAT_EQ(t.data[i], v[i] / 128.0f) << i;
  EXPECT_GT(t.record_ms + 1, 0u);
}

TEST_F(FpgaRtRead, MaxRisesElseMinFalls) {
  // Each value either raises the maximum or, when it does not, may lower the minimum: a first value
  // below both starting extremes only lowers the minimum once the maximum is above it.
  std::vector<int16_t> v(RT_POINTS, int16_t(-128 * 30));
  v[10] = int16_t(-128 * 5);
  v[20] = int16_t(-128 * 90);
  b().put_line(0, v);
  b().set_write_index(1);
  ASSERT_TRUE(b().dev->get_RTSA_data(f.get()));
  EXPECT_FLOAT_EQ(f->spectrogram.max_power, -5.0f);
  EXPECT_FLOAT_EQ(f->spectrogram.min_power, -90.0f);
}

TEST_F(FpgaRtRead, DensityBitmapOfTheNewestSlotGoesToTheEnginesSlot) {
  b().put_bitmap(3, 777, 5);  // newest line 13: slot 13 mod 10
  b().put_bitmap(4, 1, 9);
  f->density_index = 42;
  b().set_write_index(14);
  ASSERT_TRUE(b().dev->get_RTSA_data(f.get()));
  const density_fpga_t& d = f->tmp_density[42];
  EXPECT_EQ(d.fft_num, 777u);
  EXPECT_EQ(d.density_buf[0], 5u);
  EXPECT_EQ(d.density_buf[RT_DENSITY_CELLS - 1], 5u);
  EXPECT_EQ(f->tmp_density[41].fft_num, 0u);
  EXPECT_EQ(f->tmp_density[43].fft_num, 0u);
}

TEST_F(FpgaRtRead, PowerVersusTimeIsTheNewestLinesRecordWhenItsTraceIsActive) {
  // Each line's power-versus-time record differs from its spectrum line and varies along the record.
  for (uint32_t i = 0; i < 3; ++i) {
    b().put_line(i, int16_t(-128 * (20 + int(i))));
    std::vector<int16_t> pvt(RT_POINTS);
    for (uint32_t k = 0; k < RT_POINTS; ++k) pvt[k] = int16_t(-128 * (50 + int(i)) + int(k));
    b().put_pvt(i, pvt);
  }
  f->pvt_buf[0] = 1.0f;
  f->pvt_trace_info.update = false;
  b().set_write_index(2);
  ASSERT_TRUE(b().dev->get_RTSA_data(f.get()));
  EXPECT_FLOAT_EQ(f->pvt_buf[0], 1.0f);

  f->pvt_trace_info.update = true;
  b().set_write_index(3);
  ASSERT_TRUE(b().dev->get_RTSA_data(f.get()));
  EXPECT_FLOAT_EQ(f->pvt_buf[0], -52.0f);
  EXPECT_FLOAT_EQ(f->pvt_buf[450], -52.0f + 450 / 128.0f);
  // The record's tail sits at the end of its last packet, as the spectrum line's does.
  EXPECT_FLOAT_EQ(f->pvt_buf[RT_POINTS - 1], -52.0f + (RT_POINTS - 1) / 128.0f);
}

TEST_F(FpgaRtRead, AnIndexBeyondTheLineRingIsRefused) {
  b().set_write_index(RT_SPECTROGRAM_LINES + 1);
  EXPECT_FALSE(b().dev->get_RTSA_data(f.get()));
  b().set_write_index(0xFFFFFFFFu);
  EXPECT_FALSE(b().dev->get_RTSA_data(f.get()));
  EXPECT_EQ(f->spectrogram.total, 0u);
}

TEST(FpgaRtPartData, TailComesFromTheEndOfTheLastPacket) {
  std::vector<uint8_t> src(1824);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7);
  std::vector<uint8_t> dst(1800, 0);
  fpga_kra3x::get_RTSA_part_data(dst.data(), src.data(), 1800, 32);
  EXPECT_EQ(0, std::memcmp(dst.data(), src.data(), 1792));
  EXPECT_EQ(0, std::memcmp(dst.data() + 1792, src.data() + 1816, 8));
  // A whole number of packets is copied as it is.
  std::vector<uint8_t> whole(64, 0);
  fpga_kra3x::get_RTSA_part_data(whole.data(), src.data(), 64, 32);
  EXPECT_EQ(0, std::memcmp(whole.data(), src.data(), 64));
}

// ---- planning ------------------------------------------------------------------------------------------

TEST(FpgaRtPlan, SpanRowsAndCodes) {
  const struct {
    double bw;
    uint32_t fftspan;  // 0: no row
  } rows[] = {{40e6, 40000000}, {40e6 + 1, 0}, {30e6, 40000000}, {20e6, 20000000}, {450, 500},
              {400, 400},       {100, 400},    {0, 400}};
  for (const auto& r : rows) {
    const fft_span_attr_t* row = fpga_kra3x::get_rt_fft_span_attr(r.bw);
    if (r.fftspan == 0) {
      EXPECT_EQ(row, nullptr) << r.bw;
    } else {
      ASSERT_NE(row, nullptr) << r.bw;
      EXPECT_EQ(row->fftspan, r.fftspan) << r.bw;
    }
  }
  const struct {
    double bw;
    uint32_t code;
  } codes[] = {{40e6, 0}, {20e6, 1}, {1e6, 7}, {400, 25}, {100, 25}, {1e9, 0}, {3e6, 0}};
  for (const auto& c : codes) EXPECT_EQ(fpga_kra3x::get_rt_filter_span_reg_val(c.bw), c.code) << c.bw;
}

TEST(FpgaRtPlan, RbwChoicesOnA40MHzSpan) {
  // Choice c asks for span / (400, 200, 100, 50, 25, 12.5). The window length is chosen for that RBW, so
  // the measured -3 dB width of the generated window comes out near it for the shaped windows.
  const double asked[6] = {100e3, 200e3, 400e3, 800e3, 1.6e6, 3.2e6};
  const uint8_t kinds[] = {RBW_FILTER_FLATTOP, RBW_FILTER_BLACKMAN_HARRIS, RBW_FILTER_HANN,
                           RBW_FILTER_KAISER, RBW_FILTER_GAUSS};
  for (uint8_t k : kinds) {
    double prev = 0;
    for (uint8_t c = 0; c < 6; ++c) {
      double rbw = 0;
      uint32_t n = 0;
      ASSERT_EQ(fpga_kra3x::get_RT_RBW(40e6, c, k, rbw, n), 0);
      EXPECT_LE(n, 2048u);
      EXPECT_NEAR(rbw / asked[c], 1.0, 0.1) << "kind " << int(k) << " choice " << int(c);
      EXPECT_GT(rbw, prev);
      prev = rbw;
    }
  }
  // Choices wrap modulo 6.
  double a = 0, b = 0;
  uint32_t na = 0, nb = 0;
  ASSERT_EQ(fpga_kra3x::get_RT_RBW(40e6, 1, RBW_FILTER_HANN, a, na), 0);
  ASSERT_EQ(fpga_kra3x::get_RT_RBW(40e6, 7, RBW_FILTER_HANN, b, nb), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(na, nb);
}

TEST(FpgaRtPlan, RectangularWindowAlwaysTakes2048Samples) {
  const double f3 = mat::window::get_attr<float>(mat::window::RECT).BW3dB;
  for (double span : {40e6, 10e6, 1e3}) {
    for (uint8_t c = 0; c < 6; ++c) {
      double rbw = 0;
      uint32_t n = 0;
      ASSERT_EQ(fpga_kra3x::get_RT_RBW(span, c, RBW_FILTER_RECT, rbw, n), 0);
      EXPECT_EQ(n, 2048u);
      const double fs = 51.2e6 / fpga_kra3x::get_rt_fft_span_attr(span)->ext;
      EXPECT_DOUBLE_EQ(rbw, fs * f3 / 2048);
    }
  }
}

TEST(FpgaRtPlan, SpanAbove40MHzHasNoRbwAndNoPlan) {
  double rbw = -1;
  uint32_t n = 77;
  EXPECT_EQ(fpga_kra3x::get_RT_RBW(50e6, 0, RBW_FILTER_HANN, rbw, n), -22);
  EXPECT_EQ(rbw, -1);
  EXPECT_EQ(n, 77u);

  rt_bench b;
  fpga_cfg_t c;
  c.set.freq.start = 100e6;
  c.set.freq.stop = 150e6;
  c.rt_rbw_idx = 0;
  c.rt_filter_type = RBW_FILTER_HANN;
  ExeParm_t e{};
  EXPECT_EQ(b.dev->FFTSetToExe_RT(&e, &c), -22);
}

fpga_cfg_t rt_config(double start, double stop, uint8_t choice, uint8_t kind) {
  fpga_cfg_t c;
  c.data_fmt = FPGA::RT;
  c.set.freq.start = start;
  c.set.freq.stop = stop;
  c.set.sweep.points = 900;
  c.set.sweep.sw_type = SW_TYPE_FFT;
  c.rt_rbw_idx = choice;
  c.rt_filter_type = kind;
  c.rt_det_type = 2;
  c.rt_acquire_time = 0.03;
  return c;
}

TEST(FpgaRtPlan, ExecutionParametersOfA40MHzSpan) {
  rt_bench b;
  fpga_cfg_t c = rt_config(80e6, 120e6, 0, RBW_FILTER_HANN);
  ExeParm_t e{};
  EXPECT_DOUBLE_EQ(b.dev->FFTSetToExe_RT(&e, &c), 0.03);
  double rbw;
  uint32_t n;
  ASSERT_EQ(fpga_kra3x::get_RT_RBW(40e6, 0, RBW_FILTER_HANN, rbw, n), 0);
  EXPECT_EQ(e.fft_sample_points, n);
  EXPECT_DOUBLE_EQ(e.fft_single_bw, 40e6);
  EXPECT_DOUBLE_EQ(e.extract, 1);
  EXPECT_EQ(e.ffttimes, 1u);
  EXPECT_EQ(e.rf_points, 1u);
  EXPECT_DOUBLE_EQ(e.rf_delay, 0);
  EXPECT_DOUBLE_EQ(e.rbw_compensate, 0);
  // 900 points over one FFT span need 1152 bins: the 2048-point FFT, 1600 usable bins.
  EXPECT_EQ(e.fft_tran_len, 2048u);
  EXPECT_EQ(e.bucketlen, 1600u);
  EXPECT_EQ(e.base_counts, 1600u);
  EXPECT_DOUBLE_EQ(e.swt_exe, 0.03);

  // A zero span takes the trace points and the longest FFT.
  fpga_cfg_t z = rt_config(100e6, 100e6, 0, RBW_FILTER_HANN);
  ExeParm_t ez{};
  EXPECT_DOUBLE_EQ(b.dev->FFTSetToExe_RT(&ez, &z), 0.03);
  EXPECT_EQ(ez.base_counts, 900u);
  EXPECT_EQ(ez.fft_tran_len, 4096u);
}

// ---- programming ---------------------------------------------------------------------------------------

TEST(FpgaRtProgram, WindowLengthOutsideTheFpgasRangeWritesNothing) {
  rt_bench b;
  EXPECT_EQ(b.dev->set_FFT_Window(15, RBW_FILTER_HANN), 0.0f);
  EXPECT_EQ(b.dev->set_FFT_Window(4097, RBW_FILTER_HANN), 0.0f);
  EXPECT_TRUE(b.regs->writes().empty());
}

TEST(FpgaRtProgram, WindowLoadSequenceAndGain) {
  rt_bench b;
  const float gain = b.dev->set_FFT_Window(16, RBW_FILTER_RECT);
  EXPECT_NEAR(gain, 20 * std::log10(16.0), 1e-4);
  const std::vector<reg_write_t> w = b.regs->writes();
  ASSERT_EQ(w.size(), 3u + 16u + 2u);
  EXPECT_EQ(w[0], (reg_write_t{rt_reg::WND_LEN, 16}));
  EXPECT_EQ(w[1], (reg_write_t{rt_reg::WND_LOAD, 0}));
  EXPECT_EQ(w[2], (reg_write_t{rt_reg::WND_LOAD, 1}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(w[3 + i], (reg_write_t{rt_reg::WND_DATA, 32767})) << i;
  EXPECT_EQ(w[19], (reg_write_t{rt_reg::WND_LOAD, 0}));
  EXPECT_EQ(w[20], (reg_write_t{kra3x_reg::RBW_SHAPE, 0}));

  // A tapered window: coefficients rise to the centre and stay within the 16-bit range.
  b.regs->clear_log();
  (void)b.dev->set_FFT_Window(64, RBW_FILTER_HANN);
  const std::vector<uint32_t> c = b.regs->writes_to(rt_reg::WND_DATA);
  ASSERT_EQ(c.size(), 64u);
  EXPECT_LT(int32_t(c[0]), int32_t(c[32]));
  for (uint32_t v : c) EXPECT_LE(int32_t(v), 32767);
}

TEST(FpgaRtProgram, RealTimeSetUpProgramsRingLayoutAndScaling) {
  rt_bench b;
  fpga_cfg_t c = rt_config(80e6, 120e6, 2, RBW_FILTER_KAISER);
  c.set.ampt.ref = -20;
  c.set.ampt.div = 10;
  c.set.ampt.att = 10;
  *b.dev->fpga = c;
  ASSERT_GT(b.dev->FFTSetToExe_RT(&b.dev->exe_param, &c), 0);
  b.regs->clear_log();
  b.dev->config_RT_exe(&c);

  reg_window_ram& r = *b.regs;
  const uint32_t p = rt_ring_device::PHYS;
  EXPECT_EQ(r.read(rt_reg::DPX_START), p);
  EXPECT_EQ(r.read(rt_reg::DPX_END), p + 10 * 180032);
  EXPECT_EQ(r.read(rt_reg::DET_START), p + 10 * 180032 + 32);
  EXPECT_EQ(r.read(rt_reg::DET_END), p + 10 * 180032 + 32 + 8192 * 1824);
  EXPECT_EQ(r.read(rt_reg::PVT_START), p + 10 * 180032 + 32 + 8192 * 1824 + 32);
  EXPECT_EQ(r.read(rt_reg::PVT_END), p + 10 * 180032 + 64 + 2 * 8192 * 1824);
  EXPECT_EQ(r.read(rt_reg::DPX_SIZE), 180032u);
  EXPECT_EQ(r.read(rt_reg::DET_SIZE), 1824u);
  EXPECT_EQ(r.read(rt_reg::PVT_SIZE), 1824u);
  EXPECT_EQ(r.read(rt_reg::DET_TYPE), 2u);
  EXPECT_EQ(r.read(rt_reg::CFG_148), 23040100u);
  EXPECT_EQ(r.read(rt_reg::CFG_14C), 0u);
  EXPECT_EQ(r.read(rt_reg::ACQ_TIME), uint32_t(std::lround(0.03 / 3.2552083333333333e-9)));
  EXPECT_EQ(r.read(kra3x_reg::POINTS), 900u);
  EXPECT_EQ(r.read(rt_reg::Y_SCALE), 100u);
  // Reference offset 10 - (-20) = 30 dB: -30 x 128 as 16 bits.
  EXPECT_EQ(r.read(rt_reg::REF_OFS), uint32_t(uint16_t(int16_t(-30 * 128))));
  // Amplitude word: compensation (attenuation 10, no IF gain, no correction) + 30 - window gain.
  const float wnd = b.dev->set_FFT_Window(b.dev->exe_param.fft_sample_points, RBW_FILTER_KAISER);
  EXPECT_NEAR(as_float(r.read(rt_reg::AMP_OFS)), 10 + 30 - wnd, 1e-4);
  // The window register saw the planned length; the FPGA processes at least that many samples.
  EXPECT_EQ(r.writes_to(rt_reg::WND_LEN).front(), b.dev->exe_param.fft_sample_points);
  EXPECT_GE(r.read(rt_reg::DATA_LEN), b.dev->exe_param.fft_sample_points);
  EXPECT_LE(r.read(rt_reg::DATA_LEN), b.dev->exe_param.fft_tran_len);
}

TEST(FpgaRtProgram, ScalePerDivisionCode) {
  const struct {
    double div;
    uint32_t code;
  } cases[] = {{10, 100}, {1, 10}, {0.1, 1}, {20, 200}, {20.1, 1}, {0.04, 1}};
  for (const auto& k : cases) {
    rt_bench b;
    fpga_cfg_t c = rt_config(80e6, 120e6, 0, RBW_FILTER_HANN);
    c.set.ampt.div = k.div;
    *b.dev->fpga = c;
    ASSERT_GT(b.dev->FFTSetToExe_RT(&b.dev->exe_param, &c), 0);
    b.dev->config_RT_exe(&c);
    EXPECT_EQ(b.regs->read(rt_reg::Y_SCALE), k.code) << k.div;
  }
}

TEST(FpgaRtProgram, CorrectionArrayEntersTheAmplitudeWord) {
  static float corr[4] = {2.5f, 0, 0, 0};
  rt_bench b;
  fpga_cfg_t c = rt_config(80e6, 120e6, 0, RBW_FILTER_HANN);
  c.set.ampt.ref = 10;  // reference offset 0
  *b.dev->fpga = c;
  ASSERT_GT(b.dev->FFTSetToExe_RT(&b.dev->exe_param, &c), 0);
  const float wnd = b.dev->set_FFT_Window(b.dev->exe_param.fft_sample_points, RBW_FILTER_HANN);

  fpga_kra3x::cal_data = [] { return corr; };
  b.dev->config_RT_exe(&c);
  EXPECT_NEAR(as_float(b.regs->read(rt_reg::AMP_OFS)), 2.5f - wnd, 1e-4);
  fpga_kra3x::cal_data = [] { return static_cast<float*>(nullptr); };
  b.dev->config_RT_exe(&c);
  EXPECT_NEAR(as_float(b.regs->read(rt_reg::AMP_OFS)), -wnd, 1e-4);
  fpga_kra3x::cal_data = nullptr;
}

}  // namespace
}  // namespace test_fpga_rt
