// What the mode window shows: the menu pages, the top bar, the common callbacks and the marker table.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "hardware/dev_snd.h"
#include "method/sys_msg.h"
#include "mode_fixture.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/mode_records/mode_layout.h"
#include "probes.h"
#include "ui/base/wnd_mode_top.h"
#include "ui/base/wnd_mrk_table.h"

namespace mode_test_ui {
namespace {

using modet::desk_standin;
using modet::script_engine;
using modet::test_mode_wnd;

std::string text_of(lv_obj_t* l) { return l ? lv_label_get_text(l) : "<none>"; }

// A window whose pages are chosen by the test, with a focusable item on page 0 and the page changes it saw.
class pages_wnd : public test_mode_wnd {
 public:
  // The invalid flags go in before build(), which makes the pages from them. Calling build() in
  // this constructor's body, and not in the base class, lets the overrides below take part, and by
  // then `name`, `value` and `changes` are already initialised.
  pages_wnd(wnd_base* parent, std::initializer_list<uint8_t> invalid) : test_mode_wnd(parent) {
    for (uint8_t p : invalid) menu_pages[p].invalid = 1;
    build();
  }
  lv_obj_t* menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) override {
    page->panel = menu_panel_base_build(parent);
    page->items.push_back(new menu_item(page->panel, &name, [](menu_item*, void*) {}, this, &value));
    return page->panel;
  }
  // Keeps the new page first and the old one second, also when both are the same.
  void menu_page_changed_cb(uint8_t n, uint8_t o) override { changes.emplace_back(n, o); }
  // Chooses a drop-down position as the user would.
  void pick(uint16_t pos) {
    // LVGL sends no event when the selection is set from code, so the value-changed event has to
    // be sent by hand for the window to notice.
    lv_dropdown_set_selected(menu_page_drop, pos);
    lv_event_send(menu_page_drop, LV_EVENT_VALUE_CHANGED, nullptr);
  }
  // A page whose panel was never built counts as not shown. Only the panel's own hidden flag is
  // read, not those of its parents.
  bool shown(uint8_t p) const { return menu_pages[p].panel && !lv_obj_has_flag(menu_pages[p].panel, LV_OBJ_FLAG_HIDDEN); }

  lg_item_t name{{"Center"}, {}};
  std::string value = "1 GHz";
  std::vector<std::pair<uint8_t, uint8_t>> changes;
};

class ModeUi : public modet::mode_t {};

TEST_F(ModeUi, PagesOfAModeWithoutTheTrackingGenerator) {
  desk_standin desk;
  pages_wnd w(&desk, {MENU_PAGE_TG});
  EXPECT_EQ(lv_dropdown_get_option_cnt(w.menu_page_drop), 10u);
  // With one page left out the ten positions run from 0 to 9, so this picks the last one.
  w.pick(9);
  EXPECT_EQ(w.menu_page_get(), MENU_PAGE_MODE);
  EXPECT_TRUE(w.shown(MENU_PAGE_MODE));
  w.menu_page_set(MENU_PAGE_TG);  // the page key of a page the mode does not offer
  EXPECT_TRUE(w.shown(MENU_PAGE_MODE));
  // The refused change must not touch the remembered page either.
  EXPECT_EQ(w.menu_page_last, uint32_t(MENU_PAGE_MODE));
  // The Mode page lists the supported modes and the preset.
  mune_page_t* mode = w.menu_page_get(MENU_PAGE_MODE);
  ASSERT_EQ(mode->items.size(), 2u);
  EXPECT_EQ(menu_item_probe::options(mode->items[0]).size(), w.mode_opt.size());
  EXPECT_NE(find_label(mode->panel, "Mode Preset"), nullptr);
}

TEST_F(ModeUi, DropDownPositionsSkipInvalidPages) {
  desk_standin desk;
  pages_wnd w(&desk, {MENU_PAGE_BW});
  // A position counts only the pages on offer: with the bandwidth page left out, position 2 stands
  // for the sweep page. A position must therefore not be used directly as a page number.
  w.pick(2);
  EXPECT_EQ(w.menu_page_get(), MENU_PAGE_SWEEP);
  EXPECT_TRUE(w.shown(MENU_PAGE_SWEEP));
  EXPECT_FALSE(w.shown(MENU_PAGE_FREQ));
  EXPECT_NE(find_label(w.menu_page_get(MENU_PAGE_SWEEP)->panel, "sw"), nullptr);
}

TEST_F(ModeUi, APageWhoseItemsRefuseTheFocusGivesItToTheDropDown) {
  desk_standin desk;
  pages_wnd w(&desk, {});
  menu_item* center = w.menu_page_get(MENU_PAGE_FREQ)->items[0];
  EXPECT_EQ(menu_item::get_focused(), center);
  // No item of this page takes the focus, so no menu item holds it afterwards, and LVGL's default
  // group must point at the drop-down for the knob and keys to have a target.
  w.menu_page_set(MENU_PAGE_AMPT);
  EXPECT_EQ(menu_item::get_focused(), nullptr);
  EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), w.menu_page_drop);
  // Drops the changes seen so far, so that the single entry expected below comes from choosing the
  // current page again. That still reports a change, with the new and the old page equal.
  w.changes.clear();
  w.menu_page_set(MENU_PAGE_AMPT);
  ASSERT_EQ(w.changes.size(), 1u);
  EXPECT_EQ(w.changes[0], std::make_pair(uint8_t(MENU_PAGE_AMPT), uint8_t(MENU_PAGE_AMPT)));
}

