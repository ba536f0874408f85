// The real-time engine on the simulated instrument: scene -> engine -> published result, with the
// engine's own thread, queue and device in the real-time format.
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

#include "hardware/cal_file.h"
#include "measure/mtd_rtsa.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/sync_msg.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/measure/sim/model_root.h"
#include "tests/measure/sim/test_rtsa_record.h"

namespace test_rtsa_engine {
namespace {

class RtsaEngine : public model_root::engine_test<mtd_rtsa, mtd_rtsa_result_t> {
 protected:
  void start(const std::string& scene, const rtsa_test_opts& o) { engine_test::start(scene, rtsa_test_record(o)); }

  // The density row a level falls on, and the column of a frequency, as the device draws them.
  static uint32_t row_of(double dbm, const rtsa_test_opts& o) {
    return uint32_t(std::floor((o.ref - dbm) / (10 * o.div) * (RT_DENSITY_HEIGHT - 1) + 0.5));
  }
  static uint32_t col_of(double f, const rtsa_test_opts& o) {
    return uint32_t(std::lround((f - o.start) / (o.stop - o.start) * (RT_POINTS - 1)));
  }
  // The largest density in columns c-3 .. c+3 at or above row r0's level (rows 0 .. r0).
  static float peak_density(const density_t& d, uint32_t c, uint32_t r0) {
    float m = 0;
    for (uint32_t r = 0; r <= r0 && r < RT_DENSITY_HEIGHT; ++r)
      for (uint32_t x = c - 3; x <= c + 3; ++x) m = std::max(m, d.data[r * RT_POINTS + x]);
    return m;
  }
};

TEST_F(RtsaEngine, AOneMillisecondPulseShowsInTheDensityAsARareHit) {
  const rtsa_test_opts o;
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": [
             {"type": "cw", "freq": 998e6, "level": -30},
             {"type": "pulse", "freq": 1002e6, "level": -30, "period": 10e-3, "width": 1e-3}]})",
        o);
  const uint32_t high = row_of(-45, o);
  const uint32_t cw = col_of(998e6, o), pulse = col_of(1002e6, o), empty = col_of(1000e6, o);
  ASSERT_TRUE(wait_result([&](const mtd_rtsa_result_t& r) { return peak_density(r.meas.density, pulse, high) > 0; }))
      << "the pulse never reached the density";
  const density_t& d = result_->meas.density;
  EXPECT_EQ(d.height, RT_DENSITY_HEIGHT);
  EXPECT_EQ(d.points, RT_POINTS);
  // The tone is in every spectrum, the pulse in about one of sixteen; nothing high where no signal is.
  EXPECT_GT(peak_density(d, cw, high), 0.9f);
  EXPECT_LT(peak_density(d, pulse, high), 0.5f);
  EXPECT_EQ(peak_density(d, empty, high), 0.0f);
}

TEST_F(RtsaEngine, ATonesCellDropsToZeroAfterThePersistenceFrames) {
  rtsa_test_opts o;
  o.persist = 0.2f;  // 20 histogram frames of 10 ms
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})", o);
  const uint32_t c = col_of(1e9, o);
  uint32_t cell = 0;
  ASSERT_TRUE(wait_result([&](const mtd_rtsa_result_t& r) {
    const density_t& d = r.meas.density;
    for (uint32_t i = c - 3; i <= c + 3; ++i)
      for (uint32_t row = 0; row < RT_DENSITY_HEIGHT; ++row)
        if (d.data[row * RT_POINTS + i] > 0.9f) cell = row * RT_POINTS + i;
    return cell != 0;
  }));
  EXPECT_EQ(result_->meas.density.aftercountmax, 20u);

  write_scene(R"({"noise_dbm_hz": -150, "reference": false, "signals": []})");
  uint32_t lowest = UINT32_MAX;
  bool consistent = true;
  ASSERT_TRUE(wait_result([&](const mtd_rtsa_result_t& r) {
    const density_t& d = r.meas.density;
    // The cell keeps its value exactly as long as its count runs.
    consistent = consistent && (d.aftercount[cell] == 0) == (d.data[cell] == 0.0f);
    lowest = std::min(lowest, d.aftercount[cell]);
    return d.data[cell] == 0.0f;
  })) << "the tone's cell never faded";
  EXPECT_TRUE(consistent);
  EXPECT_EQ(lowest, 0u);
}

