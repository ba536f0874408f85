// The EMI window inside the desktop: opened for the EMI mode, told of a resumed scan, and exported from
// another thread while the desktop switches modes.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "desk_fixture.h"
#include "parameter/base/sync_msg.h"
#include "parameter/mode_records/mode_layout.h"
#include "ui/emi/wnd_emi.h"

namespace test_emi_desk {
namespace {

class EmiDesk : public deskt::desk_t {
 protected:
  void SetUp() override {
    desk_t::SetUp();
    saved_make = wnd_emi::engine_make;
    // A quiet engine: the tests fill the window's buffer themselves.
    wnd_emi::engine_make = [](parm_system*) -> mtd_meas* { return new modet::script_engine(); };
  }
  void TearDown() override {
    if (desk) desk->wnd_meas_close();
    wnd_emi::engine_make = saved_make;
    desk_t::TearDown();
  }
  wnd_emi* emi_wnd() { return dynamic_cast<wnd_emi*>(wnd_desktop::get_mode_wnd()); }
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
};

TEST_F(EmiDesk, TheEmiModeOpensTheEmiWindowAndTheResumeMessageReachesIt) {
  sys->mode_switch(EMI);
  open_mode();
  ASSERT_NE(emi_wnd(), nullptr);
  EXPECT_EQ(emi_wnd()->wnd_mode_type, EMI);
  EXPECT_FALSE(emi_wnd()->get_state_completed());
  engine_send(SYNC_MSG_EMI_RESUMED, nullptr, 0);
  passes(3);
  EXPECT_TRUE(emi_wnd()->get_state_completed());

  // Outside EMI the message is dropped.
  sys->mode_switch(SA);
  passes(3);
  ASSERT_EQ(emi_wnd(), nullptr);
  engine_send(SYNC_MSG_EMI_RESUMED, nullptr, 0);
  passes(3);
  EXPECT_EQ(wnd_desktop::get_mode_wnd()->wnd_mode_type, SA);
}

// The export reads the open window under the guard: while the desktop switches between EMI and SA it
// writes either nothing (another mode) or one whole EMI result, never a torn or foreign one.
TEST_F(EmiDesk, AnExportFromAnotherThreadDuringModeSwitchesIsWholeOrRefused) {
  std::atomic<bool> stop{false};
  std::atomic<int> written{0}, refused{0}, bad{0};
  const std::string path = dir + "/export.csv";
  std::thread saver([&] {
    while (!stop) {
      std::remove(path.c_str());
      const int rc = wnd_emi::save_open_trace(path, 0);
      if (rc != 0) {
        refused++;
        continue;
      }
      written++;
      std::ifstream f(path);
      std::string line;
      bool data = false;
      int lines = 0;
      std::string level;
      while (std::getline(f, line)) {
        if (line == "DATA") data = true;
        if (!data || line.rfind("Range", 0) == 0 || line == "DATA") continue;
        const std::string v = line.substr(line.find(',') + 2);
        if (level.empty()) level = v;
        if (v != level) bad++;
        lines++;
      }
      if (lines != 300 && lines != 0) bad++;  // 0: the window had no result yet
    }
  });
  float gen = -10;
  for (int k = 0; k < 6; k++) {
    sys->mode_switch(k % 2 == 0 ? EMI : SA);
    passes(3);
    if (wnd_emi* w = emi_wnd()) {
      // A result of two ranges whose levels all name this window.
      std::lock_guard<wnd_mode_mutex> g(wnd_mode::mode_lock());
      mtd_emi_result* r = w->get_result();
      r->sw_info.count = 2;
      r->sw_info.points[0] = 100;
      r->sw_info.points[1] = 200;
      r->sw_info.start[0] = 30e6, r->sw_info.stop[0] = 100e6;
      r->sw_info.start[1] = 100e6, r->sw_info.stop[1] = 1e9;
      gen -= 1;
      for (float& v : r->data.trace[0].buff) v = gen;
    }
    passes(10);
  }
  stop = true;
  saver.join();
  EXPECT_GT(written.load(), 0);
  EXPECT_GT(refused.load(), 0);
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace test_emi_desk
