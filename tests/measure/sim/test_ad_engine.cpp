// The analog demodulation engine on the simulated instrument: scene -> engine -> published result, with
// the engine's own thread, queue and device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/cal_file.h"
#include "hardware/dev_snd.h"
#include "measure/mtd_ad.h"
#include "measure/mtd_ad_dsp.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/mode_records/mode_records.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/measure/sim/model_root.h"
#include "tests/measure/sim/test_ad_record.h"

namespace test_ad_engine {
namespace {

class AdEngine : public model_root::engine_test<mtd_ad, mtd_ad_result_t> {
 protected:
  void TearDown() override {
    engine_test::TearDown();
    pcm_sample_clear();
  }

  void start(const std::string& scene, const ad_test_opts& o) { engine_test::start(scene, ad_test_record(o)); }
  // A new instrument and engine on another scene: the engine goes first, it reads the device.
  void restart(const std::string& scene, const ad_test_opts& o) {
    stop();
    start(scene, o);
  }

  // The n-th published pass with demodulated data (the first ones may predate the settings), each pass
  // awaited on its own (wait_result's bound).
  bool passes(int n) {
    uint32_t last = 0;
    for (int i = 0; i < n; ++i) {
      if (!wait_result([&](const mtd_ad_result_t& r) {
            if (!std::isfinite(r.data.trace[1].buff[0]) || uint32_t(r.data.info.status.time.tv_usec) == last)
              return false;
            last = uint32_t(r.data.info.status.time.tv_usec);
            return true;
          }))
        return false;
    }
    return true;
  }
};

// A new engine publishes before its first capture (a paced capture of a 1 Hz resolution bandwidth takes
// seconds here): no figure of either demodulator is measured then, each is not a number.
TEST_F(AdEngine, NoFigureBeforeTheFirstCapture) {
  std::ofstream(scene_) << R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 1e6, "level": -30,
                                "mod_freq": 1e3, "depth": 0.5}]})";
  (void)mtd_meas::get_fpga_dev();
  dev_ = sim_model_device::create(scene_, true, 48u << 20);
  dev_->model().set_pace_max(1e3);
  cal_ = model_root::calibration(dev_.get());
  for (uint8_t meas : {0, 1}) {
    SCOPED_TRACE(int(meas));
    ad_test_opts o{meas, false, false, 1e6};
    o.rbw = 1;
    engine_.reset();
    engine_ = std::make_unique<mtd_ad>(ad_test_record(o), dev_.get(), cal_.get());
    ASSERT_TRUE(wait_result([](const mtd_ad_result_t&) { return true; }));
    ASSERT_FALSE(std::isfinite(result_->data.trace[1].buff[0])) << "a capture came first";
    const dem_result_t& d = result_->demod;
    for (const mode_metrics* m : {&d.am, &d.fm}) {
      const double figures[] = {m->carr_pwr, m->mod_freq, m->SINAD, m->SNR, m->DIS, m->THD};
      for (double v : figures) EXPECT_TRUE(std::isnan(v)) << v;
      for (const auto& row : m->peak)
        for (double v : row) EXPECT_TRUE(std::isnan(v)) << v;
    }
    EXPECT_TRUE(std::isnan(d.fm_carr_err));
  }
}

TEST_F(AdEngine, AmDepthAndCarrierPower) {
  start(R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 1e6, "level": -30, "mod_freq": 1e3,
            "depth": 0.5}]})",
        {0, false, false, 1e6});
  ASSERT_TRUE(passes(3));
  const dem_result_t& d = result_->demod;
  EXPECT_EQ(d.type, 0);
  EXPECT_NEAR(d.am.peak[0][2], 0.5, 0.005);
  EXPECT_NEAR(d.am.mod_freq, 1000, 20);
  EXPECT_NEAR(d.am.carr_pwr, -30, 1.0);
  EXPECT_EQ(d.rf_size, AD_TRACE_PTS);
  EXPECT_DOUBLE_EQ(d.af_stop, 20e3);
  // Without averaging only the spectra and the live waveform update: the average trace stays empty.
  EXPECT_TRUE(std::isinf(result_->data.trace[2].buff[0]));
  EXPECT_EQ(result_->data.trace[5].attr.type, TRACE_TYPE_CLEAR);
}

