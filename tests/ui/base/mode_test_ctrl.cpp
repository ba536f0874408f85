// The mode window's GUI pass: settings held back and sent, results fetched and handed over, the status
// word, the waiting-for-trigger flag, the load gate and the calibration peak.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "method/sys_msg.h"
#include "mode_fixture.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_peak.h"
#include "ui/base/dialog_progress_bar.h"
#include "tests/wait_until.h"

namespace mode_test_ctrl {
namespace {

using modet::desk_standin;
using modet::script_engine;
using modet::test_mode_wnd;

class ModeCtrl : public modet::mode_t {
 protected:
  static int count(const std::vector<q_msg_t>& v, int64_t type, int b0 = -1) {
    int n = 0;
    for (const q_msg_t& m : v)
      if (m.type == type && (b0 < 0 || m.b0 == b0)) n++;
    return n;
  }
  // A result of a 1001-point sweep from 50 to 150 MHz with a -20 dBm tone at point 500 over -80 dBm.
  static void tone_result(mtd_result_t* r) {
    r->info.set.freq.start = 50e6;
    r->info.set.freq.stop = 150e6;
    r->info.set.ampt.load = 50;
    r->info.set.BW.rbw = 300e3;
    r->info.set.sweep.points = 1001;
    r->info.status.pt_idx = 1001;
    for (int t = 0; t < 6; t++) {
      for (uint32_t i = 0; i < 1001; i++) r->trace[t].buff[i] = -80.0f + 0.01f * float(i % 7);
      r->trace[t].buff[500] = -20;
    }
  }
  // A scripted engine for the window whose next result is the tone result.
  static script_engine* tone_engine(test_mode_wnd& w) {
    auto* e = new script_engine;
    w.mtd_meas_p = e;
    tone_result(e->next.get());
    return e;
  }
};

// A knob step every 50 ms for a second: each pass that saw a step pauses the engine, nothing goes out while
// steps come, then one record 200 ms after the last step and one resume.
TEST_F(ModeCtrl, KnobTurnedForASecondGivesOneRecordAfterTheQuietTime) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  int steps = 0;
  uint64_t last_step = 0;
  for (int t = 0; t < 1000; t += 5) {
    if (t % 50 == 0) {
      parm_base::update_fpga();
      steps++;
      last_step = tick_get_ms();
    }
    EXPECT_EQ(w.mtd_ctrl(), t % 50 == 0 ? -11 : 0);
    run(5);
  }
  const auto during = drain();
  EXPECT_EQ(count(during, SYNC_MSG_RUN_STATE, MEAS::PAUSE), steps);
  EXPECT_EQ(count(during, SYNC_MSG_PARAM), 0);
  EXPECT_EQ(during.size(), size_t(steps));

  uint64_t sent_at = 0;
  std::vector<q_msg_t> after;
  for (int t = 0; t < 400; t += 5) {
    w.mtd_ctrl();
    auto m = drain();
    if (!m.empty() && !sent_at) sent_at = tick_get_ms();
    after.insert(after.end(), m.begin(), m.end());
    run(5);
  }
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].type, SYNC_MSG_PARAM);
  EXPECT_EQ(after[1].type, SYNC_MSG_RUN_STATE);
  EXPECT_EQ(after[1].b0, MEAS::RESUME);
  EXPECT_GT(sent_at - last_step, 200u);
  EXPECT_LE(sent_at - last_step, 210u);
}

TEST_F(ModeCtrl, RemoteLockedResumesAPausedEngineAndSendsInTheSamePassThatFetches) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  auto* e = new script_engine;
  e->state = MEAS::PAUSE;
  w.mtd_meas_p = e;
  parm_base::dev_status.remote_lock = true;
  parm_base::update_fpga();
  EXPECT_EQ(w.mtd_ctrl(), 0);
  const auto m = drain();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].type, SYNC_MSG_RUN_STATE);
  EXPECT_EQ(m[0].b0, MEAS::RESUME);
  EXPECT_EQ(m[1].type, SYNC_MSG_PARAM);
  w.get_mtd_data();
  EXPECT_EQ(e->fetches, 1);
  // A running engine is not resumed, only sent the record.
  e->state = MEAS::CONTINUE;
  parm_base::update_fpga();
  EXPECT_EQ(w.mtd_ctrl(), 0);
  const auto m2 = drain();
  ASSERT_EQ(m2.size(), 1u);
  EXPECT_EQ(m2[0].type, SYNC_MSG_PARAM);
}

