// The swept spectrum engine on the simulated instrument: scene -> engine -> published result, with the
// engine's own thread, queue and device. Self-calibration first: only the first engine of a process
// measures the IF at construction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/cal_file.h"
#include "measure/mtd_sa_meas.h"
#include "measure/mtd_spectrum.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/measure/sim/model_root.h"
#include "tests/measure/sim/test_sa_record.h"

namespace test_sa_engine {
namespace {

using clk = std::chrono::steady_clock;

class SaEngine : public model_root::engine_test<mtdSpectrum, mtd_spec_result_t> {
 protected:
  void start(const std::string& scene, const sa_test_opts& o) { engine_test::start(scene, sa_test_record(o)); }

  static bool whole(const mtd_spec_result_t& r) {
    return r.data.info.status.pt_idx == r.data.info.set.sweep.points && r.data.info.status.triggered;
  }
  bool next_sweep() { return wait_result(&whole); }

  static mtd_peak_point strongest(const mtd_result_t& r, uint32_t t) {
    mtd_peak_t pk;
    parm_peak_t s{};
    s.pkThreshold = -100;
    s.pkExcursion = 6;
    mtd_meas::peak_calculate(r.trace[t].buff, r.info.set.sweep.points, &pk, r.info, s, -1);
    return pk.table[0];
  }
};

const char* const kToneAt1G = R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})";
const char* const kNoReference = R"({"noise_dbm_hz": -150, "reference": false, "signals": []})";

// Must stay the first test: the first engine of the process runs the start-up calibration.
TEST_F(SaEngine, StartupCalibrationLoadsTheFilesWithoutMeasuring) {
  // A calibration run against this scene could only fail; with the files it is never started.
  start(kNoReference, sa_test_opts{});
  EXPECT_EQ(cal_->get_cal_status(), CAL_STATUS_IDLE);
  EXPECT_EQ(cal_->get_calMode(), CAL_NONE);
  EXPECT_FALSE(cal_->get_IF_gain_table().empty());
}

TEST_F(SaEngine, IfGainCalibrationWithoutTheReferenceFailsAfterFiveReadings) {
  std::filesystem::remove(plat::path(std::string(CCalFile::manufacturer_dir) + "/IF_GAIN.cal"));
  start(kNoReference, sa_test_opts{});
  const float earlier[3] = {-1, 0, 1};  // a table from before, which a failed run must not leave
  cal_->set_IF_gain_Table(earlier, -1, 1, 3);
  ASSERT_EQ(cal_->get_IF_gain_table().size(), 3u);

  testing::internal::CaptureStderr();
  const double f = -1;
  send(SYNC_MSG_IF_GAIN_CAL, &f, sizeof(f));
  (void)model_root::wait_for([&] { return cal_->get_cal_status() == CAL_STATUS_FALSE; }, 30);
  engine_.reset();  // the calibration has returned once the thread is gone
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cal_->get_cal_status(), CAL_STATUS_FALSE);
  EXPECT_EQ(cal_->get_calMode(), CAL_NONE);
  EXPECT_TRUE(cal_->get_IF_gain_table().empty());
  size_t n = 0;
  for (size_t p = log.find("not stable"); p != std::string::npos; p = log.find("not stable", p + 1)) ++n;
  EXPECT_EQ(n, 5u);
}

TEST_F(SaEngine, IfGainCalibrationAgainstTheReferenceMeasuresEveryStep) {
  std::filesystem::remove(plat::path(std::string(CCalFile::manufacturer_dir) + "/IF_GAIN.cal"));
  start(R"({"noise_dbm_hz": -150, "signals": []})", sa_test_opts{});
  const double f = -1;
  send(SYNC_MSG_IF_GAIN_CAL, &f, sizeof(f));
  (void)model_root::wait_for(
      [&] { return cal_->get_cal_status() == CAL_STATUS_OK || cal_->get_cal_status() == CAL_STATUS_FALSE; }, 30);
  engine_.reset();
  ASSERT_EQ(cal_->get_cal_status(), CAL_STATUS_OK);
  auto table = cal_->get_IF_gain_table();
  ASSERT_EQ(table.size(), 25u);
  // Relative to gain step 0; the simulated IF amplifies by exactly the step.
  for (const auto& e : table) EXPECT_NEAR(e.real_gain, e.set_gain, 0.5) << e.set_gain;
  EXPECT_FALSE(std::filesystem::exists(plat::path(std::string(CCalFile::manufacturer_dir) + "/IF_GAIN.cal")));
}

