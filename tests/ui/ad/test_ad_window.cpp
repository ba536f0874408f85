// The AD window on the window fixture: pane selection and enlarging with the pointer, the gestures of the
// three charts, the hand-over's peak search and marker rules, the menu syncs and the charts' markers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ad_fixture.h"
#include "method/sys_msg.h"
#include "parameter/ad/parm_ad_ampt.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_sw.h"
#include "parameter/ad/parm_ad_trace.h"
#include "probes.h"
#include "ui/base/dialog_keypad.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_ad_window {
namespace {

using adt::ad_t;

// Drives an opened AD window through taps, direct calls of its gesture and menu callbacks, and
// hand-overs of crafted results, then checks the record, the widgets or the pixels. The AD record
// is the state shared by the tests, the parameter objects and the window, so a test may set a
// field directly or through a setter. Results take one path: craft fills the window's buffer, pass
// hands it over, which copies traces and serves peak requests, and refresh followed by sync brings
// it to the screen. A window must be open before craft or pass, since both work on its buffer.
class AdWindow : public ad_t {
 protected:
  lv_obj_t* pane(uint8_t p) { return win->pane_obj(p); }
  bool hidden(lv_obj_t* o) { return lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN); }
  // Runs the GUI after the tap, so the checks that follow see the click handled.
  void tap_settle(lv_obj_t* o) {
    tap_obj(o);
    run(40);
  }
  // Collects the visible amplitude items in page order, so comparing the whole vector checks their
  // order as well as their visibility. An item without a name label contributes its title string.
  std::vector<std::string> shown_ampt() {
    std::vector<std::string> v;
    for (menu_item* it : win->menu_pages[MENU_PAGE_AMPT].items)
      if (!it->is_hidden()) {
        lv_obj_t* l = menu_item_probe::label_name(it);
        v.push_back(l ? lv_label_get_text(l) : it->get_title_str());
      }
    return v;
  }
};

// ---- panes -------------------------------------------------------------------------------------------

TEST_F(AdWindow, AStoredHoldTraceSelectsTheWaveformChartAndBecomesItsLiveTrace) {
  // Stored before the window opens, because the opening window derives the selected pane from it.
  // Trace 3 is a hold trace of the waveform chart, whose live trace is 1.
  ad().trace.base.trace_idx = 3;
  open();
  EXPECT_EQ(win->pane_selected(), AD_PANE_DW);
  EXPECT_EQ(ad().trace.base.trace_idx, 1);
  EXPECT_FALSE(win->pane_enlarged());
  EXPECT_FALSE(item(MENU_PAGE_AMPT, AD_AMPT_DW_REF)->is_hidden());
  EXPECT_TRUE(item(MENU_PAGE_AMPT, AD_AMPT_RF_REF)->is_hidden());
  EXPECT_TRUE(win->menu_pages[MENU_PAGE_TRACE].invalid);
  EXPECT_TRUE(win->menu_pages[MENU_PAGE_TG].invalid);
  // buf() casts the window's data pointer to mtd_ad_result_t, so the buffer must have the size of
  // that whole structure and not just of its common part.
  EXPECT_EQ(win->mtd_rst_size, sizeof(mtd_ad_result_t));
}

TEST_F(AdWindow, ClicksSelectPanesAndTheAmplitudePageFollows) {
  ad().trace.base.trace_idx = 0;
  open();
  // The cases build on each other: each starts with the pane the previous one selected, so every
  // click is a first click on a pane not yet selected. That is why none of them enlarges.
  const struct {
    uint8_t pane;
    uint8_t trace_idx;
    std::vector<std::string> items;
  } cases[] = {
      {AD_PANE_AF, 5, {"Ref Value", "Scale/Div", "Scale Type", "Attenuation", "Preamplifier", "Impedance"}},
      // The result window has no scales: trace_idx keeps the chart selected before.
      {AD_PANE_RESULT, 5, {"Attenuation", "Preamplifier", "Impedance"}},
      {AD_PANE_DW, 1, {"Ref Value", "Scale/Div", "Attenuation", "Preamplifier", "Impedance"}},
      {AD_PANE_RF, 0, {"Ref Value", "Scale/Div", "Attenuation", "Preamplifier", "Impedance"}},
  };
  for (const auto& c : cases) {
    // The order matches the pane numbers RF, DW, AF, so a pane number below 3 serves as the index.
    // The result window has no chart title and is tapped on the pane itself.
    wnd_ad_chart* charts[3] = {win->rf_chart(), win->dw_chart(), win->af_chart()};
    tap_settle(c.pane < 3 ? charts[c.pane]->title_obj() : pane(c.pane));
    EXPECT_EQ(win->pane_selected(), c.pane);
    EXPECT_EQ(ad().trace.base.trace_idx, c.trace_idx) << int(c.pane);
    EXPECT_EQ(shown_ampt(), c.items) << int(c.pane);
    EXPECT_FALSE(win->pane_enlarged()) << "a first click only selects";
  }
}

