// The EMI engine on the simulated instrument: scene -> engine -> published result, with the engine's own
// thread, queue and device, and the EMI parameter objects built over the test's record where the engine
// reads them (signal list, input impedance).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "measure/mtd_emi.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "physics/fpga_kra3x.h"
#include "tests/held_write.h"
#include "tests/measure/sim/model_root.h"
#include "tests/parameter/emi/emi_fixture.h"

namespace test_emi_engine {
namespace {

constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

struct range_t {
  double start, stop, rbw;
  uint32_t points;
  double time = 1.0;  // long enough for every point the scan asks for
};

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.12g", v);
  return b;
}

std::string tone_scene(const std::vector<std::pair<double, double>>& tones, double noise = -170) {
  std::string s = R"({"noise_dbm_hz": )" + num(noise) + R"(, "reference": false, "signals": [)";
  for (size_t i = 0; i < tones.size(); ++i) {
    if (i) s += ",";
    s += R"({"type": "cw", "freq": )" + num(tones[i].first) + R"(, "level": )" + num(tones[i].second) + "}";
  }
  return s + "]}";
}

using model_root::gui_msg;
using result_lock_of = model_root::result_lock_of<mtd_emi>;

class EmiEngine : public model_root::engine_test<mtd_emi, mtd_emi_result> {
 protected:
  void SetUp() override {
    engine_test::SetUp();
    std::filesystem::create_directories(plat::path(PT_FILE_DIR));
    saved_plat_ = parm_base::dev_status.plat;
    saved_pts_ = parm_base::dev_status.max_pts;
    parm_base::dev_status.plat.RF_freq_max = 3.6e9;
    parm_base::dev_status.max_pts = 40001;
    parm_emi_scan::set_min_swt_source([](const emi_swt_query_t&) { return 0.01; });
    rec_ = std::make_unique<emi_record_t>();
    emi_test::default_record(*rec_);
    rec_->meas.emi.isDefault = false;
    rec_->meas.emi.isCISPR = true;
    for (uint32_t t = 0; t < EMI_TRACE_NUM; ++t) {
      rec_->trace.trace[t] = parm_trace_obj{};
      rec_->trace.trace[t].det = TRACE_DET_EMI_POSI;
    }
    rec_->trace.base.trace_num = EMI_TRACE_NUM;
    meters({TRACE_DET_EMI_POSI}, 0.5f);
  }
  void TearDown() override {
    engine_.reset();  // the engine reads the objects' signal list until it is gone
    objs_.drop();
    parm_emi_scan::set_min_swt_source(nullptr);
    parm_base::dev_status.plat = saved_plat_;
    parm_base::dev_status.max_pts = saved_pts_;
    engine_test::TearDown();
  }

  param_EMI_t param() const {
    param_EMI_t p;
    std::memcpy(p.bytes, rec_.get(), sizeof p.bytes);
    return p;
  }
  // The objects over the record, then the record's test settings again (the objects check it).
  void build_objects() {
    const emi_record_t keep = *rec_;
    objs_.build(*rec_);
    *rec_ = keep;
    // Whatever the objects sent while they were built is not for the engine.
    sync_msg_t m;
    while (ipc_msg_rcv(parm_base::msg_fd[0], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) {
    }
  }
  // The engine in meter mode, then a single scan of the record from its first range.
  void start_single_scan(const std::string& scene) {
    rec_->sweep.mode_type = SW_EMI_METER;
    start(scene);
    ASSERT_TRUE(settle());
    rec_->sweep.mode_type = SW_EMI_SCAN;
    run_state(MEAS::SINGLE);
    send_record();
  }
  void start(const std::string& scene) { engine_test::start(scene, param()); }
  // The engine on a paced instrument: a frame comes after its sweep time, at most pace_max seconds.
  void start_paced(const std::string& scene, double pace_max) {
    std::ofstream(scene_) << scene;
    (void)mtd_meas::get_fpga_dev();
    dev_ = sim_model_device::create(scene_, true, 48u << 20);
    dev_->model().set_pace_max(pace_max);
    cal_ = model_root::calibration(dev_.get());
    engine_ = std::make_unique<mtd_emi>(param(), dev_.get(), cal_.get());
  }
  // Marker mode with marker 0 current at f, every final detector dwelling `dwell` seconds.
  void marker_at(double f, float dwell) {
    rec_->sweep.mode_type = SW_EMI_MARKER;
    rec_->marker.base.curMarker = 0;
    rec_->marker.base.mrk_num = 6;
    rec_->marker.mrk[0].x_arg = f;
    ranges({{30e6, 1e9, 120e3, 9701}});
    for (auto& d : rec_->meas.emi.measDet.det) d.dwell = dwell;
  }
  // The engine announced a point measurement of `dwell` seconds: its dwell has begun.
  bool dwell_begun(double dwell) {
    sync_msg_t m;
    return model_root::wait_for([&] {
      double swt = 0;
      if (ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), SYNC_MSG_SWEEP_TIME, 2) < 0) return false;
      std::memcpy(&swt, m.data, sizeof swt);
      return swt == dwell;
    });
  }
  // Waits for a single scan to stop and leaves its last publication in result_, handing each result read
  // on the way to `each`. The engine declares the stop just before it publishes the last range (the GUI
  // ends the scan on the first result that meets the stop), so a read right after the stop may still meet
  // an earlier range: one more pass of the engine's loop puts the last one out.
  bool scan_end(const std::function<void(const mtd_emi_result&)>& each = {}) {
    const auto read = [&] {
      if (engine_->get_result_buff(result_.get(), sizeof *result_) == 0 && each) each(*result_);
    };
    if (!model_root::wait_for([&] {
          read();
          return engine_->get_run_state() == MEAS::STOP;
        }))
      return false;
    if (!settle()) return false;
    read();
    return true;
  }
  void send_record() {
    const param_EMI_t p = param();
    send(SYNC_MSG_PARAM, &p, sizeof p);
  }
  void run_state(MEAS::STATE s) {
    const uint8_t v = s;
    send(SYNC_MSG_RUN_STATE, &v, 1);
  }

  void ranges(const std::vector<range_t>& list) {
    parm_emi_scan_t& t = rec_->meas.emi.scan;
    for (auto& r : t.range) r.rangeEnable = false;
    for (size_t i = 0; i < list.size(); ++i) {
      scan_range_data_t& r = t.range[i];
      r.startFreq = list[i].start;
      r.stopFreq = list[i].stop;
      r.rbw = list[i].rbw;
      r.scanPoints = list[i].points;
      r.scanTimes = list[i].time;
      r.att = 10;
      r.preampEnable = false;
      r.rangeEnable = true;
    }
  }
  void traces(std::initializer_list<uint8_t> dets, trace_type_t type = TRACE_TYPE_CLEAR) {
    uint32_t t = 0;
    for (uint8_t d : dets) {
      rec_->trace.trace[t].update = rec_->trace.trace[t].display = true;
      rec_->trace.trace[t].type = type;
      rec_->trace.trace[t].det = det_type_t(d);
      ++t;
    }
    for (; t < EMI_TRACE_NUM; ++t) rec_->trace.trace[t].update = false;
  }
  void meters(std::initializer_list<uint8_t> dets, float dwell) {
    parm_emi_meter_t& m = rec_->meas.emi.meter;
    for (auto& d : m.data) d.meterState = false;
    uint32_t k = 0;
    for (uint8_t d : dets) {
      m.data[k].detType = d;
      m.data[k].meterState = true;
      ++k;
    }
    m.dwell = dwell;
    rec_->freq.meterFreq = 100e6;
    rec_->bw.rbw = 120e3;
    rec_->ampt.att = 10;
    rec_->ampt.preAmp = false;
  }
  void scan_mode(uint8_t sequence = EMI_SCAN_ONLY) {
    rec_->sweep.mode_type = SW_EMI_SCAN;
    rec_->meas.emi.sequence = sequence;
  }

  // The first published meter reading after the engine has dealt with every message sent before.
  bool meter_reading(const std::function<bool(const mtd_emi_result&)>& more = nullptr) {
    return settled_result([&](const mtd_emi_result& r) {
      return !r.rst_info.mtr_first_frame && r.cur_meter.at(rec_->meas.emi.meter.data[0].detType) > NEG_INF &&
             (!more || more(r));
    });
  }

