// The EMI window's result routing: each step taken once however often the buffer is handed over.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "emi_fixture.h"
#include "measure/mtd_emi.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_peak.h"
#include "parameter/emi/parm_emi_scan.h"

namespace test_emi_routing {
namespace {

class EmiRouting : public emit::emi_t {
 protected:
  void SetUp() override {
    emi_t::SetUp();
    open();
    ASSERT_NE(emit::engine(), nullptr);
    emi().meas.emi.isDefault = false;
  }
  void set_run(uint8_t run) { emi().sweep.mode_type = run; }
  static size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
  }
};

TEST_F(EmiRouting, TheSameSignalResultReachesTheListOnceAndTheEndStopsTheScan) {
  set_run(SW_EMI_SCAN);
  scan_result(buf(), {{30e6, 1e9, 1001}});
  sweep()->isScan = true;
  buf()->rst_info.sig_meas_valid = 1;
  buf()->rst_info.sig_meas_num = 1;
  buf()->mtd_sig = {-40, -42, -45, -46, -50};
  const uint32_t before = wnd_emi::sig_handovers.load();
  for (int i = 0; i < 20; i++) pass();
  EXPECT_EQ(wnd_emi::sig_handovers.load() - before, 1u);
  EXPECT_EQ(win->get_last_sig(), 1u);

  // The next point of the same measurement: the count moves on.
  buf()->rst_info.sig_meas_num = 2;
  for (int i = 0; i < 5; i++) pass();
  EXPECT_EQ(wnd_emi::sig_handovers.load() - before, 2u);

  // The last point: handed over once, then the scan ends and the flag is consumed.
  buf()->rst_info.sig_meas_num = 3;
  buf()->rst_info.sig_meas_valid = 2;
  for (int i = 0; i < 5; i++) pass();
  EXPECT_EQ(wnd_emi::sig_handovers.load() - before, 3u);
  EXPECT_FALSE(sweep()->isScan.load());
  EXPECT_EQ(emi().sweep.mode_type, SW_EMI_METER);
  EXPECT_EQ(buf()->rst_info.sig_meas_valid, 0);
  EXPECT_EQ(win->get_last_sig(), 0u);
}

TEST_F(EmiRouting, SameCountWithOtherLevelsIsANewResult) {
  set_run(SW_EMI_SCAN);
  scan_result(buf(), {{30e6, 1e9, 1001}});
  buf()->rst_info.sig_meas_valid = 1;
  buf()->rst_info.sig_meas_num = 4;
  buf()->mtd_sig = {-40, -42, -45, -46, -50};
  const uint32_t before = wnd_emi::sig_handovers.load();
  pass();
  buf()->mtd_sig.qp = -41.5f;
  pass();
  pass();
  EXPECT_EQ(wnd_emi::sig_handovers.load() - before, 2u);
}

TEST_F(EmiRouting, AMarkerResultReturnsToMeterModeAndPrintsItsLineOnce) {
  set_run(SW_EMI_MARKER);
  scan_result(buf(), {{30e6, 1e9, 1001}});
  buf()->rst_info.mrk_result_valid = 1;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 10; i++) pass();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "Get Marker Data, Reset to Meter"), 1u);
  EXPECT_EQ(buf()->rst_info.mrk_result_valid, 0);
  EXPECT_EQ(emi().sweep.mode_type, SW_EMI_METER);
}

TEST_F(EmiRouting, AMarkerResultWithTheWindowOnTakesTheMeasurement) {
  emi().marker.isMkWindow = true;
  set_run(SW_EMI_MARKER);
  scan_result(buf(), {{30e6, 1e9, 1001}});
  auto* re = static_cast<parm_emi_measure*>(sys->meas)->m_meas;
  const uint8_t upd = re->m_update_mrk.load();
  buf()->rst_info.mrk_result_valid = 1;
  testing::internal::CaptureStderr();
  pass();
  pass();
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(uint8_t(re->m_update_mrk.load() - upd), 1);
}