TEST_F(AdEngine, FmDeviationAndOffset) {
  // The carrier sits 1 kHz above the capture centre.
  start(R"({"noise_dbm_hz": -150, "signals": [{"type": "fm", "freq": 1.001e6, "level": -30, "mod_freq": 1e3,
            "deviation": 5e3}]})",
        {1, true, true, 1e6});
  ASSERT_TRUE(passes(3));
  const dem_result_t& d = result_->demod;
  EXPECT_EQ(d.type, 1);
  EXPECT_NEAR(d.fm_carr_err, 1000, 20);
  EXPECT_NEAR(d.fm.peak[0][0] - d.fm_carr_err, 5000, 50);
  EXPECT_NEAR(d.fm.mod_freq, 1000, 20);
  // With audio on the demodulated signal reaches the loudspeaker queue.
  engine_.reset();
  pcm_16_ch2_ll_t* block = pcm_sample_get();
  ASSERT_NE(block, nullptr);
  EXPECT_GT(block->frame, 0u);
  std::free(block);
}

TEST_F(AdEngine, AudioOffQueuesNothing) {
  start(R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 1e6, "level": -30, "mod_freq": 1e3,
            "depth": 0.3}]})",
        {0, true, false, 1e6});
  ASSERT_TRUE(passes(3));
  EXPECT_NEAR(result_->demod.am.peak[0][2], 0.3, 0.01);
  engine_.reset();
  EXPECT_EQ(pcm_sample_get(), nullptr);
}

const char* const kFm = R"({"noise_dbm_hz": -150, "signals": [{"type": "fm", "freq": 1e6, "level": -30,
  "mod_freq": 2e3, "deviation": 3e3}]})";

TEST_F(AdEngine, SingleRunStopsOnceTheAverageIsComplete) {
  start(kFm, {1, true, false, 1e6});
  const uint8_t single = MEAS::SINGLE;
  send(SYNC_MSG_RUN_STATE, &single, 1);
  ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
  // The pass that stopped has published its result once the engine has gone through another one.
  ASSERT_TRUE(settle());
  (void)engine_->get_result_buff(result_.get(), sizeof(mtd_ad_result_t));
  EXPECT_EQ(result_->data.info.avg_hold_cnt, 4u);
  // Marked whole, so that the GUI thread can tell the single run published.
  EXPECT_EQ(result_->data.info.status.pt_idx, result_->data.info.set.sweep.points);
  EXPECT_NEAR(result_->demod.fm.peak[0][0], 3000, 60);
  // Stopped: no capture after that one, however many passes go by.
  const timeval last = result_->data.info.status.time;
  ASSERT_TRUE(settle());
  ASSERT_TRUE(settle());
  (void)engine_->get_result_buff(result_.get(), sizeof(mtd_ad_result_t));
  EXPECT_EQ(result_->data.info.status.time.tv_sec, last.tv_sec);
  EXPECT_EQ(result_->data.info.status.time.tv_usec, last.tv_usec);
  EXPECT_EQ(result_->data.info.avg_hold_cnt, 4u);
}