  // The index in the end-to-end scan trace of frequency f of range k.
  uint32_t index_of(double f, uint32_t k) const {
    const parm_emi_scan_t& t = rec_->meas.emi.scan;
    uint32_t ofs = 0;
    for (uint32_t i = 0; i < k; ++i) ofs += t.range[i].scanPoints;
    const scan_range_data_t& r = t.range[k];
    return ofs + uint32_t(std::lround((f - r.startFreq) / (r.stopFreq - r.startFreq) * (r.scanPoints - 1)));
  }

  std::unique_ptr<emi_record_t> rec_;
  emi_test::objects_t objs_;
  FPGA::Attribute saved_plat_;
  uint32_t saved_pts_ = 0;
};

// ---- levels ----------------------------------------------------------------------------------------

TEST(EmiLevel, ZeroOutputReadsMinusInfinityAndSeventyFiveOhmReadsLower) {
  EXPECT_EQ(mtd_emi::level_of(0, 50), NEG_INF);
  EXPECT_EQ(mtd_emi::level_of(std::nan(""), 50), NEG_INF);
  EXPECT_EQ(mtd_emi::level_of(-std::numeric_limits<double>::infinity(), 50), NEG_INF);
  const double v = std::sqrt(50 * 1e-3);  // 0 dBm into 50 ohm
  EXPECT_NEAR(mtd_emi::level_of(v, 50), 0.0, 1e-5);
  EXPECT_NEAR(mtd_emi::level_of(v, 75), -10 * std::log10(75.0 / 50.0), 1e-5);
}

TEST_F(EmiEngine, ACwToneReadsItsLevelOnEveryMeterDetector) {
  start(tone_scene({{100e6, -30}}));
  const std::vector<std::vector<uint8_t>> sets = {
      {TRACE_DET_EMI_POSI, TRACE_DET_EMI_QP, TRACE_DET_EMI_EAVG}, {TRACE_DET_EMI_AVG, TRACE_DET_EMI_NEGA}};
  for (const auto& set : sets) {
    meters({}, 0.5f);
    parm_emi_meter_t& m = rec_->meas.emi.meter;
    for (size_t k = 0; k < set.size(); ++k) {
      m.data[k].detType = set[k];
      m.data[k].meterState = true;
    }
    send_record();
    ASSERT_TRUE(meter_reading([&](const mtd_emi_result& r) { return r.cur_meter.at(set.back()) > NEG_INF; }));
    for (uint8_t d : set) EXPECT_NEAR(result_->cur_meter.at(d), -30.0f, 0.5f) << "detector " << int(d);
  }
}

TEST_F(EmiEngine, AScanReadsTheToneOnPeakQuasiPeakAndCisprAverage) {
  scan_mode();
  ranges({{30e6, 1e9, 120e3, 28589}});  // 100 MHz lies 1.7 kHz from a scan point
  traces({TRACE_DET_EMI_POSI, TRACE_DET_EMI_QP, TRACE_DET_EMI_EAVG});
  start(tone_scene({{100e6, -30}}));
  ASSERT_TRUE(wait_result([](const mtd_emi_result& r) { return r.data.info.status.triggered && r.data.info.avg_hold_cnt == 0 && !r.data.info.status.firstFrame; }));
  const uint32_t i = index_of(100e6, 0);
  EXPECT_EQ(result_->sw_info.count, 1);
  EXPECT_EQ(result_->sw_info.all_pts, 28589u);
  for (uint32_t t = 0; t < 3; ++t) {
    const float* b = result_->data.trace[t].buff;
    EXPECT_NEAR(b[i], -30.0f, 0.5f) << "trace " << t;
    EXPECT_EQ(std::max_element(b, b + 28589) - b, int(i)) << "trace " << t;
    EXPECT_LT(b[index_of(500e6, 0)], -90.0f) << "trace " << t;
  }
}

// The impedance enters the conversion only: 75 ohm reads the same detector outputs 1.76 dB lower than
// 50 ohm, on the scan traces and on the meters. It is the impedance of the record the engine was sent:
// the live record, which the engine never reads, says the other one.
TEST_F(EmiEngine, SeventyFiveOhmReadsTheSameOutputsOnePointSevenSixDecibelsLower) {
  scan_mode();
  ranges({{30e6, 1e9, 120e3, 28589}});
  traces({TRACE_DET_EMI_POSI, TRACE_DET_EMI_QP, TRACE_DET_EMI_EAVG});
  build_objects();
  float scan[2][3], meter[2][3];
  const uint32_t i = index_of(100e6, 0);
  for (int z = 0; z < 2; ++z) {
    rec_->ampt.load = z != 1;
    param_EMI_t p = param();
    rec(p).ampt.load = z == 1;
    rec(p).sweep.mode_type = SW_EMI_SCAN;
    engine_test::start(tone_scene({{100e6, -30}}), p);
    ASSERT_TRUE(wait_result([](const mtd_emi_result& r) {
      return r.data.info.status.triggered && !r.data.info.status.firstFrame;
    }));
    for (uint32_t t = 0; t < 3; ++t) scan[z][t] = result_->data.trace[t].buff[i];
    meters({TRACE_DET_EMI_POSI, TRACE_DET_EMI_QP, TRACE_DET_EMI_EAVG}, 0.5f);
    p = param();
    rec(p).ampt.load = z == 1;
    rec(p).sweep.mode_type = SW_EMI_METER;
    send(SYNC_MSG_PARAM, &p, sizeof p);
    ASSERT_TRUE(meter_reading([](const mtd_emi_result& r) { return r.cur_meter.eavg > NEG_INF; }));
    for (uint8_t d = 0; d < 3; ++d) meter[z][d] = result_->cur_meter.at(d);
    engine_.reset();
  }
  const float drop = float(10 * std::log10(75.0 / 50.0));
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(scan[0][k] - scan[1][k], drop, 0.3f) << "trace " << k;
    EXPECT_NEAR(meter[0][k] - meter[1][k], drop, 0.3f) << "meter " << k;
    EXPECT_NEAR(meter[0][k], -30.0f, 0.5f) << "meter " << k;
  }
}

// ---- pulses through the CISPR detectors ------------------------------------------------------------

// Figures of tests/physics/sim/cispr_reference.py: 100 us pulses at 120 kHz, quasi-peak under the peak.
constexpr double REF_PULSE_QP_100HZ = -2.34;
constexpr double REF_PULSE_QP_10HZ = -9.02;

std::string pulse_scene(double level, double width, double prf) {
  return R"({"noise_dbm_hz": -170, "reference": false, "signals": [{"type": "pulse", "freq": 100e6, "level": )" +
         num(level) + R"(, "width": )" + num(width) + R"(, "period": )" + num(1 / prf) + "}]}";
}

TEST_F(EmiEngine, APulsedCarrierReadsThroughEachDetectorAsTheStandardWeighsIt) {
  meters({TRACE_DET_EMI_POSI, TRACE_DET_EMI_QP, TRACE_DET_EMI_EAVG}, 0.5f);
  start(pulse_scene(-30, 100e-6, 100));
  ASSERT_TRUE(meter_reading([](const mtd_emi_result& r) { return r.cur_meter.eavg > NEG_INF; }));
  const emi_point_data_t fast = result_->cur_meter;
  EXPECT_NEAR(fast.peak, -30.0f, 0.5f);
  EXPECT_NEAR(fast.eavg, -70.0f, 1.0f);  // 20 log10 of the 1 % duty
  EXPECT_NEAR(fast.qp - fast.peak, REF_PULSE_QP_100HZ, 0.5);

  // The average detector: voltage averaging as the CISPR average, power averaging the RMS.
  const struct {
    uint8_t type;
    float level;
  } avgs[] = {{fpga_avg::AVG_VOLTAFE, -70}, {fpga_avg::AVG_POWER, -50}};
  for (const auto& a : avgs) {
    meters({TRACE_DET_EMI_AVG}, 0.5f);
    rec_->meas.base.avg.type = a.type;
    send_record();
    ASSERT_TRUE(meter_reading([&](const mtd_emi_result& r) { return std::fabs(r.cur_meter.avg - a.level) < 5; }));
    EXPECT_NEAR(result_->cur_meter.avg, a.level, 1.0f) << "averaging type " << int(a.type);
  }

  meters({TRACE_DET_EMI_POSI, TRACE_DET_EMI_QP, TRACE_DET_EMI_EAVG}, 0.5f);
  send_record();
  write_scene(pulse_scene(-30, 100e-6, 10));
  ASSERT_TRUE(meter_reading([&](const mtd_emi_result& r) { return r.cur_meter.eavg < fast.eavg - 10; }));
  const emi_point_data_t slow = result_->cur_meter;
  EXPECT_NEAR(slow.peak, -30.0f, 0.5f);
  EXPECT_NEAR(slow.qp - slow.peak, REF_PULSE_QP_10HZ, 0.5);
  for (const emi_point_data_t& x : {fast, slow}) {
    EXPECT_GE(x.peak, x.qp);
    EXPECT_GE(x.qp, x.eavg);
  }
}