TEST_F(ModeCtrl, AFailedSendIsRetriedOnTheNextPass) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  parm_base::update_fpga();
  EXPECT_EQ(w.mtd_ctrl(), -11);
  run(205);
  const ipc_msg_fd_t q = parm_base::msg_fd[0];
  parm_base::msg_fd[0] = -1;
  w.mtd_ctrl();
  parm_base::msg_fd[0] = q;
  EXPECT_NE(parm_base::get_update_time(), 0u);
  run(5);
  w.mtd_ctrl();
  const auto m = drain();
  ASSERT_EQ(count(m, SYNC_MSG_PARAM), 1);
  EXPECT_EQ(count(m, SYNC_MSG_RUN_STATE, MEAS::RESUME), 1);
  EXPECT_EQ(parm_base::get_update_time(), 0u);
}

// Alignment and overload bits over a sequence of results: one dialog, one log line per change.
TEST_F(ModeCtrl, StatusWordChangesGiveOneDialogAndOneLogLineEach) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  script_engine* e = tone_engine(w);
  const uint32_t seq[] = {FPGA_STATE_ALIGNING, FPGA_STATE_ALIGNING, 0, FPGA_STATE_OVERLOAD | FPGA_STATE_EXT_REF,
                          FPGA_STATE_OVERLOAD | FPGA_STATE_EXT_REF, 0};
  std::vector<dialog_progress_bar*> dialogs;
  for (uint32_t st : seq) {
    e->next->info.status.fpga_state = st;
    e->publish();
    w.get_mtd_data();
    if (dialog_progress_bar::instance &&
        (dialogs.empty() || dialogs.back() != dialog_progress_bar::instance))
      dialogs.push_back(dialog_progress_bar::instance);
    EXPECT_EQ(parm_base::run_state.ALIGNING.load(), (st & FPGA_STATE_ALIGNING) != 0);
    EXPECT_EQ(parm_base::run_state.ADC_OVERLOAD.load(), (st & FPGA_STATE_OVERLOAD) != 0);
    EXPECT_EQ(parm_base::run_state.EXT_REF.load(), (st & FPGA_STATE_EXT_REF) != 0);
    run(100);
  }
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  EXPECT_EQ(wnd_mode::align_process.load(), 100);
  const std::vector<std::string> want = {"Alignment Running",
                                         "Alignment Completed",
                                         "ADC Overload Detected",
                                         "switch to external frequency source ref",
                                         "ADC Overload Cleared",
                                         "external frequency source ref cleared"};
  EXPECT_EQ(log_lines(), want);
}

TEST_F(ModeCtrl, WaitingForTriggerAfterTheIntervalClearedByAResultOrAPause) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  script_engine* e = tone_engine(w);
  // The interval is the sweep time plus one second; a pass at most a few ms late sets the flag.
  const double s = sys->get_swt_interval();
  w.get_mtd_data();
  run(uint32_t(s * 1000) - 10);
  w.get_mtd_data();
  EXPECT_FALSE(parm_base::run_state.WAIT_TRIG.load());
  run(20);
  w.get_mtd_data();
  EXPECT_TRUE(parm_base::run_state.WAIT_TRIG.load());
  e->publish();
  w.get_mtd_data();
  EXPECT_FALSE(parm_base::run_state.WAIT_TRIG.load());
  run(uint32_t(s * 1000) + 20);
  e->state = MEAS::PAUSE;
  w.get_mtd_data();
  EXPECT_FALSE(parm_base::run_state.WAIT_TRIG.load());
}

