// The screen copy a remote capture reads (":DISPlay:DATA?", ":DISPlay:ZBmp?", the websocket picture), asked
// right after the GUI took something new for the screen: a result handed to the chart, a keypad, a message
// box, a mode window. The fixture's clock stands still from the request on, so the display's own refresh never
// comes due: the capture holds the new picture only if the pass that serves it draws the screen first.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "desk_fixture.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_sw.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/language/lg_log.h"
#include "ui/spectrum/wnd_spec_chart.h"

namespace test_desk_capture {
namespace {

constexpr double START = 500e6, STOP = 1.5e9;
constexpr uint32_t POINTS = 1001;

int keep_value(void*, double, std::string*) { return 0; }

class Capture : public deskt::quiet_desk_t {
 protected:
  // The SA window on its quiet engine: 1001 points from 500 MHz to 1.5 GHz, trace 1 alone shown.
  void open_sa() {
    open_mode();
    ASSERT_NE(win(), nullptr);
    ASSERT_NE(engine(), nullptr);
    ASSERT_EQ(sys->freq->set_start(START), 0);
    ASSERT_EQ(sys->freq->set_stop(STOP), 0);
    ASSERT_EQ(sys->sw->set_sw_pts(POINTS), 0);
    for (int t = 0; t < 6; t++) rec(sys->app_parm->parm_SA).trace.trace[t].display = t == 0;
    parm_base::clear_update(true);
    passes(30);
  }
  static wnd_spectrum* win() { return dynamic_cast<wnd_spectrum*>(wnd_desktop::get_mode_wnd()); }
  static modet::script_engine* engine() {
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    return w ? dynamic_cast<modet::script_engine*>(w->mtd_meas_p.load()) : nullptr;
  }
  // The engine publishes a whole sweep from start to stop over -90 dBm with a -30 dBm tone at point p, for
  // the next pass.
  static void publish_tone_at(uint32_t p, double start = START, double stop = STOP) {
    engine()->edit([p, start, stop](mtd_result_t* r) {
      r->info.set.freq.start = start;
      r->info.set.freq.stop = stop;
      r->info.set.ampt.load = 50;
      r->info.set.sweep.points = POINTS;
      r->info.status.pt_idx = POINTS;
      r->trace[0].attr.update = true;
      std::fill(r->trace[0].buff, r->trace[0].buff + POINTS, -90.0f);
      r->trace[0].buff[p] = -30.0f;
    });
    engine()->publish();
  }