TEST_F(SaEngine, ToneAt1GHzOnEveryDetector) {
  sa_test_opts o;
  for (int t = 0; t < 5; ++t) {
    o.type[t] = TRACE_TYPE_CLEAR;
    o.det[t] = uint8_t(t);
  }
  o.type[5] = TRACE_TYPE_MAX;
  start(kToneAt1G, o);
  ASSERT_TRUE(next_sweep());
  ASSERT_TRUE(next_sweep());
  const mtd_result_t& r = result_->data;
  EXPECT_EQ(r.info.set.sweep.points, 1001u);
  for (uint32_t t = 0; t < 6; ++t) {
    SCOPED_TRACE(t);
    mtd_peak_point p = strongest(r, t);
    EXPECT_NEAR(p.power, -30, 0.5);
    EXPECT_NEAR(p.frequency, 1e9, 2e3);
    EXPECT_LT(r.trace[t].buff[0], -80);
  }
}

// A mode switch may build the next engine before the last one is gone: the survivor keeps converting
// with its own calibration and correction tables.
TEST_F(SaEngine, ASecondEngineOutlivesTheFirstWithItsOwnTables) {
  start(kToneAt1G, sa_test_opts{});
  auto second = std::make_unique<mtdSpectrum>(sa_test_record(sa_test_opts{}), dev_.get(), cal_.get());
  EXPECT_EQ(mtd_meas::get_calData(), second->pcalData);
  EXPECT_EQ(mtd_meas::get_corrData(), second->corr_data);
  EXPECT_NE(engine_->pcalData, second->pcalData);
  engine_ = std::move(second);  // the first goes
  EXPECT_EQ(mtd_meas::get_calData(), engine_->pcalData);
  EXPECT_EQ(mtd_meas::get_corrData(), engine_->corr_data);
  // Both read the one stream meanwhile; the settings the window sends after a mode switch start the
  // survivor's sweep afresh.
  const param_SA_t record = sa_test_record(sa_test_opts{});
  send(SYNC_MSG_PARAM, &record, sizeof record);
  ASSERT_TRUE(next_sweep());
  ASSERT_TRUE(next_sweep());
  EXPECT_NEAR(strongest(result_->data, 0).power, -30, 0.5);
  engine_.reset();
  EXPECT_EQ(mtd_meas::get_calData(), nullptr);
  EXPECT_EQ(mtd_meas::get_corrData(), nullptr);
}

TEST_F(SaEngine, AveragedTraceAndMinHoldFollowTheTone) {
  sa_test_opts o;
  o.type[0] = TRACE_TYPE_AVG;
  o.type[1] = TRACE_TYPE_MIN;
  o.det[0] = 4;
  start(kToneAt1G, o);
  ASSERT_TRUE(wait_result([](const mtd_spec_result_t& r) { return whole(r) && r.data.info.avg_hold_cnt >= 3; }));
  EXPECT_NEAR(strongest(result_->data, 0).power, -30, 0.5);
  EXPECT_NEAR(strongest(result_->data, 1).power, -30, 0.5);
}

TEST_F(SaEngine, SingleSweepStopsAfterTheAverageCompletes) {
  sa_test_opts o;
  o.type[0] = TRACE_TYPE_AVG;
  o.avg_times = 3;
  start(kToneAt1G, o);
  const uint8_t single = MEAS::SINGLE;
  send(SYNC_MSG_RUN_STATE, &single, 1);
  ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
  (void)engine_->get_result_buff(result_.get(), sizeof(mtd_spec_result_t));
  const uint64_t uuid = result_->data.info.uuid;
  // Each settle ends inside a later turn of the engine's loop, so the turns between them ran whole.
  ASSERT_TRUE(settle());
  ASSERT_TRUE(settle());
  (void)engine_->get_result_buff(result_.get(), sizeof(mtd_spec_result_t));
  EXPECT_EQ(result_->data.info.uuid, uuid);  // stopped: no sweep after that
  EXPECT_EQ(result_->data.info.avg_hold_cnt, 3u);
}

