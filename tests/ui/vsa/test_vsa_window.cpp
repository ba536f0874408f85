// The VSA window on the mode-window fixture: what each trace window becomes for its data kind and format,
// the hand-over of a result into the trace buffers, selection and enlargement, markers, gestures, the
// format choice and the top bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>

#include "lvgl_additions/lv_btnbox.h"
#include "probes.h"
#include "ui/base/dialog_keypad.h"
#include "ui/language/lg_pack.h"
#include "vsa_fixture.h"

namespace test_vsa_window {
namespace {

using vsat::vsa_t;
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

bool all_neg_inf(const float* b, uint32_t n) {
  return std::all_of(b, b + n, [](float v) { return std::isinf(v) && v < 0; });
}

class VsaWindow : public vsa_t {};

TEST_F(VsaWindow, DefaultRecordOpensFourWindowsInTheGrid) {
  open();
  EXPECT_EQ(win->mtd_rst_size, sizeof(mtd_vsa_result_t));
  EXPECT_EQ(static_cast<void*>(win->mtd_rst_data), static_cast<void*>(buf()));
  EXPECT_EQ(win->menu_page_get(MENU_PAGE_TG)->invalid, 1);
  for (int n = 0; n < 4; n++) {
    ASSERT_NE(chart(n), nullptr) << n;
    EXPECT_EQ(lv_obj_get_index(chart(n)->get_wnd()), uint32_t(n)) << "window n is child n of the chart panel";
    EXPECT_TRUE(vsa_draw_rec::same(chart(n)->get_trace_color_ll(0), win->trace_s[n].color)) << n;
    EXPECT_EQ(chart(n)->get_trace_id_ll(0), n);
  }
  // Trace buffers start at minus infinity (the zeroed result converts to nothing).
  EXPECT_TRUE(all_neg_inf(win->get_trace_buf(3), wnd_vsa::TRACE_BUF_PTS));

  EXPECT_EQ(chart(0)->title_text(), "Capture Spectrum/LogMag");
  EXPECT_EQ(chart(0)->get_data_type(), VSA_CHART_WAVE);
  EXPECT_EQ(chart(0)->get_ref_type(), REF_MAG_LOG);
  EXPECT_EQ(chart(0)->get_x_cnt(), meas()->vsa_size.cap_freq_size);
  EXPECT_EQ(chart(1)->title_text(), "Meas Time/LinMag");
  EXPECT_EQ(chart(1)->get_data_type(), VSA_CHART_DMD);
  EXPECT_EQ(chart(1)->get_ref_type(), REF_NUM_LNR);
  EXPECT_EQ(chart(1)->get_ref_pos(), REF_POS_TOP);
  auto* cx = dynamic_cast<wnd_vsa_cx*>(chart(2));
  ASSERT_NE(cx, nullptr);
  EXPECT_EQ(cx->title_text(), "Meas Time/CX");
  EXPECT_TRUE(cx->get_cx_ref());
  EXPECT_FALSE(cx->get_cx_line());
  ASSERT_NE(dynamic_cast<wnd_vsa_err*>(chart(3)), nullptr);
  EXPECT_EQ(chart(3)->title_text(), "Syms/Errs");

  // Two columns, two rows.
  lv_area_t a[4];
  for (int n = 0; n < 4; n++) lv_obj_get_coords(chart(n)->get_wnd(), &a[n]);
  EXPECT_EQ(a[0].y1, a[1].y1);
  EXPECT_LT(a[0].x2, a[1].x1);
  EXPECT_EQ(a[0].x1, a[2].x1);
  EXPECT_LT(a[0].y2, a[2].y1);
  EXPECT_EQ(lv_area_get_width(&a[0]), lv_area_get_width(&a[3]));
}

// What a window becomes for its data kind and format.
TEST_F(VsaWindow, ChartKindTitleAndYKindFollowDataKindAndFormat) {
  open();
  struct case_t {
    uint8_t d, f;
    int kind;  // vsa_chart_t, or -1 for the table
    const char* title;
    uint8_t y_type, y_pos, x_type;
    bool line, ref;
    uint16_t div;
  } cases[] = {
      {0, VSA_TRACE_FMT_IQ, VSA_CHART_CONS, "Capture Time/I-Q", REF_VOL_LNR, REF_POS_CTR, CHART_X_TIME, true, false, 11},
      {1, VSA_TRACE_FMT_CX, VSA_CHART_CONS, "Capture Spectrum/CX", REF_VOL_LNR, REF_POS_CTR, CHART_X_NUM, false, false,
       11},
      {2, VSA_TRACE_FMT_CX, VSA_CHART_CONS, "Meas Time/CX", REF_NUM_LNR, REF_POS_CTR, CHART_X_NUM, false, true, 2},
      {3, VSA_TRACE_FMT_IQ, VSA_CHART_CONS, "Meas Spectrum/I-Q", REF_NUM_LNR, REF_POS_CTR, CHART_X_FREQ, true, false, 2},
      {4, VSA_TRACE_FMT_CX, VSA_CHART_CONS, "Ref Time/CX", REF_NUM_LNR, REF_POS_CTR, CHART_X_NUM, false, true, 2},
      {0, VSA_TRACE_FMT_EYE_I, VSA_CHART_WAVE, "Capture Time/EyeI", REF_VOL_LNR, REF_POS_CTR, CHART_X_TIME, false, false, 0},
      {1, VSA_TRACE_FMT_EYE_Q, VSA_CHART_WAVE, "Capture Spectrum/EyeQ", REF_VOL_LNR, REF_POS_CTR, CHART_X_NUM, false, false, 0},
      {0, VSA_TRACE_FMT_LOG_MAG, VSA_CHART_WAVE, "Capture Time/LogMag", REF_VOL_LOG, REF_POS_TOP, CHART_X_TIME, false, false, 0},
      {1, VSA_TRACE_FMT_LNR_MAG, VSA_CHART_WAVE, "Capture Spectrum/LinMag", REF_VOL_LNR, REF_POS_TOP, CHART_X_NUM, false, false, 0},
      {2, VSA_TRACE_FMT_EYE_I, VSA_CHART_EYE, "Meas Time/EyeI", REF_NUM_LNR, REF_POS_CTR, CHART_X_NUM, false, false, 0},
      {9, VSA_TRACE_FMT_EYE_Q, VSA_CHART_EYE, "Error Phase/EyeQ", REF_NUM_LNR, REF_POS_CTR, CHART_X_NUM, false, false, 0},
      {3, VSA_TRACE_FMT_LOG_MAG, VSA_CHART_DMD, "Meas Spectrum/LogMag", REF_NUM_LOG, REF_POS_TOP, CHART_X_FREQ, false, false, 0},
      {6, VSA_TRACE_FMT_LNR_MAG, VSA_CHART_DMD, "EVM Time/LinMag", REF_PCT_LNR, REF_POS_TOP, CHART_X_NUM, false, false, 0},
      {8, VSA_TRACE_FMT_REAL, VSA_CHART_DMD, "Error Mag/Real", REF_PCT_LNR, REF_POS_CTR, CHART_X_NUM, false, false, 0},
      {7, VSA_TRACE_FMT_LOG_MAG, VSA_CHART_DMD, "EVM Spectrum/LogMag", REF_NUM_LOG, REF_POS_TOP, CHART_X_FREQ, false, false, 0},
      {5, VSA_TRACE_FMT_IMAG, VSA_CHART_DMD, "Ref Spectrum/Imag", REF_NUM_LNR, REF_POS_CTR, CHART_X_FREQ, false, false, 0},
      {10, VSA_TRACE_FMT_IQ, -1, "Syms/Errs", REF_NUM_LNR, REF_POS_CTR, CHART_X_NUM, false, false, 0},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.title);
    show(1, c.d, c.f);
    wnd_vsa_chart* ch = chart(1);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->title_text(), c.title);
    EXPECT_EQ(ch->get_ref_type(), c.y_type);
    EXPECT_EQ(ch->get_ref_pos(), c.y_pos);
    EXPECT_EQ(lv_obj_get_index(ch->get_wnd()), 1u);
    if (c.kind < 0) {
      EXPECT_NE(dynamic_cast<wnd_vsa_err*>(ch), nullptr);
      EXPECT_EQ(ch->get_x_cnt(), meas()->vsa_size.nsym);
      continue;
    }
    EXPECT_EQ(ch->get_data_type(), c.kind);
    EXPECT_EQ(ch->get_x_type(), c.x_type);
    auto* cx = dynamic_cast<wnd_vsa_cx*>(ch);
    EXPECT_EQ(cx != nullptr, c.kind == VSA_CHART_CONS);
    EXPECT_EQ(dynamic_cast<wnd_vsa_eye*>(ch) != nullptr, c.kind == VSA_CHART_EYE);
    if (cx) {
      EXPECT_EQ(cx->get_cx_line(), c.line);
      EXPECT_EQ(cx->get_cx_ref(), c.ref);
      EXPECT_EQ(cx->get_hdiv(), c.div);
      EXPECT_EQ(cx->get_vdiv(), c.div);
    }
  }
}