TEST_F(EmiEngine, TheCalibrationImpulsesReadSixtyDecibelMicrovoltsOnTheQuasiPeakMeter) {
  const struct {
    const char* band;
    double rbw, area, width, prf;  // Hz, V s (EMF), s, Hz
  } cases[] = {
      {"C/D", 120e3, 0.044e-6, 50e-9, 100},
      {"B", 9e3, 0.316e-6, 1e-6, 100},
      {"A", 200, 13.5e-6, 20e-6, 25},
  };
  meters({TRACE_DET_EMI_QP}, 0.5f);
  start(tone_scene({}));
  for (const auto& c : cases) {
    const double v = c.area / std::sqrt(2.0) / c.width;  // RMS on-voltage
    write_scene(pulse_scene(10 * std::log10(v * v / 50) + 30, c.width, c.prf));
    rec_->bw.rbw = c.rbw;
    send_record();
    ASSERT_TRUE(meter_reading([&](const mtd_emi_result& r) {
      return r.cur_meter.qp > -60 && dev_->config().set.BW.rbw == c.rbw;
    })) << c.band << " " << result_->cur_meter.qp << " " << dev_->config().set.BW.rbw;
    EXPECT_NEAR(result_->cur_meter.qp, -47.0f, 1.5f) << c.band;  // 60 dBuV
  }
}

// ---- scan sequences --------------------------------------------------------------------------------

TEST_F(EmiEngine, ASingleScanOfThreeRangesStopsWithTheTracesEndToEnd) {
  scan_mode();
  ranges({{30e6, 100e6, 120e3, 701}, {100e6, 200e6, 120e3, 1001}, {200e6, 300e6, 120e3, 501}});
  traces({TRACE_DET_EMI_POSI});
  start_single_scan(tone_scene({{50e6, -30}, {150e6, -40}, {250e6, -50}}));
  ASSERT_TRUE(scan_end());
  const mtd_emi_result& r = *result_;
  EXPECT_EQ(r.sw_info.count, 3);
  EXPECT_EQ(r.sw_info.all_pts, 2203u);
  EXPECT_EQ(r.data.info.set.sweep.points, 2203u);
  const float* b = r.data.trace[0].buff;
  const struct {
    double f;
    uint32_t k;
    float level;
  } tones[] = {{50e6, 0, -30}, {150e6, 1, -40}, {250e6, 2, -50}};
  for (const auto& t : tones) {
    const uint32_t i = index_of(t.f, t.k);
    EXPECT_NEAR(b[i], t.level, 0.5f) << t.f;
    EXPECT_LT(b[i + 20], t.level - 20) << t.f;
  }
  for (uint32_t i = 0; i < 2203; ++i) ASSERT_GT(b[i], NEG_INF) << i;
  EXPECT_EQ(b[2203], NEG_INF);
}

TEST_F(EmiEngine, MaxHoldWithAveragingCountFiveStopsAfterFiveScans) {
  scan_mode();
  ranges({{30e6, 100e6, 120e3, 701}, {100e6, 200e6, 120e3, 1001}});
  traces({TRACE_DET_EMI_POSI}, TRACE_TYPE_MAX);
  rec_->meas.base.avg.times = 5;
  start_single_scan(tone_scene({{50e6, -30}}));
  // A scan that stopped before its fifth count publishes that count last.
  ASSERT_TRUE(scan_end());
  EXPECT_EQ(result_->data.info.avg_hold_cnt, 5u);
  EXPECT_EQ(result_->data.info.avg_hold_num, 5u);
  EXPECT_NEAR(result_->data.trace[0].buff[index_of(50e6, 0)], -30.0f, 0.5f);
}

TEST_F(EmiEngine, OneEnabledRangeIsReArmedWithoutReprogramming) {
  scan_mode();
  ranges({{30e6, 100e6, 120e3, 701}});
  traces({TRACE_DET_EMI_POSI});
  start(tone_scene({{50e6, -30}}));
  // The measuring thread configures once more in its first pass, which a loaded machine may run after the
  // messages are settled: its first frame, read only after that configuration, is waited for.
  ASSERT_TRUE(model_root::wait_for([&] { return dev_->dbugCount >= 1; }));
  ASSERT_TRUE(settle());
  dev_->sim_window().clear_log();
  send_record();  // a new record: the one configuration
  // The configuration the record causes (the device reset, which restarts the frame count, comes before
  // it), then six frames on it, each re-armed: a count from before the record says nothing.
  ASSERT_TRUE(model_root::wait_for([&] { return !dev_->sim_window().writes_to(kra3x_reg::DATA_FMT).empty(); }));
  ASSERT_TRUE(model_root::wait_for([&] { return dev_->dbugCount >= 6; }));
  EXPECT_EQ(dev_->sim_window().writes_to(kra3x_reg::DATA_FMT).size(), 1u);
  EXPECT_EQ(engine_->get_run_state(), MEAS::CONTINUE);
}

TEST_F(EmiEngine, AVideoTriggerAboveTheTraceNeverEndsASingleScan) {
  scan_mode();
  ranges({{30e6, 100e6, 120e3, 701}});
  traces({TRACE_DET_EMI_POSI});
  rec_->trigger.trigType = TRIG_TYPE_VIDEO;
  rec_->trigger.trigLevel = 10;
  start_single_scan(tone_scene({{50e6, -30}}));
  ASSERT_TRUE(settle());
  ASSERT_TRUE(model_root::wait_for([&] { return dev_->dbugCount >= 8; }));
  EXPECT_EQ(engine_->get_run_state(), MEAS::SINGLE);
  // Just below the tone the frame triggers and the scan ends.
  rec_->trigger.trigLevel = -31;
  send_record();
  ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
}

