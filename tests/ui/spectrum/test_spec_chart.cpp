// The SA chart: label and read-out texts, draw order, overlay geometry, gestures, and what reaches the
// rendered frame (a tone's column, the overlay in zero span).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lvgl_additions/lv_btnbox.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_meas.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_bw.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_sw.h"
#include "probes.h"
#include "spectrum_fixture.h"

namespace test_spec_chart {
namespace {

using spect::spec_t;

// ---- texts -----------------------------------------------------------------------------------------------

class SpecChart : public spec_t {
 protected:
  wnd_spec_chart* chart() { return win->get_spec_chart(); }
  void refresh_chart() {
    chart()->refresh();
    run(10);
  }
  // The window open on a 1001-point sweep from 500 MHz to 1.5 GHz, 0 dBm at the top, 10 dB a division,
  // trace 1 alone shown.
  void open_on_tone_sweep() {
    open();
    (void)win->freq->set_start(500e6);
    (void)win->freq->set_stop(1.5e9);
    (void)win->sw->set_sw_pts(1001);
    sa().ampt.base.y_attr.ref = 0;
    sa().ampt.base.y_attr.div = 10;
    for (int t = 0; t < 6; t++) sa().trace.trace[t].display = t == 0;
  }
};

TEST_F(SpecChart, SweepTimeLabel) {
  const std::string t4000 = parm_base::time_to_str(4000, 2);
  const std::string t1 = parm_base::time_to_str(0.25, 2);
  const struct {
    double swt;
    bool fft;
    std::string want;
  } rows[] = {
      {5000, false, "SWT: >" + t4000 + ", pts: 1001"},
      {0.25, false, "SWT: " + t1 + ", pts: 1001"},
      {0.25, true, "SWT(FFT): " + t1 + ", pts: 1001"},
  };
  for (const auto& r : rows) EXPECT_EQ(wnd_spec_chart::swt_label(r.swt, r.fft, 1001), r.want) << r.swt;

  // On the chart: the actual sweep time and point count, "#" while the time is set by hand.
  open();
  win->sw->fact_swt = 5000;
  sa().sw.base.points = 1001;
  sa().sw.base.AutoSWTTime = false;
  refresh_chart();
  EXPECT_EQ(chart()->bot_text(2, 1), "#SWT: >" + t4000 + ", pts: 1001");
  sa().sw.base.AutoSWTTime = true;
  buf()->data.info.set.sweep.sw_type = SW_TYPE_FFT;
  refresh_chart();
  EXPECT_EQ(chart()->bot_text(2, 1), "SWT(FFT): >" + t4000 + ", pts: 1001");
}

// With automatic sweep time the remote query answers the time the bottom line shows, not the manual one.
TEST_F(SpecChart, TheSweepTimeQueryAnswersTheBottomLineTime) {
  open();
  sa().sw.base.points = 1001;
  buf()->data.info.set.sweep.sw_type = SW_TYPE_DET;
  sa().sw.base.man_swt = 0.001;
  sa().sw.base.AutoSWTTime = true;
  win->sw->set_fact_sw_time(0.06225);
  refresh_chart();
  const double answered = parm_sweep::get_swt(static_cast<void*>(win->sw));
  EXPECT_EQ(chart()->bot_text(2, 1), "SWT: " + parm_base::time_to_str(answered, 2) + ", pts: 1001");
  EXPECT_NEAR(answered, 0.06225, 1e-12);
}

TEST_F(SpecChart, OffsetsBelowATenthLeaveTheirLabelsEmpty) {
  open();
  const struct {
    float ref_ofs;
    double foffset;
    bool shown;
  } rows[] = {{0.05f, 0.05, false}, {-0.05f, -0.05, false}, {3, 1e6, true}};
  for (const auto& r : rows) {
    sa().ampt.base.ofs = r.ref_ofs;
    sa().freq.base.foffset = r.foffset;
    refresh_chart();
    EXPECT_EQ(chart()->top_text(1, 0).rfind("Ref Ofs", 0) == 0, r.shown) << r.ref_ofs;
    EXPECT_EQ(chart()->bot_text(1, 0).rfind("Offset", 0) == 0, r.shown) << r.foffset;
    if (!r.shown) {
      EXPECT_EQ(chart()->top_text(1, 0), "");
      EXPECT_EQ(chart()->bot_text(1, 0), "");
    }
  }
  sa().ampt.base.ofs = 0;
  sa().freq.base.foffset = 0;
}

TEST_F(SpecChart, ScaleAndFrequencyLabels) {
  open();
  sa().ampt.base.scl_type = true;
  refresh_chart();
  EXPECT_EQ(chart()->top_text(0, 0), "Line");
  EXPECT_EQ(chart()->top_text(0, 1), "");
  sa().ampt.base.scl_type = false;
  refresh_chart();
  EXPECT_EQ(chart()->top_text(0, 0), "Log");
  EXPECT_EQ(chart()->top_text(0, 1).rfind("Scale: ", 0), 0u);
  EXPECT_EQ(chart()->bot_text(0, 0).rfind("Start: ", 0), 0u);
  EXPECT_EQ(chart()->bot_text(2, 0).rfind("Stop: ", 0), 0u);
  chart()->botton_dis_cf(true);
  refresh_chart();
  EXPECT_EQ(chart()->bot_text(0, 0), "Center: " + win->freq->shortCenter);
  EXPECT_EQ(chart()->bot_text(2, 0), "Span: " + win->freq->shortSpan);
}

TEST_F(SpecChart, MarkerReadOut) {
  open();
  parm_sa_marker* mk = win->sa_marker;
  ASSERT_NE(mk, nullptr);
  sa().marker.base.curMarker = 2;
  mk->mrk_cur = &mk->mrk_list[2];
  mk->run_cur = &mk->run_list[2];
  mk->mrk_cur->ref_tr = 0;
  mk->run_cur->x_str_pre = "1.000000 GHz";
  mk->run_cur->y_str = "-30.00 dBm";
  sa().trace.trace[0].display = true;
  const struct {
    uint8_t type;
    bool count;
    bool shown;
    std::string e0, e1;
  } rows[] = {
      {MARKER_TYPE_DELTA, false, true, "\xCE\x94Mkr3:", "1.000000 GHz"},
      {MARKER_TYPE_NORMAL, false, true, "Mkr3:", "1.000000 GHz"},
      {MARKER_TYPE_DELTA, true, true, "Cnt3:", mk->get_counter_str()},
      {MARKER_TYPE_CLOSE, false, false, "", ""},
  };
  for (const auto& r : rows) {
    mk->mrk_cur->type = r.type;
    sa().marker.count_sw = r.count;
    refresh_chart();
    EXPECT_EQ(chart()->mrk_text(0), r.e0) << int(r.type) << r.count;
    EXPECT_EQ(chart()->mrk_text(1), r.e1) << int(r.type) << r.count;
    EXPECT_EQ(chart()->mrk_text(2), r.shown ? "Ampt:" : "");
    EXPECT_EQ(chart()->mrk_text(3), r.shown ? "-30.00 dBm" : "");
  }
  // A marker on a hidden trace empties all four.
  mk->mrk_cur->type = MARKER_TYPE_NORMAL;
  sa().marker.count_sw = false;
  sa().trace.trace[0].display = false;
  refresh_chart();
  for (int i = 0; i < 4; i++) EXPECT_EQ(chart()->mrk_text(i), "") << i;
}

TEST_F(SpecChart, DrawOrderPutsTheActiveTraceOnTop) {
  EXPECT_EQ(wnd_spec_chart::draw_order(6, 0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(wnd_spec_chart::draw_order(6, 3), (std::vector<uint8_t>{0, 1, 2, 4, 5, 3}));
  EXPECT_TRUE(wnd_spec_chart::draw_order(0, 0).empty());
}

// ---- overlay geometry ------------------------------------------------------------------------------------

TEST(SpecOverlay, ChannelPowerAndTimeGateEdges) {
  const int32_t x1 = 100, w = 1000, x2 = x1 + w - 1;
  spec_band_t b = spec_overlay::chpwr(10e6, 10e6, x1, w, x2);
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.l, x1);
  EXPECT_EQ(b.r, x2);
  b = spec_overlay::chpwr(20e6, 10e6, x1, w, x2);
  EXPECT_EQ(b.l, x1 - 500);
  EXPECT_EQ(b.r, x2);
  b = spec_overlay::chpwr(2e6, 10e6, x1, w, x2);
  EXPECT_EQ(b.l, x1 + 400);
  EXPECT_EQ(b.r, x1 + 600);

  b = spec_overlay::tpwr(0.25, 3.0, 1.0, x1, w, x2);
  EXPECT_EQ(b.l, x1 + 250);
  EXPECT_EQ(b.r, x2) << "a gate beyond the sweep ends at the panel's right edge";
}

TEST(SpecOverlay, AdjacentChannelSides) {
  const int32_t x1 = 0, w = 1000, x2 = 999;
  const struct {
    uint8_t side;
    bool lower, upper;
  } rows[] = {{0, true, true}, {1, true, false}, {2, false, true}};
  for (const auto& r : rows) {
    spec_band_t b[3];
    spec_overlay::acp(2e6, 1e6, 3e6, r.side, 10e6, x1, w, x2, b);
    EXPECT_TRUE(b[0].ok);
    EXPECT_EQ(b[1].ok, r.lower) << int(r.side);
    EXPECT_EQ(b[2].ok, r.upper) << int(r.side);
    EXPECT_EQ(b[0].l, 400);
    EXPECT_EQ(b[0].r, 600);
    if (r.lower) {
      EXPECT_EQ(b[1].l, 150);
      EXPECT_EQ(b[1].r, 250);
    }
    if (r.upper) {
      EXPECT_EQ(b[2].l, 750);
      EXPECT_EQ(b[2].r, 850);
    }
  }
}

TEST(SpecOverlay, ToiNumbersOnlyInsideTheResult) {
  EXPECT_EQ(spec_overlay::toi_point(1.5e9, 1e9, 2e9, 1001), 500);
  EXPECT_EQ(spec_overlay::toi_point(0.9e9, 1e9, 2e9, 1001), -1);
  EXPECT_EQ(spec_overlay::toi_point(2.1e9, 1e9, 2e9, 1001), -1);
  EXPECT_EQ(spec_overlay::toi_point(2e9, 1e9, 2e9, 1001), 1000);
}

// Zero span (and a TOI result whose start equals its stop): no band, no number; the sanitizer stops the
// test on any undefined conversion.
TEST(SpecOverlay, ZeroSpanDrawsNoOverlay) {
  for (double span : {0.0, -1.0, std::nan("")}) {
    EXPECT_FALSE(spec_overlay::chpwr(1e6, span, 0, 1000, 999).ok) << span;
    spec_band_t a[3], c[2];
    spec_overlay::acp(1e6, 1e6, 2e6, 0, span, 0, 1000, 999, a);
    for (const auto& b : a) EXPECT_FALSE(b.ok) << span;
    spec_overlay::cnr(1e6, 1e6, 2e6, span, 0, 1000, c);
    for (const auto& b : c) EXPECT_FALSE(b.ok) << span;
    EXPECT_FALSE(spec_overlay::tpwr(0, 1, span, 0, 1000, 999).ok) << span;
  }
  EXPECT_EQ(spec_overlay::toi_point(1e9, 1e9, 1e9, 1001), -1);
}

// ---- rendered frame --------------------------------------------------------------------------------------

// Blue pixels of the overlay inside the wave panel.
size_t blue_in(spec_t& f, lv_obj_t* panel) {
  lv_area_t a;
  lv_obj_get_coords(panel, &a);
  return f.count(a, 0x0000FF, true);
}

// Channel power selected, the objects rebuilt, then a span of 0 through the frequency object: the chart
// keeps redrawing, without the overlay.
TEST_F(SpecChart, ChannelPowerInZeroSpanDrawsNoOverlay) {
  sys->meas->measure_select(MEASURE_CHPWR);
  sys->mode_switch(AD);
  sys->parameter_init_mode();
  sys->mode_switch(SA);
  sys->parameter_init_mode();
  ASSERT_EQ(sa().meas.base.meas_opt, MEASURE_CHPWR);
  open();
  win->refresh();
  sync();
  lv_obj_t* panel = chart()->get_wave_panel();
  EXPECT_GT(blue_in(*this, panel), 0u) << "the band shows while the span is not 0";
  (void)win->freq->set_span(0);
  ASSERT_EQ(sa().freq.base.stop - sa().freq.base.start, 0);
  for (int i = 0; i < 3; i++) {
    win->refresh();
    sync();
  }
  EXPECT_EQ(blue_in(*this, panel), 0u);
}

// A crafted result with a tone at 1 GHz in a 500 MHz .. 1.5 GHz sweep: the highest pixel of trace 1's
// colour lies in the column of 1 GHz.
TEST_F(SpecChart, ToneShowsInItsColumn) {
  open_on_tone_sweep();
  craft(500e6, 1.5e9, -90, -30, 1);
  win->set_mtd_data(win->mtd_rst_data);
  win->refresh();
  sync();
  lv_obj_t* panel = chart()->get_wave_panel();
  lv_area_t a;
  lv_obj_get_coords(panel, &a);
  const uint32_t rgb = lv_color_to32(win->trace_s[0].color) & 0xFFFFFF;
  int32_t top_row = a.y2 + 1, top_col = -1;
  for (int32_t y = a.y1; y <= a.y2 && top_col < 0; y++)
    for (int32_t x = a.x1; x <= a.x2; x++)
      if (px(x, y) == rgb) {
        top_row = y, top_col = x;
        break;
      }
  ASSERT_GE(top_col, 0) << "trace 1 drawn";
  const int32_t want = a.x1 + chart()->get_x_crd_by_val(1e9);
  EXPECT_NEAR(top_col, want, 1);
  EXPECT_LT(top_row, a.y1 + (a.y2 - a.y1) / 2) << "-30 dBm lies in the upper half of a 0 dBm reference";
}

// Results fetched through the pass as the desktop runs it: a result, passes that hand nothing over (the
// sweep held), then a new result written into the same buffer. The chart keeps each trace's columns while
// nothing is handed over and makes them again from the new result; the marker reads the new level.
TEST_F(SpecChart, ANewResultAfterPassesWithoutAHandOverReachesTheColumnsAndTheMarker) {
  open_on_tone_sweep();
  auto* e = new modet::script_engine;  // deleted by the window
  win->mtd_meas_p = e;
  parm_sa_marker* mk = win->sa_marker;
  ASSERT_NE(mk, nullptr);
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  ASSERT_EQ(mk->set_x_real(1.25e9, 0), 0);
  // A 1001-point sweep over -90 dBm with a tone at point p.
  auto result = [&](uint32_t p, float dbm) {
    e->edit([&](mtd_result_t* r) {
      r->info.set.freq.start = 500e6;
      r->info.set.freq.stop = 1.5e9;
      r->info.set.ampt.load = 50;
      r->info.set.BW.rbw = 300e3;
      r->info.set.sweep.points = 1001;
      r->info.status.pt_idx = 1001;
      for (int t = 0; t < 6; t++) {
        r->trace[t].attr.update = true;
        std::fill(r->trace[t].buff, r->trace[t].buff + 1001, -90.0f);
        r->trace[t].buff[p] = dbm;
      }
    });
    e->publish();
  };
  lv_obj_t* panel = chart()->get_wave_panel();
  const uint32_t rgb = lv_color_to32(win->trace_s[0].color) & 0xFFFFFF;
  // The highest row (panel-relative) the trace reaches within a column of f either side; -1 for none. The
  // marker stands at 1.25 GHz, away from the 0.75 GHz column looked at.
  auto top_row = [&](double f) {
    lv_area_t a;
    lv_obj_get_coords(panel, &a);
    const int32_t c = a.x1 + chart()->get_x_crd_by_val(f);
    for (int32_t y = a.y1; y <= a.y2; y++)
      for (int32_t x = c - 1; x <= c + 1; x++)
        if (px(x, y) == rgb) return y - a.y1;
    return -1;
  };

  result(250, -30);  // 0.75 GHz
  win->get_mtd_data();
  win->refresh();  // the settings written above
  sync();
  const int32_t tone_row = chart()->get_y_crd_by_val(-30), floor_row = chart()->get_y_crd_by_val(-90);
  ASSERT_LT(tone_row, floor_row);
  EXPECT_NEAR(top_row(0.75e9), tone_row, 1);
  EXPECT_NEAR(mk->run_list[0].y_val, -90, 0.01);

  e->state = MEAS::STOP;
  const uint64_t made = chart()->col_cache_builds();
  for (int i = 0; i < 5; i++) {
    win->get_mtd_data();
    lv_obj_invalidate(panel);
    sync();
  }
  EXPECT_EQ(chart()->col_cache_builds(), made) << "the columns of a held result are made once";
  EXPECT_NEAR(top_row(0.75e9), tone_row, 1);

  result(750, -20);  // the same buffer, a new sweep: the tone at the marker's 1.25 GHz
  win->get_mtd_data();
  sync();
  EXPECT_NEAR(top_row(0.75e9), floor_row, 1) << "the old tone's column shows the new result";
  EXPECT_NEAR(mk->run_list[0].y_val, -20, 0.01) << "the marker reads the new result";
}

// A limit line loaded before the first sweep: a result whose traces hold no measured point yet draws no
// verdict; the first sweep draws Pass or Fail.
TEST_F(SpecChart, NoVerdictBeforeTheFirstSweep) {
  open_on_tone_sweep();
  auto* e = new modet::script_engine;  // deleted by the window
  win->mtd_meas_p = e;
  parm_meas* m = sys->meas;
  const sa_pt_t line[] = {{500e6, -60}, {1.5e9, -60}};
  parm_meas::set_limit_data(m, 0, line, 2);
  m->meas_str->limits[0].trace = 0;
  const uint32_t green = lv_color_to32(window::color_green) & 0xFFFFFF;
  const uint32_t red = lv_color_to32(window::color_red) & 0xFFFFFF;
  const struct {
    bool swept;
    float level;  // dBm, every point
    limit_rst_t verdict;
  } rows[] = {
      {false, 0, LIMIT_OFF},
      {true, -80, LIMIT_PASS},
      {true, -40, LIMIT_FAIL},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.swept ? std::to_string(r.level) : std::string("not swept"));
    e->edit([&](mtd_result_t* res) {
      mark_unmeasured(res);
      res->info.set.freq.start = 500e6;
      res->info.set.freq.stop = 1.5e9;
      res->info.set.ampt.load = 50;
      res->info.set.sweep.points = 1001;
      if (r.swept) {
        std::fill(res->trace[0].buff, res->trace[0].buff + 1001, r.level);
        res->info.status.pt_idx = 1001;
      }
    });
    e->publish();
    win->get_mtd_data();
    win->refresh();
    lv_obj_invalidate(lv_scr_act());
    sync();
    EXPECT_EQ(int(m->limit_test_rst), int(r.verdict));
    const lv_area_t a = chart()->verdict_area();
    if (r.verdict == LIMIT_OFF) {
      EXPECT_LT(a.x2, a.x1) << "no verdict drawn";
      continue;
    }
    ASSERT_GE(a.x2, a.x1) << "a verdict drawn";
    int n = 0;
    const uint32_t want = r.verdict == LIMIT_PASS ? green : red;
    for (int32_t y = a.y1; y <= a.y2; y++)
      for (int32_t x = a.x1; x <= a.x2; x++) n += px(x, y) == want;
    EXPECT_GT(n, 20);
  }
}

// ---- gestures ----------------------------------------------------------------------------------------------

// The display line's object on the chart's panel (null when the chart has none).
lv_obj_t* display_line(lv_obj_t* panel) {
  for (uint32_t i = 0; i < lv_obj_get_child_cnt(panel); i++) {
    lv_obj_t* o = lv_obj_get_child(panel, int32_t(i));
    if (lv_obj_get_user_data(o) == reinterpret_cast<void*>(&parm_meas::set_displayline_vec)) return o;
  }
  return nullptr;
}

// Dragging the display line down lowers its level by what the drag spans on the chart's scale (the line's
// handler once took the measurement object for the chart and ended the program).
TEST_F(SpecChart, DraggingTheDisplayLineDownLowersItsLevel) {
  open_on_tone_sweep();
  ASSERT_EQ(win->sa_meas->set_DisplayLine(-50), 0);
  ASSERT_TRUE(win->sa_meas->set_DisplayLineSW(true));
  craft(500e6, 1.5e9, -90, -30, 1);
  win->set_mtd_data(win->mtd_rst_data);
  win->refresh();
  sync();
  lv_obj_t* panel = chart()->get_wave_panel();
  lv_obj_t* line = display_line(panel);
  ASSERT_NE(line, nullptr);
  ASSERT_FALSE(lv_obj_has_flag(line, LV_OBJ_FLAG_HIDDEN)) << "the line is drawn";
  lv_obj_update_layout(line);
  const lv_point_t at{lv_coord_t((line->coords.x1 + line->coords.x2) / 2), line->coords.y1};
  const int down = lv_obj_get_height(panel) / 10;  // a division
  touch({at});
  run(10);
  for (int i = 1; i <= 10; i++) {
    touch({lv_point_t{at.x, lv_coord_t(at.y + down * i / 10)}});
    run(10);
  }
  lift();
  run(20);
  EXPECT_NEAR(sa().meas.base.display_dbm, -60, 2) << "a division of 10 dB down";
}

// A remote client moves the display line and the marker on the dispatch thread under the model's lock while
// the user drags them on the chart (ThreadSanitizer reports either side without the lock of the drag's
// dispatch). With no client about, a drag of the marker to the right moves it up in frequency.
TEST_F(SpecChart, MarkerAndLineDragsMeetRemoteSetters) {
  open_on_tone_sweep();
  ASSERT_EQ(win->sa_meas->set_DisplayLine(-50), 0);
  ASSERT_TRUE(win->sa_meas->set_DisplayLineSW(true));
  win->sa_marker->set_type(MARKER_TYPE_NORMAL, 0);
  ASSERT_EQ(win->sa_marker->set_x_val(1e9), 0);
  craft(500e6, 1.5e9, -90, -30, 1);
  win->set_mtd_data(win->mtd_rst_data);
  for (int i = 0; i < 2; i++) {
    win->refresh();
    sync();
  }
  lv_obj_t* panel = chart()->get_wave_panel();
  lv_obj_t* line = display_line(panel);
  lv_obj_t* marker = chart()->get_mrk_obj(0);
  ASSERT_NE(line, nullptr);
  ASSERT_NE(marker, nullptr);
  ASSERT_FALSE(lv_obj_has_flag(marker, LV_OBJ_FLAG_HIDDEN)) << "the marker is drawn";
  // The finger goes down on o and moves by (dx, dy) in five steps.
  auto drag = [&](lv_obj_t* o, lv_coord_t dx, lv_coord_t dy) {
    lv_obj_update_layout(o);
    const lv_point_t at{lv_coord_t((o->coords.x1 + o->coords.x2) / 2), lv_coord_t((o->coords.y1 + o->coords.y2) / 2)};
    touch({at});
    run(10);
    for (int i = 1; i <= 5; i++) {
      touch({lv_point_t{lv_coord_t(at.x + dx * i / 5), lv_coord_t(at.y + dy * i / 5)}});
      run(10);
    }
    lift();
    run(20);
  };
  auto client = remote_client([&](int i) {
    (void)win->sa_meas->set_DisplayLine(-40 - i % 20);
    (void)win->sa_marker->set_x_val(0.9e9 + 1e6 * (i % 100));
  });
  for (int k = 0; k < 4; k++) {
    drag(line, 0, lv_coord_t(k % 2 ? -20 : 20));
    drag(marker, lv_coord_t(k % 2 ? -20 : 20), 0);
  }
  client.reset();
  ASSERT_EQ(win->sa_marker->set_x_val(1e9), 0);
  for (int i = 0; i < 2; i++) {
    win->refresh();
    sync();
  }
  drag(marker, 40, 0);
  EXPECT_GT(win->sa_marker->mrk_list[0].x_arg, 1e9 + 1e6);
}

// A remote client moves the centre and switches the resolution bandwidth's coupling on the dispatch thread
// under the model's lock while the user opens and closes the chart's first bottom pop-up, whose items show the
// centre, the start and the bandwidth (ThreadSanitizer reports the items' reads without the lock). Opened
// with no client about, its first item shows the centre.
TEST_F(SpecChart, TheBottomPopUpMeetsRemoteSetters) {
  open();
  menu_item* first = chart_probe::bottom_item(chart(), 0);
  ASSERT_NE(first, nullptr);
  auto client = remote_client([&](int i) {
    (void)win->freq->set_center(1e9 + 1e3 * (i % 100));
    (void)win->bw->set_AutoRBW(i % 2);
  });
  for (int k = 0; k < 10; k++) {
    lv_btnbox_open_box(menu_item_probe::btn(first));
    run(10);
    EXPECT_FALSE(first->child_items.empty());
    lv_btnbox_close_all();
    run(10);
  }
  client.reset();
  ASSERT_EQ(win->freq->set_center(1.25e9), 0);
  lv_btnbox_open_box(menu_item_probe::btn(first));
  run(10);
  ASSERT_FALSE(first->child_items.empty());
  const std::string shown = lv_label_get_text(menu_item_probe::label_value(first->child_items[0]));
  EXPECT_EQ(shown.rfind("1.25", 0), 0u) << shown;
  lv_btnbox_close_all();
}

class SpecGesture : public spec_t {
 protected:
  void SetUp() override {
    spec_t::SetUp();
    open();
    target = lv_obj_create(lv_scr_act());
    lv_obj_set_size(target, 1000, 500);
    lv_obj_update_layout(target);
  }
  void TearDown() override {
    lv_obj_del(target);
    spec_t::TearDown();
  }
  void freq(double start, double stop) {
    sa().freq.base.start = start;
    sa().freq.base.stop = stop;
    sa().freq.base.foffset = 0;
  }
  double center() { return (sa().freq.base.start + sa().freq.base.stop) / 2; }
  lv_obj_t* target = nullptr;
};

TEST_F(SpecGesture, DragsMoveCentreAndReferenceAgainstTheFinger) {
  freq(950e6, 1050e6);
  win->chart_gesture_handle(target, LV_GES_MV_H, lv_point_t{1000, 0});
  EXPECT_NEAR(center(), 900e6, 1);
  freq(950e6, 1050e6);
  win->chart_gesture_handle(target, LV_GES_MV_H, lv_point_t{-250, 0});
  EXPECT_NEAR(center(), 1025e6, 1);

  ASSERT_EQ(win->ampt->set_ref(-60), 0);
  ASSERT_EQ(win->ampt->set_YScale(5), 0);
  win->chart_gesture_handle(target, LV_GES_MV_V, lv_point_t{0, 500});
  EXPECT_NEAR(sa().ampt.base.y_attr.ref, -10, 1e-9) << "ten divisions up";
  win->chart_gesture_handle(target, LV_GES_MV_V, lv_point_t{0, -25});
  EXPECT_NEAR(sa().ampt.base.y_attr.ref, -12.5, 1e-9);
}

// A shift beyond 32 bits of hertz (a fast swipe over a wide span on a narrow chart) keeps its size and
// direction.
TEST_F(SpecGesture, WideShiftIsNotWrapped) {
  lv_obj_set_size(target, 100, 500);
  lv_obj_update_layout(target);
  freq(0, 1e9);
  win->chart_gesture_handle(target, LV_GES_MV_H, lv_point_t{-220, 0});
  EXPECT_NEAR(center(), 0.5e9 + 2.2e9, 1);
}

TEST_F(SpecGesture, PinchesChangeSpanOrSweepTimeAndScale) {
  freq(950e6, 1050e6);
  win->chart_gesture_handle(target, LV_GES_ZM_H, lv_point_t{-500, 0});
  EXPECT_NEAR(sa().freq.base.stop - sa().freq.base.start, 150e6, 1);
  freq(950e6, 1050e6);
  win->chart_gesture_handle(target, LV_GES_ZM_H, lv_point_t{500, 0});
  EXPECT_NEAR(sa().freq.base.stop - sa().freq.base.start, 50e6, 1);

  // Zero span, and 9.9 Hz apart: the pinch sets the sweep time, the drag does nothing.
  for (double gap : {0.0, 9.9}) {
    ASSERT_EQ(win->sw->set_swt(0.1), 0);
    win->sw->fact_swt = 0.1;
    freq(1e9, 1e9 + gap);
    win->chart_gesture_handle(target, LV_GES_ZM_H, lv_point_t{500, 0});
    EXPECT_NEAR(sa().sw.base.man_swt, 0.05, 1e-9) << gap;
    EXPECT_NEAR(sa().freq.base.stop - sa().freq.base.start, gap, 1e-6);
  }
  freq(1e9, 1e9);
  win->chart_gesture_handle(target, LV_GES_MV_H, lv_point_t{400, 0});
  EXPECT_EQ(sa().freq.base.start, 1e9);

  ASSERT_EQ(win->ampt->set_YScale(10), 0);
  win->chart_gesture_handle(target, LV_GES_ZM_V, lv_point_t{0, 0});
  EXPECT_EQ(sa().ampt.base.y_attr.div, 9) << "vec.y 0 lowers the scale";
  win->chart_gesture_handle(target, LV_GES_ZM_V, lv_point_t{0, -3});
  EXPECT_EQ(sa().ampt.base.y_attr.div, 10);
}

TEST_F(SpecGesture, HarmonicsPassesOnlyVerticalGestures) {
  EXPECT_EQ(chart_probe::mask(win->get_spec_chart()), GES_CTRL_ALL);
  sa().meas.base.meas_opt = MEASURE_HARMONICS;
  win->menu_page_changed_cb(MENU_PAGE_MEASSETUP, MENU_PAGE_MEAS);
  EXPECT_EQ(chart_probe::mask(win->get_spec_chart()), GES_CTRL_VER_MV | GES_CTRL_VER_ZM);
  win->get_spec_chart()->refresh();
  EXPECT_TRUE(win->get_spec_chart()->bottom_hidden());
}

}  // namespace
}  // namespace test_spec_chart