// The longest a wait for a result allows between two steps is a capture (the longest of the times the
// resolution bandwidths and the demodulation time ask for), taken no sooner than the pace after the last.
TEST_F(AdEngine, TheLongestStepIsACapture) {
  const struct {
    const char* name;
    double rbw;  // Hz
  } rows[] = {{"the demodulation time", 100}, {"a 1 Hz resolution bandwidth", 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    restart(kFm, {0, false, false, 1e6, r.rbw});
    // The record's audio resolution bandwidth, waveform and demodulation times.
    const double capture = mtd_ad_dsp::acq_time(r.rbw, 50, 0.005, 0.05);
    ASSERT_TRUE(model_root::wait_for([] { return mtd_meas::longest_step_s() > 0; }));
    EXPECT_NEAR(mtd_meas::longest_step_s(), capture + 0.02, 0.01);
  }
  EXPECT_GT(mtd_ad_dsp::acq_time(1, 50, 0.005, 0.05), 1.0);
}

// Only the result a single run stops with is marked whole: a result of the continuous run, even a complete
// average, fetched just after the engine stopped would otherwise pass for the single measurement.
TEST_F(AdEngine, OnlyTheResultASingleRunStopsWithIsMarkedWhole) {
  start(kFm, {1, true, false, 1e6});
  int complete = 0;
  bool marked = false;
  ASSERT_TRUE(wait_result([&](const mtd_ad_result_t& r) {
    if (!std::isfinite(r.data.trace[1].buff[0])) return false;
    marked = r.data.info.status.pt_idx == r.data.info.set.sweep.points;
    if (r.data.info.avg_hold_cnt == 4u) ++complete;
    return marked || complete >= 2;
  }));
  EXPECT_FALSE(marked) << "a continuous result, averaged " << result_->data.info.avg_hold_cnt << " of 4";
  const uint8_t single = MEAS::SINGLE;
  send(SYNC_MSG_RUN_STATE, &single, 1);
  ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
  ASSERT_TRUE(settle());
  (void)engine_->get_result_buff(result_.get(), sizeof(mtd_ad_result_t));
  EXPECT_EQ(result_->data.info.status.pt_idx, result_->data.info.set.sweep.points);
}

TEST_F(AdEngine, NewSettingsThroughTheQueueSwitchTheDemodulation) {
  start(kFm, {0, false, false, 1e6});
  ASSERT_TRUE(passes(2));
  EXPECT_EQ(result_->demod.type, 0);
  const param_AD_t r = ad_test_record({1, false, false, 1e6});
  send(SYNC_MSG_PARAM, &r, sizeof(r));
  ASSERT_TRUE(wait_result(
      [](const mtd_ad_result_t& x) { return x.demod.type == 1 && std::isfinite(x.data.trace[1].buff[0]); }));
  ASSERT_TRUE(passes(2));
  EXPECT_NEAR(result_->demod.fm.mod_freq, 2000, 20);
  EXPECT_NEAR(result_->demod.fm.peak[0][0], 3000, 60);
}

// Clean AM and FM carriers over the depths, rates and deviations a user sets, at the RBW the default span
// couples (200 kHz / 106: a spectrum window of 1 ms, shorter than most modulation periods). Three reads
// each: the carrier power within 0.3 dB of the unmodulated carrier and within 0.1 dB from read to read;
// the tone, whose window skirts are signal, reads SINAD and SNR above 50 dB and no distortion.
TEST_F(AdEngine, CarrierPowerAndSinadOfCleanCarriers) {
  struct row_t {
    uint8_t meas;  // 0 AM, 1 FM
    double level, rate, depth, deviation;
  };
  const row_t rows[] = {
      {0, -30, 1e3, 0.5, 0},  {0, -25.3, 1e3, 0.37, 0}, {0, -30, 100, 0.9, 0}, {0, -30, 100, 0.1, 0},
      {0, -30, 10e3, 0.9, 0}, {0, -30, 10e3, 0.1, 0},   {1, -30, 1e3, 0, 5e3},  {1, -30, 100, 0, 2.5e3},
      {1, -30, 10e3, 0, 5e3},
  };
  char scene[512];
  for (const row_t& r : rows) {
    std::snprintf(scene, sizeof scene,
                  R"({"noise_dbm_hz": -160, "signals": [{"type": "%s", "freq": 1e6, "level": %g, "mod_freq": %g,
                     "depth": %g, "deviation": %g}]})",
                  r.meas == 0 ? "am" : "fm", r.level, r.rate, r.depth, r.deviation);
    SCOPED_TRACE(scene);
    restart(scene, {r.meas, false, false, 1e6, 200e3 / 106});
    ASSERT_TRUE(passes(2));
    double lo = INFINITY, hi = -INFINITY;
    for (int read = 0; read < 3; ++read) {
      ASSERT_TRUE(passes(1));
      const mode_metrics& m = r.meas == 0 ? result_->demod.am : result_->demod.fm;
      EXPECT_NEAR(m.carr_pwr, r.level, 0.3);
      lo = std::min(lo, m.carr_pwr);
      hi = std::max(hi, m.carr_pwr);
      EXPECT_NEAR(m.mod_freq, r.rate, 30);
      EXPECT_GE(m.SINAD, 50);
      EXPECT_GE(m.SNR, 50);
      EXPECT_LE(m.DIS, 0.00316);
    }
    EXPECT_LE(hi - lo, 0.1) << "from read to read";
  }
}

