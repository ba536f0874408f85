// Calibration set-up at engine construction, on the simulated instrument: every engine hands the front
// end's bands to its calibration object; the first engine of the process also runs the IF calibrations
// (here from the shipped files) and still publishes its own settings; a later engine does not repeat
// them. The IF calibrations run once per process, so this program holds nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/cal_file.h"
#include "measure/mtd_ad.h"
#include "measure/mtd_rtsa.h"
#include "measure/mtd_spectrum.h"
#include "measure/mtd_vsa.h"
#include "physics/rf_dev.h"
#include "tests/measure/sim/model_root.h"
#include "tests/measure/sim/test_ad_record.h"
#include "tests/measure/sim/test_rtsa_record.h"
#include "tests/measure/sim/test_sa_record.h"

namespace test_cal_init {
namespace {

using clk = std::chrono::steady_clock;

size_t count(const std::string& log, const std::string& what) {
  size_t n = 0;
  for (size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1)) ++n;
  return n;
}

class CalInit : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = model_root::open("cal_init");
    dev_ = model_root::device((dir_ / "scene.json").string(), R"({"noise_dbm_hz": -150, "signals": []})");
  }
  void TearDown() override {
    dev_.reset();
    model_root::close(dir_);
  }

  // Every point of every channel table lies in the front end's band of its frequency.
  void expect_bands_assigned(const CCalFile& cal, const char* engine) {
    std::vector<double> ends;
    ASSERT_NE(dev_->prf, nullptr);
    dev_->prf->set_rf_part(ends);
    ASSERT_GT(ends.size(), 1u);
    const CCalFile::calDataT_t set = cal.get_calData();
    ASSERT_FALSE(set.data.empty());
    int32_t highest = 0;
    for (const auto& t : set.data) {
      for (const auto& p : t.freCal) {
        const auto band = int32_t(std::lower_bound(ends.begin(), ends.end(), p.freq) - ends.begin());
        ASSERT_EQ(p.parti, std::min<int32_t>(band, int32_t(ends.size()) - 1)) << engine << " " << p.freq;
        highest = std::max(highest, p.parti);
      }
    }
    EXPECT_GT(highest, 0) << engine;  // the shipped tables reach past the first band
  }

  std::filesystem::path dir_;
  std::unique_ptr<sim_model_device> dev_;
};

// The one test that builds the process's first engine: it must stay first.
TEST_F(CalInit, TheFirstEngineCalibratesOnceAndKeepsItsOwnSettings) {
  const rtsa_test_opts o;
  auto cal = model_root::calibration(dev_.get());
  testing::internal::CaptureStderr();
  auto first = std::make_unique<mtd_rtsa>(rtsa_test_record(o), dev_.get(), cal.get());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(log, "cal if_gain OK !!"), 1u);
  EXPECT_EQ(count(log, "cal if1_band OK !!"), 1u);
  EXPECT_EQ(cal->get_IF_gain_table().size(), 25u);  // loaded from the shipped file

  // The calibration borrowed the working frame; what the thread publishes describes the engine's span.
  auto r = std::make_unique<mtd_rtsa_result_t>();
  int got = 0;
  const auto until = test_wait::deadline(std::chrono::seconds(20));
  while (got < 3 && clk::now() < until) {
    if (first->get_result_buff(r.get(), sizeof(mtd_rtsa_result_t)) == 0) {
      ++got;
      EXPECT_EQ(r->data.info.set.freq.start, o.start);
      EXPECT_EQ(r->data.info.set.freq.stop, o.stop);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(got, 3);
  first.reset();

  auto cal2 = model_root::calibration(dev_.get());
  testing::internal::CaptureStderr();
  auto second = std::make_unique<mtd_rtsa>(rtsa_test_record(o), dev_.get(), cal2.get());
  second.reset();
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(log, "cal if_gain"), 0u) << log;
  EXPECT_EQ(count(log, "cal if1_band"), 0u);
  EXPECT_TRUE(cal2->get_IF_gain_table().empty());
}

TEST_F(CalInit, EveryEngineHandsTheFrontEndsBandsToItsCalibration) {
  // The VSA engine starts on a blank record, as it does without a parameter block.
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<mtd_meas>(CCalFile*)>>> engines = {
      {"SA", [&](CCalFile* c) { return std::make_unique<mtdSpectrum>(sa_test_record(sa_test_opts{}), dev_.get(), c); }},
      {"RTSA", [&](CCalFile* c) { return std::make_unique<mtd_rtsa>(rtsa_test_record(rtsa_test_opts{}), dev_.get(), c); }},
      {"VSA", [&](CCalFile* c) { return std::make_unique<mtd_vsa>(param_VSA_t{}, dev_.get(), c); }},
      {"AD", [&](CCalFile* c) { return std::make_unique<mtd_ad>(ad_test_record({0, false, false, 1e6}), dev_.get(), c); }},
  };
  for (const auto& [name, make] : engines) {
    auto cal = model_root::calibration(dev_.get());
    ASSERT_EQ(cal->get_calData().data.at(0).freCal.back().parti, 0) << name;  // nothing assigned yet
    dev_->pIF_BAND_coe = nullptr;
    auto e = make(cal.get());
    e.reset();
    expect_bands_assigned(*cal, name);
    EXPECT_EQ(dev_->pIF_BAND_coe, cal->get_IF_BAND_filter_coe()) << name;
  }
}

}  // namespace
}  // namespace test_cal_init