TEST_F(AdWindow, TheSelectedChartEnlargesFromItsTitleButNotFromItsWavePanel) {
  ad().trace.base.trace_idx = 0;
  open();
  wnd_ad_chart* rf = win->rf_chart();
  // Taken before anything is enlarged. It serves twice: the enlarged pane must be more than one
  // and a half times as wide, and the restored one must have exactly this width again.
  const lv_coord_t normal_w = lv_obj_get_width(pane(AD_PANE_RF));
  tap_settle(rf->get_wave_panel());
  EXPECT_FALSE(win->pane_enlarged());
  EXPECT_EQ(win->pane_selected(), AD_PANE_RF);

  // The pane is selected already, so this tap on the title enlarges it. The same tap on the
  // enlarged chart restores the grid further down.
  tap_settle(rf->title_obj());
  ASSERT_TRUE(win->pane_enlarged());
  EXPECT_GT(lv_obj_get_width(pane(AD_PANE_RF)), normal_w * 3 / 2);
  for (uint8_t p : {AD_PANE_DW, AD_PANE_AF, AD_PANE_RESULT}) EXPECT_TRUE(hidden(pane(p))) << int(p);
  tap_settle(rf->get_wave_panel());
  EXPECT_TRUE(win->pane_enlarged()) << "the wave panel's own clicks do not restore";

  tap_settle(rf->title_obj());
  EXPECT_FALSE(win->pane_enlarged());
  EXPECT_EQ(lv_obj_get_width(pane(AD_PANE_RF)), normal_w);
  for (uint8_t p = 0; p < AD_PANE_NUM; p++) EXPECT_FALSE(hidden(pane(p))) << int(p);

  // A click in the wave panel of a chart that is not selected selects it.
  tap_settle(win->af_chart()->get_wave_panel());
  // Selecting works from the wave panel as well as from the title; only enlarging is reserved for
  // the title.
  EXPECT_EQ(win->pane_selected(), AD_PANE_AF);
  EXPECT_FALSE(win->pane_enlarged());
}

TEST_F(AdWindow, ReopeningStartsWithTheNormalGrid) {
  // Trace 5 belongs to the audio chart, so that pane is selected from the start and a single tap
  // on its title enlarges it.
  ad().trace.base.trace_idx = 5;
  open();
  tap_settle(win->af_chart()->title_obj());
  ASSERT_TRUE(win->pane_enlarged());
  // The window is deleted while enlarged. The selection survives through trace_idx in the record,
  // whereas the enlargement must not carry over to the next window.
  close();
  open();
  EXPECT_FALSE(win->pane_enlarged());
  for (uint8_t p = 0; p < AD_PANE_NUM; p++) EXPECT_FALSE(hidden(pane(p))) << int(p);
  EXPECT_EQ(win->pane_selected(), AD_PANE_AF);
  tap_settle(win->af_chart()->title_obj());
  EXPECT_TRUE(win->pane_enlarged());
}

// A remote client selects traces on the dispatch thread under the model's lock while the user taps the
// panes, each one not selected yet: a title, a wave panel or the result window selects its pane, which
// stores the pane's trace as the selected one (ThreadSanitizer reports either side without the lock of
// the tap's dispatch). With no client about, the tapped pane's trace stands.
TEST_F(AdWindow, ChartTapsMeetRemoteTraceSelections) {
  ad().trace.base.trace_idx = 0;
  open();
  lv_obj_t* const taps[] = {win->dw_chart()->get_wave_panel(), win->af_chart()->title_obj(), pane(AD_PANE_RESULT),
                            win->rf_chart()->get_wave_panel()};
  // The client switches between the RF and the audio trace and never picks the waveform. The
  // waveform trace expected at the end can therefore only come from the last tap.
  auto client = remote_client([&](int i) { sys->trace->trace_select(i % 2 ? TRACE_AD_RF : TRACE_AD_AF); });
  for (int k = 0; k < 4; k++)
    for (lv_obj_t* t : taps) tap_settle(t);
  // The client has to be gone before the last tap, or one more remote selection could replace the
  // trace that tap stored.
  client.reset();
  tap_settle(win->dw_chart()->title_obj());
  EXPECT_EQ(win->pane_selected(), AD_PANE_DW);
  EXPECT_EQ(ad().trace.base.trace_idx, TRACE_AD_DW);
}