TEST_F(ModeCtrl, AZeroFilledBufferIsNeverHandedOver) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  auto* e = new script_engine;
  w.mtd_meas_p = e;
  for (int i = 0; i < 5; i++) w.get_mtd_data();
  EXPECT_EQ(w.handed, 0);
  tone_result(e->next.get());
  e->publish();
  for (int i = 0; i < 5; i++) w.get_mtd_data();
  EXPECT_EQ(w.handed, 1) << "a held result is handed over once, not on every pass";
}

// A stopped single sweep: requests take effect on the next pass without a new result, and passes over one
// result never change the buffer.
TEST_F(ModeCtrl, StoppedSweepAnswersRequestsAndLeavesTheBufferAlone) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  script_engine* e = tone_engine(w);
  e->publish();
  w.get_mtd_data();
  e->state = MEAS::STOP;
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(w.mtd_rst_data),
                              reinterpret_cast<uint8_t*>(w.mtd_rst_data) + w.mtd_rst_size);

  parm_marker* mk = sys->marker;
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  sys->peak->set_pkSeach(PEAK_SEARCH);
  w.get_mtd_data();
  EXPECT_NEAR(mk->run_list[0].x_val, 100e6, 1e3);
  EXPECT_NEAR(mk->run_list[0].y_val, -20, 0.01);

  ASSERT_EQ(mk->set_x_real(60e6, 0), 0);
  w.get_mtd_data();
  EXPECT_NEAR(mk->run_list[0].y_val, -80, 0.1);

  sys->ampt->set_YBar(true);
  w.get_mtd_data();
  EXPECT_NEAR(w.trace_s[0].data.buff[500], parm_ampt::dBmToV_f(-20), 1e-6);
  for (int i = 0; i < 20; i++) w.get_mtd_data();
  EXPECT_NEAR(w.trace_s[0].data.buff[500], parm_ampt::dBmToV_f(-20), 1e-6);
  EXPECT_EQ(std::memcmp(before.data(), w.mtd_rst_data, before.size()), 0);
  EXPECT_EQ(e->fetches, 24);
}

// Continuous search moves the marker to the peak once per new result: a marker the user moved stays while
// the same result is drawn again, and returns to the peak with the next result.
TEST_F(ModeCtrl, ContinuousSearchLeavesAMovedMarkerUntilTheNextResult) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  script_engine* e = tone_engine(w);
  e->edit([](mtd_result_t* r) { r->info.status.time.tv_usec = 424242; });  // no earlier test's stamp
  parm_marker* mk = sys->marker;
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  ASSERT_TRUE(sys->peak->set_pkContinue(true));
  e->publish();
  w.get_mtd_data();
  EXPECT_NEAR(mk->mrk_list[0].x_arg, 100e6, 1e3);

  ASSERT_EQ(mk->set_x_real(60e6, 0), 0);
  for (int i = 0; i < 5; i++) w.get_mtd_data();
  EXPECT_DOUBLE_EQ(mk->mrk_list[0].x_arg, 60e6);
  EXPECT_NEAR(mk->run_list[0].y_val, -80, 0.1);

  e->publish();
  w.get_mtd_data();
  EXPECT_NEAR(mk->mrk_list[0].x_arg, 100e6, 1e3);
  EXPECT_NEAR(mk->run_list[0].y_val, -20, 0.01);
  sys->peak->set_pkContinue(false);
}

