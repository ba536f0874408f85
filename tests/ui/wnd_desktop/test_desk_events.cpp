// Parameter events and engine messages on the GUI pass.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "desk_fixture.h"
#include "measure/mtd_result.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace test_desk_events {
namespace {

using Events = deskt::desk_t;

TEST_F(Events, ModeChangeWithScreenshotRunsBoth) {
  open_mode();
  // Marks the open window; the reopened one (possibly at the same address) is not marked.
  wnd_desktop::get_mode_wnd()->set_hidden(true);
  parm_base::event_add(PARM_EVENT_MODE_CHANGE | PARM_EVENT_SCREENSHOT);
  passes(1);
  ASSERT_NE(wnd_desktop::get_mode_wnd(), nullptr);
  EXPECT_FALSE(wnd_desktop::get_mode_wnd()->is_hidden());
  EXPECT_EQ(parm_base::param_event.load(), 0u);
  ASSERT_TRUE(wait_for([] { return desk_snap_pct.load() == 100; }, 5000));
  EXPECT_EQ(shots().size(), 1u);
}

// A client presets the open mode and switches to another before the GUI thread sees either request: the
// preset lands on the mode it was asked in, the mode switched to keeps its record. A local preset (no mode
// named) presets the stored mode.
TEST_F(Events, PresetAskedBeforeASwitchPresetsTheModeItWasAskedIn) {
  open_mode();
  emi_record_t& emi = rec(sys->app_parm->parm_EMI);
  const double emi_default = emi.freq.meterFreq;
  const double sa_default = sys->freq->get_center();
  emi.freq.meterFreq = 123e6;
  sys->freq->set_center(200e6);
  // ":INSTrument:DEFault" with EMI open, then ":INSTrument SA".
  sys->app_parm->mode = EMI;
  parm_base::preset_request(EMI);
  sys->app_parm->mode = SA;
  parm_base::event_add(PARM_EVENT_MODE_CHANGE);
  passes(1);
  ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 10000));
  EXPECT_EQ(parm_base::param_event.load(), 0u);
  EXPECT_DOUBLE_EQ(emi.freq.meterFreq, emi_default);
  ASSERT_NE(sys->freq, nullptr);
  EXPECT_DOUBLE_EQ(sys->freq->get_center(), 200e6);
  EXPECT_EQ(parm_base::preset_take(), 0u);

  emi.freq.meterFreq = 123e6;
  parm_base::event_add(PARM_EVENT_MODE_PRESET);
  passes(1);
  ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 10000));
  ASSERT_NE(sys->freq, nullptr);
  EXPECT_DOUBLE_EQ(sys->freq->get_center(), sa_default);
  EXPECT_DOUBLE_EQ(emi.freq.meterFreq, 123e6);
}

// A client's mode switch that comes the moment a rebuild's objects are built (a remote command after a mode
// change or a preset waits for just that) meets a GUI thread that has still to open the rebuilt mode's
// window: the window opened is that of the objects built, never one of the mode switched to over another
// mode's objects (its own rebuild follows in the same pass).
TEST_F(Events, AWindowOpensForTheObjectsBuiltWhateverModeIsAskedMeanwhile) {
  open_mode();
  constexpr int kSwitches = 10;
  std::atomic<int> switched{0};
  std::atomic<bool> going{true};
  std::mutex seen_lock;
  std::vector<std::string> mismatched;
  std::thread remote([&] {
    while (going.load() && switched.load() < kSwitches) {
      if (sys->modes_unbuilt() != 0) {
        std::this_thread::yield();
        continue;
      }
      sys->mode_switch(switched.load() % 2 == 0 ? AD : SA);
      ++switched;
    }
  });
  // Every window the GUI thread opens is checked against the objects in place.
  const bool settled = wait_for(
      [&] {
        if (wnd_mode* w = wnd_desktop::get_mode_wnd()) {
          std::lock_guard<parm_model_mutex> model(parm_model_lock());
          if (w->wnd_mode_type != sys->class_type) {
            std::lock_guard<std::mutex> l(seen_lock);
            mismatched.push_back(std::to_string(w->wnd_mode_type) + " over " + std::to_string(sys->class_type));
          }
        }
        return switched.load() == kSwitches && sys->modes_unbuilt() == 0 && parm_base::param_event.load() == 0;
      },
      60000);
  going = false;
  remote.join();
  ASSERT_TRUE(settled);
  EXPECT_TRUE(mismatched.empty()) << testing::PrintToString(mismatched);
  ASSERT_NE(wnd_desktop::get_mode_wnd(), nullptr);
  EXPECT_EQ(wnd_desktop::get_mode_wnd()->wnd_mode_type, sys->class_type);
}