TEST_F(VsaWindow, RebuildingAWindowSwitchesOffOnlyItsMarkers) {
  open();
  for (uint8_t m = 0; m < 3; m++) {
    mrk()->set_cur(m);
    mrk()->set_ref_tr(uint8_t(m), -1);  // markers 1, 2, 3 on traces 0, 1, 2
  }
  mrk()->set_cur(0);
  ASSERT_EQ(mrk()->mrk_list[1].type, MARKER_TYPE_NORMAL);
  trace()->trace_select(1);
  wnd_vsa::item_trace_data_selected_cb(nullptr, win.get(), TRACE_DAT_ERR_MAG);
  wnd_vsa::trace_wnd_type_sync(nullptr, win.get());
  EXPECT_EQ(chart(1)->title_text(), "Error Mag/LinMag");
  EXPECT_EQ(mrk()->mrk_list[0].type, MARKER_TYPE_NORMAL);
  EXPECT_EQ(mrk()->mrk_list[1].type, MARKER_TYPE_CLOSE);
  EXPECT_EQ(mrk()->mrk_list[2].type, MARKER_TYPE_NORMAL);
}

// Each hand-over of a new result (the engine numbers each one) converts into the buffer; one that
// delivers nothing leaves minus infinity, not the previous data.
TEST_F(VsaWindow, HandOverConvertsAndAnEmptyConversionClearsTheTrace) {
  open();
  const uint32_t cnt = chart(1)->get_x_cnt();
  ASSERT_GT(cnt, 10u);
  mtd_vsa_result_t* r = buf();
  r->vsa.dem.size_time = cnt;
  for (uint32_t i = 0; i < cnt; i++) r->vsa.dem.meas_time[i] = cf32_t{0.6f, 0.8f};
  r->data.info.uuid++;
  win->set_mtd_data(win->mtd_rst_data);
  for (int n = 0; n < 4; n++) EXPECT_EQ(r->vsa.data_ptr[n], win->get_trace_buf(n)) << n;
  const float* b = win->get_trace_buf(1);
  EXPECT_NEAR(b[0], 1.0, 1e-5);
  EXPECT_NEAR(b[cnt - 1], 1.0, 1e-5);

  r->vsa.dem.size_time = cnt + 1;  // more than the window's X count: complex_to_real writes nothing
  r->data.info.uuid++;
  win->set_mtd_data(win->mtd_rst_data);
  EXPECT_TRUE(all_neg_inf(b, cnt));
}

