// An RTSA record defaulted and set through the RTSA objects drives the real-time engine on the simulated
// instrument; the RBW texts come from that instrument's preview.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "measure/mtd_rtsa.h"
#include "parameter/parm_system/parm_device_preview.h"
#include "physics/fpga_kra3x.h"
#include "tests/measure/sim/model_root.h"
#include "tests/parameter/rtsa/rtsa_objects_fixture.h"

namespace test_parm_rtsa_engine {
namespace {

constexpr const char* tone_scene =
    R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})";

class RtsaObjectsOnEngine : public model_root::engine_test<mtd_rtsa, mtd_rtsa_result_t>, protected rtsa_test::objects_t {
 protected:
  void SetUp() override {
    engine_test::SetUp();
    record_ = std::make_unique<param_RTSA_t>();
    rtsa_test::default_record(rec(*record_));
    build(rec(*record_));
    ASSERT_EQ(freq->set_center(1e9), 0);
    ASSERT_EQ(freq->set_span(10e6), 0);
    ASSERT_EQ(sw->set_sw_time(0.01), 0);
  }
  void TearDown() override {
    parm_rtsa_bw::set_rt_rbw_source(nullptr);
    engine_.reset();  // before the objects: its thread may still send to the GUI queue
    drop();
    engine_test::TearDown();
  }
  // The strongest level of a trace within 20 columns of the tone.
  static float tone_level(const float* t) {
    const size_t c = RT_POINTS / 2;
    return *std::max_element(t + c - 20, t + c + 20);
  }

  std::unique_ptr<param_RTSA_t> record_;
};

TEST_F(RtsaObjectsOnEngine, ATraceSwitchedToMaxHoldHoldsTheTone) {
  (void)trace->set_active(true, 1);
  start(tone_scene, *record_);
  ASSERT_TRUE(wait_result([](const mtd_rtsa_result_t&) { return true; }));
  EXPECT_EQ(result_->data.trace[1].attr.type, TRACE_TYPE_CLEAR);

  trace->type_select(TRACE_TYPE_MAX, 1);
  // The new settings clear the traces; every pass publishes, the first ones before the next frame came.
  ASSERT_TRUE(settled_result([](const mtd_rtsa_result_t& r) {
    return r.data.trace[1].attr.type == TRACE_TYPE_MAX && std::isfinite(tone_level(r.data.trace[1].buff));
  }));
  EXPECT_EQ(result_->data.trace[0].attr.type, TRACE_TYPE_CLEAR);
  EXPECT_NEAR(tone_level(result_->data.trace[1].buff), -30, 3);
}

TEST_F(RtsaObjectsOnEngine, TheChosenSpectrogramLineIsTheOneTheEnginePublishes) {
  start(tone_scene, *record_);
  ASSERT_EQ(meas->set_spectrogram_trace(11), 0);  // line 11, ten lines back from the newest
  ASSERT_TRUE(settled_result([](const mtd_rtsa_result_t& r) {
    return r.meas.spectrogram.curidx == 10 && r.meas.spectrogram.total > 20;
  }));
  const spemon_buff_t& sg = result_->meas.spectrogram;
  const uint32_t picked = (sg.updateidx + RT_SPECTROGRAM_LINES - 10) % RT_SPECTROGRAM_LINES;
  EXPECT_EQ(0, std::memcmp(result_->data.trace[0].buff, sg.trace[picked].data, sizeof(float) * RT_POINTS));
}

TEST_F(RtsaObjectsOnEngine, TheRbwTextIsTheDevicesRealTimeRbw) {
  dev_ = model_root::device(scene_, tone_scene);
  parm_rtsa_bw::set_rt_rbw_source([this](double start, double stop, uint8_t idx, uint8_t wnd) {
    return parm_rt_rbw_preview(dev_.get(), start, stop, idx, wnd);
  });
  for (double span : {10e6, 100e3}) {
    ASSERT_EQ(freq->set_span(span), 0);
    for (uint8_t w = 0; w < RTSA_WND_NUM; w++) {
      (void)bw->set_bw_filter(w);
      std::string texts[RTSA_RBW_NUM];
      for (uint8_t c = 0; c < RTSA_RBW_NUM; c++) {
        (void)bw->set_rbw_idx(c);
        double rbw = 0;
        uint32_t samples = 0;
        ASSERT_EQ(fpga_kra3x::get_RT_RBW(span, c, w, rbw, samples), 0);
        texts[c] = bw->get_rbw_str();
        EXPECT_EQ(texts[c], parm_base::freq_to_str(rbw, 4, 8)) << span << " Hz, choice " << int(c) << ", window " << int(w);
      }
      // The rectangular window has one RBW for every choice; the shaped ones widen with the choice.
      if (w == RBW_FILTER_RECT)
        EXPECT_TRUE(std::all_of(texts, texts + RTSA_RBW_NUM, [&](const std::string& t) { return t == texts[0]; }));
      else
        EXPECT_NE(texts[0], texts[RTSA_RBW_NUM - 1]) << "window " << int(w);
    }
  }
}

}  // namespace
}  // namespace test_parm_rtsa_engine