// ---- top bar -----------------------------------------------------------------------------------------------

class value_top : public wnd_mode_top {
 public:
  using wnd_mode_top::wnd_mode_top;
  // Fills the first column only; the other columns keep empty values, which is why their labels
  // end after the colon, as in "Freq Ref: ".
  void param_table_set(std::string (*rows)[ROW_NUM], uint32_t) override {
    rows[0][0] = "#50 \xCE\xA9";
    rows[0][1] = "10 dB";
    rows[0][2] = "";
  }
};

TEST_F(ModeUi, TopBarColumnsTitlesAndCoupledValues) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  // Built after construction, as the bars whose values come from their own class are.
  value_top top(&w, 5, 0);
  top.build();
  top.refresh();
  for (int c = 0; c < 3; c++) {
    ASSERT_NE(wnd_mode_top_probe::item(&top, c), nullptr);
    for (int r = 0; r < 3; r++) EXPECT_NE(wnd_mode_top_probe::lab(&top, c, r), nullptr);
  }
  // The leading # of the value moves in front of the title: "#50 \xCE\xA9" under "Impedance"
  // becomes "#Impedance: 50 \xCE\xA9", where the two escaped bytes are the UTF-8 form of the
  // capital omega.
  EXPECT_EQ(text_of(wnd_mode_top_probe::lab(&top, 0, 0)), "#Impedance: 50 \xCE\xA9");
  EXPECT_EQ(text_of(wnd_mode_top_probe::lab(&top, 0, 1)), "Atten: 10 dB");
  EXPECT_EQ(text_of(wnd_mode_top_probe::lab(&top, 0, 2)), "Preamp: ");
  EXPECT_EQ(text_of(wnd_mode_top_probe::lab(&top, 1, 2)), "Freq Ref: ");
  EXPECT_EQ(text_of(wnd_mode_top_probe::title(&top)), "Spectrum Analyzer\nSwept SA");

  // The run button twice: the run mode comes back, the icon follows each time.
  const bool before = sys->sw->sweep_continue;
  // Two clicks with opposite expectations bring the run mode back to where it started, whichever
  // state the fixture left. The model changes with the click itself, while the icon is compared
  // after a refresh, with the flag as index into the image pair.
  for (bool expect : {!before, before}) {
    lv_event_send(wnd_mode_top_probe::icon(&top), LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(sys->sw->sweep_continue, expect);
    top.refresh();
    EXPECT_EQ(lv_obj_get_style_bg_img_src(wnd_mode_top_probe::icon(&top), 0), window::img_dsc_single[expect]);
  }

  // Another measurement: the second title line follows on the next refresh.
  sys->meas->measure_select(1);
  top.refresh();
  const std::string t = text_of(wnd_mode_top_probe::title(&top));
  // The first 18 characters are "Spectrum Analyzer" and its line break, so the mode line stays
  // while the text after it must differ.
  EXPECT_EQ(t.substr(0, 18), "Spectrum Analyzer\n");
  EXPECT_NE(t, "Spectrum Analyzer\nSwept SA");
}