TEST_F(Events, TextsAndLanguageInOneCallTextsFirst) {
  sys->app_parm->sys.language = LG_GERMAN;
  ASSERT_NE(sys->marker, nullptr);
  parm_base::event_add(PARM_EVENT_REFRESH_STR | PARM_EVENT_LANGUAGE);
  desk->sys_event_deal();
  EXPECT_EQ(parm_base::param_event.load(), 0u);
  EXPECT_EQ(window::get_lg(), LG_GERMAN);
}

TEST_F(Events, SetLanguageRefusalsAndNoRewriteForTheSameLanguage) {
  EXPECT_EQ(wnd_desktop::set_language(3), -22);
  std::string web = plat::path("/home/root/resource/web/static/language.json");
  ASSERT_EQ(wnd_desktop::set_language(LG_ENGLISH == window::get_lg() ? LG_GERMAN : LG_ENGLISH), 0);
  ASSERT_TRUE(parm_store::drain());
  std::filesystem::remove(web);
  EXPECT_EQ(wnd_desktop::set_language(window::get_lg()), 0);
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::filesystem::exists(web));
  EXPECT_EQ(wnd_desktop::set_language(LG_CHINESE), 0);
  ASSERT_TRUE(parm_store::drain());
  EXPECT_TRUE(std::filesystem::exists(web));
  EXPECT_EQ(sys->app_parm->sys.language, LG_CHINESE);
}

TEST_F(Events, BlockWrittenBackInPassesWithoutEvents) {
  sys->app_parm->sys.snd_vol = static_cast<uint8_t>(sys->parm_in_stored.sys.snd_vol + 7);
  passes(1);
  EXPECT_EQ(sys->parm_in_stored.sys.snd_vol, sys->app_parm->sys.snd_vol);
}

// The engine's reports: sweep time, uncalibrated flag, an empty restart report.
TEST_F(Events, SweepTimeUncalAndRestartWithoutTask) {
  ASSERT_NE(sys->sw, nullptr);
  double sec = 0.25;
  engine_send(SYNC_MSG_SWEEP_TIME, &sec, sizeof(sec));
  uint8_t on = 1;
  engine_send(SYNC_MSG_UNCAL, &on, 1);
  engine_send(SYNC_MSG_RESTART_DONE, nullptr, 0);
  desk->mtd_msg_deal(nullptr, 0);
  EXPECT_TRUE(parm_base::run_state.MEAS_UNCAL.load());
  EXPECT_NE(sys->sw->str_swt.find("250"), std::string::npos) << sys->sw->str_swt;
  parm_base::run_state.MEAS_UNCAL = false;
}

TEST_F(Events, AutoTuneResultInSaSetsTheFoundSignal) {
  mtd_info_t info{};
  info.set.freq.start = 90e6;
  info.set.freq.stop = 110e6;
  info.set.ampt.ref = -10;
  info.set.ampt.amp = true;
  engine_send(SYNC_MSG_AUTO_TUNE_RST, &info, sizeof(info));
  desk->mtd_msg_deal(nullptr, 0);
  ASSERT_NE(wnd_desktop::get_mode_wnd(), nullptr);
  EXPECT_DOUBLE_EQ(sys->freq->get_center(), 100e6);
  EXPECT_DOUBLE_EQ(sys->freq->get_span(), 20e6);
  EXPECT_DOUBLE_EQ(sys->ampt->ampt->y_attr.ref, -10);
  EXPECT_TRUE(sys->ampt->ampt->preAmp);
  EXPECT_EQ(sys->marker->get_cur_mrk(), 0);
  EXPECT_EQ(sys->marker->mrk_list[0].type, 1);
  EXPECT_DOUBLE_EQ(sys->marker->mrk_list[0].x_arg, 100e6);
}

// An engine that notes, when it is stopped, the centre frequency of the settings it was running on.
double centre_at_stop = NAN;
class stop_probe : public modet::script_engine {
 public:
  ~stop_probe() override {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    parm_system* s = window::parm_sys.load();
    centre_at_stop = s && s->freq ? s->freq->get_center() : NAN;
  }
};