// A window's buffer is converted once per new result: a pass that hands the same result over again
// (a setting changed) leaves it, and a hidden window (another one enlarged) is converted only once it is
// shown again.
TEST_F(VsaWindow, APassConvertsOnlyANewResultAndOnlyTheWindowsShown) {
  static modet::script_engine* engine = nullptr;
  wnd_vsa::engine_make = [](parm_system*) -> mtd_meas* { return engine = new modet::script_engine; };
  open();
  ASSERT_EQ(win->mtd_meas_p.load(), engine);
  engine->edit([](mtd_result_t* r) { r->info.set.ampt.load = 50; });
  const uint32_t cnt = chart(1)->get_x_cnt();
  mtd_vsa_result_t* r = buf();
  auto set_meas = [&](float im) {
    r->vsa.dem.size_time = cnt;
    for (uint32_t i = 0; i < cnt; i++) r->vsa.dem.meas_time[i] = cf32_t{0, im};
  };
  auto shown = [&] { return win->get_trace_buf(1)[cnt / 2]; };
  engine->publish();
  win->get_mtd_data();
  ASSERT_EQ(engine->fetches, 1);
  set_meas(-0.25f);
  engine->publish();
  win->get_mtd_data();
  EXPECT_NEAR(shown(), 0.25, 1e-6);
  EXPECT_EQ(r->vsa.data_ptr[1], win->get_trace_buf(1));

  set_meas(-0.5f);  // written in place, no new result
  win->handover_again();
  win->get_mtd_data();
  EXPECT_NEAR(shown(), 0.25, 1e-6) << "the same result converted again";

  auto title = [&](int n) { return uit::wnd_t::find_label(chart(n)->get_wnd(), chart(n)->title_text()); };
  ASSERT_NE(title(0), nullptr);
  tap_obj(title(0));  // window 0 is selected: enlarged, window 1 hidden
  ASSERT_TRUE(win->is_enlarged());
  engine->publish();
  win->get_mtd_data();
  EXPECT_NEAR(shown(), 0.25, 1e-6) << "a hidden window converted";
  tap_obj(title(0));
  ASSERT_FALSE(win->is_enlarged());
  win->get_mtd_data();
  EXPECT_NEAR(shown(), 0.5, 1e-6) << "a window shown again keeps what it showed before it was hidden";
  close();
  engine = nullptr;
}