// A remote client switches between continuous and single sweeps on the dispatch thread under the model's
// lock while the user touches the top bar's run button (ThreadSanitizer reports either side without the
// lock). With no client about, a touch switches the run mode again.
TEST_F(ModeUi, TheTopBarsRunButtonMeetsRemoteSetters) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  value_top top(&w, 5, 0);
  top.build();
  top.refresh();
  lv_obj_t* run_btn = wnd_mode_top_probe::icon(&top);
  // The client keeps setting the run mode to 0 and 1 in turn while the loop below clicks. Nothing
  // is compared inside the loop, since either side may have written last.
  auto client = remote_client([&](int i) { (void)sys->sw->set_continue(i % 2); });
  for (int k = 0; k < 20; k++) {
    lv_event_send(run_btn, LV_EVENT_CLICKED, nullptr);
    top.refresh();
  }
  // Ends the client before the flag is read without a lock and before the last click, whose result
  // is then predictable.
  client.reset();
  const bool before = sys->sw->sweep_continue;
  lv_event_send(run_btn, LV_EVENT_CLICKED, nullptr);
  EXPECT_EQ(sys->sw->sweep_continue, !before);
}

TEST_F(ModeUi, ATitleUnitOfAnotherSizeLeavesTheLabels) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  // The capture has to start before the bar is constructed, because the constructor is what writes
  // the message.
  testing::internal::CaptureStderr();
  value_top top(&w, 2, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("parameter title num err"), std::string::npos);
  EXPECT_EQ(text_of(wnd_mode_top_probe::lab(&top, 0, 0)), "");
  EXPECT_EQ(wnd_mode_top_probe::item(&top, 2), nullptr);
}

// ---- callbacks -----------------------------------------------------------------------------------------------

TEST_F(ModeUi, SwitchesToManualOrToAutomaticSweepTimeTakeTheFocus) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  lv_obj_t* col = lv_obj_create(lv_scr_act());
  lg_item_t name{{"Item"}, {"Off", "On"}};
  bool b = true;
  std::string s = "x";
  menu_item step(col, &name, &wnd_mode::item_freq_stepsw_checked_cb, [](menu_item*, void*) {}, &w, &b, &s);
  menu_item swt(col, &name, &wnd_mode::item_sw_time_auto_checked_cb, [](menu_item*, void*) {}, &w, &b, &s);
  // Each row gives a callback, its item, the state passed in and whether the item should end up
  // focused. The two switches work in opposite directions: the frequency step takes the focus when
  // its automatic is switched off, the sweep time when its automatic is switched on.
  struct {
    void (*cb)(menu_item*, void*, bool);
    menu_item* item;
    bool state;
    bool focused;
  } cases[] = {
      {&wnd_mode::item_freq_stepsw_checked_cb, &step, true, false},
      {&wnd_mode::item_freq_stepsw_checked_cb, &step, false, true},
      {&wnd_mode::item_sw_time_auto_checked_cb, &swt, false, false},
      {&wnd_mode::item_sw_time_auto_checked_cb, &swt, true, true},
  };
  for (const auto& c : cases) {
    // Takes the focus from whichever item has it, so that a focus found after the call was set by
    // that call.
    if (menu_item* f = menu_item::get_focused()) f->set_focus(false);
    c.cb(c.item, &w, c.state);
    EXPECT_EQ(menu_item::get_focused() == c.item, c.focused) << c.state;
  }
  // The model keeps the last state given to each callback: false for the step and true for the
  // sweep time.
  EXPECT_FALSE(sys->freq->freq->AutofreqStep);
  EXPECT_TRUE(parm_sweep::get_auto_swt_status());
}