  // `readers` captures asked at once on threads of their own, then the GUI passes (on the clock standing
  // still) until one has taken the copy for them; the pictures, rows top to bottom, 4 bytes a pixel (blue,
  // green, red, alpha). No pass runs after the one that served them.
  std::vector<std::vector<uint8_t>> capture(int readers = 1) {
    const size_t n = size_t(readers);
    std::vector<std::vector<uint8_t>> pics(n);
    std::vector<int> rc(n, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; i++)
      threads.emplace_back([&, i] { rc[i] = window::sc_read_pixels(uint32_t(test_wait::ms(10000)), pics[i]); });
    const bool asked = test_wait::until([&] { return window::sc_waiting() == uint32_t(n); }, 10000, 1);
    // The pass that copies is the last: the count it served is recorded before it returns.
    const auto until = test_wait::deadline(std::chrono::seconds(10));
    while (asked && window::sc_waiting() != 0 && std::chrono::steady_clock::now() < until) desk->gui_pass();
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(asked) << "the requests were never counted";
    for (size_t i = 0; i < n; i++) {
      EXPECT_EQ(rc[i], 0) << "reader " << i;
      if (rc[i] != 0) pics[i].clear();
    }
    return pics;
  }
  static uint32_t rgb_at(const std::vector<uint8_t>& pic, int32_t x, int32_t y) {
    const uint8_t* p = &pic[(size_t(y) * SCR_W + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // The middle of trace 1's pixels on the highest row of the chart's plot that holds any; -1 when none.
  int32_t peak_column(const std::vector<uint8_t>& pic) {
    if (pic.size() != size_t(SCR_W) * SCR_H * 4) return -1;
    lv_area_t a;
    lv_obj_get_coords(win()->get_spec_chart()->get_wave_panel(), &a);
    const uint32_t trace = lv_color_to32(win()->trace_s[0].color) & 0xFFFFFF;
    for (int32_t y = a.y1; y <= a.y2; y++) {
      int32_t first = -1, last = -1;
      for (int32_t x = a.x1; x <= a.x2; x++)
        if (rgb_at(pic, x, y) == trace) last = x, first = first < 0 ? x : first;
      if (first >= 0) return (first + last) / 2;
    }
    return -1;
  }
  int32_t column_of(uint32_t p) {
    wnd_spec_chart* c = win()->get_spec_chart();
    lv_area_t a;
    lv_obj_get_coords(c->get_wave_panel(), &a);
    return a.x1 + c->get_x_crd_by_val(START + (STOP - START) * p / (POINTS - 1));
  }
  // The pixels where a capture differs from the whole screen drawn afresh now, with no pass since it.
  size_t differs_from_screen(const std::vector<uint8_t>& pic) {
    if (pic.size() != size_t(SCR_W) * SCR_H * 4) return size_t(SCR_W) * SCR_H;
    lv_obj_invalidate(lv_scr_act());
    lv_obj_invalidate(lv_layer_top());
    lv_obj_invalidate(lv_layer_sys());
    sync();
    size_t n = 0;
    for (int32_t y = 0; y < SCR_H; y++)
      for (int32_t x = 0; x < SCR_W; x++) n += rgb_at(pic, x, y) != px(x, y);
    return n;
  }
};

// A result handed over and a capture asked at once, the tone moving between two columns: every capture
// holds the trace of the result before it, also when two readers ask together.
TEST_F(Capture, ACaptureAskedRightAfterAHandOverHoldsTheNewTrace) {
  open_sa();
  if (HasFatalFailure()) return;
  const struct {
    uint32_t point;
    int readers;
  } rows[] = {{250, 1}, {750, 1}, {250, 2}, {750, 2}, {250, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE("tone at point " + std::to_string(r.point) + ", " + std::to_string(r.readers) + " reader(s)");
    publish_tone_at(r.point);
    const int handed = engine()->fetches;
    for (const std::vector<uint8_t>& pic : capture(r.readers))
      EXPECT_NEAR(peak_column(pic), column_of(r.point), 1) << "the trace's peak column in the capture";
    EXPECT_GT(engine()->fetches, handed);
    passes(10);  // the display's refreshes come due: the screen shows this trace before the next result
  }
}

// A span changed (as a remote command changes it) and a sweep of the new span handed over, then a capture
// at once, as a script asks for one right after "*OPC?": the trace stands on the axis of the span in force,
// not on the one the display's periodic refresh (which never comes due here) last drew.
TEST_F(Capture, ACaptureRightAfterASpanChangeDrawsTheNewSweepOnTheNewAxis) {
  open_sa();
  if (HasFatalFailure()) return;
  // A sweep over the chart's whole axis puts point 250 in this column, whatever the span.
  const int32_t column = column_of(250);
  constexpr double start = 1e9, stop = 2e9;  // on the old axis, point 250 of this sweep is its point 750
  ASSERT_EQ(sys->freq->set_start(start), 0);
  ASSERT_EQ(sys->freq->set_stop(stop), 0);
  parm_base::clear_update(true);
  publish_tone_at(250, start, stop);
  EXPECT_NEAR(peak_column(capture().front()), column, 1) << "the trace's peak column in the capture";
}

// A mode window's "loading" spinner whose work has ended (the engine already measures, as after "*RST" and a
// single's "*OPC?") is gone from a capture asked at once, though its own poll never comes due here.
TEST_F(Capture, AProgressBoxWhoseWorkEndedIsGoneFromACaptureAskedAtOnce) {
  open_sa();
  if (HasFatalFailure()) return;
  std::atomic<int> pct{0};
  new dialog_progress_bar("Loading", &pct, nullptr, nullptr);
  const std::vector<uint8_t> with_box = capture().front();
  ASSERT_NE(dialog_progress_bar::instance, nullptr);
  pct = 100;
  const std::vector<uint8_t> pic = capture().front();
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  ASSERT_FALSE(pic.empty());
  EXPECT_TRUE(pic != with_box) << "the box's end reached the capture";
  EXPECT_EQ(differs_from_screen(pic), 0u) << "pixels of the capture that the screen drawn then does not show";
}

// While a keypad opens, a message box comes up or a mode window is built, a capture asked meanwhile shows
// the screen as the GUI drew it after the request: the whole screen drawn afresh then is the same picture.
TEST_F(Capture, ACaptureAskedAsTheScreenChangesShowsItAsDrawnAfterTheRequest) {
  open_sa();
  if (HasFatalFailure()) return;
  const struct {
    const char* what;
    int readers;
    std::function<void()> change;
  } rows[] = {
      {"a keypad opened", 1,
       [this] {
         new dialog_keypad(desk->menu_panel_obj(), "Center Freq", "1 GHz", dialog_keypad::KEYPAD_UNIT_FREQ, keep_value,
                           nullptr, nullptr, LV_ALIGN_DEFAULT);
       }},
      {"a message box raised for the pass", 2, [] { window::add_lg_msg(MSG_PK_INV, 0); }},
      {"a mode change raised for the pass", 1,
       [this] {
         sys->mode_switch(RTSA);
         parm_base::event_add(PARM_EVENT_MODE_CHANGE);
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<uint8_t> before = capture().front();
    r.change();
    for (const std::vector<uint8_t>& pic : capture(r.readers)) {
      ASSERT_FALSE(pic.empty());
      EXPECT_TRUE(pic != before) << "the change reached the capture";
      EXPECT_EQ(differs_from_screen(pic), 0u) << "pixels of the capture that the screen drawn then does not show";
    }
  }
  ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 30000));
}

}  // namespace
}  // namespace test_desk_capture
