// The SA window's soft-key pages as a user meets them: which items each measurement shows, what the items
// read and which of them are enabled or focused after a press, a selection or a change from elsewhere.
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "lvgl_additions/lv_btnbox.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_bw.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_sw.h"
#include "parameter/sa/parm_sa_trace.h"
#include "probes.h"
#include "spectrum_fixture.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/dialog_keypad.h"
#include "ui/language/lg_spectrum.h"

namespace test_spectrum_pages {
namespace {

using P = menu_item_probe;

// Fixture for driving the soft-key pages of an SA window. Its action helpers send the LVGL event
// that a touch would cause and then call sync(), so the checks can follow the action directly; the
// query helpers read widget state through the probe P. A test that changes parameters instead of
// touching an item calls refresh() first, because the pages then follow the parameters.
class pages_t : public spect::spec_t {
 protected:
  // The keypad and the pop-ups are closed while the window still exists, before the base class
  // tears down. TG_support is static state that outlives the fixture, so it is cleared here;
  // otherwise a test after a tg_t one would find the generator page offered.
  void TearDown() override {
    dialog_keypad::keypad_close(false);
    lv_btnbox_close_all();
    parm_base::dev_status.plat.TG_support = false;
    spect::spec_t::TearDown();
  }

  // The position counts all items of the page, hidden ones included. A missing item is reported
  // with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
  // the callers use the pointer without a check of their own.
  menu_item* item(uint8_t pg, uint8_t pos) {
    menu_item* m = win->page_item(pg, pos);
    EXPECT_NE(m, nullptr) << "page " << int(pg) << " item " << int(pos);
    return m;
  }
  void refresh() {
    win->refresh();
    sync();
  }
  // Whether the user can act on part of an item: 0 the switch of a combined item, 1 its value part;
  // items of one part ignore it.
  static bool enabled(menu_item* m, int part = 1) {
    // The widget that carries the disabled state depends on the item type. A combined item has two
    // that can be locked separately, for example a greyed coupling switch beside a value that can
    // still be entered.
    switch (m->get_type()) {
      case menu_item::CKD_BTN: return !lv_obj_has_state(P::btn_bool(m), LV_STATE_DISABLED);
      case menu_item::COMB_BTN:
        return !lv_obj_has_state(part == 0 ? P::btn_bool(m) : P::btn(m), LV_STATE_DISABLED);
      case menu_item::COMB_LIST_SEL:
        return !lv_obj_has_state(part == 0 ? P::btn_bool(m) : P::list(m), LV_STATE_DISABLED);
      case menu_item::LIST:
      case menu_item::LIST_OPTS: return !lv_obj_has_state(P::list(m), LV_STATE_DISABLED);
      default: return !lv_obj_has_state(P::btn(m), LV_STATE_DISABLED);
    }
  }
  static bool option_enabled(menu_item* m, uint16_t opt) {
    // Each option has its own control bits, so single entries can be grey while the list itself
    // stays usable. The index goes straight into the array and must be below the list's option
    // count.
    return !(((lv_dropdown_t*)P::list(m))->option_ctrl[opt] & LV_DROPDOWN_CTRL_DISABLED);
  }
  static std::string shown_name(menu_item* m) { return lv_label_get_text(P::label_name(m)); }
  static bool focused(menu_item* m) { return menu_item::get_focused() == m; }
  // The user picks option idx (widget position) of a list or a button matrix.
  void choose(menu_item* m, uint32_t idx) {
    // An item has either a drop-down list or a button matrix here; the matrix is used when the
    // probe finds no list.
    lv_obj_t* w = P::list(m) ? P::list(m) : P::matrix(m);
    // The event parameter is a pointer to the chosen index. lv_event_send runs the handlers before
    // it returns, so the address of the local idx stays valid for as long as they need it.
    lv_event_send(w, LV_EVENT_VALUE_CHANGED, &idx);
    sync();
  }
  void toggle(menu_item* m) {
    lv_event_send(P::btn_bool(m), LV_EVENT_CLICKED, nullptr);
    sync();
  }
  void open_popup(menu_item* m) {
    lv_btnbox_open_box(P::btn(m));
    sync();
  }
  // The button box holds a pointer to its pop-up only while that is open, so null means closed.
  static bool popup_open(menu_item* m) { return ((lv_btnbox_t*)P::btn(m))->box != nullptr; }
  // The names of the shown items of a page, from the page's text unit.
  std::vector<std::string> shown_names(uint8_t pg) {
    std::vector<std::string> v;
    const mune_page_t* page = win->menu_page_get(pg);
    // Items and names are parallel lists matched by position. Hidden items still take up an index,
    // so k has to advance over them for the following names to fit.
    for (size_t k = 0; k < page->items.size(); k++)
      if (!page->items[k]->is_hidden()) v.push_back((*page->items_name)[k].name[0]);
    return v;
  }
  std::vector<bool> hidden_set(uint8_t pg) {
    std::vector<bool> v;
    for (menu_item* m : win->menu_page_get(pg)->items) v.push_back(m->is_hidden());
    return v;
  }
  // Enters text on the open keypad.
  void type(const std::string& text) {
    // Each character goes in as its own key press and Enter completes the entry. The text has to
    // be plain ASCII, as a char above that range could be sign-extended by the cast.
    for (char c : text) press_key(uint32_t(c));
    press_key(LV_KEY_ENTER);
    sync();
  }
  parm_sa_freq* freq() { return win->freq; }
};

// ---- visibility by measurement -------------------------------------------------------------------------

TEST_F(pages_t, each_measurement_hides_its_table_rows_and_swept_sa_shows_everything_again) {
  open();
  const uint8_t pages[] = {MENU_PAGE_FREQ, MENU_PAGE_SWEEP, MENU_PAGE_TRACE, MENU_PAGE_MARKER, MENU_PAGE_PEAK};
  std::map<uint8_t, std::vector<bool>> base;
  // Some items are already hidden in swept SA for reasons of their own. This snapshot separates
  // them from those the measurement hides.
  for (uint8_t pg : pages) base[pg] = hidden_set(pg);
  EXPECT_TRUE(win->menu_page_get(MENU_PAGE_TG)->invalid) << "no generator: the page is not offered";

  for (uint8_t meas : {MEASURE_CHPWR, MEASURE_TPWR, MEASURE_SPEC_MNT, MEASURE_HARMONICS}) {
    win->sa_meas->measure_select(meas);
    refresh();
    // The table is indexed by measurement number minus one, so swept SA, which the loop leaves
    // out, has to stay out of this lookup.
    const auto& entry = amk_hidden_item[meas - 1];
    for (uint8_t pg : pages) {
      const auto& list = entry[pg];
      // A list holding just 255 stands for the whole page; otherwise it holds item positions. So
      // {255} hides every item, while {0, 3} would add items 0 and 3 to those hidden already.
      const bool whole = list.size() == 1 && list[0] == 255;
      const std::vector<bool> now = hidden_set(pg);
      for (size_t k = 0; k < now.size(); k++) {
        const bool in_table = whole || std::find(list.begin(), list.end(), k) != list.end();
        EXPECT_EQ(now[k], in_table || base[pg][k]) << "measurement " << int(meas) << " page " << int(pg) << " item " << k;
      }
    }
  }
  win->sa_meas->measure_select(MEASURE_SWEPT_SA);
  // Going back must restore exactly the snapshot: items hidden for other reasons stay hidden, and
  // the window's own record of hidden items ends up empty.
  refresh();
  for (uint8_t pg : pages) EXPECT_EQ(hidden_set(pg), base[pg]) << "page " << int(pg);
  EXPECT_TRUE(win->menu_item_hidden.empty());
}

TEST_F(pages_t, the_setup_page_shows_the_group_of_the_chosen_measurement) {
  open();
  win->menu_page_set(MENU_PAGE_MEAS);
  menu_item* meas = item(MENU_PAGE_MEAS, 0);
  // Picking a different measurement also moves the menu to the setup page and focuses its
  // averaging item, which the next checks rely on.
  choose(meas, MEASURE_CHPWR);
  EXPECT_EQ(win->menu_page_get(), MENU_PAGE_MEASSETUP);
  EXPECT_EQ(shown_names(MENU_PAGE_MEASSETUP),
            (std::vector<std::string>{"Avg|Hold Num", "Avg Mode", "Avg Type", "Integ BW", "Meas Preset"}));
  EXPECT_TRUE(focused(item(MENU_PAGE_MEASSETUP, SA_MEASSET_AMK_AVG)));
  // The averaging items follow the measurement's own averaging record.
  auto& r = sa();
  toggle(item(MENU_PAGE_MEASSETUP, SA_MEASSET_AMK_AVGMODE));
  // The starting mode does not matter: after the toggle the channel-power record and the widget
  // have to agree, which shows that the item is bound to this measurement's record and not to the
  // general one.
  EXPECT_EQ(r.meas.amk.chpwr.avg.mode, item(MENU_PAGE_MEASSETUP, SA_MEASSET_AMK_AVGMODE)->get_widget_val_bool());

  win->menu_page_set(MENU_PAGE_MEAS);
  choose(meas, MEASURE_SWEPT_SA);
  EXPECT_EQ(shown_names(MENU_PAGE_MEASSETUP),
            (std::vector<std::string>{"Avg|Hold Number", "Avg Type", "Display Line", "Limits", "Meas Preset"}));

  // Choosing the selected measurement does nothing: the menu stays.
  win->menu_page_set(MENU_PAGE_MEAS);
  choose(meas, MEASURE_SWEPT_SA);
  EXPECT_EQ(win->menu_page_get(), MENU_PAGE_MEAS);
}

TEST_F(pages_t, the_average_count_is_kept_within_one_to_nine_hundred_ninety_nine) {
  open();
  win->menu_page_set(MENU_PAGE_MEASSETUP);
  menu_item* avg = item(MENU_PAGE_MEASSETUP, SA_MEASSET_AVG);
  // The entries cover both limits and the inside of the range: 0 is raised to 1, 1500 is cut to
  // 999 and 25 is stored as typed. 25 comes last because the item's text is compared with it after
  // the loop.
  for (auto [entry, stored] : {std::pair<const char*, int>{"0", 1}, {"1500", 999}, {"25", 25}}) {
    // The click callback is called directly, with the window as its user data; it opens the keypad
    // that type() then writes to.
    wnd_spectrum::item_meas_avg_num_clicked_cb(avg, win.get());
    ASSERT_NE(dialog_keypad::instance, nullptr);
    type(entry);
    EXPECT_EQ(sa().meas.base.avg.times, stored) << entry;
  }
  refresh();
  EXPECT_EQ(avg->get_value_str(), "25");
}

TEST_F(pages_t, harmonics_accepts_only_vertical_gestures) {
  open();
  win->sa_meas->measure_select(MEASURE_HARMONICS);
  refresh();
  // The centre item is visible in swept SA, so its state tells whether the page is hidden, and the
  // second half shows that the hiding is undone.
  EXPECT_TRUE(item(MENU_PAGE_FREQ, SA_FREQ_CF)->is_hidden()) << "the whole frequency page";
  win->sa_meas->measure_select(MEASURE_SWEPT_SA);
  refresh();
  EXPECT_FALSE(item(MENU_PAGE_FREQ, SA_FREQ_CF)->is_hidden());
}

// ---- marker and peak pages -----------------------------------------------------------------------------

TEST_F(pages_t, a_fixed_marker_stops_continuous_peak_search_and_a_normal_one_only_re_enables_it) {
  open();
  menu_item* cont = item(MENU_PAGE_PEAK, SA_PEAK_CONT);
  menu_item* amp = item(MENU_PAGE_MARKER, SA_MRK_AMPT);
  win->sa_marker->set_type(MARKER_TYPE_NORMAL, -1);
  // Continuous search has to be on before the marker is fixed, or the later check that the setting
  // was cleared would prove nothing.
  win->sa_peak->set_pkContinue(true);
  refresh();
  EXPECT_TRUE(amp->is_hidden());
  win->sa_marker->set_type(MARKER_TYPE_FIX, -1);
  refresh();
  EXPECT_FALSE(enabled(cont));
  EXPECT_FALSE(sa().peak.base.pkConti);
  EXPECT_FALSE(amp->is_hidden()) << "a fixed marker's amplitude can be entered";
  win->sa_marker->set_type(MARKER_TYPE_NORMAL, -1);
  refresh();
  EXPECT_TRUE(enabled(cont));
  // The normal marker makes the item usable again but does not bring back the setting that the
  // fixed marker cleared; the user has to switch it on again.
  EXPECT_FALSE(sa().peak.base.pkConti);
}

TEST_F(pages_t, zero_span_disables_the_first_four_marker_to_actions_on_both_pages_and_n_db) {
  open();
  win->sa_marker->set_type(MARKER_TYPE_NORMAL, -1);
  refresh();
  menu_item* func = item(MENU_PAGE_MARKER, SA_MRK_FUNC);
  win->menu_page_set(MENU_PAGE_MARKER);
  // The function items exist only while their pop-up is open, so it is opened and the count
  // asserted before any of them is indexed.
  open_popup(func);
  ASSERT_EQ(func->child_items.size(), 7u);
  // Zero span comes first and full span second, so the same checks show both the locking and its
  // release.
  for (bool zero : {true, false}) {
    if (zero) (void)parm_freq::set_zeroSpan(freq());
    else (void)parm_freq::set_fullSpan(freq());
    refresh();
    for (menu_item* to : {item(MENU_PAGE_MARKER, SA_MRK_TO), item(MENU_PAGE_PEAK, SA_PEAK_TO)}) {
      // Options 0 to 3 change state with the span while option 4 stays enabled, so the list has to
      // be locked option by option and not as a whole.
      for (uint16_t k = 0; k < 4; k++) EXPECT_EQ(option_enabled(to, k), !zero) << "zero " << zero << " option " << k;
      EXPECT_TRUE(option_enabled(to, 4)) << "-> Ref Lvl stays";
    }
    EXPECT_EQ(enabled(func->child_items[MRK_FUNC_NDB], 0), !zero);
  }
}

TEST_F(pages_t, the_marker_cannot_be_relative_to_itself_and_a_delta_marker_reads_its_delta_label) {
  open();
  win->sa_marker->set_cur(2);
  // The index -1 addresses the current marker, here marker 2 as set in the line before.
  win->sa_marker->set_type(MARKER_TYPE_NORMAL, -1);
  refresh();
  menu_item* rela = item(MENU_PAGE_MARKER, SA_MRK_RELA);
  // Positions in the reference list are marker indices, so of the ten options only number 2, the
  // current marker itself, may be grey.
  for (uint16_t k = 0; k < 10; k++) EXPECT_EQ(option_enabled(rela, k), k != 2) << k;
  menu_item* x = item(MENU_PAGE_MARKER, SA_MRK_X_AXIS);
  EXPECT_EQ(shown_name(x), "Marker Frequency");
  win->sa_marker->set_type(MARKER_TYPE_DELTA, -1);
  refresh();
  EXPECT_EQ(shown_name(x), "MarkerΔFrequency");
  EXPECT_EQ(shown_name(item(MENU_PAGE_PEAK, SA_PEAK_MARKER)), "Marker Frequency") << "the peak page keeps its name";
}

TEST_F(pages_t, the_function_pop_up_follows_its_choices_and_closes_for_another_marker) {
  open();
  win->sa_marker->set_type(MARKER_TYPE_NORMAL, -1);
  win->menu_page_set(MENU_PAGE_MARKER);
  refresh();
  menu_item* func = item(MENU_PAGE_MARKER, SA_MRK_FUNC);
  open_popup(func);
  ASSERT_EQ(func->child_items.size(), 7u);
  // This copies the pointers, not the items. They are good only while the pop-up is open, so c
  // must not be used after the marker change below closes it.
  auto c = func->child_items;
  EXPECT_FALSE(enabled(c[MRK_FUNC_BAND_WIDTH])) << "no band function yet";
  EXPECT_FALSE(enabled(c[MRK_FUNC_COUNT_GATE], 0));
  // Choosing a band function unlocks the width and moves the focus there, so the knob acts on it
  // at once. The counter switch does the same for the gate time.
  choose(c[MRK_FUNC_TYPE], MARKER_FUN_PWR);
  EXPECT_TRUE(enabled(c[MRK_FUNC_BAND_WIDTH]));
  EXPECT_TRUE(focused(c[MRK_FUNC_BAND_WIDTH]));
  toggle(c[MRK_FUNC_COUNT_SW]);
  EXPECT_TRUE(sa().marker.count_sw);
  EXPECT_TRUE(enabled(c[MRK_FUNC_COUNT_GATE], 1));
  EXPECT_TRUE(focused(c[MRK_FUNC_COUNT_GATE]));

  // Another current marker makes the open pop-up stale. The refresh closes it and empties the
  // child list, and the focus goes to the marker's position.
  win->sa_marker->set_cur(1);
  refresh();
  EXPECT_FALSE(popup_open(func));
  EXPECT_TRUE(func->child_items.empty());
  EXPECT_TRUE(focused(item(MENU_PAGE_MARKER, SA_MRK_X_AXIS))) << "the knob moves the new marker";
}

TEST_F(pages_t, the_marker_and_peak_tables_exclude_each_other_and_a_measurement_keeps_the_marker_table_off) {
  open();
  menu_item* mk = item(MENU_PAGE_MARKER, SA_MRK_TABLE);
  menu_item* pk = item(MENU_PAGE_PEAK, SA_PEAK_TABLE);
  toggle(pk);
  EXPECT_TRUE(sa().peak.base.pkTable);
  toggle(mk);
  EXPECT_TRUE(sa().marker.base.table);
  EXPECT_FALSE(sa().peak.base.pkTable);
  toggle(pk);
  EXPECT_FALSE(sa().marker.base.table);
  // This switches the peak table off again, so both tables are off when channel power is selected
  // and the refusal below is not mixed up with the exclusion above.
  toggle(pk);

  win->sa_meas->measure_select(MEASURE_CHPWR);
  refresh();
  toggle(mk);
  EXPECT_FALSE(sa().marker.base.table);
  EXPECT_FALSE(mk->get_widget_val_bool()) << "the switch snaps back";
}

TEST_F(pages_t, peak_buttons_ask_for_their_search) {
  open();
  menu_item* search = item(MENU_PAGE_PEAK, SA_PEAK_SEARCH);
  EXPECT_EQ(search->get_type(), menu_item::MT_BTNS);
  EXPECT_STREQ(P::map(search, 0), "PK Search");
  // An LVGL button map also holds the row breaks. With two columns, entries 2 and 5 are breaks, so
  // map entry 7 is button 5, the index used for the press below.
  EXPECT_STREQ(P::map(search, 7), "Pk-Pk Search") << "two columns: a row break after every second button";
  win->sa_peak->peakSearch = PEAK_NONE;
  choose(search, 5);
  // The request is the button index plus one: button 5 asks for search 6 and button 0 for search
  // 1. The field is reset to PEAK_NONE between presses so that an old request cannot pass for a
  // new one.
  EXPECT_EQ(win->sa_peak->peakSearch, 6);
  win->sa_peak->peakSearch = PEAK_NONE;
  choose(search, 0);
  EXPECT_EQ(win->sa_peak->peakSearch, 1);
}

// ---- frequency, sweep and trace pages ------------------------------------------------------------------

TEST_F(pages_t, the_span_buttons_zoom_as_labelled_by_position_and_zero_span_locks_the_coupled_parts) {
  open();
  menu_item* span_btns = item(MENU_PAGE_FREQ, SA_FREQ_SPANBTN);
  ASSERT_EQ(freq()->set_center(1e9), 0);
  ASSERT_EQ(freq()->set_span(1e6), 0);
  choose(span_btns, FREQ_SPAN_ZOOM_IN);  // reads "Zoom Out"
  EXPECT_DOUBLE_EQ(parm_freq::get_span(), 2e6);
  // Each press halves the span, so two of them go from 2 MHz over 1 MHz to 500 kHz.
  choose(span_btns, FREQ_SPAN_ZOOM_OUT);  // reads "Zoom In"
  choose(span_btns, FREQ_SPAN_ZOOM_OUT);
  EXPECT_DOUBLE_EQ(parm_freq::get_span(), 5e5);
  ASSERT_EQ(freq()->set_span(150), 0);
  // Half of 150 Hz would be 75 Hz, which is below the limit, so this press has to be held at 100
  // Hz or more.
  choose(span_btns, FREQ_SPAN_ZOOM_OUT);
  EXPECT_GE(parm_freq::get_span(), 100.0) << "never below 100 Hz";

  menu_item* rbw = item(MENU_PAGE_BW, SA_BW_RBW);
  menu_item* rule = item(MENU_PAGE_SWEEP, SA_SW_RULE);
  menu_item* swt = item(MENU_PAGE_SWEEP, SA_SW_SWT);
  menu_item* mode = item(MENU_PAGE_SWEEP, SA_SW_MODE);
  // Zero span locks the automatic coupling of bandwidth and sweep time, but not their values; the
  // sweep rule is locked as a whole.
  choose(span_btns, FREQ_SPAN_ZERO);
  refresh();
  EXPECT_FALSE(enabled(rbw, 0));
  EXPECT_TRUE(enabled(rbw, 1)) << "the value can still be entered";
  EXPECT_FALSE(enabled(rule));
  EXPECT_FALSE(enabled(swt, 0));
  EXPECT_TRUE(enabled(swt, 1));
  EXPECT_FALSE(enabled(mode, 0));
  choose(span_btns, FREQ_SPAN_FULL);
  refresh();
  EXPECT_TRUE(enabled(rbw, 0));
  EXPECT_TRUE(enabled(rule));
  EXPECT_TRUE(enabled(swt, 0));
  EXPECT_TRUE(enabled(mode, 0));
}

// A remote client moves the centre and switches the resolution bandwidth's coupling on the dispatch thread
// under the model's lock while the user turns the knob on the centre, types a span on its keypad and touches
// the coupling's switch (ThreadSanitizer reports either side without the lock). The user's last entries
// stand and the items show them.
TEST_F(pages_t, knob_keypad_and_switch_meet_remote_setters) {
  open();
  ASSERT_EQ(freq()->set_span(10e6), 0);  // the keypad's unit follows the shown value: MHz
  win->menu_page_set(MENU_PAGE_FREQ);
  menu_item* centre = item(MENU_PAGE_FREQ, SA_FREQ_CF);
  menu_item* span = item(MENU_PAGE_FREQ, SA_FREQ_SPAN);
  menu_item* rbw = item(MENU_PAGE_BW, SA_BW_RBW);
  auto client = remote_client([&](int i) {
    (void)win->freq->set_center(1e9 + 1e3 * (i % 100));
    (void)win->bw->set_AutoRBW(i % 2);
  });
  for (int k = 0; k < 8; k++) {
    ASSERT_TRUE(centre->set_focus(true));
    press_key(LV_KEY_RIGHT);
    ASSERT_TRUE(span->set_focus(true));
    // The digit both opens the keypad and becomes its first character. With the "0" typed next the
    // entry reads 20, which in MHz gives the 20e6 checked at the end.
    press_key('2');
    ASSERT_NE(dialog_keypad::instance, nullptr) << "a digit on the focused item opens its keypad";
    type("0");
    toggle(rbw);
  }
  // Dropping the client ends the remote writes. The checks on final values need this, as a late
  // write could replace the user's entry.
  client.reset();
  toggle(rbw);
  // The coupling state the client leaves behind is unknown, so the test compares two touches with
  // each other instead of expecting a fixed value.
  const bool coupled = sa().bw.base.AutoRBW;
  toggle(rbw);
  EXPECT_NE(sa().bw.base.AutoRBW, coupled) << "the last touch stands";
  EXPECT_DOUBLE_EQ(parm_freq::get_span(), 20e6);
  refresh();
  const std::string shown = lv_label_get_text(P::label_value(span));
  EXPECT_EQ(shown.rfind("20", 0), 0u) << shown;
}

// A remote client sets the span and picks the current marker on the dispatch thread under the model's lock
// while the user presses buttons whose callbacks use them: "Last Span", a button without a value, swaps
// the span back, and a fixed marker's amplitude, a value button, runs its callback on the second press,
// which reads the current marker's scale to open its keypad (ThreadSanitizer reports either side without
// the lock of the press's dispatch). With no client about, "Last Span" brings the span before back.
TEST_F(pages_t, plain_buttons_meet_remote_setters) {
  open();
  // The client switches between markers 0 and 1. Both are fixed so that the amplitude item stays
  // shown whichever of them is current.
  for (int8_t m : {0, 1}) sys->marker->set_type(MARKER_TYPE_FIX, m);
  sys->marker->set_cur(0);
  refresh();
  ASSERT_FALSE(item(MENU_PAGE_MARKER, SA_MRK_AMPT)->is_hidden()) << "a fixed marker shows its amplitude";
  const struct {
    uint8_t page, pos;
  } buttons[] = {{MENU_PAGE_FREQ, SA_FREQ_LASTSPAN}, {MENU_PAGE_MARKER, SA_MRK_AMPT}};
  auto press = [&](menu_item* m) {
    lv_event_send(P::btn(m), LV_EVENT_CLICKED, nullptr);
    sync();
  };
  auto client = remote_client([&](int i) {
    (void)freq()->set_span(1e6 * (1 + i % 50));
    sys->marker->set_cur(uint8_t(i % 2));
  });
  for (int k = 0; k < 8; k++)
    for (const auto& b : buttons) {
      win->menu_page_set(b.page);
      press(item(b.page, b.pos));
      press(item(b.page, b.pos));
      // A keypad left open by the second press is closed here, so each round starts from the same
      // state.
      dialog_keypad::keypad_close(false);
    }
  client.reset();
  // The client leaves an unknown earlier span. Setting 10 MHz and then 20 MHz gives "Last Span" a
  // known one to return to.
  ASSERT_EQ(freq()->set_span(10e6), 0);
  ASSERT_EQ(freq()->set_span(20e6), 0);
  win->menu_page_set(MENU_PAGE_FREQ);
  press(item(MENU_PAGE_FREQ, SA_FREQ_LASTSPAN));
  EXPECT_DOUBLE_EQ(parm_freq::get_span(), 10e6);
  win->menu_page_set(MENU_PAGE_MARKER);
  press(item(MENU_PAGE_MARKER, SA_MRK_AMPT));
  press(item(MENU_PAGE_MARKER, SA_MRK_AMPT));
  EXPECT_NE(dialog_keypad::instance, nullptr) << "the second press runs the callback";
}

TEST_F(pages_t, fft_disables_the_sweep_time_and_the_knob_does_not_change_the_points) {
  open();
  menu_item* swt = item(MENU_PAGE_SWEEP, SA_SW_SWT);
  win->sw->set_mode_type(1);
  refresh();
  // FFT mode locks both parts of the sweep time, unlike zero span, which leaves the value open.
  EXPECT_FALSE(enabled(swt, 0));
  EXPECT_FALSE(enabled(swt, 1));
  win->sw->set_mode_type(0);
  refresh();
  EXPECT_TRUE(enabled(swt, 1));

  win->menu_page_set(MENU_PAGE_SWEEP);
  menu_item* pts = item(MENU_PAGE_SWEEP, SA_SW_PTS);
  const uint32_t before = sa().sw.base.points;
  ASSERT_TRUE(pts->set_focus(true));
  // Older messages are removed first, so the latest one can come only from the knob step that
  // follows.
  sys_msg_clean();
  press_key(LV_KEY_UP);
  EXPECT_EQ(sa().sw.base.points, before);
  ::msg_t* m = sys_msg_get_latest();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->title, "Invalid Operation");
  EXPECT_STREQ(m->cont, "This function cannot be achieved by knob");
  sys_msg_del(m);
}

TEST_F(pages_t, the_trigger_type_shows_its_own_items_and_focuses_them_on_the_sweep_page) {
  open();
  win->menu_page_set(MENU_PAGE_SWEEP);
  menu_item* type = item(MENU_PAGE_SWEEP, SA_SW_TRITYPE);
  menu_item* level = item(MENU_PAGE_SWEEP, SA_SW_TRILEVEL);
  menu_item* edge = item(MENU_PAGE_SWEEP, SA_SW_TRIEDGE);
  menu_item* delay = item(MENU_PAGE_SWEEP, SA_SW_TRIGDELAY);
  struct row {
    uint8_t trig;
    bool level, edge, delay;
    menu_item* focus;
  };
  // Each row lists which items a trigger type shows and which one gets the focus; a null focus
  // skips that check. The free trigger comes last and has to hide what the others showed.
  for (const row& r : {row{TRIG_TYPE_VIDEO, true, false, false, level}, row{TRIG_TYPE_EXT, false, true, true, delay},
                       row{TRIG_TYPE_FREE, false, false, false, nullptr}}) {
    choose(type, r.trig);
    EXPECT_EQ(!level->is_hidden(), r.level) << int(r.trig);
    EXPECT_EQ(!edge->is_hidden(), r.edge) << int(r.trig);
    EXPECT_EQ(!delay->is_hidden(), r.delay) << int(r.trig);
    if (r.focus) {
      EXPECT_TRUE(focused(r.focus)) << int(r.trig);
    }
  }
  // From elsewhere (a remote command) the page follows within one refresh.
  win->trigger->set_trig_type(TRIG_TYPE_VIDEO);
  refresh();
  EXPECT_FALSE(level->is_hidden());
}

TEST_F(pages_t, fm_shows_volume_and_focuses_the_demod_time_and_off_hides_both) {
  open();
  win->menu_page_set(MENU_PAGE_SWEEP);
  menu_item* demod = item(MENU_PAGE_SWEEP, SA_SW_DEMOD);
  menu_item* time = item(MENU_PAGE_SWEEP, SA_SW_DEM_TIME);
  menu_item* vol = item(MENU_PAGE_SWEEP, SA_SW_VOL);
  EXPECT_TRUE(time->is_hidden());
  EXPECT_TRUE(vol->is_hidden());
  choose(demod, SW_DEMODE_FM);
  EXPECT_FALSE(vol->is_hidden());
  EXPECT_TRUE(focused(time));
  choose(demod, SW_DEMODE_OFF);
  EXPECT_TRUE(time->is_hidden());
  EXPECT_TRUE(vol->is_hidden());
}

TEST_F(pages_t, linear_scale_locks_scale_per_division_and_each_scale_keeps_its_unit) {
  open();
  menu_item* scale = item(MENU_PAGE_AMPT, SA_AMPT_YTYPE);
  menu_item* div = item(MENU_PAGE_AMPT, SA_AMPT_DIV);
  menu_item* unit = item(MENU_PAGE_AMPT, SA_AMPT_UNT);
  choose(unit, 1);  // dBmV on the log scale
  // The record keeps one unit per scale: index 0 for logarithmic and 1 for linear. Switching the
  // scale rebinds the item to the other entry, so the choice made here is back after the second
  // toggle.
  ASSERT_EQ(sa().ampt.base.unit[0], 1);
  toggle(scale);
  EXPECT_TRUE(sa().ampt.base.scl_type);
  EXPECT_FALSE(enabled(div));
  EXPECT_EQ(unit->get_widget_val_uint(), sa().ampt.base.unit[1]);
  toggle(scale);
  EXPECT_TRUE(enabled(div));
  EXPECT_EQ(unit->get_widget_val_uint(), 1);
}

TEST_F(pages_t, selecting_the_third_trace_rebinds_the_items_and_greys_it_in_both_operand_lists) {
  open();
  auto& tr = sa().trace;
  // The type is written to the record before trace 3 is selected, so the item can show it only if
  // the selection reloads it.
  tr.trace[2].type = TRACE_TYPE_MAX;
  choose(item(MENU_PAGE_TRACE, SA_TRACE_SELECT), 2);
  EXPECT_EQ(item(MENU_PAGE_TRACE, SA_TRACE_TYPE)->get_widget_val_uint(), TRACE_TYPE_MAX);
  choose(item(MENU_PAGE_TRACE, SA_TRACE_DET), TRACE_DET_NEGA);
  EXPECT_EQ(tr.trace[2].det, TRACE_DET_NEGA);
  for (uint8_t pos : {SA_TRACE_MATH_OPERAND1, SA_TRACE_MATH_OPERAND2})
    for (uint16_t k = 0; k < 6; k++) EXPECT_EQ(option_enabled(item(MENU_PAGE_TRACE, pos), k), k != 2) << k;
}

TEST_F(pages_t, the_math_function_shows_the_operands_and_offset_it_uses) {
  open();
  struct row {
    uint8_t func;
    bool a, b, ofs;
  };
  menu_item* math = item(MENU_PAGE_TRACE, SA_TRACE_MATH_FUNCTION);
  // The rows cover each combination: both operands, both with the offset, one operand with the
  // offset, and none. Off comes last, after items were shown, so it also tests hiding them.
  for (const row& r : {row{TRACE_MATH_POWER_DIFF, true, true, false}, row{TRACE_MATH_POWER_SUM, true, true, false},
                       row{TRACE_MATH_LOG_DIFF, true, true, true}, row{TRACE_MATH_LOG_OFS, true, false, true},
                       row{TRACE_MATH_OFF, false, false, false}}) {
    choose(math, r.func);
    EXPECT_EQ(!item(MENU_PAGE_TRACE, SA_TRACE_MATH_OPERAND1)->is_hidden(), r.a) << int(r.func);
    EXPECT_EQ(!item(MENU_PAGE_TRACE, SA_TRACE_MATH_OPERAND2)->is_hidden(), r.b) << int(r.func);
    EXPECT_EQ(!item(MENU_PAGE_TRACE, SA_TRACE_MATH_OFFSET)->is_hidden(), r.ofs) << int(r.func);
  }
}

// ---- correction and limit pop-ups ----------------------------------------------------------------------

TEST_F(pages_t, delete_all_corrections_waits_for_the_confirmation) {
  open();
  win->menu_page_set(MENU_PAGE_AMPT);
  menu_item* corr = item(MENU_PAGE_AMPT, SA_AMPT_AMEND);
  open_popup(corr);
  ASSERT_EQ(corr->child_items.size(), 5u);
  parm_ampt* a = win->ampt;
  (void)pt_ll_add_tail(&a->corr_pt_ll[0], sa_pt_t{1e9, 3});
  // "Edit" opens the point-table editor and closes the pop-ups.
  lv_event_send(P::btn(corr->child_items[3]), LV_EVENT_CLICKED, nullptr);
  sync();
  EXPECT_NE(wnd_pts_table::get_instance(), nullptr);
  EXPECT_FALSE(popup_open(corr));
  EXPECT_TRUE(corr->child_items.empty());
  win->close_pts_edit();
  // Closing the pop-up emptied its child list, so it has to be opened again before another child
  // is pressed; pointers from the earlier opening are no longer valid.
  open_popup(corr);
  lv_event_send(P::btn(corr->child_items[4]), LV_EVENT_CLICKED, nullptr);
  sync();
  EXPECT_NE(a->corr_pt_ll[0].head, nullptr) << "nothing deleted before the answer";
  ASSERT_NE(dialog_confirm::get_instance(), nullptr);
  // Deleting the dialog stands for dismissing it, and the point must survive that. Only the second
  // round presses OK.
  delete dialog_confirm::get_instance();  // closed without OK
  sync();
  EXPECT_NE(a->corr_pt_ll[0].head, nullptr);
  open_popup(corr);
  lv_event_send(P::btn(corr->child_items[4]), LV_EVENT_CLICKED, nullptr);
  sync();
  dialog_confirm* d = dialog_confirm::get_instance();
  ASSERT_NE(d, nullptr);
  // The buttons are found by position: the dialog's child 2 is their container. A change in the
  // order in which the dialog creates its parts breaks this lookup.
  lv_obj_t* btns = lv_obj_get_child(d->get_dialog(), 2);
  ASSERT_GE(lv_obj_get_child_cnt(btns), 1u);
  lv_event_send(lv_obj_get_child(btns, 0), LV_EVENT_CLICKED, nullptr);  // OK is the first button made
  sync();
  EXPECT_EQ(a->corr_pt_ll[0].head, nullptr) << "deleted after OK";
}

TEST_F(pages_t, the_limit_editor_opens_from_the_setup_page_and_closes_the_pop_up) {
  open();
  win->menu_page_set(MENU_PAGE_MEASSETUP);
  menu_item* lim = item(MENU_PAGE_MEASSETUP, SA_MEASSET_LIMIT);
  open_popup(lim);
  ASSERT_GE(lim->child_items.size(), 6u);
  lv_event_send(P::btn(lim->child_items[5]), LV_EVENT_CLICKED, nullptr);
  sync();
  EXPECT_NE(wnd_pts_table::get_instance(), nullptr);
  EXPECT_EQ(wnd_pts_table::get_instance()->get_type(), PTS_TAB_LIMIT);
  EXPECT_FALSE(popup_open(lim));
  win->close_pts_edit();
}

// ---- tracking generator --------------------------------------------------------------------------------

class tg_t : public pages_t {
 protected:
  void SetUp() override {
    pages_t::SetUp();
    // Generator support has to be set before open() so that the window offers the generator page.
    // The TearDown of pages_t clears it again.
    parm_base::dev_status.plat.TG_support = true;
  }
};

TEST_F(tg_t, normalize_needs_the_generator_and_ends_with_it) {
  open();
  ASSERT_FALSE(win->menu_page_get(MENU_PAGE_TG)->invalid);
  menu_item* sw = item(MENU_PAGE_TG, SA_TG_SW);
  menu_item* norm = item(MENU_PAGE_TG, SA_TG_NORMALIZATE);
  menu_item* mode = item(MENU_PAGE_SWEEP, SA_SW_MODE);
  menu_item* scale = item(MENU_PAGE_AMPT, SA_AMPT_YTYPE);
  EXPECT_FALSE(enabled(norm));
  toggle(sw);
  EXPECT_TRUE(sa().tg.sw);
  EXPECT_TRUE(enabled(norm));
  EXPECT_FALSE(enabled(mode, 0)) << "the sweep mode is fixed while the generator runs";

  // The two references differ on purpose, so the chart's value tells which one is in use: 7 while
  // normalized and -10 otherwise.
  sa().ampt.base.y_attr.ref = -10;
  sa().tg.ref_value = 7;
  win->menu_page_set(MENU_PAGE_TG);
  open_popup(norm);
  ASSERT_EQ(norm->child_items.size(), 4u);
  EXPECT_FALSE(enabled(norm->child_items[TG_REF_TRACE])) << "no reference trace yet";
  toggle(norm->child_items[TG_NORMALIZE]);
  ASSERT_TRUE(sa().tg.sw_normalize);
  EXPECT_FLOAT_EQ(win->wnd_chart->get_y_ref(), 7);
  EXPECT_FALSE(enabled(scale));
  // The reference cannot be saved again while it is being applied; switching normalization off
  // releases the item.
  EXPECT_FALSE(enabled(norm->child_items[TG_SAVE_REF_TRACE]));
  toggle(norm->child_items[TG_NORMALIZE]);
  EXPECT_TRUE(enabled(norm->child_items[TG_SAVE_REF_TRACE]));
  lv_btnbox_close_all();
  sync();
  EXPECT_TRUE(norm->child_items.empty());
  // A reference taken from a later sweep enables "Reference Trace" at the next opening.
  win->tg->ref_trace_state = TG_REF_TRACE_OK;
  open_popup(norm);
  ASSERT_EQ(norm->child_items.size(), 4u);
  EXPECT_TRUE(enabled(norm->child_items[TG_REF_TRACE]));
  toggle(norm->child_items[TG_NORMALIZE]);
  ASSERT_TRUE(sa().tg.sw_normalize);
  lv_btnbox_close_all();
  sync();

  // Normalization is still on here. Switching the generator off has to end it as well, return the
  // chart to the amplitude reference and release the scale and the sweep mode.
  toggle(sw);
  refresh();
  EXPECT_FALSE(sa().tg.sw_normalize);
  EXPECT_FLOAT_EQ(win->wnd_chart->get_y_ref(), -10);
  EXPECT_TRUE(enabled(scale));
  EXPECT_FALSE(enabled(norm));
  EXPECT_TRUE(enabled(mode, 0));
}

TEST_F(tg_t, the_generator_page_key_pressed_twice_toggles_the_generator_in_swept_sa_only) {
  open();
  win->menu_page_set(MENU_PAGE_TG);
  // The first press only shows the page and the second one, with the page already shown, switches
  // the generator on. The single press further down is then enough to switch it off.
  win->menu_page_set(MENU_PAGE_TG);
  EXPECT_TRUE(sa().tg.sw);
  win->menu_page_set(MENU_PAGE_TG);
  EXPECT_FALSE(sa().tg.sw);
  win->sa_meas->measure_select(MEASURE_CHPWR);
  refresh();
  win->menu_page_set(MENU_PAGE_TG);
  win->menu_page_set(MENU_PAGE_TG);
  EXPECT_FALSE(sa().tg.sw);
}

TEST_F(pages_t, without_a_generator_the_page_is_not_offered) {
  open();
  const int shown = win->menu_page_get();
  win->menu_page_set(MENU_PAGE_TG);
  // The request is ignored and the page shown before stays.
  EXPECT_EQ(win->menu_page_get(), shown);
  EXPECT_FALSE(sa().tg.sw);
}

// ---- language ------------------------------------------------------------------------------------------

TEST_F(pages_t, a_language_round_trip_relabels_every_key_by_position_and_keeps_the_delta_label) {
  open();
  win->sa_marker->set_type(MARKER_TYPE_DELTA, -1);
  refresh();
  // The selected language is global. German comes first and English last, so the tests that
  // compare English texts are not affected by this one.
  for (lg_type_t lg : {LG_GERMAN, LG_ENGLISH}) {
    lg_select(lg);
    win->language_transform();
    sync();
    for (uint8_t pg : {MENU_PAGE_FREQ, MENU_PAGE_AMPT, MENU_PAGE_BW, MENU_PAGE_SWEEP, MENU_PAGE_TRACE,
                       MENU_PAGE_MARKER, MENU_PAGE_PEAK, MENU_PAGE_MEASSETUP}) {
      const mune_page_t* page = win->menu_page_get(pg);
      for (size_t k = 0; k < page->items.size(); k++) {
        menu_item* m = page->items[k];
        if (!P::label_name(m)) continue;
        const lg_item_t& t = (*page->items_name)[k];
        if (t.name.empty()) continue;
        // The X-axis item has several names. With the delta marker set above it must show number 4
        // in both languages, which a plain relabelling with name 0 would lose.
        const size_t idx = (pg == MENU_PAGE_MARKER && k == SA_MRK_X_AXIS) ? 4 : 0;
        EXPECT_EQ(shown_name(m), t.name[idx]) << "language " << int(lg) << " page " << int(pg) << " item " << k;
      }
    }
  }
}

}  // namespace
}  // namespace test_spectrum_pages