TEST_F(ModeUi, LimitPopUpBuildsTenItemsAndFollowsTheSelectedLine) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  lg_item_t name{{"Limit"}, {}};
  menu_item limit(lv_scr_act(), &name, &wnd_mode::item_meas_limit_opened_cb, &w);
  // The second round opens the pop-up again after a close, which shows that closing left nothing
  // behind that would add to the eleven positions.
  for (int round = 0; round < 2; round++) {
    lv_obj_t* box = lv_obj_create(lv_layer_top());
    wnd_mode::item_meas_limit_opened_cb(&limit, &w, box);
    ASSERT_EQ(limit.child_items.size(), 11u);
    // Position 7 is deliberately empty, so code that walks the child items has to check for null.
    EXPECT_EQ(limit.child_items[7], nullptr);
    for (int k : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}) EXPECT_NE(limit.child_items[k], nullptr) << k;
    if (round == 1) {
      parm_meas_t* r = sys->meas->meas_str;
      r->limits[2] = parm_limit_t{true, 3, true, true, 5, 0, 0};
      r->limits[0].ena = false;
      sys->meas->limit_select(2);
      wnd_mode::item_meas_limit_sync_cb(limit.child_items[0], &w);
      EXPECT_TRUE(limit.child_items[1]->get_value_bool());
      EXPECT_EQ(limit.child_items[2]->get_value_uint(), 3);
      EXPECT_TRUE(limit.child_items[3]->get_value_bool());
      EXPECT_TRUE(limit.child_items[4]->get_value_bool());
      // The open pop-up follows a change from elsewhere with the item's refresh, past its empty position.
      r->limits[2].ena = false;
      limit.refresh();
      EXPECT_FALSE(limit.child_items[1]->get_widget_val_bool());
    }
    // A null box means closing. It comes before the box is deleted, so the items are gone while
    // their parent object still exists.
    wnd_mode::item_meas_limit_opened_cb(&limit, &w, nullptr);
    EXPECT_TRUE(limit.child_items.empty());
    lv_obj_del(box);
  }
}

class LimitBuild : public modet::mode_t {
 protected:
  // The open window holds a result of pts points over span from 1 MHz with two tones.
  void result(test_mode_wnd& w, uint32_t pts, double span) {
    auto* e = new script_engine;
    w.mtd_meas_p = e;
    // The result is filled in completely before publish(), and only then does the window fetch it.
    mtd_result_t* r = e->next.get();
    r->info.set.freq.start = 1e6;
    r->info.set.freq.stop = 1e6 + span;
    r->info.set.ampt.load = 50;
    r->info.set.BW.rbw = 1e3;
    r->info.set.sweep.points = pts;
    // The floor repeats -90, -89 and -88, so it never rises above -88 and stays well below both
    // tones.
    for (uint32_t i = 0; i < pts; i++) r->trace[0].buff[i] = -90.0f + float(i % 3);
    if (pts > 700) {
      // With 1001 points over 1 MHz the points are 1 kHz apart, which puts the two tones at 1.333
      // MHz and 1.777 MHz.
      r->trace[0].buff[333] = -30;
      r->trace[0].buff[777] = -40;
    }
    e->publish();
    w.get_mtd_data();
  }
  // The points of a list's file once the disk writer wrote what was posted.
  static std::vector<std::pair<double, double>> file_points(const std::string& path) {
    std::vector<std::pair<double, double>> v;
    // The file is written by another thread, so the queue has to be emptied before the file is
    // opened.
    EXPECT_TRUE(parm_store::drain());
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      double f, a;
      char comma;
      // Takes lines made of a number, one separating character and a number, such as
      // "1333000,-30"; other lines are skipped.
      if (ls >> f >> comma >> a) v.emplace_back(f, a);
    }
    return v;
  }
};

TEST_F(LimitBuild, NarrowSpanLeavesTheLineEmpty) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  result(w, 1001, 50);
  (void)pt_ll_add_tail(&sys->meas->limit_pt_ll[1], sa_pt_t{1e6, -10});
  wnd_mode::build_limit(&w, 0, 1);
  // The point added beforehand must be gone too: a span of 50 Hz yields no new line, yet the old
  // one is still cleared.
  EXPECT_EQ(mtd_ll_get_head(&sys->meas->limit_pt_ll[1]), nullptr);
}