// ---- gestures ----------------------------------------------------------------------------------------

TEST_F(AdWindow, RfGesturesMoveTheCentreAndReferenceOnlyByDrags) {
  open();
  lv_obj_t* wave = win->rf_chart()->get_wave_panel();
  const int32_t w = lv_obj_get_width(wave), h = lv_obj_get_height(wave);
  // With a span of 100 Hz, a panel wider than 100 pixels makes one pixel worth less than a hertz,
  // which the small drags below depend on.
  ASSERT_GT(w, 100);
  ASSERT_EQ(sys->freq->set_center(64e6), 0);
  ASSERT_EQ(sys->freq->set_span(100), 0);
  // Worked out from start and stop, the two fields the record is checked by, so a drag that
  // shifted only one of them would show up as well.
  auto centre_of = [this] { return (ad().freq.base.start + ad().freq.base.stop) / 2; };
  const double centre = centre_of(), span = ad().freq.base.stop - ad().freq.base.start;
  const double ref = ad().ampt.base.y_attr.ref, div = ad().ampt.base.y_attr.div;
  ASSERT_LT(span * 1 / w, 1.0) << "one pixel moves less than a hertz";
  win->rf_gesture_handle(wave, LV_GES_MV_H, lv_point_t{1, 0});
  win->rf_gesture_handle(wave, LV_GES_MV_H, lv_point_t{-1, 0});
  // Pinches in both directions and on both axes must leave the RF chart's span, reference and
  // scale as they were. The four comparisons after the loop check this together with the one-pixel
  // drags.
  for (lv_coord_t d : {-40, 40}) {
    win->rf_gesture_handle(wave, LV_GES_ZM_H, lv_point_t{d, 0});
    win->rf_gesture_handle(wave, LV_GES_ZM_V, lv_point_t{0, d});
  }
  EXPECT_DOUBLE_EQ(centre_of(), centre);
  EXPECT_DOUBLE_EQ(ad().freq.base.stop - ad().freq.base.start, span);
  EXPECT_DOUBLE_EQ(ad().ampt.base.y_attr.ref, ref);
  EXPECT_DOUBLE_EQ(ad().ampt.base.y_attr.div, div);

  // A vertical drag counts in divisions, ten to the panel height: at 10 dB per division, a dy of
  // -h lowers the reference by 100 dB.
  win->rf_gesture_handle(wave, LV_GES_MV_V, lv_point_t{0, lv_coord_t(-h)});
  EXPECT_NEAR(ad().ampt.base.y_attr.ref, ref - 10 * div, 1e-9) << "a full-height drag is ten divisions";
  // A drag over the whole width moves the centre by the span.
  ASSERT_EQ(sys->freq->set_span(1e6), 0);
  // Read again after the span has changed, as the starting point of the drag. Moving right by the
  // full width lowers the centre by the span, here from 64 MHz to 63 MHz.
  const double c0 = centre_of();
  win->rf_gesture_handle(wave, LV_GES_MV_H, lv_point_t{lv_coord_t(w), 0});
  EXPECT_NEAR(centre_of(), c0 - 1e6, 1.0);
}

TEST_F(AdWindow, WaveformPinchScalesRelativelyAndAfPinchStepsOneDecibel) {
  open();
  lv_obj_t* dw = win->dw_chart()->get_wave_panel();
  lv_obj_t* af = win->af_chart()->get_wave_panel();
  const int32_t h = lv_obj_get_height(dw);
  ASSERT_GT(h, 40);
  // Makes FM the current type, so the setters and gestures below work on index 1 of the scale
  // pairs.
  ad().meas.base.meas_opt = 1;
  ASSERT_EQ(win->ad_ampt->set_dw_div(1000), 0);
  const double d0 = ad().ampt.y_dw[1].div;
  // The scale changes by the share of the height that was pinched: -h/4 multiplies it by about
  // 1.25, the later h/2 by about 0.5. The expected values repeat the integer division, so a height
  // that does not divide evenly still matches.
  win->dw_gesture_handle(dw, LV_GES_ZM_V, lv_point_t{0, lv_coord_t(-h / 4)});
  EXPECT_NEAR(ad().ampt.y_dw[1].div, d0 * (1 + double(h / 4) / h), 1e-6);
  const double d1 = ad().ampt.y_dw[1].div;
  win->dw_gesture_handle(dw, LV_GES_ZM_V, lv_point_t{0, lv_coord_t(h / 2)});
  EXPECT_NEAR(ad().ampt.y_dw[1].div, d1 * (1 - double(h / 2) / h), 1e-6);
  EXPECT_DOUBLE_EQ(ad().ampt.y_dw[0].div, rec(sys->app_parm->parm_AD).ampt.y_dw[0].div) << "AM's pair untouched";

  ASSERT_EQ(win->ad_ampt->set_af_div(10), 0);
  const int32_t ha = lv_obj_get_height(af);
  // Only the sign of dy counts, not its length: one pixel and the full height both add 1 dB, and
  // positive values take 1 dB off. The steps run 10, 11, 12, 11, 10, so the scale is back at 10
  // for the drag below.
  const struct {
    lv_coord_t dy;
    double want;
  } steps[] = {{-1, 11}, {lv_coord_t(-ha), 12}, {5, 11}, {lv_coord_t(ha / 2), 10}};
  for (const auto& s : steps) {
    win->af_gesture_handle(af, LV_GES_ZM_V, lv_point_t{0, s.dy});
    EXPECT_DOUBLE_EQ(ad().ampt.y_af[1].div, s.want) << s.dy;
  }
  // Drags move the reference of the current type by the scale.
  const double r0 = ad().ampt.y_af[1].ref;
  // A tenth of the height is about one division, so the reference drops by about 10 at the scale
  // of 10 that the pinches left behind.
  win->af_gesture_handle(af, LV_GES_MV_V, lv_point_t{0, lv_coord_t(-ha / 10)});
  EXPECT_NEAR(ad().ampt.y_af[1].ref, r0 - 10.0 * (ha / 10) / ha * 10, 0.11);
}