// Nothing to demodulate: the figures turn NaN, not the last carrier's. A carrier whose modulation lies
// beyond the channel filter still has its power; noise alone has none.
TEST_F(AdEngine, FiguresWithoutModulationOrCarrierAreNaN) {
  for (uint8_t meas : {0, 1}) {
    SCOPED_TRACE(meas == 0 ? "AM" : "FM");
    restart(meas == 0 ? R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 1e6, "level": -30,
                           "mod_freq": 1e3, "depth": 0.5}]})"
                      : R"({"noise_dbm_hz": -150, "signals": [{"type": "fm", "freq": 1e6, "level": -30,
                           "mod_freq": 1e3, "deviation": 5e3}]})",
            {meas, false, false, 1e6});
    auto metrics = [meas](const mtd_ad_result_t& r) { return meas == 0 ? r.demod.am : r.demod.fm; };
    ASSERT_TRUE(passes(2));
    ASSERT_TRUE(std::isfinite(metrics(*result_).SINAD));

    // The modulation 80 kHz away, outside the 100 kHz channel's +-50 kHz.
    write_scene(meas == 0 ? R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 1e6, "level": -30,
                               "mod_freq": 80e3, "depth": 0.5}]})"
                          : R"({"noise_dbm_hz": -150, "signals": [{"type": "fm", "freq": 1e6, "level": -30,
                               "mod_freq": 80e3, "deviation": 20e3}]})");
    ASSERT_TRUE(wait_result([&](const mtd_ad_result_t& r) { return std::isnan(metrics(r).mod_freq); }))
        << "no tone within the channel";
    for (int read = 0; read < 2; ++read) {
      ASSERT_TRUE(passes(1));
      const mode_metrics m = metrics(*result_);
      EXPECT_TRUE(std::isnan(m.mod_freq) && std::isnan(m.SINAD) && std::isnan(m.SNR) && std::isnan(m.DIS) &&
                  std::isnan(m.THD));
      EXPECT_TRUE(std::isfinite(m.carr_pwr)) << "the carrier is there";
    }

    write_scene(R"({"noise_dbm_hz": -150, "signals": []})");
    ASSERT_TRUE(wait_result([&](const mtd_ad_result_t& r) { return std::isnan(metrics(r).carr_pwr); }))
        << "no carrier";
    for (int read = 0; read < 2; ++read) {
      ASSERT_TRUE(passes(1));
      const mode_metrics m = metrics(*result_);
      EXPECT_TRUE(std::isnan(m.carr_pwr) && std::isnan(m.mod_freq) && std::isnan(m.SINAD) && std::isnan(m.DIS) &&
                  std::isnan(m.peak[0][0]) && std::isnan(m.peak[0][2]));
      if (meas == 1) {
        EXPECT_TRUE(std::isnan(result_->demod.fm_carr_err));
      }
    }
  }
}

class AdRestart : public model_root::engine_test<mtd_ad, mtd_ad_result_t> {
 protected:
  // The type of every message the engine sent to the GUI queue since the last call.
  std::vector<int64_t> gui_types() {
    std::vector<int64_t> types;
    sync_msg_t m;
    while (ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) types.push_back(m.type);
    return types;
  }
};

// A single capture completes while the GUI thread holds the result lock, so it is still unpublished when a
// read's restart (and new settings: the centre 1 kHz under the carrier) arrives. The engine is stopped
// then, so no capture can follow until the test asks for one: every step comes in the order given. The
// restart is reported done only with a capture taken after it, one that measured the new centre.
TEST_F(AdRestart, ACaptureFromBeforeTheRestartNeverCompletesIt) {
  start(kFm, ad_test_record({1, false, false, 1e6}));
  ASSERT_TRUE(wait_result([](const mtd_ad_result_t& r) { return std::isfinite(r.data.trace[1].buff[0]); }));
  ASSERT_NEAR(result_->demod.fm_carr_err, 0, 100);

  pthread_mutex_t& lock = model_root::result_lock_of<mtd_ad>::of(*engine_);
  ASSERT_EQ(pthread_mutex_lock(&lock), 0);
  const uint64_t before = engine_->iq_passes();
  const uint8_t single = MEAS::SINGLE;
  send(SYNC_MSG_RUN_STATE, &single, 1);
  const bool stopped =
      model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP && engine_->iq_passes() > before; });
  const param_AD_t moved = ad_test_record({1, false, false, 1e6 - 1e3});
  const uint8_t one = 1;
  bool sent = model_root::post(SYNC_MSG_PARAM, &moved, sizeof(moved)) && model_root::post(SYNC_MSG_RESTART, &one, 1);
  // Both taken: the engine has dealt with the messages after them.
  sent = sent && settle();
  (void)gui_types();
  ASSERT_EQ(pthread_mutex_unlock(&lock), 0);
  ASSERT_TRUE(stopped);
  ASSERT_TRUE(sent);

  // The held capture goes out now; the pass that published it is over once the engine has gone through
  // another one.
  ASSERT_TRUE(wait_result([](const mtd_ad_result_t&) { return true; }));
  ASSERT_TRUE(settle());
  for (int64_t t : gui_types()) EXPECT_NE(t, SYNC_MSG_RESTART_DONE) << "reported done with the capture before it";

  // The next capture, on the new settings, completes the restart.
  send(SYNC_MSG_RUN_STATE, &single, 1);
  sync_msg_t m;
  ASSERT_TRUE(model_root::gui_msg(SYNC_MSG_RESTART_DONE, &m));
  ASSERT_EQ(engine_->get_result_buff(result_.get(), sizeof(mtd_ad_result_t)), 0);
  EXPECT_DOUBLE_EQ((result_->data.info.set.freq.start + result_->data.info.set.freq.stop) / 2, 1e6 - 1e3);
  EXPECT_TRUE(std::isfinite(result_->data.trace[1].buff[0]));
  EXPECT_NEAR(result_->demod.fm_carr_err, 1000, 100);
}

}  // namespace