// A single sweep asked for while sweeping continuously is a sweep begun after the request: the input
// changed just before it reads in the single result, not the sweep that was on its way (paced, each sweep
// is made at its trigger and handed over a second later).
TEST_F(SaEngine, ASingleAskedWhileSweepingReadsTheInputAsItIsThen) {
  std::ofstream(scene_) << kToneAt1G;
  (void)mtd_meas::get_fpga_dev();
  dev_ = sim_model_device::create(scene_, true, 48u << 20);
  dev_->model().set_pace_max(1.0);
  cal_ = model_root::calibration(dev_.get());
  sa_test_opts o;
  o.auto_swt = false;
  o.swt = 1.0;
  engine_ = std::make_unique<mtdSpectrum>(sa_test_record(o), dev_.get(), cal_.get());
  // The next sweep was triggered as this one completed: once made, it is on its way with the tone at
  // -30 dBm.
  ASSERT_TRUE(next_sweep());
  ASSERT_TRUE(model_root::wait_for([&] { return dev_->model().frame_made() == dev_->sim_ring().trig_count(); }));
  write_scene(R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 1e9, "level": -20}]})");
  const uint8_t single = MEAS::SINGLE;
  send(SYNC_MSG_RUN_STATE, &single, 1);
  ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
  ASSERT_TRUE(settle());
  ASSERT_EQ(engine_->get_result_buff(result_.get(), sizeof(mtd_spec_result_t)), 0);
  EXPECT_TRUE(whole(*result_));
  EXPECT_NEAR(strongest(result_->data, 0).power, -20, 0.5);
}