TEST_F(VsaWindow, ClickSelectsThenEnlargesThenRestores) {
  open();
  auto checked = [&](int n) { return lv_obj_has_state(chart(n)->get_wnd(), LV_STATE_CHECKED); };
  auto title = [&](int n) { return uit::wnd_t::find_label(chart(n)->get_wnd(), chart(n)->title_text()); };
  ASSERT_TRUE(checked(0));
  ASSERT_NE(title(1), nullptr);
  tap_obj(title(1));
  EXPECT_TRUE(checked(1));
  EXPECT_FALSE(checked(0));
  EXPECT_EQ(trace()->get_trace_idx(), 1);
  EXPECT_FALSE(win->is_enlarged());

  // A click in the plot of the selected window does not enlarge it.
  tap_obj(chart(1)->get_wave_panel());
  EXPECT_FALSE(win->is_enlarged());

  lv_area_t panel;
  lv_obj_get_coords(win->middle_panel, &panel);
  tap_obj(title(1));
  lv_obj_update_layout(lv_scr_act());
  EXPECT_TRUE(win->is_enlarged());
  for (int n : {0, 2, 3}) EXPECT_TRUE(lv_obj_has_flag(chart(n)->get_wnd(), LV_OBJ_FLAG_HIDDEN)) << n;
  EXPECT_FALSE(lv_obj_has_flag(chart(1)->get_wnd(), LV_OBJ_FLAG_HIDDEN));
  EXPECT_GT(lv_obj_get_width(chart(1)->get_wnd()), lv_area_get_width(&panel) * 9 / 10);

  tap_obj(title(1));
  lv_obj_update_layout(lv_scr_act());
  EXPECT_FALSE(win->is_enlarged());
  for (int n = 0; n < 4; n++) EXPECT_FALSE(lv_obj_has_flag(chart(n)->get_wnd(), LV_OBJ_FLAG_HIDDEN)) << n;
  EXPECT_LT(lv_obj_get_width(chart(1)->get_wnd()), lv_area_get_width(&panel) * 6 / 10);

  // Leaving enlarged and opening again: the grid, and the first click on the selected window enlarges.
  tap_obj(title(1));
  ASSERT_TRUE(win->is_enlarged());
  close();
  open();
  lv_obj_update_layout(lv_scr_act());
  EXPECT_FALSE(win->is_enlarged());
  for (int n = 0; n < 4; n++) EXPECT_FALSE(lv_obj_has_flag(chart(n)->get_wnd(), LV_OBJ_FLAG_HIDDEN)) << n;
  ASSERT_TRUE(checked(1));
  tap_obj(title(1));
  EXPECT_TRUE(win->is_enlarged());
}

// A remote client selects traces on the dispatch thread under the model's lock while the user taps the
// windows, each one not selected yet: a title or a wave panel selects its window, whose trace becomes the
// selected one (ThreadSanitizer reports either side without the lock of the tap's dispatch). With no
// client about, the tapped window's trace stands.
TEST_F(VsaWindow, ChartTapsMeetRemoteTraceSelections) {
  open();
  auto title = [&](int n) { return uit::wnd_t::find_label(chart(n)->get_wnd(), chart(n)->title_text()); };
  lv_obj_t* const taps[] = {title(1), chart(2)->get_wave_panel(), title(3), chart(0)->get_wave_panel()};
  for (lv_obj_t* t : taps) ASSERT_NE(t, nullptr);
  auto client = remote_client([&](int i) { trace()->trace_select(uint8_t(i % 2 ? 0 : 3)); });
  for (int k = 0; k < 4; k++)
    for (lv_obj_t* t : taps) tap_obj(t);
  client.reset();
  tap_obj(title(2));
  EXPECT_TRUE(lv_obj_has_state(chart(2)->get_wnd(), LV_STATE_CHECKED));
  EXPECT_EQ(trace()->get_trace_idx(), 2);
}

