// The EMI window's soft-key pages and measure-setup sub-menus on the mode-window fixture: the enable and
// visibility rules between items, the two confirmations of the final-detector sub-menu, and the meter,
// scan-range and signal-list sub-menus.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emi_menu_fixture.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_meter.h"
#include "probes.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_load.h"
#include "ui/emi/wnd_emi_pages_priv.h"
#include "ui/emi/wnd_emi_table_scan.h"
#include "ui/emi/wnd_emi_table_sig.h"

namespace test_emi_pages {
using namespace emi_pages;

namespace {

using P = menu_item_probe;

// Drives the EMI window's soft keys by sending LVGL events straight to the item widgets, then
// checks both the parameter model and what the widgets show. A test sets any starting model state,
// calls open(), fetches items with item() or a pop-up's children with open_sub() and open_child(),
// and acts through choose(), toggle() or click(), which end in sync() so the effects have landed
// before the checks. Changes made behind the window's back need refresh() or a sync callback to
// show. The dialog tests add two signals and a marker reading with known values per detector slot.
class EmiPages : public emimenut::menus_t {
 protected:
  // Pop-ups and the dialog go first, while the window still exists, and the window goes before the
  // desk it was built on. The limit chooser is a static that one test replaces, so it is put back
  // here or later tests would call that replacement. Deleting a null dialog is harmless, so tests
  // that opened none need no special case.
  void TearDown() override {
    lv_btnbox_close_all();
    delete dialog_confirm::get_instance();
    win.reset();
    desk.reset();
    wnd_emi::limit_chooser = &wnd_emi_load::open;
    emimenut::menus_t::TearDown();
  }
  // The desk must exist before the window, which takes a raw pointer to it. The window loads its
  // content after construction, so await_load() comes before the first refresh. The returned
  // pointer stays owned by the fixture.
  wnd_emi* open() {
    desk = std::make_unique<modet::desk_standin>();
    win = std::make_unique<wnd_emi>(desk.get());
    await_load();
    refresh();
    return win.get();
  }
  // Runs one pass of the window's own refresh, which picks up model changes that did not come from
  // a click, and then waits through sync().
  void refresh() {
    win->refresh();
    sync();
  }
  menu_item* item(uint8_t pg, uint8_t pos) {
    menu_item* m = win->page_item(pg, pos);
    EXPECT_NE(m, nullptr) << "page " << int(pg) << " item " << int(pos);
    return m;
  }
  // An item keeps its disabled state on a different widget for each type, so the type picks which
  // one is asked. Only COMB_BTN looks at part: 0 is its boolean button, any other value its main
  // button. For example, enabled(rbw, 0) asks about the boolean half of the resolution bandwidth
  // item.
  static bool enabled(menu_item* m, int part = 1) {
    switch (m->get_type()) {
      case menu_item::CKD_BTN: return !lv_obj_has_state(P::btn_bool(m), LV_STATE_DISABLED);
      case menu_item::COMB_BTN: return !lv_obj_has_state(part == 0 ? P::btn_bool(m) : P::btn(m), LV_STATE_DISABLED);
      case menu_item::LIST:
      case menu_item::LIST_OPTS: return !lv_obj_has_state(P::list(m), LV_STATE_DISABLED);
      case menu_item::MT_OPTS:
      case menu_item::MT_BTNS: return !lv_obj_has_state(P::matrix(m), LV_STATE_DISABLED);
      default: return !lv_obj_has_state(P::btn(m), LV_STATE_DISABLED);
    }
  }
  // Reads the control flags of a single drop-down entry, so an entry can be greyed while the list
  // itself stays enabled. The cast holds only for items whose widget is a drop-down, and opt is a
  // zero-based index that must exist, as it is not checked here.
  static bool option_enabled(menu_item* m, uint16_t opt) {
    return !(((lv_dropdown_t*)P::list(m))->option_ctrl[opt] & LV_DROPDOWN_CTRL_DISABLED);
  }
  // Uses the drop-down if the item has one, else its button matrix. The index travels as the
  // event's parameter; passing the address of a local works because lv_event_send runs the
  // handlers before it returns. The widget's own selection is not set here, so what it shows
  // afterwards comes from the window's code.
  void choose(menu_item* m, uint32_t idx) {
    lv_obj_t* w = P::list(m) ? P::list(m) : P::matrix(m);
    lv_event_send(w, LV_EVENT_VALUE_CHANGED, &idx);
    sync();
  }
  // Flips whatever state the item has, so a test that needs a definite result must know or read
  // the state beforehand.
  void toggle(menu_item* m) {
    lv_event_send(P::btn_bool(m), LV_EVENT_CLICKED, nullptr);
    sync();
  }
  // Presses the main button, not the boolean one that toggle() presses; for a combined item these
  // are two separate widgets.
  void click(menu_item* m) {
    lv_event_send(P::btn(m), LV_EVENT_CLICKED, nullptr);
    sync();
  }
  // Opens the pop-up of a measure-setup item; its children.
  std::vector<menu_item*>& open_sub(uint8_t pos) {
    // The reference is to the item's own list of children, which is emptied when the pop-ups
    // close. After a close, call this again and use the new reference's entries rather than
    // children fetched earlier.
    win->menu_page_set(MENU_PAGE_MEASSETUP);
    menu_item* m = item(MENU_PAGE_MEASSETUP, pos);
    lv_btnbox_open_box(P::btn(m));
    sync();
    return m->child_items;
  }
  // Opens a pop-up nested in one that is already showing, so no page is selected first.
  std::vector<menu_item*>& open_child(menu_item* m) {
    lv_btnbox_open_box(P::btn(m));
    sync();
    return m->child_items;
  }
  static std::string dialog_title() {
    dialog_confirm* d = dialog_confirm::get_instance();
    return d ? lv_label_get_text(lv_obj_get_child(lv_obj_get_child(d->get_dialog(), 0), 0)) : "<none>";
  }
  // OK is the first button in the dialog's third child. The ASSERT leaves only this helper, not
  // the calling test, but it does mark the test as failed.
  void dialog_ok() {
    dialog_confirm* d = dialog_confirm::get_instance();
    ASSERT_NE(d, nullptr);
    tap_obj(lv_obj_get_child(lv_obj_get_child(d->get_dialog(), 2), 0));
  }
  // The close button is the second child of the title bar; it dismisses the dialog without
  // confirming.
  void dialog_close() {
    dialog_confirm* d = dialog_confirm::get_instance();
    ASSERT_NE(d, nullptr);
    tap_obj(lv_obj_get_child(lv_obj_get_child(d->get_dialog(), 0), 1));
  }
  parm_emi_sweep* sweep() { return win->m_sweep; }

