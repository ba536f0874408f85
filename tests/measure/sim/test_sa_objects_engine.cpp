// The SA parameter objects and the swept engine on the simulated instrument: a record set up through the
// objects, as the menus and keypad would, measures the scene; the marker object's counter messages reach
// the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "hardware/cal_file.h"
#include "measure/mtd_spectrum.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "physics/sim/sim_model_device.h"
#include "tests/measure/sim/model_root.h"
#include "tests/parameter/sa/sa_objects_fixture.h"

namespace test_sa_objects_engine {
namespace {

using clk = std::chrono::steady_clock;

class SaObjectsOnModel : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = model_root::open("sa_objects");
    parm_test::set_limits(3.6e9, 40001);
    result_ = std::make_unique<mtd_spec_result_t>();
  }
  void TearDown() override {
    engine_.reset();
    objects_.destroy();
    cal_.reset();
    dev_.reset();
    model_root::close(dir_);
  }

  // The next result of a whole triggered sweep after `sweeps` of them, within 30 s.
  bool whole_sweeps(int sweeps) {
    const auto until = test_wait::deadline(std::chrono::seconds(30));
    uint64_t seen = 0;
    while (clk::now() < until) {
      if (engine_->get_result_buff(result_.get(), sizeof(mtd_spec_result_t)) == 0) {
        const mtd_info_t& i = result_->data.info;
        if (i.status.pt_idx == i.set.sweep.points && i.status.triggered && i.uuid != seen) {
          seen = i.uuid;
          if (--sweeps == 0) return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // A published count within 1 kHz of hz, within 30 s.
  bool counted_near(double hz) {
    const auto until = test_wait::deadline(std::chrono::seconds(30));
    while (clk::now() < until) {
      if (engine_->get_result_buff(result_.get(), sizeof(mtd_spec_result_t)) == 0 && result_->counter.sw &&
          std::fabs(result_->counter.counter - hz) < 1e3)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::filesystem::path dir_;
  std::unique_ptr<sim_model_device> dev_;
  std::unique_ptr<CCalFile> cal_;
  std::unique_ptr<mtdSpectrum> engine_;
  std::unique_ptr<mtd_spec_result_t> result_;
  sa_test::object_set objects_;
};

TEST_F(SaObjectsOnModel, ChannelPowerOfATone) {
  param_SA_t r{};
  sa_test::record_default(rec(r));
  objects_.create(rec(r));
  ASSERT_EQ(objects_.f->set_center(1e9), 0);
  objects_.m->measure_select(MEASURE_CHPWR);
  objects_.m->measure_preset();
  ASSERT_DOUBLE_EQ(rec(r).freq.base.stop - rec(r).freq.base.start, 3e6);
  ASSERT_DOUBLE_EQ(rec(r).meas.amk.chpwr.integ_bw, 2e6);

  dev_ = model_root::device((dir_ / "scene.json").string(),
                            R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})");
  cal_ = model_root::calibration(dev_.get());
  engine_ = std::make_unique<mtdSpectrum>(r, dev_.get(), cal_.get());
  ASSERT_TRUE(whole_sweeps(3));
  EXPECT_DOUBLE_EQ(result_->data.info.set.freq.start, 1e9 - 1.5e6);
  EXPECT_DOUBLE_EQ(result_->data.info.set.freq.stop, 1e9 + 1.5e6);
  EXPECT_NEAR(result_->meas.chpwr.pch, -30, 0.5);
}

// The counter switched on through the marker object counts the tone under the marker, and follows the
// marker to another tone.
TEST_F(SaObjectsOnModel, CounterFollowsTheMarker) {
  param_SA_t r{};
  sa_test::record_default(rec(r));
  objects_.create(rec(r));
  ASSERT_EQ(objects_.f->set_center(1.001e9), 0);
  ASSERT_EQ(objects_.f->set_span(5e6), 0);
  dev_ = model_root::device((dir_ / "scene.json").string(), R"({"noise_dbm_hz": -150, "signals": [
      {"type": "cw", "freq": 1e9, "level": -30}, {"type": "cw", "freq": 1.002e9, "level": -30}]})");
  cal_ = model_root::calibration(dev_.get());
  engine_ = std::make_unique<mtdSpectrum>(r, dev_.get(), cal_.get());

  parm_sa_marker& mk = *objects_.mk;
  mk.set_type(MARKER_TYPE_NORMAL, 0);
  ASSERT_EQ(mk.set_x_real(1e9, 0), 0);
  EXPECT_TRUE(mk.set_count_sw(true, false));
  ASSERT_TRUE(counted_near(1e9));
  EXPECT_NEAR(result_->counter.counter, 1e9, 10);

  ASSERT_EQ(mk.set_x_real(1.002e9, -1), 0);
  ASSERT_TRUE(counted_near(1.002e9));
  EXPECT_NEAR(result_->counter.counter, 1.002e9, 10);
}

// The engine converts at the input impedance of the record it was sent, the one it programs: while the
// load switch is touched (its setter under the model's lock, as the screen's dispatch runs it) the engine
// reads nothing of the amplitude object, and with the object back at 50 ohm a tone measured through the
// engine's 75 ohm copy still reads its level (converted at 50 ohm it would read 1.76 dB high).
TEST_F(SaObjectsOnModel, TheEngineConvertsAtTheImpedanceOfItsCopyWhileTheLoadSwitchIsTouched) {
  param_SA_t r{};
  sa_test::record_default(rec(r));
  objects_.create(rec(r));
  ASSERT_EQ(objects_.f->set_center(1e9), 0);
  ASSERT_EQ(objects_.f->set_span(1e6), 0);
  param_SA_t sent = r;
  rec(sent).ampt.base.load = true;  // 75 ohm
  dev_ = model_root::device((dir_ / "scene.json").string(),
                            R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})");
  cal_ = model_root::calibration(dev_.get());
  engine_ = std::make_unique<mtdSpectrum>(sent, dev_.get(), cal_.get());

  std::atomic<bool> touching{true};
  std::thread knob([&] {
    for (int i = 0; touching; ++i) {
      parm_model_dispatch model;
      objects_.a->set_load(i % 2 != 0);
    }
    parm_model_dispatch model;
    objects_.a->set_load(false);
  });
  const bool swept = whole_sweeps(3);
  touching = false;
  knob.join();
  ASSERT_TRUE(swept);
  ASSERT_TRUE(whole_sweeps(2));
  const float* t = result_->data.trace[0].buff;
  const uint32_t n = result_->data.info.set.sweep.points;
  ASSERT_GT(n, 0u);
  EXPECT_NEAR(*std::max_element(t, t + n), -30, 0.5);
}

}  // namespace
}  // namespace test_sa_objects_engine