TEST_F(VsaWindow, VerticalDragAndPinchMoveReferenceAndScale) {
  open();
  lv_obj_t* wp = chart(0)->get_wave_panel();
  const int32_t h = lv_obj_get_height(wp);
  ASSERT_GT(h, 0);
  const auto& lim = param_vsa_trace::trace_ref_dft[TRACE_DAT_CAP_SPEC][VSA_TRACE_FMT_LOG_MAG];
  ASSERT_EQ(trace()->set_y_div(10, nullptr, 0), 0);
  const double ref0 = lim.ref.max - 150;
  ASSERT_EQ(trace()->set_y_ref(ref0, nullptr, 0), 0);
  win->trace_gesture_handle(wp, LV_GES_MV_V, lv_point_t{0, lv_coord_t(h)});
  EXPECT_NEAR(trace()->y_ref[0].ref, ref0 + 100, 1e-6) << "one panel height at 10 per division";
  win->trace_gesture_handle(wp, LV_GES_MV_V, lv_point_t{0, lv_coord_t(h)});
  EXPECT_NEAR(trace()->y_ref[0].ref, lim.ref.max, 1e-6) << "clamped";
  win->trace_gesture_handle(wp, LV_GES_ZM_V, lv_point_t{0, lv_coord_t(-h / 2)});
  EXPECT_NEAR(trace()->y_ref[0].div, 10 * (1 + double(h / 2) / h), 1e-6);
  const double div = trace()->y_ref[0].div;
  win->trace_gesture_handle(wp, LV_GES_ZM_V, lv_point_t{0, lv_coord_t(h / 4)});
  EXPECT_NEAR(trace()->y_ref[0].div, div * (1 - double(h / 4) / h), 1e-6);
  EXPECT_NEAR(trace()->y_ref[1].ref, param_vsa_trace::trace_ref_dft[2][1].ref.dft, 1e-6) << "other windows stay";
}

TEST_F(VsaWindow, MarkerPageTurnsTheMarkerOnAndPeakPageSearches) {
  open();
  trace()->trace_select(1);
  mrk()->set_cur(0);
  ASSERT_EQ(mrk()->mrk_cur->type, MARKER_TYPE_CLOSE);
  win->menu_page_changed_cb(MENU_PAGE_MARKER, MENU_PAGE_FREQ);
  EXPECT_EQ(mrk()->mrk_cur->type, MARKER_TYPE_NORMAL);
  EXPECT_EQ(mrk()->mrk_cur->ref_tr, 1);
  double lo = 0, hi = 0;
  uint32_t pts = 0;
  mrk()->get_meas_x(&lo, &hi, &pts, nullptr, 0);
  EXPECT_NEAR(mrk()->mrk_cur->x_arg, (lo + hi) / 2, (hi - lo) / pts + 1e-12) << "the middle of the trace";

  // A peak at point 37 of trace 2 (window 1, linear magnitude of the measured signal).
  const uint32_t cnt = chart(1)->get_x_cnt();
  mtd_vsa_result_t* r = buf();
  r->vsa.dem.size_time = cnt;
  for (uint32_t i = 0; i < cnt; i++) r->vsa.dem.meas_time[i] = cf32_t{0.5f, 0};
  r->vsa.dem.meas_time[37] = cf32_t{0, 2.0f};
  r->data.info.uuid++;
  win->menu_page_changed_cb(MENU_PAGE_PEAK, MENU_PAGE_MARKER);
  EXPECT_NE(peak()->peakSearch, PEAK_NONE);
  win->set_mtd_data(win->mtd_rst_data);
  EXPECT_NEAR(mrk()->mrk_cur->x_arg, lo + (hi - lo) * 37 / (pts - 1), (hi - lo) / pts * 1e-3);
  EXPECT_NEAR(mrk()->run_list[0].y_val, 2.0, 1e-5);
}

TEST_F(VsaWindow, FormatChoiceGivesEveryWindowTheNewReference) {
  open();
  show(0, TRACE_DAT_REF_TIME, VSA_TRACE_FMT_CX);
  wnd_vsa::item_mod_fmt_selected_cb(nullptr, win.get(), VSA_PSK_16);
  EXPECT_EQ(vsa().meas.base.meas_opt, VSA_PSK_16);
  cf32_t want[wnd_vsa_chart::REF_CONS_MAX] = {};
  param_vsa_meas_calc::comm_digital_const(1, 16, want, 'M');
  for (int n = 0; n < 4; n++) {
    const cf32_t* got = chart(n)->get_ref_cons();
    int nonzero = 0;
    for (uint32_t i = 0; i < wnd_vsa_chart::REF_CONS_MAX; i++) {
      EXPECT_FLOAT_EQ(got[i].re, want[i].re) << n << " " << i;
      EXPECT_FLOAT_EQ(got[i].im, want[i].im) << n << " " << i;
      if (got[i].re != 0 || got[i].im != 0) nonzero++;
    }
    EXPECT_EQ(nonzero, 16) << n;
  }
  // Drawn: sixteen grey squares of four sides on each constellation.
  record(true);
  win->refresh();
  sync();
  for (int n : {0, 2}) {
    lv_area_t c;
    lv_obj_get_coords(chart(n)->get_wave_panel(), &c);
    int grey = 0;
    for (const auto& s : vsa_draw_rec::segs())
      if ((s.kind == 'h' || s.kind == 'v') && vsa_draw_rec::same(s.color, window::color_lv_grey) && s.a.x >= c.x1 - 3 &&
          s.a.x <= c.x2 + 3 && s.a.y >= c.y1 - 3 && s.a.y <= c.y2 + 3)
        grey++;
    EXPECT_EQ(grey, 16 * 4) << n;
  }
}