TEST_F(RtsaEngine, TheSpectrumTraceFollowsTheSelectedSpectrogramLine) {
  rtsa_test_opts o;
  o.type[1] = TRACE_TYPE_MAX;
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})", o);
  for (uint32_t back : {0u, 10u}) {
    send(SYNC_MSG_RTSA_SPECTRO, &back, sizeof back);
    ASSERT_TRUE(wait_result([&](const mtd_rtsa_result_t& r) {
      return r.meas.spectrogram.curidx == back && r.meas.spectrogram.total > 20;
    }));
    const spemon_buff_t& sg = result_->meas.spectrogram;
    EXPECT_EQ(sg.maxlen, RT_SPECTROGRAM_LINES);
    EXPECT_EQ(sg.points, RT_POINTS);
    const uint32_t newest = sg.updateidx, picked = (newest + RT_SPECTROGRAM_LINES - back) % RT_SPECTROGRAM_LINES;
    EXPECT_EQ(0, std::memcmp(result_->data.trace[0].buff, sg.trace[picked].data, sizeof(float) * RT_POINTS))
        << back << " lines back";
    if (back != 0) {
      EXPECT_NE(0, std::memcmp(result_->data.trace[0].buff, sg.trace[newest].data, sizeof(float) * RT_POINTS));
    }
    // The held trace never lies below the shown line.
    for (uint32_t i = 0; i < RT_POINTS; ++i) ASSERT_GE(result_->data.trace[1].buff[i], sg.trace[picked].data[i]);
  }
  // A line beyond the ring is refused and the selection stays.
  const uint32_t bad = RT_SPECTROGRAM_LINES;
  send(SYNC_MSG_RTSA_SPECTRO, &bad, sizeof bad);
  ASSERT_TRUE(settled_result([](const mtd_rtsa_result_t&) { return true; }));
  EXPECT_EQ(result_->meas.spectrogram.curidx, 10u);
}

TEST_F(RtsaEngine, AveragedTraceLiesBetweenTheHoldsAndReadsTheTone) {
  rtsa_test_opts o;
  o.type[1] = TRACE_TYPE_AVG;
  o.type[2] = TRACE_TYPE_MAX;
  o.type[3] = TRACE_TYPE_MIN;
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})", o);
  ASSERT_TRUE(wait_result([](const mtd_rtsa_result_t& r) {
    return r.data.info.avg_hold_cnt == r.data.info.avg_hold_num && r.meas.spectrogram.total > 20;
  }));
  const mtd_result_t& d = result_->data;
  EXPECT_EQ(d.info.avg_hold_num, 10u);
  for (uint32_t i = 0; i < RT_POINTS; ++i) {
    const float avg = d.trace[1].buff[i], hi = d.trace[2].buff[i], lo = d.trace[3].buff[i];
    ASSERT_LE(avg, hi + 1e-3f) << i;
    ASSERT_GE(avg, lo - 1e-3f) << i;
    ASSERT_LE(d.trace[0].buff[i], hi) << i;
    ASSERT_GE(d.trace[0].buff[i], lo) << i;
  }
  const float* avg = d.trace[1].buff;
  const uint32_t c = col_of(1e9, o);
  EXPECT_NEAR(*std::max_element(avg + c - 3, avg + c + 4), -30.0f, 1.0f);
  EXPECT_LT(avg[col_of(997e6, o)], -80.0f);
}

