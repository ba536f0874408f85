// The device base: per-sweep reset (order of steps, frame preparation, data formats, stored
// configuration) and the status word, with a device that records what reset asks of it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "physics/fpga_dev.h"
#include "platform/platform.h"

namespace test_fpga_dev {
namespace {

// Drives fpga_dev::reset with the hardware hooks replaced by ones that append a word to `calls`,
// so a test can compare the whole sequence of requests. The two planning overrides leave different
// times (0.2 and 0.1 s for the detector, 0.3 and 0.05 s for the FFT), so the times reset returns
// show which plan was used. `base` sets how many points the plan delivers, and `programmed` keeps
// the configuration that reached the hardware step. The last test uses the plain base class for
// its defaults and returns to the recording device for the status flags.
struct recording_dev : fpga_dev {
  std::vector<std::string> calls;
  uint32_t base = 0;  // measurement points the planner leaves
  bool overload = false, ext = false;
  fpga_cfg_t programmed;

  void stream_start() override { calls.push_back("start"); }
  void stream_stop() override { calls.push_back("stop"); }
  void stream_trig() override { calls.push_back("trig"); }
  void set_led_state(uint32_t bits) override { calls.push_back("led"); }
  void config_HW_exe(fpga_cfg_t* c) override {
    calls.push_back("config");
    // Copied by value, so a test can still inspect it after reset returns; each later programming
    // overwrites it.
    programmed = *c;
  }
  double DetectSetToExe(ExeParm_t* e, fpga_cfg_t* c) override {
    calls.push_back("detect");
    e->base_counts = base;
    e->swt_exe = 0.2;
    e->swt_req = 0.1;
    return 0.2;
  }
  double FFTSetToExe(ExeParm_t* e, fpga_cfg_t* c) override {
    calls.push_back("fft");
    e->base_counts = base;
    e->swt_exe = 0.3;
    e->swt_req = 0.05;
    return 0.3;
  }
  fpga_pre_t preview(const fpga_cfg_t* c) override {
    fpga_pre_t p;
    // Differs from every time the planners leave, so finding 0.7 in the result of reset shows that
    // it came from here.
    p.EMI.auto_time = 0.7;
    return p;
  }
  void set_emi_cispr_weight(double rbw) override { calls.push_back("weight"); }
  bool get_adc_state() override { return overload; }
  bool get_ext_state() override { return ext; }
};

TEST(FpgaDevReset, DetectorSweepWithFewerHardwarePoints) {
  recording_dev d;
  // Fewer than the 101 points requested below: the frame must still announce 101, report 50 as
  // valid and ask for the rest to be inserted.
  d.base = 50;
  fpga_cfg_t c;
  c.set.sweep.points = 101;
  fpga_frame_t f;
  // Leftovers of an earlier sweep, each the opposite of what reset must leave, so the checks below
  // can't pass on default values.
  f.stream.pt_idx = 7;
  f.stream.completed = true;
  f.stream.next = false;
  f.avg_insert = 3;
  fpga_pre_t pre = d.reset(nullptr, &c, &f, nullptr);
  // The stream stops before anything is planned or programmed, and the trigger comes last, once
  // the new configuration is in place and the stream runs.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"stop", "detect", "led", "config", "start", "trig"}));
  EXPECT_DOUBLE_EQ(pre.SW.act_time, 0.2);
  EXPECT_DOUBLE_EQ(pre.SW.auto_time, 0.1);
  EXPECT_TRUE(f.status.insert);
  EXPECT_EQ(f.vaild_pts, 50u);
  EXPECT_EQ(f.stream.pt_num, 101u);
  EXPECT_EQ(f.stream.pt_idx, 0u);
  EXPECT_FALSE(f.stream.completed);
  EXPECT_TRUE(f.stream.next);
  EXPECT_EQ(f.avg_insert, 0u);
}

TEST(FpgaDevReset, DataFormats) {
  struct {
    const char* name;
    FPGA::DAT fmt;
    uint32_t sw_type;
    bool cispr;
    std::vector<std::string> calls;
    double act, auto_time;
    uint32_t pts;
  } cases[] = {
      {"FFT",
       FPGA::SW_SA,
       SW_TYPE_FFT,
       false,
       {"stop", "fft", "led", "config", "start", "trig"},
       0.3,
       0.05,
       101},
      {"EMI",
       FPGA::SW_EMI,
       SW_TYPE_DET,
       true,
       {"stop", "detect", "weight", "led", "config", "start", "trig"},
       0.2,
       1.0,
       101},
      // The capture length is both the requested and the delivered count.
      {"IQ", FPGA::IQ_PAIRS, SW_TYPE_DET, false, {"stop", "led", "config", "start", "trig"}, 1.0, 1.0, 10000},
      {"RT",
       FPGA::RT,
       SW_TYPE_DET,
       false,
       {"stop", "fft", "led", "config", "start", "trig"},
       0.25,
       0.25,
       101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recording_dev d;
    // More than the 101 requested points, so no insertion is needed and the valid count is the
    // requested one, not 5000.
    d.base = 5000;
    fpga_cfg_t cfg;
    cfg.data_fmt = c.fmt;
    cfg.set.sweep.sw_type = c.sw_type;
    cfg.set.BW.cispr = c.cispr;
    // Only the RT case reports this: it runs the FFT planner although its sweep type is the
    // detector, yet both its times are 0.25 rather than the planner's 0.3 and 0.05.
    cfg.rt_acquire_time = 0.25;
    fpga_frame_t f;
    fpga_pre_t pre = d.reset(nullptr, &cfg, &f, nullptr);
    EXPECT_EQ(d.calls, c.calls);
    EXPECT_DOUBLE_EQ(pre.SW.act_time, c.act);
    EXPECT_DOUBLE_EQ(pre.SW.auto_time, c.auto_time);
    EXPECT_EQ(f.stream.pt_num, c.pts);
    EXPECT_EQ(f.vaild_pts, c.pts);
    EXPECT_FALSE(f.status.insert);
    if (c.fmt == FPGA::SW_EMI) { EXPECT_DOUBLE_EQ(pre.EMI.auto_time, 0.7); }
  }
}

TEST(FpgaDevReset, NullConfigurationReappliesTheStoredOne) {
  recording_dev d;
  d.base = 1000;
  fpga_cfg_t c;
  c.set.freq.start = 123e6;
  c.set.sweep.points = 201;
  (void)d.reset(nullptr, &c, nullptr, nullptr);
  // Without a calibration object no calibration is in progress, whatever the engine set.
  d.fpga->cal.calflag = CAL_IF_GAIN;
  fpga_frame_t f;
  (void)d.reset(nullptr, nullptr, &f, nullptr);
  EXPECT_EQ(d.programmed.set.freq.start, 123e6);
  EXPECT_EQ(d.programmed.cal.calflag, CAL_NONE);
  // This frame was passed only to the second reset, so 201 can only come from the stored
  // configuration.
  EXPECT_EQ(f.stream.pt_num, 201u);
  // Cleared so that only reExe is recorded: it programs the hardware again without stopping,
  // starting or triggering the stream.
  d.calls.clear();
  d.reExe();
  EXPECT_EQ(d.calls, std::vector<std::string>{"config"});
}

// The per-point correction comes from the engine's calibration object for a detector sweep and from
// the process-wide one for an FFT sweep; without an array nothing is computed.
TEST(FpgaDevReset, CorrectionSource) {
  // A writable array, because mkdtemp replaces the X characters in place; the later uses of `tmpl`
  // read the finished name.
  char tmpl[] = "/tmp/krax_fpgadev_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  plat::set_root(std::string(tmpl) + "/target");
  {
    CCalFile cal("SN0001", (std::string(tmpl) + "/none.cal").c_str());
    recording_dev d;
    d.base = 11;
    fpga_cfg_t c;
    c.set.sweep.points = 11;
    // 7 marks entries that were not written, since the corrections expected here are 0. With 11
    // points, entries 0 to 10 change and entry 11 keeps its 7.
    std::vector<float> corr(FPGA_FRAME_MAX_RECORDS, 7.0f);

    (void)d.reset(nullptr, &c, nullptr, corr.data(), uint32_t(corr.size()));  // detector sweep, no engine object
    EXPECT_EQ(corr[0], 7.0f);
    (void)d.reset(&cal, &c, nullptr, corr.data(), uint32_t(corr.size()));
    EXPECT_EQ(corr[0], 0.0f);
    EXPECT_EQ(corr[10], 0.0f);
    EXPECT_EQ(corr[11], 7.0f);
    // The caller's room bounds the correction, whatever the point count.
    std::fill(corr.begin(), corr.end(), 7.0f);
    (void)d.reset(&cal, &c, nullptr, corr.data(), 4);
    // With room for 4, entries 0 to 3 are written and entry 4 is not, although the sweep has 11
    // points.
    EXPECT_EQ(corr[3], 0.0f);
    EXPECT_EQ(corr[4], 7.0f);

    std::fill(corr.begin(), corr.end(), 7.0f);
    c.set.sweep.sw_type = SW_TYPE_FFT;
    (void)d.reset(nullptr, &c, nullptr, corr.data(), uint32_t(corr.size()));
    EXPECT_EQ(corr[0], 0.0f);
    EXPECT_EQ(d.IF_gain, 0);
  }
  std::error_code ec;
  // The overload with an error code doesn't throw for file system errors, so a failed clean-up
  // doesn't fail the test.
  std::filesystem::remove_all(tmpl, ec);
}

TEST(FpgaDevBase, DefaultsAndStatusWord) {
  fpga_dev d;
  EXPECT_EQ(fpga_dev::instance, &d);
  ASSERT_NE(fpga_dev::log.load(), nullptr);
  EXPECT_EQ(d.state_update(), FPGA_STATE_NORMAL);
  EXPECT_TRUE(d.get_LO_state(1));
  EXPECT_FALSE(d.get_uuid(nullptr));
  EXPECT_EQ(d.get_emi_meter_pts(120e3), 1u);
  EXPECT_TRUE(std::isinf(fpga_dev::rf_temp[0].load()));

  // Planning defaults: 10 ms, or the stored manual time.
  ExeParm_t e;
  fpga_cfg_t c;
  EXPECT_DOUBLE_EQ(d.FFTSetToExe(&e, &c), 0.01);
  c.set.sweep.swt_auto = false;
  // The manual time is read from the device's own stored configuration, while the switch that
  // turns automatic timing off is read from the one passed in.
  d.fpga->set.sweep.sw_time = 0.25;
  EXPECT_DOUBLE_EQ(d.DetectSetToExe(&e, &c), 0.25);
  // The requested time stays at the 10 ms default even when the manual time is the one returned.
  EXPECT_DOUBLE_EQ(e.swt_req, 0.01);
  // With no length given, the count follows from time and bandwidth: 0.002 s x 2 MHz = 4000
  // samples, at a sample rate equal to the bandwidth.
  c.IQ.acq_len = 0;
  c.IQ.acq_time = 0.002;
  c.IQ.ifbw = 2000000;
  fpga_pre_t p = d.IQ_config(&e, &c);
  EXPECT_EQ(p.IQ.sample_len, 4000u);
  EXPECT_DOUBLE_EQ(p.IQ.sample_rate, 2e6);

  recording_dev r;
  r.overload = true;
  r.ext = true;
  EXPECT_EQ(r.state_update(), fpga_state_t(FPGA_STATE_OVERLOAD | FPGA_STATE_EXT_REF));
  // The static getter needs no object: it returns the word the last state_update left.
  EXPECT_EQ(fpga_dev::get_state(), fpga_state_t(FPGA_STATE_OVERLOAD | FPGA_STATE_EXT_REF));
}

}  // namespace
}  // namespace test_fpga_dev
