// The SA window's hand-over of results (tracking-generator reference and normalisation, peak search,
// spectrum-monitor row, the trace the search reads) and its lifecycle (result buffer, load, auto-tune).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "parameter/base/parm_tg.h"
#include "parameter/base/sync_msg.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_peak.h"
#include "spectrum_fixture.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/wnd_pts_table.h"

namespace test_spectrum_handover {
namespace {

using spect::spec_t;

class SpecHandover : public spec_t {
 protected:
  void pass(int n = 1) {
    for (int i = 0; i < n; i++) win->set_mtd_data(win->mtd_rst_data);
  }
  float at(int t, uint32_t i = 500) { return buf()->data.trace[t].buff[i]; }
};

// A reference taken from the sweep after the request, then normalisation switched on and off over several
// passes over the same buffer: the reference is subtracted once and added back once.
TEST_F(SpecHandover, ReferenceFromTheNextSweepAndNormalisationAppliedOncePerSwitch) {
  open();
  parm_tg* tg = sys->tg;
  ASSERT_NE(tg, nullptr);
  tg->tg->sw = true;
  tg->set_save_ref_trace();
  craft(50e6, 150e6, -40, -40, 1);
  pass(3);
  EXPECT_TRUE(tg->need_save_ref_trace()) << "the sweep on screen at the request is not the reference";
  craft(50e6, 150e6, -41, -41, 2);
  pass();
  ASSERT_TRUE(tg->ref_trace_valid());
  EXPECT_FLOAT_EQ(tg->get_ref_trace_buff()[500], -41);

  craft(50e6, 150e6, -30, -30, 3);
  tg->tg->sw_normalize = true;
  for (int i = 0; i < 3; i++) {
    pass();
    for (int t = 0; t < 6; t++) EXPECT_FLOAT_EQ(at(t), 11) << "pass " << i << " trace " << t;
  }
  EXPECT_TRUE(buf()->data.info.status.normalized);
  tg->tg->sw_normalize = false;
  for (int i = 0; i < 3; i++) {
    pass();
    for (int t = 0; t < 6; t++) EXPECT_FLOAT_EQ(at(t), -30) << "pass " << i << " trace " << t;
  }
  EXPECT_FALSE(buf()->data.info.status.normalized);
}

TEST_F(SpecHandover, AReferenceFromAFrozenTraceZeroStaysPending) {
  open();
  parm_tg* tg = sys->tg;
  tg->tg->sw = true;
  tg->set_save_ref_trace();
  for (uint64_t uuid = 1; uuid <= 4; uuid++) {
    craft(50e6, 150e6, -40, -40, uuid);
    buf()->data.trace[0].attr.update = false;
    pass(2);
    EXPECT_TRUE(tg->need_save_ref_trace()) << uuid;
  }
  EXPECT_FALSE(tg->ref_trace_valid());
}

TEST_F(SpecHandover, SpectrumMonitorShowsTheChosenHistoryRowInTraceZero) {
  open();
  sa().meas.base.meas_opt = MEASURE_SPEC_MNT;
  const struct {
    int32_t row;
    float want;
  } rows[] = {{0, -20}, {5, -77}};
  for (const auto& c : rows) {
    sa().meas.amk.spemon.dis_trace = c.row;
    craft(50e6, 150e6, -20, -20, 1);
    for (uint32_t i = 0; i < 1001; i++) buf()->meas.spemon.trace[5][i] = -77;
    pass(2);
    EXPECT_FLOAT_EQ(at(0, 3), c.want) << c.row;
    EXPECT_TRUE(buf()->data.trace[0].attr.update) << "the trace keeps its attributes";
  }
}

TEST_F(SpecHandover, ValidTraceForThePeakSearch) {
  open();
  craft(50e6, 150e6, -80, -20, 1);
  const struct {
    uint8_t ref_tr;
    uint8_t shown;    // bit per displayed trace
    uint8_t updated;  // bit per trace the result updates
    int want;
  } cases[] = {
      {3, 0x08 | 0x02, 0x3f, 3},  // the current marker's trace, shown
      {3, 0x12, 0x3f, 1},         // its trace hidden: the first shown
      {3, 0x00, 0x04, 2},         // nothing shown: the first updating
      {3, 0x00, 0x00, -1},
  };
  for (const auto& c : cases) {
    const uint8_t cur = sa().marker.base.curMarker;
    sa().marker.mrk[cur].ref_tr = c.ref_tr;
    for (int t = 0; t < 6; t++) {
      sa().trace.trace[t].display = (c.shown >> t) & 1;
      buf()->data.trace[t].attr.update = (c.updated >> t) & 1;
    }
    EXPECT_EQ(win->get_valid_trace(buf()), c.want) << int(c.shown) << " " << int(c.updated);
  }
  // Without a trace no search runs, even a requested one.
  sa().peak.base.pkConti = true;
  win->sa_peak->peakSearch = PEAK_SEARCH;
  buf()->data.info.status.time = timeval{7, 0};
  const uint32_t before = wnd_spectrum::peak_runs;
  pass(3);
  EXPECT_EQ(wnd_spectrum::peak_runs.load(), before);
}

// Continuous search: each frame is searched on the pass that first finds it new or complete, never again
// on later passes over the same buffer, and partial results of a searched frame are not searched.
TEST_F(SpecHandover, ContinuousSearchRunsOncePerFrame) {
  open();
  sa().peak.base.pkConti = true;
  win->sa_peak->peakSearch = PEAK_NONE;
  sa().trace.trace[0].display = true;
  // Continuous search needs a marker to move; without one it switches itself off.
  win->sa_marker->mrk_cur->type = MARKER_TYPE_NORMAL;
  craft(50e6, 150e6, -80, -20, 1);
  buf()->data.info.status.time = timeval{100, 0};
  uint32_t before = wnd_spectrum::peak_runs;
  pass(20);
  EXPECT_EQ(wnd_spectrum::peak_runs - before, 1u);
  EXPECT_EQ(win->sa_peak->peak_data_table.table[0].pt_id, 500);

  // The next sweep's partial results carry the time of the frame already searched.
  before = wnd_spectrum::peak_runs;
  buf()->data.info.status.pt_idx = 300;
  buf()->data.info.uuid = 2;
  pass(5);
  EXPECT_EQ(wnd_spectrum::peak_runs - before, 0u);

  // Its completion is a new frame.
  buf()->data.info.status.pt_idx = 1001;
  buf()->data.info.status.time = timeval{100, 500000};
  pass(5);
  EXPECT_EQ(wnd_spectrum::peak_runs - before, 1u);

  // Without continuous search or the table, only a requested search runs.
  sa().peak.base.pkConti = false;
  sa().peak.base.pkTable = false;
  buf()->data.info.status.time = timeval{101, 0};
  before = wnd_spectrum::peak_runs;
  pass(3);
  EXPECT_EQ(wnd_spectrum::peak_runs - before, 0u);
}

// ---- lifecycle -------------------------------------------------------------------------------------------

using SpecLifecycle = SpecHandover;

TEST_F(SpecLifecycle, BufferIsOneZeroedSpectrumRecord) {
  open();
  EXPECT_EQ(win->mtd_rst_size, sizeof(mtd_spec_result_t));
  EXPECT_EQ(buf()->data.info.set.ampt.load, 0);
  EXPECT_NE(win->get_spec_chart(), nullptr);
  EXPECT_EQ(win->trace_s.size(), size_t(sa().trace.base.trace_num));
}

// Without the GUI fixture: the allocation fails before anything is drawn, and the death test's child has
// no fixture threads that an exit would have to stop.
TEST(SpecLifecycleAlone, NoMemoryForTheResultEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        wnd_spectrum::rst_alloc = [](size_t) -> void* { return nullptr; };
        wnd_spectrum w(nullptr);
      },
      testing::ExitedWithCode(-12 & 0xff), "malloc SA result buff error");
}