// A remote client switches the modulation format on the dispatch thread under the model's lock while the
// user picks formats on the measurement page (ThreadSanitizer reports either side without the lock). With
// no client about, the last pick stands and every window takes its reference.
TEST_F(VsaWindow, TheFormatChoiceMeetsRemoteSetters) {
  open();
  menu_item* fmt = win->page_item(MENU_PAGE_MEAS, 0);
  ASSERT_NE(fmt, nullptr);
  // The formats are the options of the drop-downs in the item's pop-up, counted across them.
  lv_btnbox_open_box(menu_item_probe::btn(fmt));
  sync();
  lv_obj_t* box = reinterpret_cast<lv_btnbox_t*>(menu_item_probe::btn(fmt))->box;
  ASSERT_NE(box, nullptr);
  auto pick = [&](uint8_t v) {
    uint32_t idx = v, k = 0;
    while (k + 1 < lv_obj_get_child_cnt(box) && idx >= lv_dropdown_get_option_cnt(lv_obj_get_child(box, int32_t(k))))
      idx -= lv_dropdown_get_option_cnt(lv_obj_get_child(box, int32_t(k++)));
    lv_event_send(lv_obj_get_child(box, int32_t(k)), LV_EVENT_VALUE_CHANGED, &idx);
  };
  auto client = remote_client([&](int i) { meas()->set_mod_fotmat(i % 2 ? VSA_QAM_16 : VSA_PSK_16); });
  for (int k = 0; k < 20; k++) {
    pick(k % 2 ? VSA_PSK_16 : VSA_QAM_16);
    win->refresh();
  }
  client.reset();
  meas()->set_mod_fotmat(VSA_QAM_16);
  pick(VSA_PSK_16);
  EXPECT_EQ(vsa().meas.base.meas_opt, VSA_PSK_16);
  cf32_t want[wnd_vsa_chart::REF_CONS_MAX] = {};
  param_vsa_meas_calc::comm_digital_const(1, 16, want, 'M');
  for (int n = 0; n < 4; n++) {
    const cf32_t* got = chart(n)->get_ref_cons();
    EXPECT_FLOAT_EQ(got[5].re, want[5].re) << n;
    EXPECT_FLOAT_EQ(got[5].im, want[5].im) << n;
  }
  lv_btnbox_close_all();
}

// The top bar's captions are English in every language, like the rest of the window.
TEST_F(VsaWindow, TopBarShowsNewSymbolCountAndRateUnderEnglishCaptionsInEveryLanguage) {
  open();
  wnd_vsa_top* top = win->get_top();
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(meas()->set_syms(100), 0);
  ASSERT_EQ(meas()->set_rb(128e3), 0);
  EXPECT_NE(top->cell_text(1, 0), "Symbols: 100") << "not before the refresh";
  for (lg_type_t lg : {LG_ENGLISH, LG_CHINESE, LG_GERMAN}) {
    lg_select(lg);
    win->language_transform();
    win->refresh();
    EXPECT_EQ(top->cell_text(0, 0), "Center Freq: " + sys->freq->shortCenter) << int(lg);
    EXPECT_EQ(top->cell_text(0, 1), "Span: " + sys->freq->shortSpan) << int(lg);
    EXPECT_EQ(top->cell_text(1, 0), "Symbols: 100") << int(lg);
    EXPECT_EQ(top->cell_text(1, 1), "Symbol Rate: " + meas()->str_symbol_rate) << int(lg);
    // The English captions are longer than the old ones: each cell still shows its text on one line.
    for (uint32_t c = 0; c < 2; c++)
      for (uint32_t r = 0; r < 2; r++) {
        lv_obj_t* l = find_label(win->get_wnd(), top->cell_text(c, r));
        ASSERT_NE(l, nullptr);
        lv_obj_update_layout(l);
        const std::string t = lv_label_get_text(l);
        EXPECT_LE(lv_txt_get_width(t.c_str(), uint32_t(t.size()), lv_obj_get_style_text_font(l, LV_PART_MAIN), 0,
                                   LV_TEXT_FLAG_NONE),
                  lv_obj_get_content_width(l))
            << t;
      }
    EXPECT_NE(top->title_text().find("\n"), std::string::npos) << int(lg);
  }
  EXPECT_EQ(top->title_text().substr(0, top->title_text().find('\n')),
            lg_sub_name_disp(lg_get_item(LG_MOD_GEN, LG_GEN_MODE, 0), VSA))
      << "the mode name follows the language";
  lg_select(LG_ENGLISH);
  ASSERT_EQ(meas()->set_syms(64), 0);
  wnd_vsa::item_mod_fmt_selected_cb(nullptr, win.get(), VSA_QAM_16);
  win->refresh();
  EXPECT_NE(top->title_text().find("QAM 16"), std::string::npos) << top->title_text();
}