// A held result (the engine stopped, nothing new) is handed over and its chart redrawn once; later passes
// hand it over again only when what it is drawn with changed, or once a second on the program's tick.
TEST_F(ModeCtrl, AHeldResultIsHandedOverAgainOnlyWhenSomethingChanged) {
  static std::atomic<uint64_t> now{5000000};
  tick_set_source([]() -> uint64_t { return now.load(); });
  struct tick_restore {
    ~tick_restore() { tick_set_source(nullptr); }
  } restore;
  desk_standin desk;
  test_mode_wnd w(&desk);
  script_engine* e = tone_engine(w);
  parm_marker* mk = sys->marker;
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  e->publish();
  w.get_mtd_data();
  e->state = MEAS::STOP;
  int handed = w.handed;
  for (int i = 0; i < 10; i++) w.get_mtd_data();
  EXPECT_EQ(w.handed, handed) << "the same held result handed over again without a change";

  const struct {
    const char* why;
    void (*change)(parm_system* sys, test_mode_wnd& w);
    int times;  // hand-overs it gives
  } reasons[] = {
      {"a marker moved", [](parm_system* s, test_mode_wnd&) { (void)s->marker->set_x_real(60e6, 0); }, 1},
      {"a scale setting", [](parm_system* s, test_mode_wnd&) { s->ampt->set_YBar(true); }, 1},
      // The search moves the marker: the moved marker is handed over on the next pass.
      {"a search request", [](parm_system* s, test_mode_wnd&) { s->peak->set_pkSeach(PEAK_SEARCH); }, 2},
      {"a table left by someone else", [](parm_system* s, test_mode_wnd&) { s->peak->peak_data_table = {}; }, 1},
      {"a writer in place", [](parm_system*, test_mode_wnd& w) { w.handover_again(); }, 1},
      {"a second went by", [](parm_system*, test_mode_wnd&) { now += 1000; }, 1},
  };
  for (const auto& r : reasons) {
    SCOPED_TRACE(r.why);
    r.change(sys, w);
    handed = w.handed;
    w.get_mtd_data();
    EXPECT_EQ(w.handed, handed + 1);
    now += 10;
    for (int i = 0; i < 5; i++) w.get_mtd_data();
    EXPECT_EQ(w.handed, handed + r.times) << "handed over again without a reason";
  }
  sys->ampt->set_YBar(false);
}

// A search asked for between passes runs at once on the result the window holds, so whoever asked reads
// the moved marker without waiting for a pass; before the first result it waits for the first hand-over.
TEST_F(ModeCtrl, APendingSearchRunsAtOnceOnTheHeldResult) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  script_engine* e = tone_engine(w);
  e->edit([](mtd_result_t* r) { r->trace[0].buff[700] = -30; });  // a second tone at 120 MHz
  parm_marker* mk = sys->marker;
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  ASSERT_EQ(mk->set_x_real(60e6, 0), 0);
  ASSERT_EQ(parm_peak::set_pkSearch(sys->peak, 0), 0);
  w.run_pending_search();
  EXPECT_DOUBLE_EQ(mk->mrk_list[0].x_arg, 60e6);
  EXPECT_EQ(sys->peak->peakSearch, PEAK_SEARCH);
  e->publish();
  w.get_mtd_data();
  EXPECT_NEAR(mk->mrk_list[0].x_arg, 100e6, 1e3);
  EXPECT_EQ(sys->peak->peakSearch, PEAK_NONE);

  // The engine stopped: nothing new comes, the held result answers each request (from the marker's place,
  // or from the peak it went to last).
  e->state = MEAS::STOP;
  const int handed = w.handed;
  const struct {
    double from;  // 0: where the last search left it
    int (*request)(void*, double);
    double x, level;
  } cases[] = {{60e6, parm_peak::set_pkSearch, 100e6, -20},
               {0, parm_peak::set_pkRight, 120e6, -30},
               {0, parm_peak::set_pkLeft, 100e6, -20},
               {0, parm_peak::set_pkNext, 120e6, -30},
               {100e6, parm_peak::set_pkMin, 50e6, -80}};
  for (const auto& c : cases) {
    if (c.from != 0) {
      ASSERT_EQ(mk->set_x_real(c.from, 0), 0);
    }
    ASSERT_EQ(c.request(sys->peak, 0), 0);
    w.run_pending_search();
    EXPECT_NEAR(mk->mrk_list[0].x_arg, c.x, 1e3) << c.x;
    EXPECT_NEAR(mk->run_list[0].y_val_dis, c.level, 0.1) << c.x;
  }
  EXPECT_EQ(w.handed, handed);
}