TEST_F(RtsaEngine, ANewRecordReprogramsTheSpanAndASingleRunStops) {
  rtsa_test_opts o;
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})", o);
  o.start = 1000e6;
  o.stop = 1010e6;
  const param_RTSA_t r = rtsa_test_record(o);
  send(SYNC_MSG_PARAM, &r, sizeof r);
  // The tone moves to the first column once the device's lines follow the new span (lines the model
  // wrote just before it took the new set-up may still come first).
  ASSERT_TRUE(wait_result([](const mtd_rtsa_result_t& x) {
    const float* t = x.data.trace[0].buff;
    return x.data.info.set.freq.start == 1000e6 && std::max_element(t, t + RT_POINTS) == t && t[0] > -40;
  }));
  EXPECT_EQ(result_->data.info.set.freq.stop, 1010e6);
  EXPECT_EQ(result_->data.info.set.sweep.points, RT_POINTS);

  const uint8_t single = MEAS::SINGLE;
  send(SYNC_MSG_RUN_STATE, &single, 1);
  EXPECT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
}

// A single asked for while measuring continuously starts anew and stops only with lines taken since:
// with a long acquisition the first pass after the restart finds no new line, and the engine must not
// stop on the cleared traces. Clear write, and an average whose window must hold the tone's lines only.
TEST_F(RtsaEngine, ASingleFromContinuousStopsWithLinesOfTheSceneAfterIt) {
  const auto tone = [](int level) {
    return R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 1e9, "level": )" +
           std::to_string(level) + "}]}";
  };
  const std::string low = tone(-40), high = tone(-30);
  for (const int8_t type : {int8_t(TRACE_TYPE_CLEAR), int8_t(TRACE_TYPE_AVG)}) {
    SCOPED_TRACE("trace type " + std::to_string(type));
    rtsa_test_opts o;
    o.view = 0;  // the spectrum alone
    o.acq_time = 0.5;
    o.avg_times = 3;
    o.type[0] = type;
    start(low, o);
    const uint32_t c = col_of(1e9, o);
    auto peak = [c](const mtd_rtsa_result_t& r) {
      const float* t = r.data.trace[0].buff;
      return *std::max_element(t + c - 3, t + c + 4);
    };
    ASSERT_TRUE(wait_result([&](const mtd_rtsa_result_t& r) { return std::fabs(peak(r) + 40) < 1; }));
    write_scene(high);
    ASSERT_TRUE(wait_result([&](const mtd_rtsa_result_t& r) { return std::fabs(peak(r) + 30) < 1; }));

    const uint8_t single = MEAS::SINGLE;
    send(SYNC_MSG_RUN_STATE, &single, 1);
    ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
    // The result the engine stopped with (and publishes again while stopped). The pass that stops may
    // find the lock busy and publish it one pass later: the stamp says which result ended the single.
    ASSERT_TRUE(wait_result([](const mtd_rtsa_result_t& r) { return r.data.info.status.ended; }));
    EXPECT_NEAR(peak(*result_), -30.0f, 1.0f);
    EXPECT_EQ(result_->data.info.status.pt_idx, RT_POINTS) << "marked whole";
    engine_.reset();
  }
}