// ---- hand-over -------------------------------------------------------------------------------------------

TEST_F(AdWindow, TheSearchRunsOnlyOnRequestAndAHoldTraceWithoutAveragingFallsBackToTheLiveWaveform) {
  open();
  ASSERT_EQ(win->ad_sw->set_wfm_time(5e-3), 0);
  // The 1001 points span 1000 intervals, so point 300 of 5 ms lies at 1.5 ms. All other points are
  // level, which leaves the search one peak to find.
  craft(-80, -10, 300);
  ad().meas.base.avg.enable = false;
  MkSetData_t& m = cur_marker();
  m.type = MARKER_TYPE_NORMAL;
  // Trace 2 is a hold trace, which has no place for a marker while averaging is off. The marker is
  // still left there until a search runs: passes alone do not move it.
  m.ref_tr = 2;
  win->ad_peak->peakSearch = PEAK_NONE;
  // The counter is a static member of the window class and may have counted earlier searches, so
  // only its increase is compared.
  const uint32_t before = wnd_ad::peak_runs;
  pass(20);
  EXPECT_EQ(wnd_ad::peak_runs, before) << "twenty passes over one result, no request";
  EXPECT_EQ(m.ref_tr, 2);
  EXPECT_FALSE(buf()->data.info.YBar);

  win->ad_peak->set_pkSeach(PEAK_SEARCH);
  // The first pass uses up the request, so the other two must not search again.
  pass(3);
  EXPECT_EQ(wnd_ad::peak_runs, before + 1) << "one request, one search";
  EXPECT_EQ(m.ref_tr, 1);
  // Point 300 of a 5 ms waveform.
  EXPECT_NEAR(m.x_arg, 300 * 5e-3 / 1000, 1e-9);

  // With averaging the hold traces keep the marker.
  ad().meas.base.avg.enable = true;
  m.ref_tr = 3;
  win->ad_peak->set_pkSeach(PEAK_SEARCH);
  pass();
  EXPECT_EQ(m.ref_tr, 3);
}

TEST_F(AdWindow, ALeftSearchWithoutAPeakThereKeepsTheMarkerAndSaysSo) {
  open();
  ASSERT_EQ(win->ad_sw->set_wfm_time(5e-3), 0);
  // The only peak is at point 100, that is 0.5 ms, and everything to its left is flat at -80.
  craft(-80, -10, 100);
  MkSetData_t& m = cur_marker();
  win->ad_mrk->set_type(MARKER_TYPE_NORMAL, -1);
  win->ad_mrk->set_ref_tr(1, -1);
  // This first search puts the marker on the peak, so the search to the left starts from there
  // with nothing to find.
  win->ad_peak->set_pkSeach(PEAK_SEARCH);
  pass();
  const double at = m.x_arg;
  ASSERT_NEAR(at, 100 * 5e-3 / 1000, 1e-9);
  // Empties the message list first, so that the latest message afterwards can only be the one from
  // the left search.
  sys_msg_clean();
  win->ad_peak->set_pkSeach(PEAK_LEFT);
  pass();
  EXPECT_DOUBLE_EQ(m.x_arg, at);
  msg_t* msg = sys_msg_get_latest();
  ASSERT_NE(msg, nullptr);
  EXPECT_STREQ(msg->title, "Peak");
  EXPECT_STREQ(msg->cont, "There is no valid peak");
  sys_msg_del(msg);
}