  // Declared before the window because members are destroyed in reverse order, so the window would
  // go first even without the explicit resets in TearDown.
  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<wnd_emi> win;
};

TEST_F(EmiPages, EveryPageHoldsItsItemsInOrder) {
  open();
  // One entry per page index, from 0 to MENU_PAGE_MEASSETUP: page 0 has 6 items and page 8 has 10.
  // Adding an item or a page means changing this table too.
  const size_t sizes[] = {6, 8, 1, 10, 6, 11, 9, 1, 10};
  for (uint8_t pg = 0; pg <= MENU_PAGE_MEASSETUP; pg++) {
    const mune_page_t* page = win->menu_page_get(pg);
    ASSERT_EQ(page->items.size(), sizes[pg]) << "page " << int(pg);
    for (size_t k = 0; k < page->items.size(); k++) {
      const menu_item::TYPE t = page->items[k]->get_type();
      if (t == menu_item::SIM_BTN || t == menu_item::STR_BTN || t == menu_item::COMB_BTN) {
        EXPECT_EQ(page->items[k]->get_title_str(), (*page->items_name)[k].name[0])
            << "page " << int(pg) << " item " << k;
      }
    }
  }
  // Spot checks that tie the position constants to the items really standing there; an item
  // inserted ahead of one of these would usually bring another type to its position.
  EXPECT_EQ(item(MENU_PAGE_SWEEP, ES_CLEAR)->get_type(), menu_item::SIM_BTN);
  EXPECT_EQ(item(MENU_PAGE_MEASSETUP, EMS_SCAN)->get_type(), menu_item::WIDGET);
  EXPECT_EQ(item(MENU_PAGE_MEAS, 0)->get_type(), menu_item::MT_BTNS);
  EXPECT_EQ(std::string(P::map(item(MENU_PAGE_MEAS, 0), 0)), "Frequency Scan");
}

TEST_F(EmiPages, AScanDisablesWhatItWouldDisturbAndStoppingRestoresIt) {
  // Set before the window opens, because Meas Marker is enabled only with the marker window on;
  // otherwise its "stopped" expectation below would fail for a reason unrelated to scanning.
  emi().marker.isMkWindow = true;
  open();
  ASSERT_EQ(emi().sweep.mode_type, SW_EMI_METER);
  win->menu_panel_sync();
  struct rule_t {
    uint8_t pg, pos;
    // True means enabled during a scan and disabled otherwise, false the reverse. Pause has true,
    // so the stopped check expects !true, disabled, and the scanning check expects enabled; Meter
    // has false and goes the other way round.
    bool while_scanning;
    const char* name;
  } rules[] = {
      {MENU_PAGE_SWEEP, ES_PAUSE, true, "Pause/Resume"},
      {MENU_PAGE_SWEEP, ES_CLEAR, false, "Clear List and Start"},
      {MENU_PAGE_SWEEP, ES_METER, false, "Meter"},
      {MENU_PAGE_SWEEP, ES_METER_SINGLE, false, "Single(Meter)"},
      {MENU_PAGE_MEASSETUP, EMS_SEQUENCE, false, "Scan Sequence"},
      {MENU_PAGE_MARKER, EM_MEAS, false, "Meas Marker"},
  };
  for (auto& r : rules) EXPECT_EQ(enabled(item(r.pg, r.pos)), !r.while_scanning) << "stopped: " << r.name;
  win->menu_page_set(MENU_PAGE_SWEEP);
  toggle(item(MENU_PAGE_SWEEP, ES_START));
  ASSERT_TRUE(sweep()->isScan.load());
  for (auto& r : rules) EXPECT_EQ(enabled(item(r.pg, r.pos)), r.while_scanning) << "scanning: " << r.name;
  toggle(item(MENU_PAGE_SWEEP, ES_START));
  ASSERT_FALSE(sweep()->isScan.load());
  refresh();
  for (auto& r : rules) EXPECT_EQ(enabled(item(r.pg, r.pos)), !r.while_scanning) << "stopped again: " << r.name;

  // The engine ends a scan itself: the next refreshes bring the items back without a click.
  toggle(item(MENU_PAGE_SWEEP, ES_START));
  // Stops the scan in the engine without going through the button's handler, so only the window's
  // refresh can notice the change.
  sweep()->set_scan_stop();
  refresh();
  refresh();
  EXPECT_TRUE(enabled(item(MENU_PAGE_SWEEP, ES_METER)));
  EXPECT_FALSE(enabled(item(MENU_PAGE_SWEEP, ES_PAUSE)));
}

// Two conditions govern Clear List: no scan running and a sequence that allows it. Starting and
// stopping a scan with EMI_RE_MEAS chosen shows that the stop does not simply re-enable the item;
// going back to EMI_SCAN_ONLY does.
TEST_F(EmiPages, TheMeasureSequenceKeepsClearListDisabled) {
  open();
  choose(item(MENU_PAGE_MEASSETUP, EMS_SEQUENCE), EMI_RE_MEAS);
  EXPECT_EQ(emi().meas.emi.sequence, EMI_RE_MEAS);
  EXPECT_FALSE(enabled(item(MENU_PAGE_SWEEP, ES_CLEAR)));
  toggle(item(MENU_PAGE_SWEEP, ES_START));
  toggle(item(MENU_PAGE_SWEEP, ES_START));
  EXPECT_FALSE(enabled(item(MENU_PAGE_SWEEP, ES_CLEAR))) << "stopping leaves it off";
  choose(item(MENU_PAGE_MEASSETUP, EMS_SEQUENCE), EMI_SCAN_ONLY);
  EXPECT_TRUE(enabled(item(MENU_PAGE_SWEEP, ES_CLEAR)));
}

TEST_F(EmiPages, TriggerTypesShowTheirOwnItems) {
  open();
  struct {
    uint8_t type;
    bool level, edge, delay;
  } cases[] = {
      {TRIG_TYPE_EXT, false, true, true},
      {TRIG_TYPE_VIDEO, true, false, false},
      {TRIG_TYPE_FREE, false, false, false},
  };
  // The order matters: each choice must also hide what the one before it showed. External shows
  // edge and delay, video must hide both and show the level, and free run must then hide the
  // level.
  for (auto& c : cases) {
    choose(item(MENU_PAGE_SWEEP, ES_TRIG_TYPE), c.type);
    EXPECT_EQ(!item(MENU_PAGE_SWEEP, ES_TRIG_LEVEL)->is_hidden(), c.level) << int(c.type);
    EXPECT_EQ(!item(MENU_PAGE_SWEEP, ES_TRIG_EDGE)->is_hidden(), c.edge) << int(c.type);
    EXPECT_EQ(!item(MENU_PAGE_SWEEP, ES_TRIG_DELAY)->is_hidden(), c.delay) << int(c.type);
  }
}

// Options 1 and 2 of the trace detector depend on the standard, while 0 and 3 do not. Switching
// the standard off also clears AutoRBW and disables the boolean half of the bandwidth item;
// switching it on again restores both. The standard is set before opening so that the first toggle
// is certain to switch it off.
TEST_F(EmiPages, WithoutTheStandardQuasiPeakAndEmiAverageAreGreyed) {
  (void)parm_emi_measure::set_Standard(true);
  open();
  menu_item* det = item(MENU_PAGE_TRACE, ET_DET);
  menu_item* rbw = item(MENU_PAGE_BW, EB_RBW);
  for (uint16_t k = 0; k < 5; k++) EXPECT_TRUE(option_enabled(det, k)) << k;
  EXPECT_TRUE(enabled(rbw, 0));
  toggle(item(MENU_PAGE_MEASSETUP, EMS_STANDARD));
  ASSERT_FALSE(emi().meas.emi.isCISPR);
  EXPECT_FALSE(option_enabled(det, 1));
  EXPECT_FALSE(option_enabled(det, 2));
  EXPECT_TRUE(option_enabled(det, 0));
  EXPECT_TRUE(option_enabled(det, 3));
  EXPECT_FALSE(enabled(rbw, 0));
  EXPECT_FALSE(emi().bw.AutoRBW);
  toggle(item(MENU_PAGE_MEASSETUP, EMS_STANDARD));
  EXPECT_TRUE(option_enabled(det, 1));
  EXPECT_TRUE(enabled(rbw, 0));
  EXPECT_TRUE(emi().bw.AutoRBW);
}

TEST_F(EmiPages, MeasMarkerNeedsTheMarkerWindowInMeterMode) {
  open();
  menu_item* meas = item(MENU_PAGE_MARKER, EM_MEAS);
  emi().sweep.mode_type = SW_EMI_METER;
  // Brings the marker window to off whatever the starting state, since a plain toggle could just
  // as well switch it on.
  if (emi().marker.isMkWindow) toggle(item(MENU_PAGE_MARKER, EM_WINDOW));
  EXPECT_FALSE(enabled(meas)) << "window off";
  toggle(item(MENU_PAGE_MARKER, EM_WINDOW));
  ASSERT_TRUE(emi().marker.isMkWindow);
  EXPECT_TRUE(enabled(meas)) << "window on, meter mode";
  emi().sweep.mode_type = SW_EMI_SCAN;
  // The mode was written straight into the model, so no click handler has run; calling the item's
  // sync callback by hand makes it re-evaluate its enabled state.
  item_mkr_meas_sync_cb(nullptr, win.get());
  EXPECT_FALSE(enabled(meas)) << "scan mode";
  emi().sweep.mode_type = SW_EMI_METER;
  item_mkr_meas_sync_cb(nullptr, win.get());
  click(meas);
  EXPECT_EQ(emi().sweep.mode_type, SW_EMI_MARKER);
}

// Each type adds to what can be edited: off hides the frequency, normal shows it but hides the
// amplitude, and fixed shows the amplitude as well.
TEST_F(EmiPages, MarkerItemsFollowTheMarkerType) {
  open();
  choose(item(MENU_PAGE_MARKER, EM_MODE), MARKER_TYPE_CLOSE);
  EXPECT_TRUE(item(MENU_PAGE_MARKER, EM_FREQ)->is_hidden());
  choose(item(MENU_PAGE_MARKER, EM_MODE), MARKER_TYPE_NORMAL);
  EXPECT_FALSE(item(MENU_PAGE_MARKER, EM_FREQ)->is_hidden());
  EXPECT_TRUE(item(MENU_PAGE_MARKER, EM_AMPT)->is_hidden());
  choose(item(MENU_PAGE_MARKER, EM_MODE), MARKER_TYPE_FIX);
  EXPECT_FALSE(item(MENU_PAGE_MARKER, EM_AMPT)->is_hidden());
  // Marker indices are zero-based in both lists, so selecting index 2 must grey index 2 in the
  // relative list and leave index 0 usable.
  choose(item(MENU_PAGE_MARKER, EM_SELECT), 2);
  EXPECT_FALSE(option_enabled(item(MENU_PAGE_MARKER, EM_RELA), 2)) << "not relative to itself";
  EXPECT_TRUE(option_enabled(item(MENU_PAGE_MARKER, EM_RELA), 0));
}

// ---- the final-detector sub-menu and its confirmations -----------------------------------------------------

class EmiDialogs : public EmiPages {
 protected:
  // Puts every slot on the positive peak detector and limit 0, so that the choices made in the
  // tests are real changes. This happens before open(), and the window therefore starts from these
  // settings and signals.
  void SetUp() override {
    EmiPages::SetUp();
    (void)parm_emi_measure::set_Standard(true);
    for (uint8_t s = 0; s < EMI_DET_NUM; s++) {
      dets()->sel_det_type(TRACE_DET_EMI_POSI, int8_t(s));
      dets()->sel_limit(0, int8_t(s));
    }
    // Values differ by slot so that a wrong slot shows up: slot s has level -40 - 10s and delta s
    // + 1, giving -50 and 2 for slot 1. Both signals get the same values, so levels(1) is {-50,
    // -50}.
    const float lv[3] = {-40, -50, -60}, dl[3] = {1, 2, 3};
    add_signal(100e6, lv, dl);
    add_signal(200e6, lv, dl);
    mk_rst = std::make_unique<mtd_emi_result>();
    // A marker level unlike any signal level, so the tests can tell whether the marker's own
    // reading was kept or discarded.
    mk_rst->mtd_mk.peak = -33;
    parm_emi_marker::getInstance()->meas_marker(mk_rst.get(), meas());
  }
  // Levels and deltas of slot s of every entry.
  std::vector<float> levels(uint8_t s) {
    std::vector<float> v;
    for (auto& e : sig()->snapshot()) v.push_back(e.data[s].base.peak);
    return v;
  }
  std::vector<float> deltas(uint8_t s) {
    std::vector<float> v;
    for (auto& e : sig()->snapshot()) v.push_back(e.data[s].delta.peak);
    return v;
  }
  float mk_level(uint8_t s) { return parm_emi_marker::getInstance()->meas_data().data[s].base.peak; }
  std::unique_ptr<mtd_emi_result> mk_rst;
};

TEST_F(EmiDialogs, ADetectorChoiceAsksFirstAndOkDiscardsTheSlot) {
  open();
  auto& c = open_sub(EMS_DET);
  ASSERT_EQ(c.size(), 4u);
  choose(c[EDET_SELECT], 1);
  ASSERT_EQ(dets()->m_meas_det_t->curIndex, 1);
  choose(c[EDET_TYPE], TRACE_DET_EMI_AVG);
  EXPECT_EQ(dialog_title(), "Detector 2 Changed");
  // Until OK, both the model and the drop-down must still hold the old detector; the list is put
  // back rather than left on the unconfirmed choice.
  EXPECT_EQ(dets()->m_meas_det_t->det[1].detType, TRACE_DET_EMI_POSI) << "nothing changes before OK";
  EXPECT_EQ(c[EDET_TYPE]->get_value_uint(), TRACE_DET_EMI_POSI) << "the list shows the stored detector";
  dialog_close();
  EXPECT_EQ(dialog_confirm::get_instance(), nullptr);
  EXPECT_EQ(levels(1), (std::vector<float>{-50, -50}));
  EXPECT_EQ(dets()->m_meas_det_t->det[1].detType, TRACE_DET_EMI_POSI);

  choose(c[EDET_TYPE], TRACE_DET_EMI_AVG);
  dialog_ok();
  EXPECT_EQ(dets()->m_meas_det_t->det[1].detType, TRACE_DET_EMI_AVG);
  // A discarded value is stored as an infinity, and isinf accepts either sign. Only slot 1 is
  // cleared, in both signals and in the marker reading, because its figures came from the detector
  // being replaced.
  EXPECT_TRUE(std::isinf(levels(1)[0]) && std::isinf(levels(1)[1]));
  EXPECT_TRUE(std::isinf(deltas(1)[0]) && std::isinf(deltas(1)[1]));
  EXPECT_EQ(levels(0), (std::vector<float>{-40, -40})) << "other slots keep their values";
  EXPECT_EQ(deltas(2), (std::vector<float>{3, 3}));
  EXPECT_TRUE(std::isinf(mk_level(1)));
  EXPECT_EQ(mk_level(0), -33);
  refresh();
  EXPECT_EQ(c[EDET_TYPE]->get_value_uint(), TRACE_DET_EMI_AVG);
  // Row -1 is the table's header; the column title follows the slot's new detector after a
  // refresh.
  EXPECT_EQ(win->get_sig_table()->cell_text(-1, 5), "Avg Amp");
}

TEST_F(EmiDialogs, ALimitChoiceDiscardsOnlyTheSlotsDeltas) {
  open();
  auto& c = open_sub(EMS_DET);
  choose(c[EDET_SELECT], 0);
  choose(c[EDET_LIMIT], 3);
  // The title counts slots from 1, and the escaped bytes are the UTF-8 capital delta. A limit
  // affects only the difference from it, so the levels and the marker level survive while the
  // slot's deltas are dropped.
  EXPECT_EQ(dialog_title(), "Limit for \xce\x94 1 Changed");
  dialog_ok();
  EXPECT_EQ(dets()->m_meas_det_t->det[0].limit, 3);
  EXPECT_TRUE(std::isinf(deltas(0)[0]) && std::isinf(deltas(0)[1]));
  EXPECT_EQ(levels(0), (std::vector<float>{-40, -40})) << "the levels stay";
  EXPECT_EQ(deltas(1), (std::vector<float>{2, 2}));
  EXPECT_EQ(mk_level(0), -33);
  refresh();
  // The limit index is zero-based but shown from 1, so index 3 reads as Limit4.
  EXPECT_EQ(win->get_sig_table()->cell_text(-1, 7), "Peak Limit4\xce\x94");
}

// A remote client switches the standard and the resolution bandwidth's coupling and sets another slot's
// final detector on the dispatch thread under the model's lock while the user touches the standard's switch (its sync couples the resolution
// bandwidth on the next refresh) and confirms detector changes (ThreadSanitizer reports either side
// without the lock). With no client about, the switch and a confirmed change stand.
TEST_F(EmiDialogs, TheStandardSwitchAndADetectorConfirmationMeetRemoteSetters) {
  open();
  auto& c = open_sub(EMS_DET);
  choose(c[EDET_SELECT], 1);
  ASSERT_EQ(dets()->m_meas_det_t->curIndex, 1);
  menu_item* standard = item(MENU_PAGE_MEASSETUP, EMS_STANDARD);
  auto client = remote_client([&](int i) {
    (void)parm_emi_measure::set_Standard(i % 2);
    (void)parm_emi_bw::getInstance()->set_AutoRBW(i % 2);
    // The client writes slot 2 while the user's changes go to slot 1, so the two sides share the
    // model without overwriting each other's detector choice.
    dets()->sel_det_type(i % 2 ? TRACE_DET_EMI_POSI : TRACE_DET_EMI_NEGA, 2);
  });
  for (int k = 0; k < 6; k++) {
    toggle(standard);
    // The client's switch shows on the refreshes: each one that finds it changed runs the sync.
    for (int r = 0; r < 10; r++) refresh();
    choose(c[EDET_TYPE], k % 2 ? TRACE_DET_EMI_AVG : TRACE_DET_EMI_NEGA);
    // While the client runs, a dialog is confirmed if there is one but not demanded; the strict
    // checks wait until the client has ended.
    if (dialog_confirm::get_instance()) dialog_ok();
  }
  client.reset();
  (void)parm_emi_measure::set_Standard(true);
  // Lets the window take in the standard set just before, so the toggle that follows starts from
  // on and must end at off.
  refresh();
  toggle(standard);
  refresh();
  EXPECT_FALSE(emi().meas.emi.isCISPR);
  EXPECT_FALSE(emi().bw.AutoRBW) << "the standard's sync";
  // Picks a detector that differs from the stored one, whichever the loop left behind, so that
  // there is a change to confirm.
  const uint8_t other = dets()->m_meas_det_t->det[1].detType == TRACE_DET_EMI_AVG ? TRACE_DET_EMI_NEGA
                                                                                 : TRACE_DET_EMI_AVG;
  choose(c[EDET_TYPE], other);
  dialog_ok();
  EXPECT_EQ(dets()->m_meas_det_t->det[1].detType, other);
}

TEST_F(EmiDialogs, WithoutTheStandardTheFinalDetectorListGreysQuasiPeak) {
  (void)parm_emi_measure::set_Standard(false);
  open();
  auto& c = open_sub(EMS_DET);
  EXPECT_FALSE(option_enabled(c[EDET_TYPE], 1));
  EXPECT_FALSE(option_enabled(c[EDET_TYPE], 2));
  EXPECT_TRUE(option_enabled(c[EDET_TYPE], 4));
  // Each sub-menu leaves its own number here when it opens: 1 meter, 2 averaging, 3 limit, 4
  // signal list, 5 scan range and 6 final detector.
  EXPECT_EQ(wnd_emi::meas_set_type, 6);
}

// ---- averaging and limit sub-menus ---------------------------------------------------------------------------

TEST_F(EmiPages, TheLimitSubMenuHidesTypeAndAddsFreqAndLoad) {
  open();
  struct call_t {
    const lg_unit_t* unit = nullptr;
    uint8_t lines = 0;
    std::string folder;
    fs_filter_t filter = 0;
    wnd_emi::limit_load_cb_t cb = nullptr;
  };
  // Static because the chooser is a plain function pointer, so the lambda cannot capture anything
  // and can reach only static storage. It is cleared on the next line, as a static keeps its
  // contents if the test is repeated in one process.
  static call_t call;
  call = {};
  wnd_emi::limit_chooser = [](const lg_unit_t* unit, uint8_t lines, const _dev_disk_t&, const std::string& folder,
                              wnd_emi::limit_load_cb_t cb, fs_filter_t filter) {
    // The struct holds the filter before the callback, the reverse of the chooser's parameter
    // order.
    call = {unit, lines, folder, filter, cb};
  };
  auto& c = open_sub(EMS_LIMIT);
  EXPECT_EQ(wnd_emi::meas_set_type, 3);
  ASSERT_EQ(c.size(), 13u);
  EXPECT_TRUE(c[ELIM_TYPE]->is_hidden());
  ASSERT_NE(c[ELIM_FREQ], nullptr);
  EXPECT_EQ(c[ELIM_FREQ]->get_title_str(), "untitled");  // a toggle: its name is its label
  toggle(c[ELIM_FREQ]);
  EXPECT_TRUE(emi().meas.emi.limitFreqType);
  click(c[ELIM_LOAD]);
  EXPECT_EQ(call.unit, lg_get_unit(LG_MOD_EMI, LG_EMI_LIMIT_LOAD));
  EXPECT_EQ(call.lines, emi().meas.base.limit_num);
  EXPECT_EQ(call.filter, fs_filter_t(513));
  EXPECT_EQ(call.folder, wnd_emi::limit_standard_folder());
  EXPECT_NE(call.folder.find("/limit/standard_data"), std::string::npos);
  EXPECT_EQ(call.cb, &wnd_emi::load_limit);
  EXPECT_TRUE(item(MENU_PAGE_MEASSETUP, EMS_LIMIT)->child_items.empty()) << "the pop-ups close";
}

TEST_F(EmiPages, LoadStandardFileOpensTheChooserOnTheStandardsFolder) {
  open();
  ASSERT_EQ(wnd_emi::limit_chooser, &wnd_emi_load::open);
  ASSERT_EQ(dialog_confirm::get_instance(), nullptr);
  auto& c = open_sub(EMS_LIMIT);
  ASSERT_EQ(c.size(), 13u);
  // The dialog this leaves open is removed by TearDown.
  click(c[ELIM_LOAD]);
  EXPECT_NE(dialog_confirm::get_instance(), nullptr) << "the chooser's dialog is open";
}

TEST_F(EmiPages, AChosenStandardLoadsIntoTheChosenLine) {
  open();
  const std::string file = plat::path("/home/root/resource/limit_standard/CISPR32_ClassB_Conducted_QP.limit");
  ASSERT_TRUE(std::filesystem::exists(file));
  parm_limit_t& l = emi().meas.base.limits[2];
  // Switched off first, so that finding it on afterwards can only come from the load.
  l.ena = false;
  wnd_emi::load_limit(file, 2);
  EXPECT_TRUE(l.ena) << "an imported line is switched on";
  // Without a chosen line the selected one takes it.
  meas()->limit_select(4);
  emi().meas.base.limits[4].ena = false;
  // A line of -1 stands for the selected limit, here index 4 from limit_select(4); the earlier
  // call named index 2 directly.
  wnd_emi::load_limit(file, -1);
  EXPECT_TRUE(emi().meas.base.limits[4].ena);
}

TEST_F(EmiPages, TheAveragingSubMenuSetsTheType) {
  open();
  auto& c = open_sub(EMS_AVG);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(wnd_emi::meas_set_type, 2);
  choose(c[EAVG_TYPE], 1);
  EXPECT_EQ(emi().meas.base.avg.type, 1);
}

// ---- meter sub-menu ------------------------------------------------------------------------------------------

TEST_F(EmiPages, SelectingAMeterRebindsItsItems) {
  (void)parm_emi_measure::set_Standard(true);
  open();
  auto& c = open_sub(EMS_METER);
  ASSERT_EQ(c.size(), 12u);
  EXPECT_EQ(wnd_emi::meas_set_type, 1);
  parm_emi_meter_t& m = emi().meas.emi.meter;
  // Read before toggling, since the checks compare against the opposite of the starting state
  // rather than assume a default.
  const bool s0 = m.data[0].meterState, s1 = m.data[1].meterState;
  choose(c[EMET_SELECT], 1);
  ASSERT_EQ(m.curIndex, 1);
  toggle(c[EMET_STATE]);
  EXPECT_EQ(m.data[1].meterState, !s1);
  EXPECT_EQ(c[EMET_STATE]->get_value_bool(), m.data[1].meterState);
  EXPECT_EQ(m.data[0].meterState, s0) << "meter 1 untouched";
  choose(c[EMET_DET], TRACE_DET_EMI_AVG);
  EXPECT_EQ(m.data[1].detType, TRACE_DET_EMI_AVG);
  const bool l1 = m.data[1].limitState;
  toggle(c[EMET_LIMIT_STATE]);
  EXPECT_EQ(m.data[1].limitState, !l1);
  // Nothing is edited for meter 2: the items must show its stored values merely because it was
  // selected, not those just set for meter 1.
  choose(c[EMET_SELECT], 2);
  EXPECT_EQ(c[EMET_DET]->get_value_uint(), m.data[2].detType);
  EXPECT_EQ(c[EMET_LIMIT_STATE]->get_value_bool(), m.data[2].limitState);
  EXPECT_EQ(c[EMET_LIMIT]->get_value_str(), meas()->m_meter->get_limit_str());
}

TEST_F(EmiPages, InfiniteHoldGreysTheHoldTime) {
  open();
  auto& c = open_sub(EMS_METER);
  // Starts from the adjustable type so that the greying seen next is caused by the infinite
  // choice.
  choose(c[EMET_PH_TYPE], EMI_METER_PK_ADJUST);
  EXPECT_TRUE(enabled(c[EMET_PH_TIME]));
  choose(c[EMET_PH_TYPE], EMI_METER_PK_INFINITE);
  EXPECT_FALSE(enabled(c[EMET_PH_TIME]));
  choose(c[EMET_PH_TYPE], EMI_METER_PK_ADJUST);
  EXPECT_TRUE(enabled(c[EMET_PH_TIME]));
}

TEST_F(EmiPages, MeterDetectorsFollowTheStandardWhenThePageOpens) {
  (void)parm_emi_measure::set_Standard(false);
  open();
  auto& c = open_sub(EMS_METER);
  EXPECT_FALSE(option_enabled(c[EMET_DET], 1));
  EXPECT_FALSE(option_enabled(c[EMET_DET], 2));
  EXPECT_TRUE(option_enabled(c[EMET_DET], 3));
  // The detector options are set when the sub-menu opens, so it is closed before the standard
  // changes and opened again to see the effect.
  lv_btnbox_close_all();
  sync();
  (void)parm_emi_measure::set_Standard(true);
  auto& d = open_sub(EMS_METER);
  for (uint16_t k = 0; k < 5; k++) EXPECT_TRUE(option_enabled(d[EMET_DET], k)) << k;
}

// ---- scan-range sub-menu ------------------------------------------------------------------------------------------

TEST_F(EmiPages, TheScanRangePageShowsTheEditorAndRebindsByRange) {
  open();
  ASSERT_TRUE(win->table_scan_hidden());
  auto& c = open_sub(EMS_SCAN);
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(wnd_emi::meas_set_type, 5);
  EXPECT_FALSE(win->table_scan_hidden()) << "the editor stands in for the charts";
  EXPECT_EQ(
      P::options(c[ESC_PRESET]).back(), "1GHz-" + [] {
        std::string top = parm_base::freq_to_str(parm_system::get_max_freq(), 4, 8);
        // The formatted frequency has a space before its unit, which the preset labels leave out:
        // "3.6 GHz" becomes "3.6GHz".
        top.erase(top.find(' '), 1);
        return top;
      }());
  EXPECT_EQ(P::options(c[ESC_RANGE]).front(), "R 1");

  parm_emi_scan_t& t = emi().meas.emi.scan;
  // The flags are a mix of on and off, written directly to range 7 (index 6) before it is
  // selected, so the items can match them only by rebinding to that range.
  t.range[6].rangeEnable = true;
  t.range[6].rbwMode = false;
  t.range[6].scanTimesMode = true;
  t.range[6].isAutoAtt = false;
  t.range[6].preampEnable = true;
  choose(c[ESC_RANGE], 6);
  ASSERT_EQ(scan()->cur_index(), 6);
  EXPECT_TRUE(c[ESC_STATE]->get_value_bool());
  EXPECT_FALSE(c[ESC_RBW]->get_value_bool());
  EXPECT_TRUE(c[ESC_TIME]->get_value_bool());
  EXPECT_FALSE(c[ESC_ATT]->get_value_bool());
  EXPECT_TRUE(c[ESC_PREAMP]->get_value_bool());
  EXPECT_EQ(c[ESC_START]->get_value_str(), scan()->getStartFreq());
  toggle(c[ESC_PREAMP]);
  EXPECT_FALSE(t.range[6].preampEnable);

  // The knob on "Scan Points" changes nothing and says so.
  const uint32_t pts = t.range[6].scanPoints;
  // A key press goes to the focused item, so focus has to be set first. Old messages are then
  // cleared, so that the latest one must stem from this key.
  ASSERT_TRUE(c[ESC_POINTS]->set_focus(true));
  sys_msg_clean();
  press_key(LV_KEY_UP);
  EXPECT_EQ(t.range[6].scanPoints, pts);
  ::msg_t* m = sys_msg_get_latest();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->cont, "This function cannot be achieved by knob");
  sys_msg_del(m);