TEST_F(EmiRouting, AScanResultWithoutOrWithTooManyRangesIsIgnoredInScanMode) {
  set_run(SW_EMI_SCAN);
  scan_result(buf(), {{30e6, 200e6, 501}, {200e6, 1e9, 601}});
  pass();
  ASSERT_EQ(win->get_chart()->scan_info().count, 2);
  for (uint8_t bad : {uint8_t(0), uint8_t(11)}) {
    buf()->sw_info.count = bad;
    pass();
    EXPECT_EQ(win->get_chart()->scan_info().count, 2) << int(bad);
  }
  // In meter mode the result still reaches the meter chart.
  set_run(SW_EMI_METER);
  buf()->sw_info.count = 0;
  buf()->cur_meter = {-20, -21, -22, -23, -24};
  buf()->max_meter = {-10, -11, -12, -13, -14};
  pass();
  win->get_meter()->refresh();
  emi().meas.emi.meter.data[0].meterState = true;
  emi().meas.emi.meter.data[0].detType = 1;
  win->get_meter()->refresh();
  EXPECT_EQ(win->get_meter()->bot_text(0, 0), wnd_emi_chart_meter::level_text(-21));
  EXPECT_EQ(win->get_meter()->bot_text(0, 1), "M:" + wnd_emi_chart_meter::level_text(-11));
}

TEST_F(EmiRouting, AResumedScanIsToldToTheSweepOnceTheEngineRuns) {
  set_run(SW_EMI_SCAN);
  scan_result(buf(), {{30e6, 1e9, 1001}});
  sweep()->isResume = false;
  sweep()->isScan = true;
  win->set_state_completed(true);
  emit::engine()->state = MEAS::PAUSE;
  pass();
  EXPECT_FALSE(sweep()->isResume.load());
  EXPECT_TRUE(win->get_state_completed());
  emit::engine()->state = MEAS::CONTINUE;
  pass();
  EXPECT_TRUE(sweep()->isResume.load());
  EXPECT_FALSE(win->get_state_completed());
  // A stopped engine ends the scan: it publishes its end.
  emit::engine()->state = MEAS::STOP;
  stamp(buf(), true);
  pass();
  EXPECT_FALSE(sweep()->isScan.load());
  EXPECT_EQ(emi().sweep.mode_type, SW_EMI_METER);
}

// A scan started from a held meter: until the engine has taken the start, the end it published is the
// meter's, and a hand-over meanwhile (the settings changed, so one is due) must not end the scan just asked
// for. Once the engine has taken it, the end it publishes is the scan's.
TEST_F(EmiRouting, AScanJustStartedOutlivesTheStopReportedBeforeTheEngineTookIt) {
  scan_result(buf(), {{30e6, 1e9, 1001}});
  emit::engine()->state = MEAS::STOP;
  stamp(buf(), true);
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    ASSERT_TRUE(sweep()->sw_start(true));
  }
  ASSERT_EQ(emi().sweep.mode_type, SW_EMI_SCAN);
  for (int i = 0; i < 3; i++) pass();
  EXPECT_TRUE(sweep()->isScan.load()) << "the scan asked for was ended before the engine took it";
  EXPECT_EQ(emi().sweep.mode_type, SW_EMI_SCAN);
  std::vector<int64_t> taken;
  for (const auto& m : drain()) taken.push_back(m.type);
  EXPECT_EQ(taken, (std::vector<int64_t>{SYNC_MSG_PARAM, SYNC_MSG_RUN_STATE}));
  stamp(buf(), true);
  pass();
  EXPECT_FALSE(sweep()->isScan.load());
  EXPECT_EQ(emi().sweep.mode_type, SW_EMI_METER);
}

TEST_F(EmiRouting, WithoutAnEngineNothingIsRouted) {
  close();
  wnd_emi::engine_make = [](parm_system*) -> mtd_meas* { return nullptr; };
  open();
  set_run(SW_EMI_SCAN);
  const uint32_t all = win->get_chart()->scan_info().all_pts;
  scan_result(buf(), {{30e6, 40e6, 7}, {40e6, 1e9, 1001}});
  buf()->rst_info.sig_meas_valid = 1;
  buf()->rst_info.sig_meas_num = 1;
  const uint32_t before = wnd_emi::sig_handovers.load();
  pass();
  EXPECT_EQ(wnd_emi::sig_handovers.load(), before);
  EXPECT_EQ(win->get_chart()->scan_info().all_pts, all);
}

}  // namespace