TEST_F(LimitBuild, TwentyOnePointsAlongTheTracePlusItsPeaksSorted) {
  desk_standin desk;
  test_mode_wnd w(&desk);
  result(w, 1001, 1e6);
  wnd_mode::build_limit(&w, 0, 0);
  const auto pts = file_points(pt_file_path(sys->meas->get_limit_save_name(), 0));
  // 21 grid points and 2 tones make 23. The check allows more, because further peaks may be added.
  ASSERT_GE(pts.size(), 23u);
  for (size_t i = 1; i < pts.size(); i++) EXPECT_LE(pts[i - 1].first, pts[i].first);
  int grid = 0;
  bool p1 = false, p2 = false;
  for (const auto& p : pts) {
    // Grid points give whole numbers from 0 to 20. The tone at 1.333 MHz gives 6.66 and the one at
    // 1.777 MHz gives 15.54, so neither is taken for a grid point.
    const double k = (p.first - 1e6) / 50e3;  // 50 points of 1 kHz apart
    if (std::fabs(k - std::round(k)) < 1e-6 && p.second <= -87) grid++;
    p1 |= std::fabs(p.first - 1.333e6) < 1 && std::fabs(p.second + 30) < 1e-3;
    p2 |= std::fabs(p.first - 1.777e6) < 1 && std::fabs(p.second + 40) < 1e-3;
  }
  EXPECT_EQ(grid, 21);
  EXPECT_TRUE(p1);
  EXPECT_TRUE(p2);
}

TEST_F(ModeUi, VolumeByKnobAndKeypadStaysInRange) {
  struct {
    int from;
    uint32_t key;
    int to;
  } knob[] = {{47, LV_KEY_UP, 50},   {47, LV_KEY_DOWN, 40}, {47, LV_KEY_RIGHT, 50},
              {47, LV_KEY_LEFT, 45}, {100, LV_KEY_UP, 100}, {3, LV_KEY_DOWN, 0}};
  for (const auto& k : knob) {
    (void)dev::snd::set_volume(k.from);
    wnd_mode::item_sys_volume_dirkey(nullptr, k.key);
    // Starts at -1, outside the range of volumes, so a read that delivers nothing cannot pass for
    // a result.
    int v = -1;
    (void)dev::snd::get_volume(v);
    EXPECT_EQ(v, k.to) << k.from << " key " << k.key;
  }
  std::string out;
  // An entry beyond the range is cut to 100 and applied; the nonzero return and the text in `out`
  // tell the keypad that the value was changed. An entry within range returns 0.
  EXPECT_EQ(wnd_mode::item_sys_volume_setup(nullptr, 500, &out), -169);
  EXPECT_EQ(out, "100");
  int v = -1;
  (void)dev::snd::get_volume(v);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(wnd_mode::item_sys_volume_setup(nullptr, 35, &out), 0);
  (void)dev::snd::get_volume(v);
  EXPECT_EQ(v, 35);
}

TEST_F(ModeUi, TheKnobOnSweepPointsOnlyPostsTheHint) {
  const uint32_t pts = sys->sw->sw->points;
  // Empties the message list first, so that the latest message can only come from the knob call.
  sys_msg_clean();
  wnd_mode::item_sw_pts_dirkey(nullptr, LV_KEY_UP);
  ::msg_t* m = sys_msg_get_latest();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->title, "Invalid Operation");
  EXPECT_STREQ(m->cont, "This function cannot be achieved by knob");
  sys_msg_del(m);
  EXPECT_EQ(sys->sw->sw->points, pts);
}

// ---- marker table -------------------------------------------------------------------------------------------