TEST_F(EmiEngine, ASettingChangeRestartsASingleScanFromItsFirstRange) {
  scan_mode();
  ranges({{30e6, 100e6, 120e3, 701, 0.3}, {100e6, 200e6, 120e3, 1001, 0.3}, {200e6, 300e6, 120e3, 501, 0.3}});
  traces({TRACE_DET_EMI_POSI});
  // Paced: each range's frame comes 0.2 s after its trigger, so the change lands inside the scan.
  std::ofstream(scene_) << tone_scene({{50e6, -30}});
  (void)mtd_meas::get_fpga_dev();
  dev_ = sim_model_device::create(scene_, true, 48u << 20);
  cal_ = model_root::calibration(dev_.get());
  rec_->sweep.mode_type = SW_EMI_METER;
  engine_ = std::make_unique<mtd_emi>(param(), dev_.get(), cal_.get());
  rec_->sweep.mode_type = SW_EMI_SCAN;
  run_state(MEAS::SINGLE);
  send_record();
  ASSERT_TRUE(wait_result([](const mtd_emi_result& r) { return r.sw_info.cur_idx == 1 && r.data.info.status.triggered; }));
  rec_->meas.emi.scan.range[0].att = 20;  // any change of the settings
  send_record();
  std::vector<int32_t> seen;
  ASSERT_TRUE(scan_end([&](const mtd_emi_result& r) {
    if (seen.empty() || seen.back() != r.sw_info.cur_idx) seen.push_back(r.sw_info.cur_idx);
  }));
  ASSERT_GE(seen.size(), 3u);
  // Results of range 1's frame may still come before the change is dealt with; then range 0 again.
  const auto first0 = std::find(seen.begin(), seen.end(), 0);
  ASSERT_NE(first0, seen.end());
  EXPECT_EQ(std::vector<int32_t>(first0, seen.end()), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(EmiEngine, PauseThenResumeSendsTheResumedMessage) {
  scan_mode();
  ranges({{30e6, 100e6, 120e3, 701}, {100e6, 200e6, 120e3, 1001}});
  traces({TRACE_DET_EMI_POSI});
  start(tone_scene({{50e6, -30}}));
  run_state(MEAS::PAUSE);
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine_->get_run_state(), MEAS::PAUSE);
  drain_gui();
  run_state(MEAS::RESUME);
  sync_msg_t m;
  ASSERT_TRUE(gui_msg(SYNC_MSG_EMI_RESUMED, &m));
  EXPECT_EQ(m.size, 1u);
  EXPECT_EQ(engine_->get_run_state(), MEAS::CONTINUE);
  // The scan goes on through both ranges.
  ASSERT_TRUE(settled_result([](const mtd_emi_result& r) { return r.sw_info.cur_idx == 1; }));
}

// A single scan and a single meter reading end with a result marked whole (the GUI thread takes it as the
// single measurement asked for), and a restart asked for meanwhile is answered with it; nothing on the way
// is marked whole.
TEST_F(EmiEngine, ASingleScanAndASingleMeterReadingEndWholeAndAnswerARestart) {
  ranges({{30e6, 100e6, 120e3, 701}});
  traces({TRACE_DET_EMI_POSI});
  auto whole = [](const mtd_emi_result& r) { return r.data.info.status.pt_idx == r.data.info.set.sweep.points; };
  const uint8_t one = 1;
  // The meter reads at 100 MHz.
  start_single_scan(tone_scene({{50e6, -30}, {100e6, -30}}));
  send(SYNC_MSG_RESTART, &one, 1);
  int early = 0;
  ASSERT_TRUE(scan_end([&](const mtd_emi_result& r) {
    if (whole(r) && engine_->get_run_state() != MEAS::STOP) ++early;
  }));
  EXPECT_EQ(early, 0);
  EXPECT_TRUE(whole(*result_));
  sync_msg_t m;
  EXPECT_TRUE(gui_msg(SYNC_MSG_RESTART_DONE, &m)) << "the scan";

  rec_->sweep.mode_type = SW_EMI_METER;
  send_record();
  const uint8_t single = MEAS::SINGLE;
  send(SYNC_MSG_EMI_METER, &single, 1);
  send(SYNC_MSG_RESTART, &one, 1);
  ASSERT_TRUE(gui_msg(SYNC_MSG_RESTART_DONE, &m)) << "the meter";
  EXPECT_EQ(engine_->meter_state(), MEAS::STOP);
  ASSERT_EQ(engine_->get_result_buff(result_.get(), sizeof *result_), 0);
  EXPECT_TRUE(whole(*result_));
  EXPECT_NEAR(result_->cur_meter.peak, -30.0f, 0.5f);
}

TEST_F(EmiEngine, TheMeterRunStateMessageStopsTheScan) {
  scan_mode();
  ranges({{30e6, 100e6, 120e3, 701}});
  traces({TRACE_DET_EMI_POSI});
  start(tone_scene({{50e6, -30}}));
  ASSERT_TRUE(wait_result([](const mtd_emi_result& r) { return r.data.info.status.triggered; }));
  const uint8_t cont = MEAS::CONTINUE;
  send(SYNC_MSG_EMI_METER, &cont, 1);
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine_->get_run_state(), MEAS::STOP);
  EXPECT_EQ(engine_->meter_state(), MEAS::CONTINUE);
}

// A defaulted record drops the scan once: the publication showing the drop comes before the message that
// says so, and a scan made afterwards stays through a later request that carries no record (the meter's).
TEST_F(EmiEngine, ADefaultedRecordDropsTheScanOnceAndSaysSoAfterPublishingIt) {
  scan_mode();
  ranges({{45e6, 55e6, 120e3, 201, 0.05}});
  traces({TRACE_DET_EMI_POSI});
  const uint32_t i = index_of(50e6, 0);
  start_single_scan(tone_scene({{50e6, -40}}));
  ASSERT_TRUE(scan_end());
  ASSERT_NEAR(result_->data.trace[0].buff[i], -40.0f, 0.5f);
  drain_gui();

  rec_->meas.emi.isDefault = true;
  send_record();
  sync_msg_t m;
  ASSERT_TRUE(gui_msg(SYNC_MSG_EMI_SCAN_DROPPED, &m));
  ASSERT_EQ(engine_->get_result_buff(result_.get(), sizeof *result_), 0) << "published before the message";
  EXPECT_EQ(result_->data.trace[0].buff[i], NEG_INF);

  // The next scan, then the meter asked for with no record: the scan stands.
  run_state(MEAS::SINGLE);
  ASSERT_TRUE(wait_result([&](const mtd_emi_result& r) { return std::fabs(r.data.trace[0].buff[i] + 40) < 0.5f; }));
  ASSERT_TRUE(scan_end());
  const uint8_t single = MEAS::SINGLE;
  send(SYNC_MSG_EMI_METER, &single, 1);
  ASSERT_TRUE(settle());
  (void)engine_->get_result_buff(result_.get(), sizeof *result_);  // what was published last
  EXPECT_NEAR(result_->data.trace[0].buff[i], -40.0f, 0.5f);
  EXPECT_LT(ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), SYNC_MSG_EMI_SCAN_DROPPED, 2), 0)
      << "dropped once";
}

// ---- restored traces -------------------------------------------------------------------------------

// Hands trace t a block of `level` everywhere, as the window restores its store after a mode change.
void restore_trace(uint8_t t, float level) {
  auto* block = static_cast<mtd_trace_t*>(std::malloc(sizeof(mtd_trace_t)));
  ASSERT_NE(block, nullptr);
  std::fill(std::begin(block->buff), std::end(block->buff), level);
  uint8_t data[SYNC_LOAD_TRACE_SIZE] = {t};
  std::memcpy(data + SYNC_LOAD_TRACE_ADDR_OFS, &block, sizeof(block));
  model_root::send(SYNC_MSG_LOAD_TRACE, data, sizeof(data));
}

// A scan running when the store comes back (the mode was left while scanning): the restored clear/write
// trace goes on taking the scan and follows the scene.
TEST_F(EmiEngine, ARestoredTraceGoesOnTakingTheRunningScan) {
  scan_mode();
  ranges({{45e6, 55e6, 120e3, 201, 0.05}});
  traces({TRACE_DET_EMI_POSI});
  start(tone_scene({{50e6, -40}}));
  ASSERT_TRUE(wait_result([](const mtd_emi_result& r) { return r.data.info.status.triggered; }));
  restore_trace(0, -77);
  write_scene(tone_scene({{50e6, -30}}));
  const uint32_t i = index_of(50e6, 0);
  EXPECT_TRUE(settled_result([&](const mtd_emi_result& r) { return std::fabs(r.data.trace[0].buff[i] + 30) < 0.5f; }))
      << "the tone reads " << result_->data.trace[0].buff[i];
}

// The store restored after this engine scanned (a remote start right after the mode change overtook the
// window's restore): the scan stands. A trace recalled from a file (updating off) is still taken and
// stays through the next scan.
TEST_F(EmiEngine, ARestoreAfterTheEnginesOwnScanLeavesTheScanAndARecalledTraceStays) {
  scan_mode();
  ranges({{45e6, 55e6, 120e3, 201, 0.05}});
  traces({TRACE_DET_EMI_POSI, TRACE_DET_EMI_POSI});
  rec_->trace.trace[1].update = false;
  start_single_scan(tone_scene({{50e6, -40}}));
  ASSERT_TRUE(scan_end());
  restore_trace(0, -77);
  restore_trace(1, -66);
  ASSERT_TRUE(wait_result([](const mtd_emi_result& r) { return r.data.trace[1].buff[0] == -66; }));
  // Both restores were dealt with together: the publication that shows one shows what became of the other.
  const uint32_t i = index_of(50e6, 0);
  EXPECT_NEAR(result_->data.trace[0].buff[i], -40.0f, 0.5f);
  EXPECT_LT(result_->data.trace[0].buff[0], -80.0f);
  EXPECT_NE(result_->data.trace[0].buff[0], -77.0f);
  // The next scan writes trace 1 no more.
  run_state(MEAS::SINGLE);
  send_record();
  ASSERT_TRUE(scan_end());
  EXPECT_EQ(result_->data.trace[1].buff[i], -66.0f);
  EXPECT_NEAR(result_->data.trace[0].buff[i], -40.0f, 0.5f);
}

