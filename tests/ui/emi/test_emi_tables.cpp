// The EMI scan table editor and signal table on their own, over the EMI parameter objects: selection and
// editing of the scan table's cells, refused range switches, the preamplifier switch; the signal table's
// headers, colours and units, and its arrow keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "emi_menu_fixture.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/emi/parm_emi_ampt.h"
#include "ui/emi/wnd_emi_table_scan.h"
#include "ui/emi/wnd_emi_table_sig.h"

namespace test_emi_tables {
namespace {

std::string text_of(lv_obj_t* l) { return l ? lv_label_get_text(l) : std::string("<none>"); }

class ScanTable : public emimenut::menus_t {
 protected:
  void SetUp() override {
    emimenut::menus_t::SetUp();
    t = std::make_unique<wnd_emi_table_scan>(nullptr, lv_scr_act());
    sync();
  }
  void TearDown() override {
    t.reset();
    emimenut::menus_t::TearDown();
  }
  // The entry line of the open keypad.
  static std::string keypad_line() {
    lv_obj_t* ta = dialog_keypad::instance ? find_textarea(lv_layer_top()) : nullptr;
    return ta ? lv_textarea_get_text(ta) : "<no keypad>";
  }
  static lv_obj_t* find_textarea(lv_obj_t* o) {
    if (lv_obj_check_type(o, &lv_textarea_class)) return o;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++)
      if (lv_obj_t* f = find_textarea(lv_obj_get_child(o, int32_t(i)))) return f;
    return nullptr;
  }
  static bool preamp_on(lv_obj_t* sw) { return lv_btnmatrix_has_btn_ctrl(sw, 1, LV_BTNMATRIX_CTRL_CHECKED); }
  std::unique_ptr<wnd_emi_table_scan> t;
};

TEST_F(ScanTable, CellsShowTheStoredRanges) {
  scan()->sel_cur_range(2);
  ASSERT_EQ(scan()->set_start_freq(150e3, -1), 0);
  ASSERT_EQ(scan()->set_att(20, -1), 0);
  t->load_table();
  EXPECT_EQ(text_of(t->value_label(2, 1)), wnd_emi_table_scan::freq_text(scan()->range(2).startFreq));
  EXPECT_NE(text_of(t->value_label(2, 1)).find('\n'), std::string::npos) << "number and unit on two lines";
  EXPECT_EQ(text_of(t->value_label(2, 6)), "20dB");
  EXPECT_EQ(text_of(t->value_label(2, 5)), std::to_string(scan()->range(2).scanPoints));
  for (uint8_t r = 0; r < wnd_emi_table_scan::ROWS; r++)
    EXPECT_EQ(lv_obj_has_state(t->range_box(r), LV_STATE_CHECKED), scan()->range(r).rangeEnable) << int(r);
  // The time column: above 4000 s the cell is too narrow.
  EXPECT_EQ(wnd_emi_table_scan::time_text(5000), ">4 ks");
  EXPECT_EQ(wnd_emi_table_scan::time_text(4000), parm_base::time_to_str(4000, 3));
}

TEST_F(ScanTable, HeadersFollowTheLanguage) {
  lv_obj_t* title = find_label(lv_scr_act(), "Scan Table");
  ASSERT_NE(title, nullptr);
  EXPECT_NE(find_label(lv_scr_act(), "Preamplifier"), nullptr);
  lg_select(LG_GERMAN);
  t->refresh();
  const lg_item_t* de = lg_get_item(LG_MOD_EMI, LG_EMI_SCAN_TITLE, 0);
  EXPECT_EQ(std::string(lv_label_get_text(title)), de->name[0]);
  lg_select(LG_ENGLISH);
  t->refresh();
  EXPECT_STREQ(lv_label_get_text(title), "Scan Table");
}

TEST_F(ScanTable, FirstClickSelectsSecondOpensTheKeypad) {
  scan()->sel_cur_range(0);
  lv_obj_t* stop = t->cell(3, 2);
  tap_obj(stop);
  EXPECT_EQ(scan()->cur_index(), 3);
  EXPECT_TRUE(lv_obj_has_state(stop, LV_STATE_CHECKED));
  EXPECT_EQ(dialog_keypad::instance, nullptr) << "a first click only selects";
  tap_obj(stop);
  ASSERT_NE(dialog_keypad::instance, nullptr);
  for (char c : std::string("45")) press_key(uint32_t(c));
  press_key(LV_KEY_ENTER);  // the default unit of the stop text's word
  sync();
  EXPECT_EQ(scan()->cur_index(), 3);
  // Another row's cell moves the selection and clears the first mark.
  tap_obj(t->cell(5, 4));
  EXPECT_EQ(scan()->cur_index(), 5);
  EXPECT_FALSE(lv_obj_has_state(stop, LV_STATE_CHECKED));
}

// The keypad of a value cell shows the cell's value and unit on one line, and ENTER takes the number in
// that unit (the cell's kilohertz or megahertz, not hertz).
TEST_F(ScanTable, TheCellKeypadTakesTheUnitTheCellShows) {
  ASSERT_EQ(scan()->range(3).startFreq, 300e6);
  lv_obj_t* start = t->cell(3, 1);
  tap_obj(start);
  tap_obj(start);
  ASSERT_NE(dialog_keypad::instance, nullptr);
  lv_obj_t* ta = find_textarea(lv_layer_top());
  ASSERT_NE(ta, nullptr);
  EXPECT_STREQ(lv_textarea_get_placeholder_text(ta), "300.000000 MHz");
  for (char c : std::string("45")) press_key(uint32_t(c));
  press_key(LV_KEY_ENTER);
  sync();
  EXPECT_DOUBLE_EQ(scan()->range(3).startFreq, 45e6);
}

TEST_F(ScanTable, ATypedDigitOpensTheKeypadHoldingIt) {
  lv_obj_t* att = t->cell(1, 6);
  tap_obj(att);
  ASSERT_EQ(dialog_keypad::instance, nullptr);
  press_key('5');
  ASSERT_NE(dialog_keypad::instance, nullptr);
  EXPECT_EQ(keypad_line(), "5");
  press_key('0');
  press_key(LV_KEY_ENTER);
  sync();
  // The setter clamps and steps; the cell shows what was stored after the reload.
  t->refresh();
  char want[16];
  std::snprintf(want, sizeof want, "%hhudB", scan()->range(1).att);
  EXPECT_EQ(text_of(t->value_label(1, 6)), want);
  EXPECT_EQ(scan()->range(1).isAutoAtt, false);
}

TEST_F(ScanTable, ARangeBeyondThePointBudgetStaysUnchecked) {
  for (uint8_t r = 0; r < wnd_emi_table_scan::ROWS; r++) (void)scan()->ena_scan_range(r == 0, int8_t(r));
  scan()->sel_cur_range(0);
  ASSERT_EQ(scan()->set_points(parm_sweep::max_pts(), -1), 0);
  ASSERT_EQ(scan()->sw_info().all_pts, parm_sweep::max_pts());
  t->load_table();
  lv_obj_t* box = t->range_box(4);
  ASSERT_FALSE(lv_obj_has_state(box, LV_STATE_CHECKED));
  tap_obj(box);
  EXPECT_FALSE(scan()->range(4).rangeEnable);
  EXPECT_FALSE(lv_obj_has_state(box, LV_STATE_CHECKED)) << "the reload shows the refusal";
  EXPECT_EQ(scan()->cur_index(), 4);
  // Within the budget the same box switches the range on and off.
  ASSERT_EQ(scan()->set_points(1000, 0), 0);
  tap_obj(box);
  EXPECT_TRUE(scan()->range(4).rangeEnable);
  EXPECT_TRUE(lv_obj_has_state(box, LV_STATE_CHECKED));
}

TEST_F(ScanTable, ThePreampCellSwitchesItsOwnRange) {
  scan()->sel_cur_range(0);
  (void)scan()->en_preamp(false, 6);
  t->load_table();
  lv_obj_t* cell = t->cell(6, 7);
  // A row that is not current is selected first: range 0 keeps its preamplifier.
  const bool r0 = scan()->range(0).preampEnable;
  tap_obj(cell);
  EXPECT_EQ(scan()->cur_index(), 6);
  EXPECT_FALSE(scan()->range(6).preampEnable);
  EXPECT_EQ(scan()->range(0).preampEnable, r0);
  tap_obj(cell);
  EXPECT_TRUE(scan()->range(6).preampEnable);
  EXPECT_TRUE(preamp_on(t->preamp_switch(6)));
  tap_obj(cell);
  EXPECT_FALSE(scan()->range(6).preampEnable);
  EXPECT_FALSE(preamp_on(t->preamp_switch(6)));
}

// A remote client selects ranges and switches them and their preamplifiers on the dispatch thread under
// the model's lock while the user taps the rows' frames, checkboxes and preamplifier cells
// (ThreadSanitizer reports either side without the lock). With no client about, the taps act on their own
// row again.
TEST_F(ScanTable, FrameAndCheckboxTapsMeetRemoteSetters) {
  for (uint8_t r = 0; r < wnd_emi_table_scan::ROWS; r++) ASSERT_EQ(scan()->set_points(1000, int8_t(r)), 0);
  t->load_table();
  auto client = remote_client([&](int i) {
    scan()->sel_cur_range(uint8_t(i % 3));
    (void)scan()->ena_scan_range(i % 2, int8_t(i % 3));
    (void)scan()->en_preamp(i % 2, -1);
  });
  for (int k = 0; k < 12; k++) {
    const uint8_t r = uint8_t(k % 3);
    tap_obj(t->cell(r, 0));
    tap_obj(t->range_box(r));
    tap_obj(t->cell(r, 7));
  }
  client.reset();
  scan()->sel_cur_range(0);
  t->load_table();
  const bool preamp = scan()->range(5).preampEnable;
  tap_obj(t->cell(5, 7));
  EXPECT_EQ(scan()->cur_index(), 5) << "a tap on another row selects it first";
  tap_obj(t->cell(5, 7));
  EXPECT_NE(scan()->range(5).preampEnable, preamp);
  EXPECT_EQ(preamp_on(t->preamp_switch(5)), !preamp);
  const bool on = scan()->range(5).rangeEnable;
  tap_obj(t->range_box(5));
  EXPECT_NE(scan()->range(5).rangeEnable, on);
  EXPECT_EQ(lv_obj_has_state(t->range_box(5), LV_STATE_CHECKED), !on);
}

// A remote client selects ranges and sets their start and attenuation on the dispatch thread under the
// model's lock while the user enters values on the keypads of the cells (ThreadSanitizer reports either
// side without the lock the keypad's entry holds). With no client about, an entry stands in its row.
TEST_F(ScanTable, KeypadEntriesMeetRemoteSetters) {
  const struct {
    uint8_t col;
    const char* typed;
  } cells[] = {{1, "45"}, {2, "900"}, {6, "10"}};
  auto client = remote_client([&](int i) {
    scan()->sel_cur_range(uint8_t(i % 3));
    (void)scan()->set_start_freq(150e3 + 1e3 * (i % 10), -1);
    (void)scan()->set_att(uint8_t(10 * (i % 3)), -1);
  });
  for (int k = 0; k < 6; k++)
    for (const auto& c : cells) {
      lv_obj_t* cell = t->cell(uint8_t(k % 3), c.col);
      tap_obj(cell);
      if (!dialog_keypad::instance) tap_obj(cell);
      if (!dialog_keypad::instance) continue;
      for (const char* p = c.typed; *p; p++) press_key(uint32_t(*p));
      press_key(LV_KEY_ENTER);
      sync();
      dialog_keypad::keypad_close(false);
    }
  client.reset();
  t->load_table();
  ASSERT_EQ(scan()->range(3).startFreq, 300e6) << "a row neither side touched";
  lv_obj_t* start = t->cell(3, 1);
  tap_obj(start);
  tap_obj(start);
  ASSERT_NE(dialog_keypad::instance, nullptr);
  for (char c : std::string("45")) press_key(uint32_t(c));
  press_key(LV_KEY_ENTER);
  sync();
  EXPECT_EQ(scan()->cur_index(), 3);
  EXPECT_DOUBLE_EQ(scan()->range(3).startFreq, 45e6);
}

TEST_F(ScanTable, ArrowKeysStepTheColumnAndTheChangeCounterReloads) {
  lv_obj_t* rbw = t->cell(0, 3);
  tap_obj(rbw);
  (void)scan()->set_rbw_auto(false, -1);
  const double before = scan()->range(0).rbw;
  parm_emi_scan::m_update = 0;
  press_key(LV_KEY_UP);
  EXPECT_NE(scan()->range(0).rbw, before);
  EXPECT_NE(parm_emi_scan::m_update.load(), 0u);
  t->refresh();
  EXPECT_EQ(parm_emi_scan::m_update.load(), 0u);
  EXPECT_EQ(text_of(t->value_label(0, 3)), wnd_emi_table_scan::freq_text(scan()->range(0).rbw));
  // The points column has no knob: nothing changes.
  tap_obj(t->cell(0, 5));
  const uint32_t pts = scan()->range(0).scanPoints;
  press_key(LV_KEY_UP);
  EXPECT_EQ(scan()->range(0).scanPoints, pts);
}

class SigTable : public emimenut::menus_t {
 protected:
  void open() {
    t = std::make_unique<wnd_emi_table_sig>(lv_scr_act());
    sync();
  }
  void TearDown() override {
    t.reset();
    emimenut::menus_t::TearDown();
  }
  std::unique_ptr<wnd_emi_table_sig> t;
};

TEST_F(SigTable, AnEmptyListShowsTheHeaderOnly) {
  open();
  EXPECT_EQ(t->row_count(), 0u);
  EXPECT_EQ(t->cell_text(-1, 1), "Sig");
  EXPECT_EQ(t->cell_text(-1, 3), "Freq");
  EXPECT_EQ(sig()->cur_index(), 0u);
}

TEST_F(SigTable, RowsShowLevelsDeltasAndTheirColours) {
  sys->ampt->ampt->unit[0] = AMPT_UNIT_DBM;
  add_signals(2);
  open();
  ASSERT_EQ(t->row_count(), 2u);
  EXPECT_EQ(t->cell_text(1, 1), "2");
  EXPECT_EQ(t->cell_text(1, 2), "1");
  EXPECT_EQ(t->cell_text(0, 3), parm_base::freq_to_str(100e6, 4, 8));
  EXPECT_EQ(t->cell_text(0, 4), parm_ampt::power_to_string(-40, -1));
  EXPECT_EQ(t->cell_text(0, 7), parm_base::log_to_str(2, "dB", 2));
  EXPECT_EQ(t->cell_text(0, 9), "--") << "an unmeasured delta";
  lv_obj_t* pos = lv_obj_get_child(t->row(0), 7);
  lv_obj_t* neg = lv_obj_get_child(t->row(0), 8);
  EXPECT_EQ(lv_obj_get_style_text_color(pos, 0).full, window::color_red.full);
  EXPECT_EQ(lv_obj_get_style_text_color(neg, 0).full, window::color_white.full);
}

TEST_F(SigTable, DeltasAreRatiosInWattAndVolt) {
  add_signals(1);
  struct {
    uint8_t unit;
    std::string want;
  } cases[] = {
      {AMPT_UNIT_W, parm_emi_ampt::relativeWatt_to_string(2, 2)},
      {AMPT_UNIT_V, parm_emi_ampt::relativeVolt_to_string(2, 2)},
      {AMPT_UNIT_DBUV, parm_base::log_to_str(2, "dB", 2)},
  };
  for (auto& c : cases) {
    sys->ampt->ampt->unit[0] = c.unit;
    sig()->set_update(1);
    if (!t) open();
    t->refresh();
    EXPECT_EQ(t->cell_text(0, 7), c.want) << int(c.unit);
  }
  EXPECT_NE(t->cell_text(0, 7).find("dB"), std::string::npos);
  sys->ampt->ampt->unit[0] = AMPT_UNIT_W;
  sig()->set_update(1);
  t->refresh();
  EXPECT_NE(t->cell_text(0, 7).find("W/W"), std::string::npos);
}

TEST_F(SigTable, ArrowKeysWrapAroundTheList) {
  add_signals(3);
  ASSERT_EQ(sig()->sel_cur_signal(1), 0);
  open();
  ASSERT_EQ(t->row_count(), 3u);
  // A tap selects the row and gives it the keys.
  tap_obj(lv_obj_get_child(t->row(1), 3));
  EXPECT_EQ(sig()->cur_index(), 1u);
  press_key(LV_KEY_DOWN);
  EXPECT_EQ(sig()->cur_index(), 2u);
  EXPECT_TRUE(lv_obj_has_state(t->row(2), LV_STATE_CHECKED));
  EXPECT_FALSE(lv_obj_has_state(t->row(1), LV_STATE_CHECKED));
  press_key(LV_KEY_DOWN);
  EXPECT_EQ(sig()->cur_index(), 0u) << "below the last comes the first";
  press_key(LV_KEY_UP);
  EXPECT_EQ(sig()->cur_index(), 2u) << "above the first comes the last";
  // Once a signal was navigated to, every rebuild marks the current row.
  sig()->navigate();
  t->refresh();
  EXPECT_TRUE(lv_obj_has_state(t->row(0), LV_STATE_CHECKED));
  EXPECT_FALSE(lv_obj_has_state(t->row(2), LV_STATE_CHECKED));
}

TEST_F(SigTable, ARowTapSelectsAndOneRowIgnoresTheArrows) {
  add_signals(2);
  ASSERT_EQ(sig()->sel_cur_signal(0), 0);
  open();
  tap_obj(lv_obj_get_child(t->row(1), 3));
  EXPECT_EQ(sig()->cur_index(), 1u);
  EXPECT_TRUE(lv_obj_has_state(t->row(1), LV_STATE_CHECKED));
  EXPECT_FALSE(lv_obj_has_state(t->row(0), LV_STATE_CHECKED));

  sig()->sel_del_type(DEL_ALL);
  add_signals(1);
  t->refresh();
  ASSERT_EQ(t->row_count(), 1u);
  tap_obj(lv_obj_get_child(t->row(0), 3));
  press_key(LV_KEY_DOWN);
  press_key(LV_KEY_UP);
  EXPECT_EQ(sig()->cur_index(), 0u);
  EXPECT_TRUE(lv_obj_has_state(t->row(0), LV_STATE_CHECKED));
}

TEST_F(SigTable, TheBoxMarksItsEntry) {
  add_signals(2);
  open();
  lv_obj_t* box = lv_obj_get_child(t->row(1), 0);
  tap_obj(box);
  signal_data_t e{};
  ASSERT_TRUE(sig()->entry(1, e));
  EXPECT_TRUE(e.attr.isMarked);
  ASSERT_TRUE(sig()->entry(0, e));
  EXPECT_FALSE(e.attr.isMarked);
  t->refresh();
  EXPECT_TRUE(lv_obj_has_state(lv_obj_get_child(t->row(1), 0), LV_STATE_CHECKED));
}

// A remote client moves the selection through the list and marks entries on the dispatch thread under the
// model's lock while the user taps rows, steps with the arrows and taps the rows' boxes (ThreadSanitizer
// reports either side without the lock of the event's dispatch). With no client about, a tap and a box
// act on their own row.
TEST_F(SigTable, TapsKeysAndBoxesMeetRemoteSelections) {
  add_signals(3);
  open();
  ASSERT_EQ(t->row_count(), 3u);
  auto cell = [&](uint32_t r) { return lv_obj_get_child(t->row(r), 3); };
  auto box = [&](uint32_t r) { return lv_obj_get_child(t->row(r), 0); };
  const std::function<void(int)> acts[] = {
      [&](int k) { tap_obj(cell(uint32_t(k % 3))); },
      [&](int k) { press_key(k % 2 ? LV_KEY_DOWN : LV_KEY_UP); },
      [&](int k) { tap_obj(box(uint32_t(k % 3))); },
  };
  auto client = remote_client([&](int i) {
    (void)sig()->sel_cur_signal(uint32_t(i % 3));
    sig()->markSingleSig(uint32_t((i + 1) % 3), i % 2);
  });
  for (int k = 0; k < 12; k++)
    for (const auto& act : acts) act(k);
  client.reset();
  (void)sig()->sel_cur_signal(0);
  sig()->markSingleSig(2, false);
  sig()->set_update(1);
  t->refresh();
  tap_obj(cell(2));
  EXPECT_EQ(sig()->cur_index(), 2u);
  tap_obj(box(2));
  signal_data_t e{};
  ASSERT_TRUE(sig()->entry(2, e));
  EXPECT_TRUE(e.attr.isMarked);
  ASSERT_TRUE(sig()->entry(1, e));
  EXPECT_EQ(e.attr.isMarked, lv_obj_has_state(box(1), LV_STATE_CHECKED)) << "the row the box did not touch";
}

TEST_F(SigTable, ADetectorChangeRenamesItsHeadersOnTheNextRefresh) {
  meas()->set_Standard(true);
  dets()->sel_det_type(TRACE_DET_EMI_POSI, 1);
  open();
  EXPECT_EQ(t->cell_text(-1, 5), "Peak Amp");
  dets()->sel_limit(1, 1);
  dets()->sel_det_type(TRACE_DET_EMI_QP, 1);
  EXPECT_NE(t->cell_text(-1, 5), "QP Amp") << "not before the refresh";
  t->refresh();
  EXPECT_EQ(t->cell_text(-1, 5), "QP Amp");
  EXPECT_EQ(t->cell_text(-1, 8), "QP Limit2\xce\x94");
  EXPECT_EQ(dets()->m_update.load(), 0u);
}

}  // namespace
}  // namespace test_emi_tables