class MarkerTable : public modet::mode_t {
 protected:
  void SetUp() override {
    // The fixture's own set-up has to run first, since `sys` is used right after it.
    modet::mode_t::SetUp();
    mk = sys->marker;
    // The pass counter is static and would carry over from an earlier table, and it decides which
    // half is filled next.
    wnd_markertab_probe::pass() = 0;
    for (uint8_t i = 0; i < MARKER_MAX; i++) {
      mk->mrk_list[i].type = MARKER_TYPE_CLOSE;
      mk->run_list[i].x_str = "x" + std::to_string(i + 1);
      mk->run_list[i].y_str = "y" + std::to_string(i + 1);
    }
  }
  // The probe skips the first two rows of labels, so row 0 here is the first marker row.
  std::vector<std::string> row(wnd_markertab& t, int r) {
    std::vector<std::string> v;
    for (int c = 0; c < 6; c++) v.push_back(text_of(wnd_markertab_probe::cell(&t, r, c)));
    return v;
  }
  using row_t = std::vector<std::string>;
  parm_marker* mk = nullptr;
};

TEST_F(MarkerTable, TwoOfSixMarkersFillTheLeftHalfFromTheTop) {
  mk->marker->mrk_num = 6;
  mk->mrk_list[1].type = MARKER_TYPE_NORMAL;
  mk->mrk_list[4].type = MARKER_TYPE_NORMAL;
  mk->mrk_list[4].ref_tr = 2;
  wnd_markertab t(lv_scr_act(), mk);
  // Closed markers take no row, so markers 2 and 5 move up to rows 0 and 1. Numbers and traces are
  // stored from zero and shown from one: index 4 reads "5", and its `ref_tr` of 2 reads "3".
  EXPECT_EQ(row(t, 0), (row_t{"2", "N", "1", "f", "x2", "y2"}));
  EXPECT_EQ(row(t, 1), (row_t{"5", "N", "3", "f", "x5", "y5"}));
  for (int r : {2, 3, 4, 5}) EXPECT_EQ(row(t, r), row_t(6, "")) << r;
}

TEST_F(MarkerTable, FunctionsDeltaAndTimeScale) {
  mk->marker->mrk_num = 6;
  auto& sa = rec(sys->app_parm->parm_SA).marker.sa;
  mk->mrk_list[0].type = MARKER_TYPE_DELTA;
  sa[0].func_type = 2;
  mk->run_list[0].func_str = "-30 dBm";
  mk->mrk_list[1].type = MARKER_TYPE_NORMAL;
  sa[1].func_type = 0;
  sa[1].scl_type = MRK_SCL_TIME;
  wnd_markertab t(lv_scr_act(), mk);
  // The literal is split because a hex escape takes in every hex digit that follows, and the B
  // would become part of \x94. With a function active, its text replaces the y value in the last
  // column.
  EXPECT_EQ(row(t, 0), (row_t{"1", "\xCE\x94" "BP", "1", "f", "x1", "-30 dBm"}));
  EXPECT_EQ(row(t, 1), (row_t{"2", "N", "1", "t", "x2", "y2"}));
}

TEST_F(MarkerTable, TenMarkersAlternateTheirHalvesAndAHiddenTableWaits) {
  mk->marker->mrk_num = 10;
  for (uint8_t i = 0; i < 10; i++) mk->mrk_list[i].type = MARKER_TYPE_NORMAL;
  wnd_markertab t(lv_scr_act(), mk);
  // Construction fills the first half only; the refresh after it fills rows 5 to 9.
  for (int r = 0; r < 5; r++) EXPECT_EQ(row(t, r)[0], std::to_string(r + 1));
  for (int r = 5; r < 10; r++) EXPECT_EQ(row(t, r)[0], "") << r;
  t.refresh();
  for (int r = 5; r < 10; r++) EXPECT_EQ(row(t, r)[0], std::to_string(r + 1));

  const uint8_t pass = wnd_markertab_probe::pass();
  mk->run_list[0].x_str = "moved";
  t.set_hidden(true);
  t.refresh();
  // A hidden table must not use up a pass. The next one is due for the first half, so the single
  // refresh after showing it again updates row 0; had the counter moved on, that refresh would
  // have gone to the other half and left "x1" standing.
  EXPECT_EQ(wnd_markertab_probe::pass(), pass);
  EXPECT_EQ(row(t, 0)[4], "x1");
  t.set_hidden(false);
  t.refresh();
  EXPECT_EQ(row(t, 0)[4], "moved");
}

}  // namespace
}  // namespace mode_test_ui