// Sweeps that do not cross the level are neither handed over nor steps of the measurement (a wait for its
// result does not take the engine's re-arming for progress); those that cross it are both.
TEST_F(SaEngine, VideoTriggerPublishesAndStepsOnlySweepsThatCrossTheLevel) {
  sa_test_opts o;
  o.trig_type = 2;
  o.trig_level = 10;  // above every point
  start(kToneAt1G, o);
  (void)engine_->get_result_buff(result_.get(), sizeof(mtd_spec_result_t));  // the one from construction
  // Sweeps made, and the engine through its loop since: none of them was handed over.
  const uint64_t steps = mtd_meas::progress();
  const uint64_t made = dev_->model().frame_made();
  ASSERT_TRUE(model_root::wait_for([&] { return dev_->model().frame_made() >= made + 3; }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine_->get_result_buff(result_.get(), sizeof(mtd_spec_result_t)), -11);
  EXPECT_EQ(mtd_meas::progress(), steps);

  param_SA_t r = sa_test_record([&] {
    sa_test_opts p = o;
    p.trig_level = -60;
    return p;
  }());
  send(SYNC_MSG_PARAM, &r, sizeof(r));
  ASSERT_TRUE(next_sweep());
  EXPECT_NEAR(strongest(result_->data, 0).power, -30, 0.5);
  EXPECT_GT(mtd_meas::progress(), steps);
}

// The longest a wait for a result allows between two steps of the measurement: a segment of the sweep
// the device hands over as it measures it, a whole sweep where the engine judges the trigger on it.
TEST_F(SaEngine, TheLongestStepIsASegmentOfTheSweep) {
  const struct {
    const char* name;
    double start, stop;
    uint8_t sw_type, trig_type;
    double step;  // s, of a sweep of 10 s
  } rows[] = {
      // About 1000 RF points over 2 MHz at 10 kHz RBW (the board's planner takes 1000 for 1001 trace
      // points), handed over one by one.
      {"swept span", 999e6, 1001e6, SW_TYPE_DET, TRIG_TYPE_FREE, 10.0 / 1000},
      {"external trigger", 999e6, 1001e6, SW_TYPE_DET, TRIG_TYPE_EXT, 10.0 / 1000},
      {"video trigger over a span", 999e6, 1001e6, SW_TYPE_DET, TRIG_TYPE_VIDEO, 10.0},
      // The FPGA applies the trigger and captures the whole time at one frequency.
      {"video trigger in zero span", 1e9, 1e9, SW_TYPE_DET, TRIG_TYPE_VIDEO, 10.0},
      // Four FFT segments of 500 kHz: a quarter of the sweep's own time.
      {"FFT sweep", 999e6, 1001e6, SW_TYPE_FFT, TRIG_TYPE_FREE, -4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    stop();
    sa_test_opts o;
    o.start = r.start;
    o.stop = r.stop;
    o.auto_swt = false;
    o.swt = 10;
    o.trig_type = r.trig_type;
    o.trig_level = -60;
    o.sw_type = r.sw_type;
    start(kToneAt1G, o);
    const double step = r.step > 0 ? r.step : dev_->exe_param.swt_exe / -r.step;
    if (r.step < 0) {
      EXPECT_EQ(dev_->exe_param.ffttimes, uint32_t(-r.step));
    }
    EXPECT_NEAR(mtd_meas::longest_step_s(), step, step * 0.01);
  }
}

TEST_F(SaEngine, CentreMoveThroughTheQueueMovesTheTone) {
  sa_test_opts o;
  o.type[0] = TRACE_TYPE_MAX;
  start(kToneAt1G, o);
  ASSERT_TRUE(next_sweep());
  EXPECT_NEAR(result_->data.trace[0].buff[500], -30, 0.5);
  sa_test_opts m = o;
  m.start += 0.5e6;
  m.stop += 0.5e6;
  param_SA_t r = sa_test_record(m);
  send(SYNC_MSG_PARAM, &r, sizeof(r));
  ASSERT_TRUE(wait_result([](const mtd_spec_result_t& x) { return whole(x) && x.data.info.set.freq.start == 999.5e6; }));
  // A quarter span to the left; the max hold restarted with the new range, so the old peak is gone.
  EXPECT_NEAR(result_->data.trace[0].buff[250], -30, 0.5);
  EXPECT_LT(result_->data.trace[0].buff[500], -80);
  EXPECT_NEAR(strongest(result_->data, 0).frequency, 1e9, 2e3);
}

// Another point count starts the traces afresh: a result of the new count holds no point of a sweep of
// the old one, neither past its own points nor ahead of the sweep's position while it is under way.
TEST_F(SaEngine, AnotherPointCountLeavesNoPointOfTheOldSweep) {
  sa_test_opts o;
  start(kToneAt1G, o);
  ASSERT_TRUE(next_sweep());
  ASSERT_NEAR(result_->data.trace[0].buff[500], -30, 0.5);
  sa_test_opts fewer = o;
  fewer.points = 201;
  const param_SA_t r = sa_test_record(fewer);
  send(SYNC_MSG_PARAM, &r, sizeof(r));
  ASSERT_TRUE(wait_result([](const mtd_spec_result_t& x) { return whole(x) && x.data.info.set.sweep.points == 201; }));
  EXPECT_NEAR(result_->data.trace[0].buff[100], -30, 0.5);
  const float* b = result_->data.trace[0].buff;
  EXPECT_EQ(std::count(b + 201, b + 1001, -INFINITY), 800);
}

TEST_F(SaEngine, HarmonicsSweepTenSubFrames) {
  sa_test_opts o;
  o.meas = 8;
  o.harmo_times = 50;  // a state file's count: held to ten
  o.harmo_fund = 100e6;
  start(R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 100e6, "level": -30},
            {"type": "cw", "freq": 200e6, "level": -50}]})",
        o);
  ASSERT_TRUE(next_sweep());
  ASSERT_TRUE(next_sweep());
  const mtd_spec_result_t& r = *result_;
  EXPECT_NEAR(r.data.trace[0].buff[50], -30, 1.0);
  EXPECT_NEAR(r.data.trace[0].buff[150], -50, 1.0);
  EXPECT_LT(r.data.trace[0].buff[950], -80);  // the tenth sub-frame, 101 points
  EXPECT_NEAR(r.meas.harmo.ampt, -30, 1.0);
  EXPECT_NEAR(r.meas.harmo.ampt_dbc[0], -20, 1.0);
}

TEST_F(SaEngine, CounterReportsTheToneAtTheMarker) {
  start(kToneAt1G, sa_test_opts{});
  uint8_t c[10] = {1, 0};
  const double x = 1e9;
  std::memcpy(c + 2, &x, sizeof(x));
  send(SYNC_MSG_MRK_COUNTER, c, sizeof(c));
  ASSERT_TRUE(wait_result([](const mtd_spec_result_t& r) { return r.counter.sw && r.counter.counter > 0; }));
  EXPECT_NEAR(result_->counter.counter, 1e9, 10);
}