// The amplitude page works on the current trace window: its keypad follows the window's Y unit, the value
// goes to that window, and the items follow the trace selection.
TEST_F(VsaWindow, AmplitudeKeypadFollowsTheCurrentWindowsUnit) {
  open();
  win->menu_page_set(MENU_PAGE_AMPT);
  menu_item* ref = win->page_item(MENU_PAGE_AMPT, VSA_AMP_REF);
  menu_item* div = win->page_item(MENU_PAGE_AMPT, VSA_AMP_DIV);
  ASSERT_NE(ref, nullptr);
  ASSERT_NE(div, nullptr);
  struct case_t {
    uint8_t d, f;
    unsigned ref_unit, div_unit;
  } cases[] = {
      {TRACE_DAT_CAP_SPEC, VSA_TRACE_FMT_LOG_MAG, dialog_keypad::KEYPAD_UNIT_dBm, dialog_keypad::KEYPAD_UNIT_dB},
      {TRACE_DAT_CAP_TIME, VSA_TRACE_FMT_LOG_MAG, dialog_keypad::KEYPAD_UNIT_NONE, dialog_keypad::KEYPAD_UNIT_dB},
      {TRACE_DAT_CAP_TIME, VSA_TRACE_FMT_LNR_MAG, dialog_keypad::KEYPAD_UNIT_VOL, dialog_keypad::KEYPAD_UNIT_VOL},
      {TRACE_DAT_EVM_TIME, VSA_TRACE_FMT_LNR_MAG, dialog_keypad::KEYPAD_UNIT_PCT, dialog_keypad::KEYPAD_UNIT_PCT},
      {TRACE_DAT_MEAS_TIME, VSA_TRACE_FMT_LOG_MAG, dialog_keypad::KEYPAD_UNIT_dB, dialog_keypad::KEYPAD_UNIT_dB},
      {TRACE_DAT_MEAS_TIME, VSA_TRACE_FMT_REAL, dialog_keypad::KEYPAD_UNIT_NUM, dialog_keypad::KEYPAD_UNIT_NUM},
      {TRACE_DAT_ERR_PHA, VSA_TRACE_FMT_REAL, dialog_keypad::KEYPAD_UNIT_NUM, dialog_keypad::KEYPAD_UNIT_NUM},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.d) << "/" << int(c.f));
    show(2, c.d, c.f);
    wnd_vsa::item_ampt_ref_clicked_cb(ref, win.get());
    ASSERT_NE(dialog_keypad::instance, nullptr);
    EXPECT_EQ(dialog_keypad_probe::unit(dialog_keypad::instance), c.ref_unit);
    dialog_keypad::keypad_close(false);
    wnd_vsa::item_ampt_div_clicked_cb(div, win.get());
    ASSERT_NE(dialog_keypad::instance, nullptr);
    EXPECT_EQ(dialog_keypad_probe::unit(dialog_keypad::instance), c.div_unit);
    dialog_keypad::keypad_close(false);
  }

  // Window 1 (capture spectrum, dBm): a typed reference lands there only.
  wnd_vsa::item_trace_obj_selected_cb(win->page_item(MENU_PAGE_TRACE, VSA_TRACE_SELECT), win.get(), 0);
  wnd_vsa::item_trace_sel_sync(nullptr, win.get());
  const double other = trace()->y_ref[1].ref;
  wnd_vsa::item_ampt_ref_clicked_cb(ref, win.get());
  ASSERT_NE(dialog_keypad::instance, nullptr);
  for (char ch : std::string("-30")) press_key(uint32_t(ch));
  press_key(LV_KEY_ENTER);
  sync();
  EXPECT_NEAR(trace()->y_ref[0].ref, -30, 1e-9);
  EXPECT_EQ(trace()->y_ref[1].ref, other);
  win->refresh();
  EXPECT_EQ(ref->get_value_str(), trace()->get_str_y_ref(0));
  EXPECT_TRUE(lv_obj_has_state(chart(0)->get_wnd(), LV_STATE_CHECKED));
  // Selecting trace 2 rebinds the items to window 2 and selects it.
  wnd_vsa::item_trace_obj_selected_cb(win->page_item(MENU_PAGE_TRACE, VSA_TRACE_SELECT), win.get(), 1);
  wnd_vsa::item_trace_sel_sync(nullptr, win.get());
  EXPECT_EQ(ref->get_value_str(), trace()->get_str_y_ref(1));
  EXPECT_EQ(div->get_value_str(), trace()->get_str_y_div(1));
  EXPECT_TRUE(lv_obj_has_state(chart(1)->get_wnd(), LV_STATE_CHECKED));
  EXPECT_FALSE(lv_obj_has_state(chart(0)->get_wnd(), LV_STATE_CHECKED));
}