// The peak table's hold column (averaging on) as the modulation falls and rises while the engine runs. Its
// peaks are the extremes of the max- and min-hold waveforms: they keep the larger modulation after a fall
// and follow a rise. Its RMS is that of the two hold waveforms taken together. The simulated captures are
// in phase, so after a change each hold waveform follows the larger modulation on one half-wave and the
// smaller one on the other: the RMS reads sqrt((a^2 + b^2) / 4), below the average column's RMS once the
// modulation has risen (29.2 % beside 35.4 % for an AM depth going from 0.3 to 0.5).
TEST_F(AdEngine, TheHoldColumnKeepsThePeaksAndTakesTheRmsOfBothHoldWaveforms) {
  struct case_t {
    uint8_t meas;  // 0 AM (depth), 1 FM (deviation, Hz)
    double before, after;
  };
  const case_t cases[] = {{0, 0.5, 0.3}, {0, 0.3, 0.5}, {1, 5e3, 3e3}, {1, 3e3, 5e3}};
  auto scene_of = [](uint8_t meas, double v) {
    char scene[512];
    std::snprintf(scene, sizeof scene,
                  R"({"noise_dbm_hz": -150, "signals": [{"type": "%s", "freq": 1e6, "level": -30, "mod_freq": 1e3,
                     "%s": %g}]})",
                  meas == 0 ? "am" : "fm", meas == 0 ? "depth" : "deviation", v);
    return std::string(scene);
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::string(c.meas == 0 ? "AM " : "FM ") + std::to_string(c.before) + " -> " +
                 std::to_string(c.after));
    auto metrics = [&c](const mtd_ad_result_t& r) { return c.meas == 0 ? r.demod.am : r.demod.fm; };
    const double tol = c.meas == 0 ? 0.01 : 60;  // a depth as a fraction; a deviation in Hz
    restart(scene_of(c.meas, c.before), {c.meas, true, false, 1e6});
    // Four captures of the first modulation in the average and the holds.
    ASSERT_TRUE(wait_result([&](const mtd_ad_result_t& r) {
      return r.data.info.avg_hold_cnt >= 4 && std::fabs(metrics(r).peak[0][0] - c.before) < tol;
    }));
    const mode_metrics first = metrics(*result_);
    EXPECT_NEAR(first.peak[1][0], c.before, tol);
    EXPECT_NEAR(first.peak[1][3], c.before / std::sqrt(2.0), tol / 2);

    write_scene(scene_of(c.meas, c.after));
    // The average holds only captures of the second modulation; a few more go into the holds.
    ASSERT_TRUE(wait_result([&](const mtd_ad_result_t& r) { return std::fabs(metrics(r).peak[0][0] - c.after) < tol; }));
    ASSERT_TRUE(passes(4));
    const mode_metrics m = metrics(*result_);
    const double larger = std::max(c.before, c.after);
    EXPECT_NEAR(m.peak[0][0], c.after, tol) << "the average follows";
    EXPECT_NEAR(m.peak[0][3], c.after / std::sqrt(2.0), tol / 2);
    EXPECT_NEAR(m.peak[1][0], larger, tol) << "Peak+ holds the larger modulation";
    EXPECT_NEAR(m.peak[1][1], -larger, tol) << "Peak- holds the larger modulation";
    EXPECT_NEAR(m.peak[1][2], larger, tol) << "(Pk-Pk)/2 holds the larger modulation";
    EXPECT_NEAR(m.peak[1][3], std::sqrt((c.before * c.before + c.after * c.after) / 4), tol / 2)
        << "the RMS of both hold waveforms";
  }
}

}  // namespace test_ad_engine