// The store restored before this engine took any scan point: the restored level is published, and the
// trace, still updating, then takes the scan. Restored before any scan, or on a paced instrument right
// after a scan's set-up, ahead of its first point.
TEST_F(EmiEngine, ARestoreBeforeTheFirstScanPointShowsUntilTheScanWritesIt) {
  const struct {
    const char* when;
    bool set_up;  // the scan is set up before the restore
  } cases[] = {{"before the first scan", false}, {"after the scan's set-up, before its first point", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    scan_mode();
    // The scan's one frame comes 3 s after its trigger: long after the restore is dealt with.
    ranges({{45e6, 55e6, 120e3, 201, 3.0}});
    traces({TRACE_DET_EMI_POSI});
    rec_->sweep.mode_type = SW_EMI_METER;
    engine_.reset();
    start_paced(tone_scene({{50e6, -40}}), 3.0);
    ASSERT_TRUE(settle());
    const auto start_scan = [&] {
      rec_->sweep.mode_type = SW_EMI_SCAN;
      run_state(MEAS::SINGLE);
      send_record();
    };
    if (c.set_up) {
      start_scan();
      ASSERT_TRUE(settle());
    }
    restore_trace(0, -77);
    const uint32_t i = index_of(50e6, 0);
    ASSERT_TRUE(wait_result([&](const mtd_emi_result& r) { return r.data.trace[0].buff[i] == -77; }))
        << "the restored level is shown";
    if (!c.set_up) start_scan();
    ASSERT_TRUE(scan_end());
    EXPECT_NEAR(result_->data.trace[0].buff[i], -40.0f, 0.5f) << "then the scan's";
    drain_gui();
  }
}

// ---- meter -----------------------------------------------------------------------------------------

TEST_F(EmiEngine, MeterDwellSetsThePointsTheSweepTimeAndTheReadings) {
  start(tone_scene({{100e6, -30}}));
  const struct {
    float dwell;
    MEAS::STATE state;
    uint32_t points;
    double swt;
  } rows[] = {
      {0.5f, MEAS::CONTINUE, 20, 10.0},  {1.0f, MEAS::CONTINUE, 10, 10.0}, {2.0f, MEAS::CONTINUE, 2000, 2.0},
      {20.0f, MEAS::CONTINUE, 2000, 20.0}, {0.2f, MEAS::SINGLE, 1, 0.2},
  };
  for (const auto& row : rows) {
    meters({TRACE_DET_EMI_POSI}, row.dwell);
    ASSERT_TRUE(settle());
    drain_gui();
    send_record();
    const uint8_t s = row.state;
    send(SYNC_MSG_EMI_METER, &s, 1);
    sync_msg_t m;
    ASSERT_TRUE(gui_msg(SYNC_MSG_SWEEP_TIME, &m)) << row.dwell;
    double swt = 0;
    std::memcpy(&swt, m.data, sizeof swt);
    EXPECT_NEAR(swt, row.swt, 1e-5) << row.dwell;
    // (A single reading may come before a settled wait could begin.)
    ASSERT_TRUE(wait_result([&](const mtd_emi_result& r) {
      return !r.rst_info.mtr_first_frame && r.cur_meter.peak > NEG_INF && dev_->config().set.sweep.points == row.points;
    })) << row.dwell;
    EXPECT_NEAR(result_->cur_meter.peak, -30.0f, 0.5f) << row.dwell;
    EXPECT_EQ(dev_->config().set.freq.start, 100e6);
    if (row.state == MEAS::SINGLE) {
      ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
      ASSERT_TRUE(settle());
      (void)engine_->get_result_buff(result_.get(), sizeof *result_);
      ASSERT_TRUE(settle());
      // One reading, then nothing more.
      EXPECT_EQ(engine_->get_result_buff(result_.get(), sizeof *result_), -11);
    }
  }
}

TEST_F(EmiEngine, ResetMessageSetsTheMaximaAndInfiniteMaximaNeverFall) {
  rec_->meas.emi.meter.phTimeType = EMI_METER_PK_INFINITE;
  start(tone_scene({{100e6, -30}}));
  ASSERT_TRUE(meter_reading());
  write_scene(tone_scene({{100e6, -50}}));
  ASSERT_TRUE(meter_reading([](const mtd_emi_result& r) { return r.cur_meter.peak < -45; }));
  EXPECT_NEAR(result_->max_meter.peak, -30.0f, 0.5f);
  const uint8_t zero = 0;
  send(SYNC_MSG_EMI_PEAK_RST, &zero, 1);
  ASSERT_TRUE(meter_reading([](const mtd_emi_result& r) { return r.max_meter.peak < -45; }));
  EXPECT_NEAR(result_->max_meter.peak, -50.0f, 0.5f);

  // Adjustable: the maxima are those of the last reset and only a reset renews them.
  rec_->meas.emi.meter.phTimeType = EMI_METER_PK_ADJUST;
  send_record();
  send(SYNC_MSG_EMI_PEAK_RST, &zero, 1);
  ASSERT_TRUE(meter_reading([](const mtd_emi_result& r) { return r.max_meter.peak < -45; }));
  write_scene(tone_scene({{100e6, -30}}));
  ASSERT_TRUE(meter_reading([](const mtd_emi_result& r) { return r.cur_meter.peak > -35; }));
  EXPECT_LT(result_->max_meter.peak, -45.0f);
  send(SYNC_MSG_EMI_PEAK_RST, &zero, 1);
  ASSERT_TRUE(meter_reading([](const mtd_emi_result& r) { return r.max_meter.peak > -35; }));
}

// ---- marker measurement ----------------------------------------------------------------------------

TEST_F(EmiEngine, AMarkerMeasurementStopsAndAnswersARestart) {
  marker_at(100e6, 0.05f);
  start(tone_scene({{100e6, -30}}));
  ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
  drain_gui();
  const uint8_t one = 1;
  send(SYNC_MSG_RESTART, &one, 1);
  run_state(MEAS::CONTINUE);
  sync_msg_t m;
  ASSERT_TRUE(gui_msg(SYNC_MSG_RESTART_DONE, &m));
  ASSERT_TRUE(wait_result([](const mtd_emi_result& r) { return r.rst_info.mrk_result_valid == 1; }));
  EXPECT_EQ(engine_->get_run_state(), MEAS::STOP);
  for (uint8_t d : {TRACE_DET_EMI_POSI, TRACE_DET_EMI_QP, TRACE_DET_EMI_EAVG})
    EXPECT_NEAR(result_->mtd_mk.at(d), -30.0f, 0.5f) << int(d);
  EXPECT_EQ(dev_->config().set.sweep.points, 1u);
}

// A restart that comes while the marker's dwell runs (the remote marker query sends it just after the
// run state that starts the measurement) is answered by a whole measurement, and the dwell it cut short
// is never published as one (a reader would take it for the measurement until the next one replaces it;
// here it holds no level at all: the paced frame comes whole at the dwell's end). A restart that comes
// after the measurement ended measures again.
TEST_F(EmiEngine, AMarkerMeasurementAnswersARestartDuringOrAfterItsDwell) {
  marker_at(100e6, 1.0f);
  start_paced(tone_scene({{100e6, -30}}), 1.0);
  ASSERT_TRUE(dwell_begun(1.0));
  const uint8_t one = 1;
  const auto level = [](const mtd_emi_result& r) { return r.mtd_mk.at(TRACE_DET_EMI_POSI); };
  sync_msg_t m;
  send(SYNC_MSG_RESTART, &one, 1);
  // Every measurement published until the restart is answered, then the one that answers it.
  std::vector<float> measured;
  const auto take = [&] {
    if (engine_->get_result_buff(result_.get(), sizeof *result_) == 0 && result_->rst_info.mrk_result_valid == 1)
      measured.push_back(level(*result_));
  };
  ASSERT_TRUE(model_root::wait_for([&] {
    take();
    return ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), SYNC_MSG_RESTART_DONE, 2) >= 0;
  })) << "a restart during the dwell";
  ASSERT_TRUE(model_root::wait_for([&] {
    take();
    return !measured.empty();
  }));
  EXPECT_EQ(engine_->get_run_state(), MEAS::STOP);
  for (float v : measured) EXPECT_NEAR(v, -30.0f, 0.5f);

  write_scene(tone_scene({{100e6, -40}}));
  send(SYNC_MSG_RESTART, &one, 1);
  ASSERT_TRUE(gui_msg(SYNC_MSG_RESTART_DONE, &m)) << "a restart after the measurement";
  ASSERT_TRUE(wait_result([&](const mtd_emi_result& r) { return r.rst_info.mrk_result_valid == 1; }));
  EXPECT_NEAR(level(*result_), -40.0f, 0.5f);
  EXPECT_EQ(engine_->get_run_state(), MEAS::STOP);
}