class QuietSa : public deskt::desk_t {
 protected:
  void SetUp() override {
    desk_t::SetUp();
    saved_make = wnd_spectrum::engine_make;
    wnd_spectrum::engine_make = [](parm_system*) -> mtd_meas* { return new stop_probe(); };
  }
  void TearDown() override {
    if (desk) desk->wnd_meas_close();
    wnd_spectrum::engine_make = saved_make;
    desk_t::TearDown();
  }
  void meets_remote_setters(uint64_t event);
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
};

// The running engine reads the mode's objects on its own thread (the load impedance of every point) until
// it stops: the tuning's result stops it with its window before the objects are rebuilt and the found signal
// is set, never after.
TEST_F(QuietSa, AutoTuneStopsTheRunningEngineBeforeItsObjectsAreRebuilt) {
  open_mode();
  const double before = sys->freq->get_center();
  ASSERT_NE(before, 100e6);
  mtd_info_t info{};
  info.set.freq.start = 90e6;
  info.set.freq.stop = 110e6;
  centre_at_stop = NAN;
  engine_send(SYNC_MSG_AUTO_TUNE_RST, &info, sizeof(info));
  desk->mtd_msg_deal(nullptr, 0);
  EXPECT_DOUBLE_EQ(centre_at_stop, before);
  EXPECT_DOUBLE_EQ(sys->freq->get_center(), 100e6);
  EXPECT_NE(wnd_desktop::get_mode_wnd(), nullptr);
}

// Another client's setters run on the dispatch thread under the model's lock while the GUI thread takes
// event (three times): what it writes must be under the same lock (ThreadSanitizer reports either side
// without it). Then, with no client about, the event restores the defaults the first one set.
void QuietSa::meets_remote_setters(uint64_t event) {
  open_mode();
  parm_base::event_add(event);
  passes(1);
  const double defaults = sys->freq->get_center();
  std::atomic<bool> going{true}, draining{true};
  std::thread remote([&] {
    for (int i = 0; going; i++) {
      std::lock_guard<parm_model_mutex> model(parm_model_lock());
      if (sys->freq) (void)sys->freq->set_center(100e6 + 1e3 * (i % 100));
      if (sys->ampt) (void)sys->ampt->set_ref(-10 - i % 20);
    }
  });
  // The engine's part: it takes the records the setters send until the client has ended, so that no setter
  // waits on a full queue.
  std::thread engine([&] {
    while (draining) (void)drain();
  });
  for (int k = 0; k < 3; k++) {
    parm_base::event_add(event);
    passes(1);
  }
  going = false;
  remote.join();
  draining = false;
  engine.join();
  ASSERT_EQ(sys->freq->set_center(123e6), 0);
  parm_base::event_add(event);
  passes(1);
  EXPECT_DOUBLE_EQ(sys->freq->get_center(), defaults);
  EXPECT_NE(wnd_desktop::get_mode_wnd(), nullptr);
}

// The panel's preset key: the record takes its defaults and the objects are rebuilt.
TEST_F(QuietSa, PresetMeetsRemoteSetters) { meets_remote_setters(PARM_EVENT_MODE_PRESET); }

// The settings window's factory reset: every setting cleared and the mode rebuilt.
TEST_F(QuietSa, FactoryResetMeetsRemoteSetters) { meets_remote_setters(PARM_EVENT_FACTORY); }

TEST_F(Events, AutoTuneWithoutDataShowsTheFailure) {
  engine_send(SYNC_MSG_AUTO_TUNE_RST, nullptr, 0);
  desk->mtd_msg_deal(nullptr, 0);
  passes(1);
  EXPECT_TRUE(text_shown("Auto Tune"));
  EXPECT_TRUE(text_shown("Auto Faild!"));
}

TEST_F(Events, AutoTuneOutsideSaChangesNothing) {
  sys->mode_switch(RTSA);
  sys->parameter_init_mode();
  parm_base::event_clear(~0ull);
  mtd_info_t info{};
  info.set.freq.start = 90e6;
  info.set.freq.stop = 110e6;
  double centre = sys->freq->get_center();
  engine_send(SYNC_MSG_AUTO_TUNE_RST, &info, sizeof(info));
  desk->mtd_msg_deal(nullptr, 0);
  EXPECT_EQ(wnd_desktop::get_mode_wnd(), nullptr);
  EXPECT_DOUBLE_EQ(sys->freq->get_center(), centre);
}

}  // namespace
}  // namespace test_desk_events