TEST_F(AdWindow, TraceCopiesFollowTheDisplayFlags) {
  open();
  craft(-50, -50);
  ad().trace.trace[5].display = false;
  pass();
  EXPECT_FLOAT_EQ(win->trace_s[0].data.buff[10], -50);
  // Infinity is what the window's copy holds before any hand-over. Reading -50 here would mean
  // that the display flag was ignored.
  EXPECT_TRUE(std::isinf(win->trace_s[5].data.buff[10])) << "a hidden trace keeps the window's old copy";
}

TEST_F(AdWindow, PeakPageMovesTheMarkerToTheSelectedChartAndAsksForASearch) {
  open();
  MkSetData_t& m = cur_marker();
  // The marker moves to the selected chart's live trace unless it is on that chart already. In {1,
  // 3, 3} it stays, because hold trace 3 is drawn in the waveform chart; in {0, 5, 0} it leaves
  // the audio trace for the RF trace.
  const struct {
    uint8_t selected, marker_on, want;
  } cases[] = {{0, 5, 0}, {5, 1, 5}, {1, 0, 1}, {1, 3, 3}, {0, 0, 0}};
  for (const auto& c : cases) {
    win->chart_choice(c.selected);
    m.ref_tr = c.marker_on;
    win->ad_peak->peakSearch = PEAK_NONE;
    win->menu_page_changed_cb(MENU_PAGE_PEAK, MENU_PAGE_FREQ);
    EXPECT_EQ(m.ref_tr, c.want) << int(c.selected) << " " << int(c.marker_on);
    // No pass follows the page change, so the request must still be pending here; the next
    // hand-over would use it up.
    EXPECT_EQ(win->ad_peak->peakSearch, PEAK_SEARCH);
  }
  // The marker page moves a marker that is off to the selected chart.
  win->chart_choice(5);
  // A marker that is switched off has no position worth keeping, so opening the marker page is
  // enough to take it along to the selected chart.
  m.type = MARKER_TYPE_CLOSE;
  m.ref_tr = 0;
  win->menu_page_changed_cb(MENU_PAGE_MARKER, MENU_PAGE_FREQ);
  EXPECT_EQ(m.ref_tr, 5);
}

// ---- menus -------------------------------------------------------------------------------------------------

TEST_F(AdWindow, ANewMeasurementTypeSwitchesMarkersAndTheTableOff) {
  open();
  for (int i = 0; i < 3; i++) ad().marker.mrk[i].type = MARKER_TYPE_NORMAL;
  ad().marker.base.table = true;
  // The table widget follows the record's flag only at a refresh: this one creates it, and the one
  // after the type change removes it.
  win->refresh();
  ASSERT_NE(win->marker_table(), nullptr);
  wnd_ad::item_meas_type_cb(item(MENU_PAGE_MEAS, AD_MEAS_TYPE), win.get(), 1);
  EXPECT_EQ(ad().meas.base.meas_opt, 1);
  // Three markers were on, but all six are checked, since the change of type must leave none
  // switched on.
  for (int i = 0; i < 6; i++) EXPECT_EQ(ad().marker.mrk[i].type, MARKER_TYPE_CLOSE) << i;
  EXPECT_FALSE(ad().marker.base.table);
  win->refresh();
  EXPECT_EQ(win->marker_table(), nullptr);
  // FM figures are in hertz, so both charts change from percent to frequency references, the
  // waveform linear and the audio spectrum logarithmic.
  EXPECT_EQ(win->dw_chart()->get_ref_type(), REF_FREQ_LNR);
  EXPECT_EQ(win->af_chart()->get_ref_type(), REF_FREQ_LOG);
}