// The marker page follows the current marker: its amplitude only for a fixed marker, and it cannot be its
// own reference.
TEST_F(VsaWindow, MarkerPageFollowsTheCurrentMarker) {
  open();
  menu_item* ampt = win->page_item(MENU_PAGE_MARKER, VSA_MRK_AMPT);
  menu_item* rela = win->page_item(MENU_PAGE_MARKER, VSA_MRK_RELA);
  menu_item* mode = win->page_item(MENU_PAGE_MARKER, VSA_MRK_MODE);
  ASSERT_TRUE(ampt && rela && mode);
  EXPECT_TRUE(ampt->is_hidden());
  mrk()->set_cur(2);
  mrk()->set_ref_tr(1, -1);
  mrk()->set_type(MARKER_TYPE_FIX, -1);
  win->refresh();
  EXPECT_FALSE(ampt->is_hidden()) << "a fixed marker's amplitude is set by hand";
  EXPECT_EQ(mode->get_value_uint(), MARKER_TYPE_FIX);
  auto option_enabled = [&](uint16_t k) {
    return !(((lv_dropdown_t*)menu_item_probe::list(rela))->option_ctrl[k] & LV_DROPDOWN_CTRL_DISABLED);
  };
  for (uint16_t k = 0; k < 6; k++) EXPECT_EQ(option_enabled(k), k != 2) << k;
  mrk()->set_cur(0);
  win->refresh();
  EXPECT_TRUE(ampt->is_hidden());
  for (uint16_t k = 0; k < 6; k++) EXPECT_EQ(option_enabled(k), k != 0) << k;
}

TEST_F(VsaWindow, MarkerTableFollowsItsSwitch) {
  open();
  EXPECT_EQ(win->get_mrk_table(), nullptr);
  (void)mrk()->set_mkTable(true);
  ASSERT_TRUE(mrk()->get_table());
  win->refresh();
  ASSERT_NE(win->get_mrk_table(), nullptr);
  EXPECT_EQ(lv_obj_get_parent(win->get_mrk_table()->get_wnd()), win->get_main_panel());
  (void)mrk()->set_mkTable(false);
  win->refresh();
  EXPECT_EQ(win->get_mrk_table(), nullptr);
}

// Without the GUI fixture: the allocation fails before anything is drawn, and the death test's child has
// no fixture threads that an exit would have to stop. A missing trace buffer ends the program as a missing
// result buffer does.
TEST(VsaLifecycleAlone, NoMemoryForResultOrTraceBufferEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        wnd_vsa::rst_alloc = [](size_t) -> void* { return nullptr; };
        wnd_vsa w(nullptr);
      },
      testing::ExitedWithCode(-12 & 0xff), "malloc VSA result buff error");
  EXPECT_EXIT(
      {
        // The result and two trace buffers, then nothing.
        wnd_vsa::rst_alloc = [](size_t n) -> void* {
          static int calls = 0;
          return ++calls <= 3 ? std::malloc(n) : nullptr;
        };
        wnd_vsa w(nullptr);
      },
      testing::ExitedWithCode(-12 & 0xff), "malloc VSA trace buff error");
}

}  // namespace
}  // namespace test_vsa_window