// A single asked for while one is held begins anew, asked once or twice in a row: what the held single
// acquired (its traces, its average, its end) has no part in it. The result that ends the new single is
// an acquisition made after the request, of the scene as it is then (the tone moved and lower), and no
// result published for the request before it claims to end it. Clear write, an average and a max hold,
// whose old tone would otherwise stay in the trace.
TEST_F(RtsaEngine, ASingleAskedWhileOneIsHeldMeasuresAnew) {
  const auto tone = [](double freq, int level) {
    return R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": )" +
           std::to_string(freq) + R"(, "level": )" + std::to_string(level) + "}]}";
  };
  struct row_t {
    int8_t type;
    int asks;  // SINGLE requests sent back to back for the new single
  };
  const row_t rows[] = {
      {int8_t(TRACE_TYPE_CLEAR), 1}, {int8_t(TRACE_TYPE_AVG), 1}, {int8_t(TRACE_TYPE_MAX), 1},
      {int8_t(TRACE_TYPE_CLEAR), 2},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE("trace type " + std::to_string(row.type) + ", asked " + std::to_string(row.asks) + " times");
    stop();
    rtsa_test_opts o;
    o.view = 0;  // the spectrum alone
    o.avg_times = 3;
    o.type[0] = row.type;
    start(tone(1e9, -30), o);
    uint32_t seq = 0;
    auto single = [&] {
      uint8_t m[SYNC_REQ_SIZE] = {MEAS::SINGLE};
      ++seq;
      std::memcpy(m + SYNC_REQ_SEQ_OFS, &seq, sizeof seq);
      send(SYNC_MSG_RUN_STATE, m, sizeof m);
    };
    // Whether r ends the single asked for last: stamped with its request, stopped with it, whole.
    auto ends = [&](const mtd_rtsa_result_t& r) {
      const mtd_info_t& i = r.data.info;
      return sync_req_reached(i.status.req_seq, seq) && i.status.ended && i.status.pt_idx == i.set.sweep.points;
    };
    const uint32_t old_col = col_of(1e9, o), new_col = col_of(1002e6, o);
    auto level_at = [](const mtd_rtsa_result_t& r, uint32_t c) {
      const float* t = r.data.trace[0].buff;
      return *std::max_element(t + c - 3, t + c + 4);
    };

    single();
    ASSERT_TRUE(wait_result(ends)) << "the first single ends";
    ASSERT_NEAR(level_at(*result_, old_col), -30.0f, 1.0f);
    const uint64_t held_uuid = result_->data.info.uuid;

    write_scene(tone(1002e6, -40));
    ASSERT_TRUE(model_root::wait_for([&] {
      const auto s = dev_->model().scene();
      return !s->signals.empty() && s->signals[0].freq == 1002e6;
    }));
    for (int i = 0; i < row.asks; ++i) single();
    bool ended_early = false;
    ASSERT_TRUE(wait_result([&](const mtd_rtsa_result_t& r) {
      if (!ends(r)) return false;
      ended_early = r.data.info.uuid <= held_uuid;
      return true;
    })) << "the new single ends";
    EXPECT_FALSE(ended_early) << "ended by no new acquisition";
    EXPECT_NEAR(level_at(*result_, new_col), -40.0f, 1.0f) << "the tone where it is now";
    EXPECT_LT(level_at(*result_, old_col), -80.0f) << "nothing left where the tone was";
    EXPECT_EQ(engine_->get_run_state(), MEAS::STOP);
  }
}

// The longest a wait for a result allows between two steps is an acquisition: a line comes with each.
TEST_F(RtsaEngine, TheLongestStepIsAnAcquisition) {
  for (const double acq : {0.01, 2.0}) {
    SCOPED_TRACE(acq);
    stop();
    rtsa_test_opts o;
    o.acq_time = acq;
    start(R"({"noise_dbm_hz": -150, "reference": false, "signals": []})", o);
    EXPECT_DOUBLE_EQ(mtd_meas::longest_step_s(), acq);
  }
}

TEST_F(RtsaEngine, TraceTypeMessagesOutsideTheTracesAreIgnored) {
  rtsa_test_opts o;
  o.type[1] = TRACE_TYPE_CLEAR;
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": []})", o);
  struct row {
    uint8_t idx, type;
  } rows[] = {{1, TRACE_TYPE_MAX}, {6, TRACE_TYPE_MIN}, {1, 4}, {0xFF, TRACE_TYPE_AVG}};
  for (const row& r : rows) {
    const uint8_t m[2] = {r.idx, r.type};
    send(SYNC_MSG_RTSA_TRACE, m, 2);
  }
  // Only the first message is taken; once the engine has dealt with all, the next result shows the outcome.
  ASSERT_TRUE(settled_result([](const mtd_rtsa_result_t& x) { return x.data.trace[1].attr.type == TRACE_TYPE_MAX; }));
  EXPECT_EQ(result_->data.trace[0].attr.type, TRACE_TYPE_CLEAR);
  for (uint32_t t = 2; t < MTD_TRACE_NUM; ++t) EXPECT_EQ(result_->data.trace[t].attr.type, TRACE_TYPE_CLEAR) << t;
}