// The peaks of a held result are searched on the first pass that hands it over; later passes search nothing
// until a request, other search settings, another trace, values changed in place or a table that another
// search or a new peak object left.
TEST_F(ModeCtrl, AHeldResultIsSearchedOnceAndAgainOnlyWhenSomethingChanged) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  script_engine* e = tone_engine(w);
  e->publish();
  w.get_mtd_data();
  e->state = MEAS::STOP;
  sys->marker->set_type(MARKER_TYPE_NORMAL, 0);
  mtd_peak_t& table = sys->peak->peak_data_table;
  auto has = [&table](int32_t pt) {
    for (const mtd_peak_point& p : table.table)
      if (p.pt_id == pt) return true;
    return false;
  };
  ASSERT_TRUE(has(500));
  uint32_t runs = wnd_mode::base_peak_runs;
  for (int i = 0; i < 5; i++) w.get_mtd_data();
  EXPECT_EQ(wnd_mode::base_peak_runs - runs, 0u) << "a held result searched again";

  const struct {
    const char* why;
    void (*change)(parm_system* sys, test_mode_wnd& w);
    int32_t found;
  } reasons[] = {
      {"a request", [](parm_system* s, test_mode_wnd&) { s->peak->set_pkSeach(PEAK_SEARCH); }, 500},
      {"other settings", [](parm_system* s, test_mode_wnd&) { s->peak->peak->pkExcursion += 1; }, 500},
      {"another trace", [](parm_system* s, test_mode_wnd&) { s->marker->mrk_cur->ref_tr = 1; }, 500},
      {"values changed in place",
       [](parm_system*, test_mode_wnd& w) {
         w.mtd_rst_data->trace[1].buff[700] = -10;
         w.handover_again();
       },
       700},
      {"a table left by someone else", [](parm_system* s, test_mode_wnd&) { s->peak->peak_data_table = {}; }, 700},
  };
  for (const auto& r : reasons) {
    SCOPED_TRACE(r.why);
    r.change(sys, w);
    runs = wnd_mode::base_peak_runs;
    w.get_mtd_data();
    EXPECT_EQ(wnd_mode::base_peak_runs - runs, 1u);
    EXPECT_TRUE(has(r.found));
    for (int i = 0; i < 3; i++) w.get_mtd_data();
    EXPECT_EQ(wnd_mode::base_peak_runs - runs, 1u) << "searched again without a reason";
  }
}

TEST_F(ModeCtrl, APeakRequestWithoutPeakPostsTheHintOnce) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  script_engine* e = tone_engine(w);
  for (float& v : e->next->trace[0].buff) v = -80;
  e->publish();
  sys->marker->set_type(MARKER_TYPE_NORMAL, 0);
  sys_msg_clean();
  sys->peak->set_pkSeach(PEAK_NEXT);
  for (int i = 0; i < 5; i++) w.get_mtd_data();
  int hints = 0;
  while (::msg_t* m = sys_msg_get_latest()) {
    hints++;
    sys_msg_del(m);
  }
  EXPECT_EQ(hints, 1);
}

// Deleting a window while its engine is still being built waits for the engine and frees it.
class slow_load_wnd : public test_mode_wnd {
 public:
  using test_mode_wnd::test_mode_wnd;
  void load_func() override {
    started = true;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mtd_meas_p = new script_engine;
  }
  static std::atomic<bool> started, release;
};
std::atomic<bool> slow_load_wnd::started{false};
std::atomic<bool> slow_load_wnd::release{false};

TEST_F(ModeCtrl, DeletingTheWindowWaitsForTheLoadAndFreesTheEngine) {
  desk_standin desk;
  slow_load_wnd::started = false;
  slow_load_wnd::release = false;
  auto* w = new slow_load_wnd(&desk);
  w->load_mode();
  ASSERT_NE(dialog_progress_bar::instance, nullptr);
  while (!slow_load_wnd::started) std::this_thread::yield();
  std::thread releaser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    slow_load_wnd::release = true;
  });
  delete w;  // ASan reports the engine if it leaked
  EXPECT_TRUE(slow_load_wnd::release.load());
  releaser.join();
  EXPECT_EQ(wnd_mode::load_pct.load(), 100);
}