TEST_F(SaEngine, AutoTuneZoomsInOnTheTone) {
  start(kToneAt1G, sa_test_opts{});
  drain_gui();
  const uint8_t none = 0;
  send(SYNC_MSG_AUTO_TUNE, &none, 0);
  sync_msg_t m;
  ASSERT_TRUE(model_root::wait_for(
      [&] {
        return ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0 &&
               m.type == SYNC_MSG_AUTO_TUNE_RST;
      },
      30));
  ASSERT_EQ(m.size, sizeof(mtd_info_t));
  mtd_info_t info;
  std::memcpy(&info, m.data, sizeof(info));
  EXPECT_LE(info.set.freq.start, 1e9);
  EXPECT_GE(info.set.freq.stop, 1e9);
  // Two zoom steps from the whole range, then the tone centred.
  const double span = info.set.freq.stop - info.set.freq.start;
  EXPECT_LE(span, 500e6);
  EXPECT_NEAR((info.set.freq.start + info.set.freq.stop) / 2, 1e9, 0.02 * span);
  EXPECT_NEAR(info.set.ampt.ref, -20, 1.5);  // the tone's level plus 10 dB
}

TEST_F(SaEngine, ResultFetchRefusesAShortDestination) {
  start(kToneAt1G, sa_test_opts{});
  auto small = std::make_unique<mtd_result_t>();
  EXPECT_EQ(engine_->get_result_buff(small.get(), sizeof(mtd_result_t)), -22);
  EXPECT_EQ(engine_->get_result_buff(nullptr, sizeof(mtd_spec_result_t)), -12);
}

// Every point of every detector holds a power reading: 200 whole sweeps of 40001 points of the default
// scene (the -20 dBm tone over -160 dBm/Hz), at 1 kHz around the tone and at 3 MHz over the whole range.
TEST_F(SaEngine, EveryPointOfEveryDetectorHoldsAFiniteLevel) {
  const char* const kDefaultScene =
      R"({"noise_dbm_hz": -160, "signals": [{"type": "cw", "freq": 100e6, "level": -20}]})";
  struct case_t {
    double rbw, start, stop;
  };
  const case_t cases[] = {{1e3, 90e6, 110e6}, {3e6, 0, 3.6e9}};
  constexpr uint32_t kPoints = 40001;
  constexpr int kSweeps = 200;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "rbw " << k.rbw);
    sa_test_opts o;
    o.start = k.start, o.stop = k.stop, o.rbw = k.rbw, o.points = kPoints;
    for (int t = 0; t < 5; ++t) {
      o.type[t] = TRACE_TYPE_CLEAR;
      o.det[t] = uint8_t(t);
    }
    stop();
    start(kDefaultScene, o);
    uint64_t last = 0;
    size_t bad[5] = {};
    for (int n = 0; n < kSweeps; ++n) {
      ASSERT_TRUE(wait_result([&](const mtd_spec_result_t& r) { return whole(r) && r.data.info.uuid != last; }))
          << "sweep " << n;
      const mtd_result_t& r = result_->data;
      ASSERT_EQ(r.info.set.sweep.points, kPoints);
      last = r.info.uuid;
      for (uint32_t t = 0; t < 5; ++t)
        for (uint32_t i = 0; i < kPoints; ++i) bad[t] += std::isfinite(r.trace[t].buff[i]) ? 0 : 1;
    }
    for (uint32_t t = 0; t < 5; ++t) EXPECT_EQ(bad[t], 0u) << "detector " << t;
  }
}

// Every figure of the measurement kit, in one list.
std::vector<double> kit_figures(const amk_result_t& k) {
  std::vector<double> v{k.chpwr.pch, k.chpwr.psd, k.tpwr.pwr, k.obw.bandwidth, k.obw.total_pwr, k.obw.freq_err,
                        k.obw.xdb_bw, k.toi.lower_3rd_freq, k.toi.lower_3rd_ampt, k.toi.lower_3rd_dbc,
                        k.toi.lower_3rd_toi, k.toi.upper_3rd_freq, k.toi.upper_3rd_ampt, k.toi.upper_3rd_dbc,
                        k.toi.upper_3rd_toi, k.toi.lower_tone_freq, k.toi.lower_tone_ampt, k.toi.upper_tone_freq,
                        k.toi.upper_tone_ampt, k.toi.toi, k.toi.delta, k.acp.main_pwr, k.acp.lower_pwr,
                        k.acp.lower_dbc, k.acp.upper_pwr, k.acp.upper_dbc, k.cnr.car_pwr, k.cnr.noise_pwr,
                        k.cnr.ratio, k.harmo.ampt, k.harmo.thd_per, k.harmo.thd_dbc};
  v.insert(v.end(), std::begin(k.harmo.ampt_dbc), std::end(k.harmo.ampt_dbc));
  return v;
}