TEST_F(AdWindow, MarkerItemsFollowTheCurrentMarker) {
  open();
  win->menu_page_set(MENU_PAGE_MARKER);
  menu_item* mode = item(MENU_PAGE_MARKER, AD_MRK_MODE);
  menu_item* y = item(MENU_PAGE_MARKER, AD_MRK_Y);
  // A fixed marker has an amplitude the user may enter, so its item is shown. A normal marker
  // reads its amplitude from the trace, and the item goes away.
  wnd_ad::item_mkr_type_cb(mode, win.get(), MARKER_TYPE_FIX);
  EXPECT_FALSE(y->is_hidden());
  EXPECT_EQ(y->get_title_str(), "Marker Amplitude");
  wnd_ad::item_mkr_type_cb(mode, win.get(), MARKER_TYPE_NORMAL);
  EXPECT_TRUE(y->is_hidden());

  // "Relative To": the current marker's own option is disabled, the others are not.
  wnd_ad::item_mkr_selected_cb_ad(item(MENU_PAGE_MARKER, AD_MRK_SELECT), win.get(), 2);
  lv_obj_t* list = menu_item_probe::list(item(MENU_PAGE_MARKER, AD_MRK_RELA));
  ASSERT_NE(list, nullptr);
  lv_dp_ctrl_t* ctrl = reinterpret_cast<lv_dropdown_t*>(list)->option_ctrl;
  ASSERT_NE(ctrl, nullptr);
  // A marker cannot be relative to itself: with marker index 2 current, option 2 alone carries the
  // disabled flag.
  for (int i = 0; i < 6; i++) EXPECT_EQ((ctrl[i] & LV_DROPDOWN_CTRL_DISABLED) != 0, i == 2) << i;

  // A delta marker on the waveform reads its position as a time.
  wnd_ad::item_mkr_trace_cb(item(MENU_PAGE_MARKER, AD_MRK_TRACE), win.get(), 1);
  wnd_ad::item_mkr_type_cb(mode, win.get(), MARKER_TYPE_DELTA);
  craft(-80, -10);
  pass();
  // Called directly, with no item, to bring the menu labels up to date with the record. The marker
  // is on trace 1, whose axis is time, hence the wording of the label.
  wnd_ad::mkr_item_sync(nullptr, win.get());
  EXPECT_EQ(lv_label_get_text(menu_item_probe::label_name(item(MENU_PAGE_MARKER, AD_MRK_X))),
            std::string("MarkerΔTime"));
}

TEST_F(AdWindow, OtherMeasurementTypesOpenNoScaleKeypads) {
  open();
  const struct {
    uint8_t type;
    bool opens;
  } cases[] = {{2, false}, {3, false}, {0, true}, {1, true}};
  for (const auto& c : cases) {
    ad().meas.base.meas_opt = c.type;
    for (uint8_t k : {AD_AMPT_DW_REF, AD_AMPT_DW_DIV, AD_AMPT_AF_REF}) {
      // Removes the keypad of the previous item, so a non-null instance afterwards means that this
      // very item opened one.
      delete dialog_keypad::instance;
      menu_item* it = item(MENU_PAGE_AMPT, k);
      if (k == AD_AMPT_DW_REF) wnd_ad::item_dw_ref_clicked_cb(it, win.get());
      if (k == AD_AMPT_DW_DIV) wnd_ad::item_dw_div_clicked_cb(it, win.get());
      if (k == AD_AMPT_AF_REF) wnd_ad::item_af_ref_clicked_cb(it, win.get());
      EXPECT_EQ(dialog_keypad::instance != nullptr, c.opens) << int(c.type) << " item " << int(k);
    }
  }
  // The last case, type 1, leaves a keypad open; it goes before the window does.
  delete dialog_keypad::instance;
}

// ---- charts ------------------------------------------------------------------------------------------------

TEST_F(AdWindow, AMarkerOnAHoldTraceIsDrawnAndReadOnlyOnTheWaveformChart) {
  open();
  // Hold traces are in use only while averaging is on. Without it, trace 3 could not carry the two
  // markers set up below.
  ad().meas.base.avg.enable = true;
  MkSetData_t& m = ad().marker.mrk[1];
  ad().marker.base.curMarker = 1;
  win->ad_mrk->set_cur(1);
  m.type = MARKER_TYPE_DELTA;
  // A delta marker needs its reference: marker index 0, which is switched on further down and put
  // on the same trace. The texts count from 1, so index 1 reads "Mkr2".
  m.ref_mk = 0;
  m.ref_tr = 3;
  m.x_arg = 1e-3;
  ad().marker.mrk[0].type = MARKER_TYPE_NORMAL;
  ad().marker.mrk[0].ref_tr = 3;
  craft(-60, -20);
  pass();
  win->refresh();
  sync();
  EXPECT_EQ(win->dw_chart()->mrk_text(0), "ΔMkr2:");
  EXPECT_EQ(win->dw_chart()->mrk_text(2), "Ampt:");
  for (wnd_ad_chart* c : {win->rf_chart(), win->af_chart()}) {
    for (int i = 0; i < 4; i++) EXPECT_EQ(c->mrk_text(i), "") << i;
    EXPECT_TRUE(lv_obj_has_flag(c->get_mrk_obj(1), LV_OBJ_FLAG_HIDDEN));
  }
  EXPECT_FALSE(lv_obj_has_flag(win->dw_chart()->get_mrk_obj(1), LV_OBJ_FLAG_HIDDEN));

  // Marker index 0 stays on, but the texts belong to the current marker, so they go empty on all
  // three charts.
  m.type = MARKER_TYPE_CLOSE;
  pass();
  win->refresh();
  for (wnd_ad_chart* c : {win->rf_chart(), win->dw_chart(), win->af_chart()}) EXPECT_EQ(c->mrk_text(0), "");
}

