// The RTSA window's hand-over of results on crafted frames: the peak search once per frame, the peak
// marker and its hint, the PvT search, pre-processing of visible views only, and the trace the search
// reads; the window's lifecycle (result buffer, sizes, load).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "method/sys_msg.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "parameter/rtsa/parm_rtsa_peak.h"
#include "rtsa_fixture.h"

namespace test_rtsa_handover {
namespace {

using rtsat::rtsa_t;

class RtsaHandover : public rtsa_t {
 protected:
  // Messages in the pop-up list with the text given, taken out of it.
  static int hints(const std::string& text) {
    int n = 0;
    while (::msg_t* m = sys_msg_get_latest()) {
      if (m->cont && text == m->cont) n++;
      sys_msg_del(m);
    }
    return n;
  }
};

TEST_F(RtsaHandover, TheBufferHasTheResultSizeAndTheInitialSizes) {
  open();
  EXPECT_EQ(win->mtd_rst_size, sizeof(mtd_rtsa_result_t));
  EXPECT_EQ(buf()->meas.density.height, RT_DENSITY_HEIGHT);
  EXPECT_EQ(buf()->meas.density.points, RT_POINTS);
  EXPECT_EQ(buf()->meas.spectrogram.maxlen, RT_SPECTROGRAM_LINES);
  EXPECT_EQ(buf()->meas.spectrogram.points, RT_POINTS);
  EXPECT_EQ(win->menu_page_get(MENU_PAGE_TG)->invalid, 1);
}

// Without the GUI fixture: the allocation fails before anything is drawn, and the death test's child has
// no fixture threads that an exit would have to stop.
TEST(RtsaLifecycleAlone, NoMemoryForTheBufferEndsTheProgramWithMinusTwelve) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        wnd_rtsa::rst_alloc = [](size_t) -> void* { return nullptr; };
        wnd_rtsa w(nullptr);
      },
      testing::ExitedWithCode(-12 & 0xff), "malloc RTSA result buff error");
}

// Twenty passes over one complete frame with continuous search: one search, one pre-processing, one
// render; a frame republished with the same stamp is not searched again, a new stamp is.
TEST_F(RtsaHandover, AFrameIsSearchedAndPreProcessedOnce) {
  open();
  meas(MEASURE_RTSA_DENSITY);
  // Continuous search follows an open marker (a closed one switches it off).
  sys->marker->set_type(MARKER_TYPE_NORMAL, -1);
  rt().peak.pkConti = true;
  craft(995e6, 1005e6, -90, -30, 100);
  pass(20);
  EXPECT_EQ(win->peak_runs, 1u);
  EXPECT_EQ(win->density_runs, 1u);
  EXPECT_EQ(win->wnd_Density->renders, 1u);
  EXPECT_TRUE(buf()->meas.density.data_pre_deal);

  craft(995e6, 1005e6, -90, -30, 100);  // the same frame published again
  pass(5);
  EXPECT_EQ(win->peak_runs, 1u);
  EXPECT_EQ(win->density_runs, 2u) << "a republished density is raw again";

  craft(995e6, 1005e6, -90, -30, 100, 80000);
  pass(5);
  EXPECT_EQ(win->peak_runs, 2u);
  EXPECT_EQ(win->wnd_Density->renders, 3u);
}

TEST_F(RtsaHandover, AnIncompleteFrameIsSearchedAgainWhenItCompletes) {
  open();
  rt().peak.pkTable = true;
  craft(995e6, 1005e6, -90, -30, 100);
  buf()->data.info.status.pt_idx = 300;
  pass(3);
  EXPECT_EQ(win->peak_runs, 1u);
  buf()->data.info.status.pt_idx = RT_POINTS;
  pass(3);
  EXPECT_EQ(win->peak_runs, 2u);
}

TEST_F(RtsaHandover, ARequestWithNoPeakToTheLeftPostsTheHintOnce) {
  open();
  meas(MEASURE_RTSA_SPECTRUM);
  craft(995e6, 1005e6, -90, -30, 100);
  auto* mk = static_cast<parm_rtsa_marker*>(sys->marker);
  mk->set_type(MARKER_TYPE_NORMAL, -1);
  (void)hints("");
  sys->peak->set_pkSeach(PEAK_SEARCH);
  pass();
  EXPECT_EQ(hints("There is no valid peak"), 0);
  sys->peak->set_pkSeach(PEAK_LEFT);
  pass(20);
  EXPECT_EQ(win->peak_runs, 2u);
  EXPECT_EQ(hints("There is no valid peak"), 1);
  EXPECT_EQ(sys->peak->peakSearch, PEAK_NONE);
}

TEST_F(RtsaHandover, WithThePvtChartFocusedTheSearchReadsThePvtRecordAsZeroSpan) {
  open();
  meas(MEASURE_RTSA_PVT);
  ASSERT_FALSE(win->isTrace_Active());
  craft(995e6, 1005e6, -90, -30, 100);
  buf()->meas.pvt.data[300] = -20;
  sys->peak->set_pkSeach(PEAK_SEARCH);
  pass();
  const mtd_peak_t& t = sys->peak->peak_data_table;
  EXPECT_EQ(t.table[0].pt_id, 300);
  EXPECT_FLOAT_EQ(t.table[0].power, -20);
  EXPECT_DOUBLE_EQ(t.start, t.stop) << "the time axis is searched as in zero span";

  meas(MEASURE_RTSA_SPECTRUM);
  sys->peak->set_pkSeach(PEAK_SEARCH);
  pass();
  EXPECT_EQ(sys->peak->peak_data_table.table[0].pt_id, 450);
}