// A new engine publishes before its first sweep is whole (a paced sweep of 1000 s never is here): that
// publication holds no kit figure and no count, each not a number, whatever the measurement.
TEST_F(SaEngine, NothingIsMeasuredBeforeTheFirstWholeSweep) {
  std::ofstream(scene_) << kToneAt1G;
  (void)mtd_meas::get_fpga_dev();
  dev_ = sim_model_device::create(scene_, true, 48u << 20);
  dev_->model().set_pace_max(1e3);
  cal_ = model_root::calibration(dev_.get());
  for (uint8_t meas : {SA_MEAS_CHPWR, SA_MEAS_TPWR, SA_MEAS_OBW, SA_MEAS_TOI, SA_MEAS_ACP, SA_MEAS_CNR,
                       SA_MEAS_HARMO}) {
    SCOPED_TRACE(int(meas));
    sa_test_opts o;
    o.auto_swt = false;
    o.swt = 1e3;
    o.meas = meas;
    o.count_sw = true;
    o.marker_x = 1e9;
    engine_.reset();
    engine_ = std::make_unique<mtdSpectrum>(sa_test_record(o), dev_.get(), cal_.get());
    ASSERT_TRUE(wait_result([](const mtd_spec_result_t&) { return true; }));
    EXPECT_FALSE(whole(*result_));
    EXPECT_TRUE(result_->counter.sw);
    EXPECT_TRUE(std::isnan(result_->counter.counter)) << result_->counter.counter;
    const std::vector<double> figures = kit_figures(result_->meas);
    for (size_t i = 0; i < figures.size(); i++) EXPECT_TRUE(std::isnan(figures[i])) << i << ": " << figures[i];
  }
}

// A paced sweep of 1000 s (the model's cap raised so that it really lasts) holds up neither the engine's
// stop nor the next engine a mode change builds on the same device, nor the device's own end: each takes
// a few seconds at most (stretched by the suite's scale, still far from the sweep's length).
TEST_F(SaEngine, ALongPacedSweepHoldsUpNeitherAStopNorTheNextEngine) {
  const auto prompt = test_wait::bound(std::chrono::seconds(3));
  std::ofstream(scene_) << kToneAt1G;
  (void)mtd_meas::get_fpga_dev();
  dev_ = sim_model_device::create(scene_, true, 48u << 20);
  dev_->model().set_pace_max(1e3);
  cal_ = model_root::calibration(dev_.get());
  sa_test_opts slow;
  slow.auto_swt = false;
  slow.swt = 1e3;
  engine_ = std::make_unique<mtdSpectrum>(sa_test_record(slow), dev_.get(), cal_.get());
  ASSERT_TRUE(settle());  // the engine is sweeping and the frame is being paced

  auto t0 = clk::now();
  const uint8_t stop = MEAS::STOP;
  send(SYNC_MSG_RUN_STATE, &stop, 1);
  ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }, 10));
  engine_.reset();
  EXPECT_LT(clk::now() - t0, prompt);

  // The next engine's first sweep (10 ms) comes while the 1000 s frame would still be owed.
  t0 = clk::now();
  sa_test_opts quick;
  quick.auto_swt = false;
  quick.swt = 0.01;
  engine_ = std::make_unique<mtdSpectrum>(sa_test_record(quick), dev_.get(), cal_.get());
  ASSERT_TRUE(model_root::wait_for(
      [&] { return engine_->get_result_buff(result_.get(), sizeof(mtd_spec_result_t)) == 0 && whole(*result_); },
      10));
  EXPECT_LT(clk::now() - t0, prompt);
  EXPECT_NEAR(strongest(result_->data, 0).power, -30, 0.5);

  // Back to 1000 s, then everything ends while that frame is paced.
  const param_SA_t r = sa_test_record(slow);
  send(SYNC_MSG_PARAM, &r, sizeof r);
  ASSERT_TRUE(settle());
  t0 = clk::now();
  engine_.reset();
  cal_.reset();
  dev_.reset();
  EXPECT_LT(clk::now() - t0, prompt);
}

}  // namespace
}  // namespace test_sa_engine