  // A preset applies to the current range; the list keeps no value.
  choose(c[ESC_PRESET], EMI_CISPR_PreRange_B);
  EXPECT_EQ(t.preRange, EMI_CISPR_PreRange_B);
  EXPECT_EQ(c[ESC_PRESET]->get_type(), menu_item::LIST);

  // Leaving the measure-setup page returns to the charts.
  lv_btnbox_close_all();
  win->menu_page_set(MENU_PAGE_FREQ);
  refresh();
  EXPECT_TRUE(win->table_scan_hidden());
}

// ---- signal-list sub-menus ------------------------------------------------------------------------------------

TEST_F(EmiPages, TheLastPresetEndsAtTheInstrumentsMaximum) {
  // The maximum frequency is static and outlives the window, so it is saved here and restored at
  // the end for the tests that follow.
  const double saved = parm_base::dev_status.plat.RF_freq_max;
  parm_base::dev_status.plat.RF_freq_max = 3.6e9;
  open();
  auto& c = open_sub(EMS_SCAN);
  EXPECT_EQ(P::options(c[ESC_PRESET]).back(), "1GHz-3.6GHz");
  lv_btnbox_close_all();
  sync();
  // Changed while the pop-up is closed: the last preset's label is worked out on opening, so the
  // reopened list must end at 7.5GHz.
  parm_base::dev_status.plat.RF_freq_max = 7.5e9;
  auto& d = open_sub(EMS_SCAN);
  EXPECT_EQ(P::options(d[ESC_PRESET]).back(), "1GHz-7.5GHz");
  EXPECT_EQ(P::options(d[ESC_PRESET]).front(), "9kHz-150kHz");
  parm_base::dev_status.plat.RF_freq_max = saved;
}

TEST_F(EmiPages, DeleteAllRunsTheDeleteAndKeepsNoValue) {
  add_signals(3);
  open();
  auto& c = open_sub(EMS_SIGNAL);
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(wnd_emi::meas_set_type, 4);
  // Deleting acts at once on being chosen, and the item stays a LIST, the type that keeps no
  // value. New signals are then added because marking needs entries to work on.
  choose(c[ESIG_DELETE], DEL_ALL);
  EXPECT_EQ(sig()->count(), 0u);
  EXPECT_EQ(c[ESIG_DELETE]->get_type(), menu_item::LIST);
  add_signals(2);
  choose(c[ESIG_MARK], MARK_ALL);
  for (auto& e : sig()->snapshot()) EXPECT_TRUE(e.attr.isMarked);
  choose(c[ESIG_MEAS_TYPE], EMI_MARKED_SIG);
  EXPECT_EQ(emi().meas.emi.signal.measType, EMI_MARKED_SIG);
}

TEST_F(EmiPages, ZoomItemsFollowTheSpanAndTheZoomLevel) {
  add_signals(2);
  open();
  parm_emi_freq* f = parm_emi_freq::getInstance();
  ASSERT_EQ(sig()->sel_cur_signal(1), 0);
  auto& c = open_sub(EMS_SIGNAL);
  EXPECT_TRUE(enabled(c[ESIG_ZOOM_IN]));
  EXPECT_FALSE(enabled(c[ESIG_ZOOM_OUT])) << "at the base span";
  click(c[ESIG_ZOOM_IN]);
  // The zoom level counts from 0 at the base span: zooming in gives 1, zooming out returns to 0
  // and disables the item again.
  EXPECT_EQ(sig()->cur_zoom_level(), 1);
  EXPECT_TRUE(enabled(c[ESIG_ZOOM_OUT]));
  click(c[ESIG_ZOOM_OUT]);
  EXPECT_EQ(sig()->cur_zoom_level(), 0);
  EXPECT_FALSE(enabled(c[ESIG_ZOOM_OUT]));
  // A span of exactly 100 Hz cannot be zoomed into; the items are set again when the page opens.
  struct {
    double span;
    bool zoom_in;
  } cases[] = {{100, false}, {101, true}};
  // The limit is exclusive: 100 Hz leaves zoom-in disabled, 101 Hz enables it. The span is written
  // straight to the model, so the pop-up is closed first and reopened to re-evaluate.
  for (auto& k : cases) {
    lv_btnbox_close_all();
    sync();
    emi().freq.base.start = 100e6;
    emi().freq.base.stop = 100e6 + k.span;
    auto& d = open_sub(EMS_SIGNAL);
    EXPECT_EQ(enabled(d[ESIG_ZOOM_IN]), k.zoom_in) << k.span;
  }
  (void)f;
}

TEST_F(EmiPages, SortAndSearchPagesSetTheirSettings) {
  open();
  auto& c = open_sub(EMS_SIGNAL);
  auto& sort = open_child(c[ESIG_SORT]);
  ASSERT_EQ(sort.size(), 2u);
  choose(sort[ESORT_TYPE], SORT_DET2);
  choose(sort[ESORT_ORDER], DESCENT);
  EXPECT_EQ(emi().meas.emi.signal.sortType, SORT_DET2);
  EXPECT_EQ(emi().meas.emi.signal.sortOrder, DESCENT);
  auto& srch = open_child(c[ESIG_SEARCH]);
  ASSERT_EQ(srch.size(), 3u);
  choose(srch[ESRCH_CRITERIA], SEARCH_SUBRANGE_LIMIT);
  EXPECT_EQ(emi().meas.emi.signal.search.criteria, SEARCH_SUBRANGE_LIMIT);
  // Remembered so that the check needs only a change, whatever the knob's step; the item's text
  // must then agree with the stored number.
  const uint8_t pk = emi().meas.emi.signal.search.peakNum;
  ASSERT_TRUE(srch[ESRCH_PEAKS]->set_focus(true));
  press_key(LV_KEY_UP);
  EXPECT_NE(emi().meas.emi.signal.search.peakNum, pk);
  EXPECT_EQ(srch[ESRCH_PEAKS]->get_value_str(), sig()->get_peak_num_str());
}

}  // namespace
}  // namespace test_emi_pages