std::atomic<bool> load_started{false}, load_release{false};

TEST_F(SpecLifecycle, DeletingTheWindowWhileTheEngineIsBuiltWaitsAndFreesIt) {
  load_started = false;
  load_release = false;
  wnd_spectrum::engine_make = [](parm_system*) -> mtd_meas* {
    load_started = true;
    while (!load_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return new modet::script_engine;
  };
  desk = std::make_unique<modet::desk_standin>();
  auto* w = new wnd_spectrum(desk.get());
  while (!load_started) std::this_thread::yield();
  std::thread releaser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    load_release = true;
  });
  delete w;  // ASan reports the engine or the buffer if either leaked
  EXPECT_TRUE(load_release.load());
  releaser.join();
  run(100);
}

TEST_F(SpecLifecycle, AutoTuneOnlyInSweptSaWithoutNormalisation) {
  open();
  drain();
  sa().meas.base.meas_opt = MEASURE_CHPWR;
  win->auto_tune();
  sa().meas.base.meas_opt = MEASURE_SWEPT_SA;
  sa().tg.sw_normalize = true;
  win->auto_tune();
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);

  sa().tg.sw_normalize = false;
  win->auto_tune();
  const auto sent = drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, SYNC_MSG_AUTO_TUNE);
  ASSERT_NE(dialog_progress_bar::instance, nullptr);
  EXPECT_NE(find_label(lv_layer_top(), "Auto Tune"), nullptr);
  run(200);
  EXPECT_NE(dialog_progress_bar::instance, nullptr) << "open while the engine searches";
  EXPECT_EQ(wnd_spectrum::auto_complete(), 0);
  run(200);
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
}

}  // namespace