TEST_F(EmiEngine, AMarkerOutsideTheMarkersOrTheFrequenciesLeavesTheEngineIdle) {
  rec_->sweep.mode_type = SW_EMI_MARKER;
  rec_->marker.base.mrk_num = 6;
  ranges({{30e6, 300e6, 120e3, 2701}, {1e9, 3e9, 1e6, 2001}});
  const struct {
    uint8_t cur;
    double f;
  } idle[] = {{6, 100e6}, {0, 5e9}, {0, -1}};
  start(tone_scene({{100e6, -30}}));
  for (const auto& c : idle) {
    rec_->marker.base.curMarker = c.cur;
    rec_->marker.mrk[0].x_arg = c.f;
    send_record();
    run_state(MEAS::CONTINUE);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(settle());
    EXPECT_EQ(engine_->get_run_state(), MEAS::CONTINUE) << int(c.cur) << " " << c.f;
  }
  // Between the ranges the nearest one gives the settings.
  rec_->marker.base.curMarker = 0;
  rec_->marker.mrk[0].x_arg = 500e6;
  send_record();
  ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
  EXPECT_EQ(dev_->config().set.BW.rbw, 120e3);
  EXPECT_EQ(dev_->config().set.freq.start, 500e6);
}

// A control message during a marker's dwell is dealt with at once; the dwell it cut short is no
// measurement: it does not end the measurement, and the dwell begins again.
TEST_F(EmiEngine, AControlMessageDuringAMarkersDwellIsDealtWithAndTheDwellBegunAgain) {
  marker_at(100e6, 60);
  start_paced(tone_scene({{100e6, -30}}), 120);  // the dwell's frame would come after a minute
  ASSERT_TRUE(dwell_begun(60));
  const uint8_t on = 1;
  send(SYNC_MSG_TOUCH_LED, &on, 1);
  ASSERT_TRUE(model_root::wait_for([&] { return (dev_->led_reg_val.load() & 4u) != 0; }));
  ASSERT_TRUE(dwell_begun(60));
  EXPECT_NE(engine_->get_run_state(), MEAS::STOP);
}

// ---- steps of the measurement a result is waited for ----------------------------------------------