TEST_F(RtsaHandover, HiddenViewsGetNoPreProcessing) {
  open();
  meas(MEASURE_RTSA_SPECTRUM);
  craft(995e6, 1005e6, -90, -30, 100);
  rt().ampt.sa.base.y_attr.ref = -10;
  rt().ampt.sa.base.y_attr.div = 10;
  buf()->meas.spectrogram.total = 5;
  buf()->meas.spectrogram.max_power = -10;
  buf()->meas.spectrogram.min_power = -90;
  auto* m = static_cast<parm_rtsa_meas*>(sys->meas);
  m->set_spectrogram_hue_auto_adjust();
  testing::internal::CaptureStderr();
  pass(3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(buf()->meas.density.data_pre_deal);
  EXPECT_EQ(win->density_runs, 0u);
  EXPECT_TRUE(m->spectrogram_adjust) << "the hidden spectrogram leaves the adjustment pending";
  size_t n = 0;
  for (size_t p = err.find("density error data not deal!!"); p != std::string::npos;
       p = err.find("density error data not deal!!", p + 1))
    n++;
  EXPECT_EQ(n, 0u) << "the hidden density chart is not handed the result\n" << err;

  meas(MEASURE_RTSA_DENSITY_SPECTROGRAM);
  pass();
  EXPECT_TRUE(buf()->meas.density.data_pre_deal);
  EXPECT_FALSE(m->spectrogram_adjust);
  EXPECT_EQ(rt().meas.spectrogram.ref_hue_pos, 100);
}

// A raw density image that reaches the shown chart is the fault the log line tells, once per image; the
// chart keeps its last image.
TEST_F(RtsaHandover, ARawImageReachingTheShownDensityChartIsLoggedOncePerImage) {
  open();
  meas(MEASURE_RTSA_DENSITY);
  craft(995e6, 1005e6, -90, -30, 100);
  testing::internal::CaptureStderr();
  pass(3);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("density error data not deal!!"), std::string::npos) << err;
  const uint32_t renders = win->wnd_Density->renders;
  ASSERT_GT(renders, 0u);

  craft(995e6, 1005e6, -90, -30, 100);
  buf()->data.info.uuid += 1;  // a new image, not pre-processed
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; i++) win->wnd_Density->set_series_data(win->mtd_rst_data);
  err = testing::internal::GetCapturedStderr();
  size_t n = 0;
  for (size_t p = err.find("density error data not deal!!"); p != std::string::npos;
       p = err.find("density error data not deal!!", p + 1))
    n++;
  EXPECT_EQ(n, 1u) << err;
  EXPECT_EQ(win->wnd_Density->renders, renders);
}

TEST_F(RtsaHandover, TheSearchedTraceIsTheMarkersShownTraceElseTheFirstShownElseTheFirstUpdated) {
  open();
  craft(995e6, 1005e6, -90, -30, 100);
  auto& tr = rt().trace.base.trace;
  auto& mk = rt().marker.samk;
  const struct {
    uint8_t marker_trace;
    uint8_t shown_mask;
    uint8_t updated_mask;
    int want;
  } table[] = {
      {2, 0b000110, 0b111111, 2},   // the marker's trace is shown
      {0, 0b001010, 0b111111, 1},   // the first shown trace
      {0, 0b000000, 0b110000, 4},   // the first updated trace
      {0, 0b000000, 0b000000, -1},  // none
  };
  for (const auto& t : table) {
    mk.mrk[mk.base.curMarker % MARKER_MAX].ref_tr = t.marker_trace;
    for (int i = 0; i < 6; i++) {
      tr[i].display = (t.shown_mask >> i) & 1;
      buf()->data.trace[i].attr.update = (t.updated_mask >> i) & 1;
    }
    EXPECT_EQ(win->get_valid_trace(buf()), t.want);
  }
  // No trace: no search, the rest of the hand-over runs.
  sys->peak->set_pkSeach(PEAK_SEARCH);
  const uint32_t before = win->peak_runs;
  pass();
  EXPECT_EQ(win->peak_runs, before);
}

TEST_F(RtsaHandover, TraceCopiesFollowTheAmplitudeScale) {
  open();
  craft(995e6, 1005e6, -90, -30, 100);
  rt().trace.base.trace[0].display = true;
  rt().ampt.sa.base.scl_type = 1;
  pass();
  EXPECT_NEAR(win->trace_s[0].data.buff[450], std::sqrt(0.001 * 50 * std::pow(10.0, -3.0)), 1e-6);
  rt().ampt.sa.base.scl_type = 0;
  pass();
  EXPECT_FLOAT_EQ(win->trace_s[0].data.buff[450], -30);
}

}  // namespace
}  // namespace test_rtsa_handover