// Drops the alpha byte, so that colours compare by red, green and blue alone.
uint32_t rgb(lv_color_t c) { return lv_color_to32(c) & 0xFFFFFF; }

// Pixels of colour col inside object o on the screen.
size_t count_colour(const lvt::gui_t& g, lv_obj_t* o, lv_color_t col) {
  lv_area_t a;
  lv_obj_get_coords(o, &a);
  return g.count(a, rgb(col), true);
}

TEST_F(AdWindow, HoldTracesAreDrawnOnlyWhileAveraging) {
  open();
  // A level of -200 is far below the scales, so none of these traces can add pixels to the count.
  // The average trace is then raised to 0, the reference at the middle of the waveform chart.
  craft(-200, -200);
  // Only the average trace carries a line inside the waveform chart.
  for (uint32_t i = 0; i < 1001; i++) buf()->data.trace[2].buff[i] = 0;
  // With every display flag on, averaging alone decides whether the line appears.
  for (int t = 0; t < 6; t++) ad().trace.trace[t].display = true;
  pass();
  const lv_color_t avg = win->trace_s[2].color;
  lv_obj_t* wave = win->dw_chart()->get_wave_panel();
  for (bool on : {false, true}) {
    ad().meas.base.avg.enable = on;
    win->refresh();
    sync();
    // A line across the panel gives well over 100 pixels of its colour. The limit leaves room for
    // a few stray ones while averaging is off.
    EXPECT_EQ(count_colour(*this, wave, avg) > 100u, on) << on;
  }
}

TEST_F(AdWindow, TheChannelBracketIsCentredAndLeavesThePanelWhenWiderThanTheSpan) {
  // The columns are inclusive. A tenth of 500 columns is 50, with 225 left free on each side: 225
  // to 274. Twice the span gives 1000 columns, 250 beyond either edge: -250 to 749. The function
  // must not clip them to the panel.
  const struct {
    int32_t w;
    double bw, span;
    int32_t xl, xr;
  } cases[] = {
      {500, 100e3, 1e6, 225, 274},
      {501, 1e6, 1e6, 0, 500},
      {500, 2e6, 1e6, -250, 749},
  };
  for (const auto& c : cases) {
    int32_t xl, xr;
    wnd_ad_rf::bracket_cols(c.w, c.bw, c.span, &xl, &xr);
    EXPECT_EQ(xl, c.xl) << c.bw;
    EXPECT_EQ(xr, c.xr) << c.bw;
  }
  open();
  // A channel 25 times as wide as the span puts both sides of the bracket far outside the panel,
  // which leaves only its horizontal line to be seen.
  ad().bw.ch_bw = 25e6;
  ASSERT_EQ(sys->freq->set_span(1e6), 0);
  win->refresh();
  sync();
  // The horizontal line 30 pixels below the top spans the whole panel.
  lv_obj_t* wave = win->rf_chart()->get_wave_panel();
  lv_area_t a;
  lv_obj_get_coords(wave, &a);
  int green = 0;
  for (lv_coord_t x = a.x1; x <= a.x2; x++)
    if (px(x, a.y1 + 30) == rgb(window::color_green)) green++;
  // Nine tenths are enough, so something drawn over the line in a few places does not fail the
  // test.
  EXPECT_GT(green, (a.x2 - a.x1) * 9 / 10);
}

TEST_F(AdWindow, TheFirstFrameFlagShowsTheYellowStar) {
  open();
  craft(-200, -200);
  lv_obj_t* wave = win->af_chart()->get_wave_panel();
  for (bool first : {true, false}) {
    // The flag is set straight in the buffer and no pass follows: the refresh reads it from there.
    buf()->data.info.status.firstFrame = first;
    win->refresh();
    sync();
    EXPECT_EQ(count_colour(*this, wave, window::color_yellow) > 5u, first) << first;
  }
}

}  // namespace