// Range frames read while waiting for a video trigger are no steps of the scan (the engine re-arms for
// them for ever); frames the trigger lets count are.
TEST_F(EmiEngine, OnlyRangesTheTriggerLetsCountAreStepsOfTheScan) {
  const struct {
    const char* name;
    float level;  // dBm
    bool steps;
  } rows[] = {{"level above every signal", 10, false}, {"level the tone crosses", -60, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    stop();
    scan_mode();
    ranges({{30e6, 300e6, 120e3, 1001, 0.01}});
    traces({TRACE_DET_EMI_POSI});
    rec_->trigger.trigType = TRIG_TYPE_VIDEO;
    rec_->trigger.trigLevel = r.level;
    start(tone_scene({{100e6, -30}}));
    const uint64_t steps = mtd_meas::progress();
    const uint64_t made = dev_->model().frame_made();
    ASSERT_TRUE(model_root::wait_for([&] { return dev_->model().frame_made() >= made + 3; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(mtd_meas::progress() > steps, r.steps);
  }
}

// The longest a wait for a result allows between two steps is a dwell: a point of the range being
// scanned (never the scan's whole time), the range's whole frame where the engine judges a video trigger
// on it, the meter's dwell, the marker measurement's longest detector dwell.
TEST_F(EmiEngine, TheLongestStepIsADwell) {
  const struct {
    const char* name;
    uint8_t mode;
    uint8_t trig;
    double step;  // s
  } rows[] = {
      {"scan point", SW_EMI_SCAN, TRIG_TYPE_FREE, 10.0 / 1001},
      {"scan under a video trigger", SW_EMI_SCAN, TRIG_TYPE_VIDEO, 10.0},
      // A continuous meter takes 20 of its short dwells to a frame of 10 s, reading each as it comes.
      {"meter", SW_EMI_METER, TRIG_TYPE_FREE, 0.5},
      {"marker", SW_EMI_MARKER, TRIG_TYPE_FREE, 3.0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    stop();
    scan_mode();
    if (r.mode == SW_EMI_MARKER) marker_at(100e6, 3.0f);
    rec_->sweep.mode_type = r.mode;
    ranges({{30e6, 60e6, 120e3, 1001, 10.0}, {60e6, 100e6, 120e3, 101, 0.01}});
    meters({TRACE_DET_EMI_POSI}, 0.5f);
    rec_->trigger.trigType = r.trig;
    rec_->trigger.trigLevel = 10;
    // Frames are held back for a minute: the first range (or point) stays the one being measured.
    start_paced(tone_scene({{100e6, -30}}), 60);
    EXPECT_TRUE(model_root::wait_for([&] { return std::fabs(mtd_meas::longest_step_s() - r.step) < 1e-9; }))
        << mtd_meas::longest_step_s();
  }
}

// ---- bad input -------------------------------------------------------------------------------------

TEST_F(EmiEngine, ARecordOfAnotherSizeIsIgnoredAndNoEnabledRangeIdles) {
  start(tone_scene({{100e6, -30}}));
  ASSERT_TRUE(meter_reading());
  param_EMI_t p = param();
  rec(p).freq.meterFreq = 200e6;
  send(SYNC_MSG_PARAM, &p, sizeof p - 1);
  ASSERT_TRUE(meter_reading());
  EXPECT_EQ(engine_->emi().meterFreq, 100e6);
  EXPECT_EQ(dev_->config().set.freq.start, 100e6);

  scan_mode();
  ranges({});
  send_record();
  ASSERT_TRUE(settle());
  (void)engine_->get_result_buff(result_.get(), sizeof *result_);
  ASSERT_TRUE(settle());
  EXPECT_EQ(engine_->get_result_buff(result_.get(), sizeof *result_), -11);
  EXPECT_EQ(engine_->get_run_state(), MEAS::CONTINUE);
}

// ---- final measurement -----------------------------------------------------------------------------

// Stands in for the mode window: enters the signals the search hands over into the list, copies every
// published result and stores final-measurement points in the list, until told to stop.
class window_stub {
 public:
  explicit window_stub(mtd_emi* e) : engine_(e), th_([this] { run(); }) {}
  ~window_stub() {
    stop_ = true;
    th_.join();
  }
  bool ended() const { return ended_.load(); }
  std::thread::id id() const { return th_.get_id(); }

 private:
  void run() {
    auto r = std::make_unique<mtd_emi_result>();
    auto m = std::make_unique<sync_msg_t>();
    while (!stop_) {
      while (ipc_msg_rcv(parm_base::msg_fd[1], m.get(), int(sync_msg_t::TEXT_MAX), SYNC_MSG_EMI_SIG_FOUND, 2) >= 0)
        if (parm_emi_signal* sig = parm_emi_signal::getInstance()) sig->take_found_msg(*m);
      if (engine_->get_result_buff(r.get(), sizeof *r) == 0) {
        parm_emi_signal* sig = parm_emi_signal::getInstance();
        if (r->rst_info.sig_meas_valid == 1 && sig != nullptr) sig->measureSig(r.get());
        if (r->rst_info.sig_meas_valid == 2) ended_ = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  mtd_emi* engine_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::thread th_;
};

TEST_F(EmiEngine, ScanSearchMeasureListsTheTonesWithTheirFinalLevels) {
  scan_mode(EMI_SCAN_SEARCH_MEAS);
  ranges({{30e6, 1e9, 120e3, 9701}});
  traces({TRACE_DET_EMI_POSI});
  for (auto& d : rec_->meas.emi.measDet.det) d.dwell = 0.05f;
  build_objects();
  const std::vector<std::pair<double, double>> tones = {{100e6, -30}, {300e6, -40}, {700e6, -50}};
  start(tone_scene(tones, -250));
  window_stub win(engine_.get());
  ASSERT_TRUE(model_root::wait_for([&] { return win.ended(); }, 60));
  EXPECT_EQ(engine_->get_run_state(), MEAS::STOP);
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  ASSERT_EQ(sig->count(), 3u);
  for (const signal_data_t& e : sig->snapshot()) {
    const auto t = std::find_if(tones.begin(), tones.end(), [&](const auto& x) { return x.first == e.attr.freq; });
    ASSERT_NE(t, tones.end()) << e.attr.freq << " " << e.attr.ampt;
    EXPECT_TRUE(e.attr.isMeas);
    const parm_emi_meas_det_t& dets = rec_->meas.emi.measDet;
    for (uint32_t k = 0; k < EMI_DET_NUM; ++k)
      EXPECT_NEAR(e.data[k].base.at(dets.det[k].detType), t->second, 0.5) << e.attr.freq << " det " << k;
  }
}

// The engine changes neither the list nor the settings: each signal its search finds goes to the GUI
// thread as a message, and the search goes on once the list has taken it.
TEST_F(EmiEngine, TheSearchHandsEachSignalToTheGuiThreadAndGoesOnOnceTheListTookIt) {
  scan_mode(EMI_SCAN_SEARCH);
  ranges({{30e6, 1e9, 120e3, 9701}});
  traces({TRACE_DET_EMI_POSI});
  rec_->meas.emi.meter.isCoupleSig = true;  // a selected signal would tune the meter
  build_objects();
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  const emi_record_t before = *rec_;
  const std::vector<std::pair<double, double>> tones = {{100e6, -30}, {300e6, -40}, {700e6, -50}};
  start(tone_scene(tones, -250));
  sync_msg_t m;
  ASSERT_TRUE(gui_msg(SYNC_MSG_EMI_SIG_FOUND, &m));
  EXPECT_EQ(sig->count(), 0u) << "the engine entered the signal itself";
  EXPECT_EQ(std::memcmp(rec_.get(), &before, sizeof before), 0) << "the engine wrote the settings";
  EXPECT_FALSE(std::filesystem::exists(parm_emi_signal::data_path()));
  EXPECT_NE(engine_->get_run_state(), MEAS::STOP) << "the search ended before the list took its signal";
  // The GUI thread's part, here: every hand-over until the search ends.
  int handed = 0;
  ASSERT_TRUE(model_root::wait_for([&] {
    if (m.type == SYNC_MSG_EMI_SIG_FOUND) {
      sig->take_found_msg(m);
      ++handed;
      m.type = 0;
    }
    if (ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), SYNC_MSG_EMI_SIG_FOUND, 2) >= 0) return false;
    return engine_->get_run_state() == MEAS::STOP;
  }));
  EXPECT_EQ(handed, 3);
  std::vector<double> found;
  for (const signal_data_t& e : sig->snapshot()) found.push_back(e.attr.freq);
  EXPECT_EQ(found, (std::vector<double>{100e6, 300e6, 700e6}));
  EXPECT_EQ(rec_->freq.meterFreq, 700e6) << "the last signal entered is selected and tunes the meter";
}

// The list's file is written by the disk writer: while the card holds it, the thread that takes the
// signals is free, the model's lock too, and the search goes on to its end.
TEST_F(EmiEngine, TheSignalFileOfASearchIsWrittenByTheDiskWriterWhileTheSearchGoesOn) {
  scan_mode(EMI_SCAN_SEARCH);
  ranges({{30e6, 1e9, 120e3, 9701}});
  traces({TRACE_DET_EMI_POSI});
  build_objects();
  test_held_write::held_write hold("/sigtab.csv");
  start(tone_scene({{100e6, -30}, {300e6, -40}}, -250));
  window_stub win(engine_.get());
  ASSERT_TRUE(hold.begun());
  EXPECT_NE(hold.writer(), win.id());
  EXPECT_TRUE(test_held_write::model_lock_free());
  EXPECT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }))
      << "the search waited for the card";
  EXPECT_EQ(parm_emi_signal::getInstance()->count(), 2u);
  hold.release();
  ASSERT_TRUE(parm_store::drain());
  std::ifstream in(parm_emi_signal::data_path());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\n2,0,0,300000000,"), std::string::npos) << text;
}

// The scan ends while the GUI thread holds the result lock, so its last frame is not published yet: the
// search waits for that publication rather than looking at the scan before it ended (and finding nothing).
TEST_F(EmiEngine, ASearchWaitsForTheScanItFollowsToBePublished) {
  scan_mode(EMI_SCAN_SEARCH);
  ranges({{30e6, 1e9, 120e3, 9701}});
  traces({TRACE_DET_EMI_POSI});
  build_objects();
  start(tone_scene({{100e6, -30}, {300e6, -40}}, -250));
  pthread_mutex_t& lock = result_lock_of::of(*engine_);
  ASSERT_EQ(pthread_mutex_lock(&lock), 0);
  // The scan's one frame made, then the engine twice through its loop after it: it has read the frame and
  // come to the search.
  const bool scanned = model_root::wait_for([&] { return dev_->model().frame_made() >= 1; }) && settle() && settle();
  const MEAS::STATE during = engine_->get_run_state();
  ASSERT_EQ(pthread_mutex_unlock(&lock), 0);
  ASSERT_TRUE(scanned);
  EXPECT_NE(int(during), int(MEAS::STOP)) << "the search ended while the scan was unpublished";
  window_stub win(engine_.get());
  ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
  std::vector<double> found;
  for (const signal_data_t& e : parm_emi_signal::getInstance()->snapshot()) found.push_back(e.attr.freq);
  EXPECT_EQ(found, (std::vector<double>{100e6, 300e6}));
}

// A search with limits while a remote setter rewrites the line (a run for the thread sanitizer as well):
// the engine compares with its own copy of the line's points, taken under the model's lock.
TEST_F(EmiEngine, ASearchWithLimitsWhileARemoteSetterRewritesTheLine) {
  scan_mode(EMI_SCAN_SEARCH);
  ranges({{30e6, 1e9, 120e3, 9701}});
  traces({TRACE_DET_EMI_POSI});
  rec_->meas.emi.signal.search.criteria = SEARCH_PEAK_LIMIT;
  parm_limit_t& line = rec_->meas.base.limits[0];
  line.ena = true;
  line.trace = 0;
  line.type = false;  // upper
  build_objects();
  parm_emi_measure* meas = parm_emi_measure::getInstance();
  const sa_pt_t pts[2] = {{1e6, -60}, {2e9, -60}};
  parm_meas::set_limit_data(meas, 0, pts, 2);
  // The tone at 700 MHz stays under the line.
  start(tone_scene({{100e6, -30}, {300e6, -40}, {700e6, -70}}, -250));
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    while (!stop) {
      {
        std::lock_guard<parm_model_mutex> model(parm_model_lock());
        parm_meas::set_limit_data(meas, 0, pts, 2);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  bool ended;
  {
    window_stub win(engine_.get());
    ended = model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }, 60);
  }
  stop = true;
  setter.join();
  ASSERT_TRUE(ended);
  std::vector<double> found;
  for (const signal_data_t& e : parm_emi_signal::getInstance()->snapshot()) found.push_back(e.attr.freq);
  EXPECT_EQ(found, (std::vector<double>{100e6, 300e6}));
}

TEST_F(EmiEngine, ReMeasuringMarkedSignalsWithNoneMarkedEndsAtOnce) {
  scan_mode(EMI_RE_MEAS);
  ranges({{30e6, 1e9, 120e3, 9701}});
  rec_->meas.emi.signal.measType = EMI_MARKED_SIG;
  build_objects();
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  emi_point_t pts[EMI_DET_NUM];
  for (auto& p : pts) p.init();
  for (double f : {100e6, 200e6}) (void)sig->addSig(f, -30, pts, 0);
  start(tone_scene({{100e6, -30}}));
  ASSERT_TRUE(wait_result([](const mtd_emi_result& r) { return r.rst_info.sig_meas_valid == 2; }));
  EXPECT_EQ(result_->rst_info.sig_meas_num, 0u);
  EXPECT_EQ(engine_->get_run_state(), MEAS::STOP);
}

TEST_F(EmiEngine, AFinalDwellAboveATenthTakesAHundredPointsAndKeepsTheLargest) {
  scan_mode(EMI_RE_MEAS);
  ranges({{30e6, 1e9, 120e3, 9701}});
  rec_->meas.emi.signal.measType = EMI_ALL_SIG;
  for (auto& d : rec_->meas.emi.measDet.det) {
    d.dwell = 0.2f;
    d.detType = TRACE_DET_EMI_POSI;
  }
  build_objects();
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  emi_point_t pts[EMI_DET_NUM];
  for (auto& p : pts) p.init();
  (void)sig->addSig(100e6, -30, pts, 0);
  // A pulse seen in only one of the hundred points of the dwell.
  start(R"({"noise_dbm_hz": -170, "reference": false, "signals": [
             {"type": "pulse", "freq": 100e6, "level": -30, "period": 0.2, "width": 1e-3}]})");
  ASSERT_TRUE(wait_result([](const mtd_emi_result& r) { return r.rst_info.sig_meas_valid >= 1; }));
  EXPECT_EQ(dev_->config().set.sweep.points, 100u);
  EXPECT_NEAR(result_->mtd_sig.peak, -30.0f, 0.5f);
}

TEST_F(EmiEngine, SortingTheListDuringAnAllSignalsMeasureKeepsEachLevelWithItsSignal) {
  scan_mode(EMI_RE_MEAS);
  ranges({{30e6, 1e9, 120e3, 9701}});
  rec_->meas.emi.signal.measType = EMI_ALL_SIG;
  for (auto& d : rec_->meas.emi.measDet.det) d.dwell = 0.002f;
  build_objects();
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  emi_point_t pts[EMI_DET_NUM];
  for (auto& p : pts) p.init();
  std::vector<std::pair<double, double>> tones;
  for (int k = 0; k < 12; ++k) {
    tones.push_back({100e6 + 50e6 * k, -30.0 - 3 * k});
    (void)sig->addSig(tones.back().first, -100, pts, 0);
  }
  start(tone_scene(tones, -250));
  {
    window_stub win(engine_.get());
    std::atomic<bool> stop{false};
    std::thread sorter([&] {
      uint8_t order = 0;
      while (!stop) {
        sig->set_sort_order(order ^= 1);
        sig->sel_sort_type(SORT_FREQ);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    const bool ended = model_root::wait_for([&] { return win.ended(); }, 60);
    stop = true;
    sorter.join();
    ASSERT_TRUE(ended);
  }
  uint32_t measured = 0;
  for (const signal_data_t& e : sig->snapshot()) {
    if (!e.attr.isMeas) continue;
    ++measured;
    const auto t = std::find_if(tones.begin(), tones.end(), [&](const auto& x) { return x.first == e.attr.freq; });
    ASSERT_NE(t, tones.end());
    EXPECT_NEAR(e.data[0].base.peak, t->second, 0.5) << e.attr.freq;
  }
  EXPECT_GT(measured, 0u);
}

// ---- peak search across ranges ---------------------------------------------------------------------

TEST(EmiPeaks, AWindowFromRangeOneIntoRangeTwoFindsAtMostTwentyPeaksByPower) {
  emi_sw_info_t sw{};
  sw.count = 3;
  const double starts[3] = {30e6, 100e6, 200e6}, stops[3] = {100e6, 200e6, 300e6};
  const uint32_t pts[3] = {701, 1001, 1001};
  for (int k = 0; k < 3; ++k) {
    sw.start[k] = starts[k];
    sw.stop[k] = stops[k];
    sw.points[k] = pts[k];
    sw.rbw[k] = 120e3;
    sw.time[k] = 1;
    sw.all_pts += pts[k];
  }
  std::vector<float> d(sw.all_pts, -100.0f);
  // A peak every 30 points; levels rise with the index.
  std::vector<uint32_t> peaks;
  for (uint32_t i = 15; i < sw.all_pts; i += 30) {
    d[i] = -60.0f + float(i) / 200;
    peaks.push_back(i);
  }
  mtd_info_t header;
  parm_peak_t s{};
  s.pkThreshold = -90;
  s.pkExcursion = 6;
  mtd_peak_t r;
  // From 150 MHz in range 1 to 250 MHz in range 2.
  mtd_emi::peak_calculate(d.data(), sw.all_pts, &r, header, s, sw, 150e6, 250e6);
  const uint32_t lo = 701 + 500, hi = 701 + 1001 + 500;
  int n = 0;
  for (uint32_t k = 0; k < MTD_PEAK_NUM; ++k) {
    const mtd_peak_point& p = r.table[k];
    if (p.pt_id < 0) continue;
    ++n;
    EXPECT_GE(uint32_t(p.pt_id), lo);
    EXPECT_LE(uint32_t(p.pt_id), hi);
    EXPECT_EQ(p.power, d[p.pt_id]);
    if (k > 0) {
      EXPECT_GE(r.table[k - 1].power, p.power);
    }
  }
  uint32_t inside = 0;
  for (uint32_t i : peaks) inside += i >= lo && i <= hi;
  EXPECT_EQ(n, int(std::min<uint32_t>(inside, MTD_PEAK_NUM)));
  EXPECT_GT(inside, MTD_PEAK_NUM);
  // The strongest peak of the window leads.
  uint32_t top = 0;
  for (uint32_t i : peaks)
    if (i >= lo && i <= hi) top = i;
  EXPECT_EQ(r.table[0].pt_id, int32_t(top));
  EXPECT_EQ(r.start, 150e6);
  EXPECT_EQ(r.stop, 250e6);
  EXPECT_EQ(r.max.pt_id, int32_t(top));
}

}  // namespace

namespace {

// Records, run states and list changes from other threads while the engine re-measures the list, then
// the engine's destruction in the middle of it (a run for the thread sanitizer).
TEST_F(EmiEngine, RecordsAndListChangesFromOtherThreadsWhileMeasuring) {
  scan_mode(EMI_RE_MEAS);
  ranges({{30e6, 1e9, 120e3, 9701}});
  rec_->meas.emi.signal.measType = EMI_ALL_SIG;
  for (auto& d : rec_->meas.emi.measDet.det) d.dwell = 0.002f;
  build_objects();
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  emi_point_t pts[EMI_DET_NUM];
  for (auto& p : pts) p.init();
  for (int k = 0; k < 20; ++k) (void)sig->addSig(100e6 + 10e6 * k, -100, pts, 0);
  start(tone_scene({{100e6, -30}, {200e6, -40}}));
  const param_EMI_t p = param();
  {
    auto win = std::make_unique<window_stub>(engine_.get());
    std::atomic<bool> stop{false};
    std::thread lister([&] {
      int k = 0;
      while (!stop) {
        (void)sig->addSig(105e6 + 1e3 * (k++ % 500), -90, pts, 0);
        sig->set_sort_order(uint8_t(k & 1));
        sig->sel_sort_type(SORT_FREQ);
        if (sig->count() > 40) sig->delSingleSig(0);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(model_root::post(SYNC_MSG_PARAM, &p, sizeof p));
      const uint8_t s = i % 3 == 2 ? MEAS::SINGLE : MEAS::CONTINUE;
      ASSERT_TRUE(model_root::post(SYNC_MSG_RUN_STATE, &s, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    win.reset();  // the window stops taking results before it deletes the engine
    engine_.reset();
    stop = true;
    lister.join();
  }
  EXPECT_GT(sig->count(), 0u);
}

}  // namespace
}  // namespace test_emi_engine