// Each publication of a frame with new device data carries a new time stamp and frame number; a stopped
// engine keeps publishing the last frame with the same ones, so a reader can tell them apart.
TEST_F(RtsaEngine, NewFramesCarryNewStampsAndRepublicationsTheSameOnes) {
  rtsa_test_opts o;
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})", o);
  uint64_t last_uuid = 0;
  timeval last{};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(wait_result([&](const mtd_rtsa_result_t& r) { return r.data.info.uuid > last_uuid; })) << i;
    const mtd_info_t& info = result_->data.info;
    EXPECT_TRUE(info.status.time.tv_sec != last.tv_sec || info.status.time.tv_usec != last.tv_usec) << i;
    EXPECT_NE(info.status.time.tv_sec, 0) << i;
    last_uuid = info.uuid;
    last = info.status.time;
  }

  const uint8_t single = MEAS::SINGLE;
  send(SYNC_MSG_RUN_STATE, &single, 1);
  ASSERT_TRUE(model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }));
  // The pass that stops may find the lock busy and publish its frame one pass later.
  ASSERT_TRUE(wait_result([](const mtd_rtsa_result_t& r) { return r.data.info.status.ended; }));
  const uint64_t stopped_uuid = result_->data.info.uuid;
  const timeval stopped = result_->data.info.status.time;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(wait_result([](const mtd_rtsa_result_t&) { return true; })) << "a stopped engine still publishes";
    EXPECT_EQ(result_->data.info.uuid, stopped_uuid) << i;
    EXPECT_EQ(result_->data.info.status.time.tv_sec, stopped.tv_sec) << i;
    EXPECT_EQ(result_->data.info.status.time.tv_usec, stopped.tv_usec) << i;
  }
}

// A restart and a single whose ending frame comes while the GUI thread holds the lock: the report that
// releases the restart's answer waits for that frame's publication, so the answer never reads the frame
// before it.
TEST_F(RtsaEngine, TheRestartIsReportedOnlyOnceItsFrameIsPublished) {
  start(R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})",
        rtsa_test_opts{});
  ASSERT_TRUE(wait_result([](const mtd_rtsa_result_t& r) { return r.data.info.uuid > 0; }));
  drain_gui();

  pthread_mutex_t& lock = model_root::result_lock_of<mtd_rtsa>::of(*engine_);
  ASSERT_EQ(pthread_mutex_lock(&lock), 0);
  const uint8_t one = 1, single = MEAS::SINGLE;
  bool steps = model_root::post(SYNC_MSG_RESTART, &one, 1) && model_root::post(SYNC_MSG_RUN_STATE, &single, 1);
  // The single has ended, and the engine has gone through more passes since.
  steps = steps && model_root::wait_for([&] { return engine_->get_run_state() == MEAS::STOP; }) && settle();
  sync_msg_t m;
  const bool early = model_root::take_gui_msg(SYNC_MSG_RESTART_DONE, &m);
  ASSERT_EQ(pthread_mutex_unlock(&lock), 0);
  ASSERT_TRUE(steps);
  EXPECT_FALSE(early) << "reported done before its frame could be published";

  ASSERT_TRUE(model_root::gui_msg(SYNC_MSG_RESTART_DONE, &m));
  ASSERT_EQ(engine_->get_result_buff(result_.get(), sizeof(mtd_rtsa_result_t)), 0);
  EXPECT_TRUE(result_->data.info.status.ended) << "the report came before the frame that ended the single";
}

}  // namespace
}  // namespace test_rtsa_engine