namespace {

class AdCharts : public adt::ad_t {};

TEST_F(AdCharts, AxesAndLabelsFollowTheRecordAndTheMeasurementType) {
  open();
  ASSERT_EQ(win->ad_sw->set_wfm_time(5e-3), 0);
  win->refresh();
  wnd_ad_chart* rf = win->rf_chart();
  wnd_ad_chart* dw = win->dw_chart();
  wnd_ad_chart* af = win->af_chart();
  EXPECT_EQ(rf->get_x_type(), CHART_X_FREQ);
  EXPECT_EQ(rf->get_ref_type(), REF_MAG_LOG);
  EXPECT_EQ(dw->get_x_type(), CHART_X_TIME);
  EXPECT_EQ(dw->get_ref_pos(), REF_POS_CTR);
  EXPECT_EQ(dw->get_ref_type(), REF_PCT_LNR);
  EXPECT_EQ(af->get_ref_type(), REF_PCT_LOG);
  EXPECT_EQ(dw->get_x_min(), 0);
  EXPECT_DOUBLE_EQ(dw->get_x_max(), 5e-3);
  // There is no refresh between this call and the checks below, so the axis end has to follow the
  // setter at once.
  ASSERT_EQ(win->ad_sw->set_wfm_time(2e-3), 0);
  EXPECT_EQ(dw->get_x_min(), 0) << "only the end follows the waveform time";
  EXPECT_DOUBLE_EQ(dw->get_x_max(), 2e-3);
  for (wnd_ad_chart* c : {rf, dw, af}) EXPECT_EQ(c->get_x_cnt(), 1001u);

  win->refresh();
  const struct {
    wnd_ad_chart* c;
    int col, line;
    const char* want;
  } labels[] = {
      {rf, 0, 0, "Scale"}, {rf, 0, 1, "10 dB"},       {rf, 1, 0, "Ref"},           {rf, 1, 1, "0 dBm"},
      {dw, 0, 1, "20 %"},  {dw, 1, 1, "0 %"},         {af, 0, 1, "10 dB"},         {af, 1, 1, "40 dBam"},
  };
  for (const auto& l : labels) EXPECT_EQ(l.c->top_text(l.col, l.line), l.want) << l.want;
  EXPECT_EQ(rf->bot_text(0, 0), "Center: 64 MHz");
  EXPECT_EQ(rf->bot_text(2, 1), "Span: 200 kHz");
  // rfind with position 0 matches only at the start, so the caption is checked while the bandwidth
  // value is left open. The waveform chart has no such text and must show an empty one.
  EXPECT_EQ(rf->bot_text(0, 1).rfind("RF RBW: ", 0), 0u) << rf->bot_text(0, 1);
  EXPECT_EQ(dw->bot_text(0, 1), "");
  EXPECT_EQ(dw->bot_text(2, 1), "Sweep: 2 ms");
  EXPECT_EQ(af->bot_text(0, 0), "Start: 0 Hz");
  EXPECT_EQ(af->bot_text(2, 1), "Stop: 20 kHz");
  EXPECT_EQ(af->bot_text(0, 1).rfind("AF RBW: ", 0), 0u) << af->bot_text(0, 1);

  // FM: the scales of FM's pair, in Hz.
  wnd_ad::item_meas_type_cb(item(MENU_PAGE_MEAS, AD_MEAS_TYPE), win.get(), 1);
  win->refresh();
  EXPECT_EQ(dw->get_ref_type(), REF_FREQ_LNR);
  // The chart keeps its scale as a float, so the record's double is narrowed first; otherwise the
  // exact comparison could fail on rounding.
  EXPECT_DOUBLE_EQ(dw->get_y_div(), float(ad().ampt.y_dw[1].div));
  EXPECT_DOUBLE_EQ(af->get_y_ref(), float(ad().ampt.y_af[1].ref));
  EXPECT_EQ(dw->top_text(0, 1), "15 kHz");
}

TEST_F(AdCharts, TheAudioSearchSkipsTheFeedThroughUpToHalfTheAudioRbw) {
  open();
  // Everything starts level at -100, and only the slope written next rises above it, so the search
  // has no other candidate.
  craft(-100, -100);
  // The demodulated DC's feed-through falls from 0 Hz over the first 40 points (20 Hz each) and nothing
  // else stands out: the search takes the first point past the guard of half the audio RBW (100 Hz:
  // points 0 to 6), not the wider guard the RBW alone would give.
  for (uint32_t i = 0; i < 40; i++) buf()->data.trace[5].buff[i] = -5 - 2 * float(i);
  ad().bw.af_rbw = 200;
  MkSetData_t& m = cur_marker();
  m.type = MARKER_TYPE_NORMAL;
  m.ref_tr = 5;
  win->ad_peak->set_pkSeach(PEAK_SEARCH);
  pass();
  // Point 6 lies at 6 * 20 = 120 Hz with a level of -17. The points before it are higher, so
  // landing on one of them would mean that the guard was too narrow.
  EXPECT_NEAR(m.x_arg, 120, 1);
}

}  // namespace
}  // namespace test_ad_window