namespace {

std::atomic<int> peak_runs{0};

class EmiPeak : public EmiRouting {
 protected:
  void SetUp() override {
    EmiRouting::SetUp();
    saved_calc = wnd_emi::peak_calc;
    wnd_emi::peak_calc = [](const float* d, uint32_t n, mtd_peak_t* t, mtd_info_t info, parm_peak_t set,
                            emi_sw_info_t sw, double start, double stop) {
      peak_runs++;
      mtd_emi::peak_calculate(d, n, t, info, set, sw, start, stop);
    };
    peak_runs = 0;
    set_run(SW_EMI_SCAN);
    emi().freq.base.start = 30e6;
    emi().freq.base.stop = 1e9;
    for (uint8_t t = 0; t < 3; t++) emi().trace.trace[t].display = t == 0;
    // The result of the scan table as it stands: the peak table reads its frequencies from there.
    scan_result(buf(), {{30e6, 1e9, 971}});
    buf()->sw_info = static_cast<parm_emi_measure*>(sys->meas)->m_scan->sw_info();
    buf()->data.info.set.sweep.points = buf()->sw_info.all_pts;
    for (uint32_t k = 0; k < buf()->sw_info.all_pts; k++) buf()->data.trace[0].buff[k] = -100.0f;
    sys->marker->set_type(MARKER_TYPE_NORMAL, 0);
    sys_msg_clean();
  }
  // The trace point of a frequency in the crafted result.
  uint32_t point_at(double f) {
    const emi_sw_info_t& sw = buf()->sw_info;
    uint32_t ofs = 0;
    for (int i = 0; i < sw.count; i++) {
      if (sw.start[i] <= f && f <= sw.stop[i])
        return ofs + uint32_t(std::lround((f - sw.start[i]) / (sw.stop[i] - sw.start[i]) * (sw.points[i] - 1)));
      ofs += sw.points[i];
    }
    return 0;
  }
  void TearDown() override {
    wnd_emi::peak_calc = saved_calc;
    sys_msg_clean();
    EmiRouting::TearDown();
  }
  decltype(wnd_emi::peak_calc) saved_calc = nullptr;
};

TEST_F(EmiPeak, APendingSearchRunsOnceAndMovesTheMarkerToThePeak) {
  const uint32_t at = point_at(500e6);
  ASSERT_GT(at, 0u);
  buf()->data.trace[0].buff[at] = -20.0f;
  sys->peak->set_pkSeach(PEAK_SEARCH);
  for (int i = 0; i < 10; i++) pass();
  EXPECT_EQ(peak_runs.load(), 1);
  EXPECT_NEAR(sys->marker->mrk_cur->x_arg, 500e6, 2e6);
  EXPECT_EQ(sys_msg_get_latest(), nullptr);
}

// A search finds the highest peak inside the visible window, whether the next GUI pass runs it or a remote
// command at once (the settle of a marker move): the same place either way, never the higher peak that
// lies outside the window.
TEST_F(EmiPeak, ASearchReadsTheVisibleWindowWhicheverThreadRunsIt) {
  emi().freq.base.stop = 400e6;
  buf()->data.trace[0].buff[point_at(200e6)] = -40.0f;
  buf()->data.trace[0].buff[point_at(500e6)] = -20.0f;
  const struct {
    const char* runner;
    void (*run)(EmiPeak&);
  } runners[] = {{"GUI pass", [](EmiPeak& t) { t.pass(); }},
                 {"remote settle", [](EmiPeak& t) { t.win->run_pending_search(); }}};
  for (const auto& r : runners) {
    sys->marker->set_x_real(800e6, -1);
    sys->peak->set_pkSeach(PEAK_SEARCH);
    r.run(*this);
    EXPECT_EQ(sys->peak->peakSearch, PEAK_NONE) << r.runner;
    EXPECT_NEAR(sys->marker->mrk_cur->x_arg, 200e6, 2e6) << r.runner;
  }
}

TEST_F(EmiPeak, ASearchWithoutAValidPeakPostsTheHint) {
  sys->peak->set_pkSeach(PEAK_NEXT);
  for (int i = 0; i < 3; i++) pass();
  EXPECT_EQ(peak_runs.load(), 1);
  msg_t* m = sys_msg_get_latest();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->cont, "There is no valid peak");
  sys_msg_del(m);
}

}  // namespace
}  // namespace test_emi_routing