// ---- result window and page callbacks ----------------------------------------------------------------------

namespace {

using SpecPages = spect::spec_t;

TEST_F(SpecPages, ResultWindowFollowsTheMeasurementAndTheTables) {
  open();
  const struct {
    uint8_t meas;
    bool mk_table, pk_table;
    wnd_meas_type_t want;
    bool has_window;
  } rows[] = {
      {MEASURE_SWEPT_SA, false, false, WND_MEAS_NONE, false},
      {MEASURE_SWEPT_SA, true, true, WND_MEAS_SA_MK_TABLE, true},  // the marker table comes first
      {MEASURE_SWEPT_SA, false, true, WND_MEAS_SA_PEAK_TABLE, true},
      {MEASURE_CHPWR, true, false, WND_MEAS_CHPWR, true},
      {MEASURE_SPEC_MNT, false, false, WND_MEAS_SPEC_MNT, true},
      {MEASURE_HARMONICS, false, false, WND_MEAS_HARMONICS, true},
      {9, false, false, WND_MEAS_NONE, false},
  };
  for (const auto& r : rows) {
    sa().meas.base.meas_opt = r.meas;
    *win->sa_marker->get_table_p() = r.mk_table;
    sa().peak.base.pkTable = r.pk_table;
    win->refresh();
    EXPECT_EQ(win->get_wnd_meas_type(), r.want) << int(r.meas) << r.mk_table << r.pk_table;
    EXPECT_EQ(win->get_wnd_meas() != nullptr, r.has_window) << int(r.meas);
  }
  sa().meas.base.meas_opt = MEASURE_SWEPT_SA;
}

TEST_F(SpecPages, PageCallbacks) {
  open();
  parm_sa_marker* mk = win->sa_marker;
  // The marker page turns an off current marker on, except in harmonics.
  for (uint8_t meas : {uint8_t(MEASURE_HARMONICS), uint8_t(MEASURE_SWEPT_SA)}) {
    sa().meas.base.meas_opt = meas;
    mk->mrk_cur->type = MARKER_TYPE_CLOSE;
    win->menu_page_changed_cb(MENU_PAGE_MARKER, MENU_PAGE_FREQ);
    EXPECT_EQ(mk->mrk_cur->type, meas == MEASURE_HARMONICS ? MARKER_TYPE_CLOSE : MARKER_TYPE_NORMAL) << int(meas);
  }
  // The generator page key toggles the generator only when its page is shown already, in swept SA.
  ASSERT_NE(win->tg, nullptr);
  const bool before = win->tg->tg->sw;
  win->menu_page_changed_cb(MENU_PAGE_TG, MENU_PAGE_FREQ);
  EXPECT_EQ(win->tg->tg->sw, before);
  sa().meas.base.meas_opt = MEASURE_CHPWR;
  win->menu_page_changed_cb(MENU_PAGE_TG, MENU_PAGE_TG);
  EXPECT_EQ(win->tg->tg->sw, before);
  sa().meas.base.meas_opt = MEASURE_SWEPT_SA;
  win->menu_page_changed_cb(MENU_PAGE_TG, MENU_PAGE_TG);
  EXPECT_EQ(win->tg->tg->sw, !before);
}

TEST_F(SpecPages, PointEditorsToggleAndReplace) {
  open();
  win->open_pts_edit(PTS_TAB_LIMIT);
  ASSERT_NE(wnd_pts_table::get_instance(), nullptr);
  EXPECT_EQ(wnd_pts_table::get_instance()->get_type(), PTS_TAB_LIMIT);
  win->open_pts_edit(PTS_TAB_CORR);
  ASSERT_NE(wnd_pts_table::get_instance(), nullptr);
  EXPECT_EQ(wnd_pts_table::get_instance()->get_type(), PTS_TAB_CORR);
  win->open_pts_edit(PTS_TAB_CORR);
  EXPECT_EQ(wnd_pts_table::get_instance(), nullptr);
  win->open_pts_edit(PTS_TAB_FMT);
  EXPECT_EQ(wnd_pts_table::get_instance(), nullptr);
}

}  // namespace
}  // namespace test_spectrum_handover