// The generic window of a mode: the placeholder titled with the mode's name, its base engine loaded.
TEST_F(ModeCtrl, GenericWindowShowsTheModeAndLoadsTheBaseEngine) {
  desk_standin desk;
  auto* w = new wnd_mode(&desk, AD);
  EXPECT_NE(find_label(lv_scr_act(), "Analog Demod"), nullptr);
  EXPECT_NE(find_label(lv_scr_act(), "ui/base/wnd_mode - main_panel_build ()"), nullptr);
  delete w;
  ASSERT_NE(wnd_mode::load_pct.load(), 0);
}

TEST_F(ModeCtrl, MaxPowerOfAToneAndItsRefusals) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  script_engine* e = tone_engine(w);
  e->publish();
  EXPECT_FLOAT_EQ(w.get_max_power(100000000), -20);
  // The same sweep again: nothing new within the time-out.
  EXPECT_FLOAT_EQ(w.get_max_power(100000000), -3333);
  e->publish();
  EXPECT_FLOAT_EQ(w.get_max_power(120000000), -44444);
  // Outside the swept range.
  e->publish();
  EXPECT_FLOAT_EQ(w.get_max_power(200000000), -3333);
  // A zero-start sweep: a stronger signal in the first 5 kHz is not the peak.
  mtd_result_t* r = e->next.get();
  r->info.set.freq.start = 0;
  r->info.set.freq.stop = 1e6;
  r->info.set.BW.rbw = 1e3;
  for (uint32_t i = 0; i < 1001; i++) r->trace[0].buff[i] = -80;
  r->trace[0].buff[2] = 0;  // 2 kHz
  r->trace[0].buff[500] = -30;
  e->publish();
  EXPECT_FLOAT_EQ(w.get_max_power(500000), -30);
}

}  // namespace

namespace {

// Other threads read the open window's result under the mode-window lock and the calibration query
// fetches into it while the GUI thread hands results over: no race, and no record is seen half old, half
// new.
TEST_F(ModeCtrl, ReadersAndTheCalibrationQueryNeverSeeATornRecord) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  script_engine* e = tone_engine(w);
  wnd_desktop::set_mode_wnd(&w);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    auto copy = std::make_unique<mtd_result_t>();
    while (!stop) {
      {
        std::lock_guard<wnd_mode_mutex> g(wnd_mode::mode_lock());
        wnd_mode* m = wnd_desktop::get_mode_wnd();
        if (!m || !m->mtd_rst_data || m->wnd_mode_type != SA) continue;
        std::memcpy(copy.get(), m->mtd_rst_data, sizeof(mtd_result_t));
      }
      const float stamp = copy->trace[1].buff[0];
      if (stamp != copy->trace[1].buff[MTD_TRACE_PTS_MAX - 1] || stamp != float(copy->info.uuid)) torn++;
      reads++;
    }
  });
  std::atomic<int> powers{0}, bad_power{0};
  std::thread query([&] {
    for (int i = 0; i < 5; i++) {
      const amp_t p = w.get_max_power(100000000);
      if (p != -20.0f && p != -3333.0f) bad_power++;
      powers++;
    }
  });
  const auto until = test_wait::deadline(std::chrono::seconds(20));
  for (int pass = 0; (pass < 300 || powers < 5 || reads < 50) && std::chrono::steady_clock::now() < until; pass++) {
    e->edit([](mtd_result_t* r) {
      const float k = float(r->info.uuid + 1);
      r->trace[1].buff[0] = k;
      r->trace[1].buff[MTD_TRACE_PTS_MAX - 1] = k;
    });
    e->publish();
    w.get_mtd_data();
    std::this_thread::yield();
  }
  stop = true;
  reader.join();
  query.join();
  EXPECT_GE(reads.load(), 50);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(bad_power.load(), 0);
}

}  // namespace
}  // namespace mode_test_ctrl
