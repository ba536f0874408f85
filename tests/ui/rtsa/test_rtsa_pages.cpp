// The RTSA window's soft-key pages: what the focused view changes, the measurement pages, the marker,
// peak and trace pages, the pop-ups and the German texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lvgl_additions/lv_btnbox.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "parameter/rtsa/parm_rtsa_peak.h"
#include "probes.h"
#include "rtsa_fixture.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/wnd_mon.h"

namespace test_rtsa_pages {
namespace {

using P = menu_item_probe;

}  // namespace

namespace {

// Fixture for the soft-key page tests. Its helpers reach the widgets behind a menu item through
// the probe P, send them LVGL events as a touch would, and then call sync(). The picking helpers
// do not call win->refresh(), so a test calls refresh() itself before it checks something that
// follows at the window's refresh.
class RtsaPages : public rtsat::rtsa_t {
 protected:
  // An ASSERT returns early from a test and can leave the keypad or a pop-up open, so both are
  // closed here before the base teardown runs.
  void TearDown() override {
    dialog_keypad::keypad_close(false);
    lv_btnbox_close_all();
    rtsat::rtsa_t::TearDown();
  }
  // The fatal ASSERT macros need a void function, so a missing item is recorded with EXPECT, and
  // the message gives its page and position.
  menu_item* item(uint8_t pg, uint8_t pos) {
    menu_item* m = win->page_item(pg, pos);
    EXPECT_NE(m, nullptr) << "page " << int(pg) << " item " << int(pos);
    return m;
  }
  void refresh() {
    win->refresh();
    sync();
  }
  // The disabled state sits on a different widget for each kind of item. A combined button has two
  // halves: part 0 asks for btn_bool, any other value for btn. The other kinds ignore part.
  static bool enabled(menu_item* m, int part = 1) {
    switch (m->get_type()) {
      case menu_item::CKD_BTN: return !lv_obj_has_state(P::btn_bool(m), LV_STATE_DISABLED);
      case menu_item::COMB_BTN: return !lv_obj_has_state(part == 0 ? P::btn_bool(m) : P::btn(m), LV_STATE_DISABLED);
      case menu_item::LIST:
      case menu_item::LIST_OPTS: return !lv_obj_has_state(P::list(m), LV_STATE_DISABLED);
      default: return !lv_obj_has_state(P::btn(m), LV_STATE_DISABLED);
    }
  }
  // Tells whether a single choice of a drop-down can be picked, which is separate from the state
  // of the list as a whole that enabled() reads. opt is a zero-based index and is not checked, so
  // it must lie within the list's options.
  static bool option_enabled(menu_item* m, uint16_t opt) {
    return !(((lv_dropdown_t*)P::list(m))->option_ctrl[opt] & LV_DROPDOWN_CTRL_DISABLED);
  }
  // An item without a name label gives an empty string, so a comparison with a real name fails
  // instead of reading a null label.
  static std::string shown_name(menu_item* m) {
    lv_obj_t* l = P::label_name(m);
    return l ? lv_label_get_text(l) : std::string();
  }
  // Returns a copy of the words, so a snapshot taken before a change can be compared with one
  // taken after it.
  std::vector<uint32_t> mon_palette() { return mon_probe::palette_words(win->wnd_spectrogram); }
  // Works for items with a drop-down as well as for those with a button matrix. The pick travels
  // as the event parameter, and the widget's own selection is not set here. Passing the address of
  // the local idx is fine because lv_event_send runs the handlers before it returns.
  void choose(menu_item* m, uint32_t idx) {
    lv_obj_t* w = P::list(m) ? P::list(m) : P::matrix(m);
    lv_event_send(w, LV_EVENT_VALUE_CHANGED, &idx);
    sync();
  }
  // The click carries no target state: it flips what is there, so a test has to know or set the
  // state beforehand.
  void toggle(menu_item* m) {
    lv_event_send(P::btn_bool(m), LV_EVENT_CLICKED, nullptr);
    sync();
  }
  // An item's child_items are filled when its pop-up opens and are empty again after it closes.
  // Child pointers must therefore be fetched between open_popup() and close_popups(), and fetched
  // anew for another opening.
  void open_popup(menu_item* m) {
    lv_btnbox_open_box(P::btn(m));
    sync();
  }
  void close_popups() {
    lv_btnbox_close_all();
    sync();
  }
  // Needs an open keypad, which is why the callers assert dialog_keypad::instance first. The
  // characters go in as key codes, and Enter then confirms the entry.
  void type(const std::string& text) {
    for (char c : text) press_key(uint32_t(c));
    press_key(LV_KEY_ENTER);
    sync();
  }
  // Names of the shown items of a page, from the page's text unit.
  std::vector<std::string> shown_names(uint8_t pg) {
    std::vector<std::string> v;
    const mune_page_t* page = win->menu_page_get(pg);
    // items and items_name run in parallel: entry k of the texts names item k of the page.
    for (size_t k = 0; k < page->items.size(); k++)
      if (!page->items[k]->is_hidden()) v.push_back((*page->items_name)[k].name[0]);
    return v;
  }
  // LVGL keeps the choices of a drop-down as one string with newlines between them, which is split
  // here.
  std::vector<std::string> drop_options() {
    std::string o = lv_dropdown_get_options(win->menu_page_drop);
    std::vector<std::string> v;
    size_t s = 0;
    // For "A\nB" the loop finds the newline at 1, stores "A" and moves s to 2. The last choice has
    // no newline after it, so it is stored after the loop.
    for (size_t e; (e = o.find('\n', s)) != std::string::npos; s = e + 1) v.push_back(o.substr(s, e - s));
    v.push_back(o.substr(s));
    return v;
  }
  // Compares whole strings, so "TG" is not found inside a longer option text.
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

// This measurement puts the focus on the PvT view without a click, as the first ASSERT confirms.
// The test then checks which items and pages are left, and where one and the same "Ref Level"
// button writes its value under either focus.
TEST_F(RtsaPages, ThePvtFocusRetargetsTheMenus) {
  open();
  meas(MEASURE_RTSA_PVT_SPECTRUM);
  ASSERT_TRUE(win->pvt_focus());
  refresh();
  EXPECT_FALSE(item(MENU_PAGE_FREQ, RT_FREQ_X_AXIS)->is_hidden());
  // Relies on the bandwidth items having consecutive positions from RT_BW_RBW to RT_BW_FILTER, so
  // an item inserted between them is covered as well.
  for (uint8_t k = RT_BW_RBW; k <= RT_BW_FILTER; k++) EXPECT_TRUE(item(MENU_PAGE_BW, k)->is_hidden()) << int(k);
  const std::vector<std::string> mrk = shown_names(MENU_PAGE_MARKER);
  for (const char* n : {"Marker Trace", "Marker ->", "Properties", "Function"}) EXPECT_FALSE(has(mrk, n)) << n;
  const std::vector<std::string> tr = shown_names(MENU_PAGE_TRACE);
  for (const char* n : {"Select Trace", "Trace Type", "Math Function"}) EXPECT_FALSE(has(tr, n)) << n;
  const std::vector<std::string> pages = drop_options();
  for (const char* n : {"FREQ(PVT)", "AMPT(PVT)", "Trace(PVT)", "Marker(PVT)"}) EXPECT_TRUE(has(pages, n)) << n;
  EXPECT_FALSE(has(pages, "BW(PVT)"));
  EXPECT_FALSE(has(pages, "TG"));

  // "Ref Level" from the keypad: the PvT reference with the PvT focus, the spectrum one otherwise.
  menu_item* ref = item(MENU_PAGE_AMPT, RT_AMPT_REF);
  win->menu_page_set(MENU_PAGE_AMPT);
  // Kept so that the check after typing proves the spectrum reference was left alone, not just
  // that the PvT one changed.
  const double spec_ref = rt().ampt.sa.base.y_attr.ref;
  (void)ref->set_focus(true);
  lv_event_send(P::btn(ref), LV_EVENT_CLICKED, nullptr);
  ASSERT_NE(dialog_keypad::instance, nullptr);
  type("7");
  EXPECT_DOUBLE_EQ(rt().ampt.pvt_y_attr.ref, 7);
  EXPECT_DOUBLE_EQ(rt().ampt.sa.base.y_attr.ref, spec_ref);

  // The item pointer ref stays in use across the change of focus: the item remains and its target
  // changes. The 12 typed next goes to the spectrum reference, while the PvT reference keeps the 7
  // from before.
  win->chart_wnd_clicked(win->normal_root());
  refresh();
  EXPECT_TRUE(item(MENU_PAGE_FREQ, RT_FREQ_X_AXIS)->is_hidden());
  EXPECT_FALSE(has(drop_options(), "FREQ(PVT)"));
  EXPECT_TRUE(has(shown_names(MENU_PAGE_MARKER), "Marker Trace"));
  (void)ref->set_focus(true);
  lv_event_send(P::btn(ref), LV_EVENT_CLICKED, nullptr);
  ASSERT_NE(dialog_keypad::instance, nullptr);
  type("12");
  EXPECT_DOUBLE_EQ(rt().ampt.sa.base.y_attr.ref, 12);
  EXPECT_DOUBLE_EQ(rt().ampt.pvt_y_attr.ref, 7);
}

TEST_F(RtsaPages, TheDensityFocusForcesTraceOneAlone) {
  open();
  auto& tr = rt().trace.base;
  // Everything the density focus has to set starts from another value: trace index 2 selected, and
  // trace 0 of another type, not updating and not displayed. Each check below thus proves a change
  // and not a default.
  tr.base.trace_idx = 2;
  tr.trace[0].type = TRACE_TYPE_MAX;
  tr.trace[0].update = false;
  tr.trace[0].display = false;
  meas(MEASURE_RTSA_DENSITY);
  ASSERT_TRUE(win->density_focus());
  EXPECT_EQ(tr.base.trace_idx, 0);
  EXPECT_EQ(tr.trace[0].type, TRACE_TYPE_CLEAR);
  EXPECT_TRUE(tr.trace[0].update);
  EXPECT_TRUE(tr.trace[0].display);
  for (uint8_t k : {RT_TRACE_SELECT, RT_TRACE_TYPE, RT_TRACE_MATH})
    EXPECT_TRUE(item(MENU_PAGE_TRACE, k)->is_hidden()) << int(k);
  EXPECT_FALSE(has(drop_options(), "TG"));
}

// The menu follows the pick at once: the page, the stored view and the visible pop-up items are
// checked before refresh(). The window's layout is checked after it.
TEST_F(RtsaPages, ChoosingAViewJumpsToTheSetupPageWithItsPopUps) {
  open();
  win->menu_page_set(MENU_PAGE_MEAS);
  menu_item* m = item(MENU_PAGE_MEAS, 0);
  // For each view code, whether the density and the spectrogram pop-up belong on the setup page.
  // View 3 has both; views 0, 4 and 5 have neither. Row 0 comes last, so that picking it is a
  // change from view 6.
  const struct {
    uint8_t view;
    bool density, spectrogram;
  } rows[] = {{1, true, false}, {2, false, true}, {3, true, true}, {4, false, false},
              {5, false, false}, {6, false, true}, {0, false, false}};
  for (const auto& r : rows) {
    // The pick of the previous row left the window on the setup page, so every round has to go
    // back to the measurement page first.
    win->menu_page_set(MENU_PAGE_MEAS);
    choose(m, r.view);
    EXPECT_EQ(win->menu_page_get(), MENU_PAGE_MEASSETUP) << int(r.view);
    EXPECT_EQ(rt().meas.base.meas_opt, r.view);
    EXPECT_EQ(!item(MENU_PAGE_MEASSETUP, RT_MEASSET_DENSITY)->is_hidden(), r.density) << int(r.view);
    EXPECT_EQ(!item(MENU_PAGE_MEASSETUP, RT_MEASSET_SPECTROGRAM)->is_hidden(), r.spectrogram) << int(r.view);
    refresh();
    EXPECT_EQ(win->wnd_meas_type, r.view) << "the layout follows at the refresh";
  }
}

// One long sequence in which the later parts build on the marker state of the earlier ones:
// opening and searching, the fixed marker, the titles, the two tables and finally zero span.
TEST_F(RtsaPages, MarkerAndPeakPages) {
  open();
  meas(MEASURE_RTSA_SPECTRUM);
  auto* mk = static_cast<parm_rtsa_marker*>(sys->marker);
  // Entering the marker page opens a closed marker; entering the peak page asks for a search.
  ASSERT_EQ(mk->mrk_cur->type, MARKER_TYPE_CLOSE);
  win->menu_page_set(MENU_PAGE_MARKER);
  EXPECT_EQ(mk->mrk_cur->type, MARKER_TYPE_NORMAL);
  win->menu_page_set(MENU_PAGE_PEAK);
  // Entering the page just leaves a request in peakSearch. The search itself runs at the next
  // pass(), which sets the field back to PEAK_NONE.
  EXPECT_EQ(sys->peak->peakSearch, PEAK_SEARCH);
  // The crafted range of 995 to 1005 MHz has its middle at 1 GHz, where the marker is expected
  // within 20 kHz after the search.
  craft(995e6, 1005e6, -90, -30, 100);
  rt().trace.base.trace[0].display = true;
  pass();
  EXPECT_EQ(sys->peak->peakSearch, PEAK_NONE) << "the next hand-over searched";
  EXPECT_NEAR(mk->run_cur->x_val, 1e9, 20e3);

  // A fixed marker shows its amplitude and stops continuous search.
  (void)sys->peak->set_pkContinue(true);
  win->menu_page_set(MENU_PAGE_MARKER);
  choose(item(MENU_PAGE_MARKER, RT_MRK_MODE), MARKER_TYPE_FIX);
  refresh();
  EXPECT_FALSE(item(MENU_PAGE_MARKER, RT_MRK_Y)->is_hidden());
  // Continuous search was switched on just before the pick, so a false here shows that fixing the
  // marker cleared it. The item is disabled too, until the marker is normal again.
  EXPECT_FALSE(rt().peak.pkConti);
  EXPECT_FALSE(enabled(item(MENU_PAGE_PEAK, RT_PK_CONT)));
  choose(item(MENU_PAGE_MARKER, RT_MRK_MODE), MARKER_TYPE_NORMAL);
  refresh();
  EXPECT_TRUE(item(MENU_PAGE_MARKER, RT_MRK_Y)->is_hidden());
  EXPECT_TRUE(enabled(item(MENU_PAGE_PEAK, RT_PK_CONT)));
  EXPECT_FALSE(option_enabled(item(MENU_PAGE_MARKER, RT_MRK_RELA), mk->get_cur_mrk())) << "not relative to itself";

  // The X title follows the scale kind and the delta mode.
  mk->mrk_cur_sa->scl_type = 2;
  choose(item(MENU_PAGE_MARKER, RT_MRK_MODE), MARKER_TYPE_DELTA);
  refresh();
  // CE 94 is the UTF-8 form of the Greek capital delta. A hex escape runs on for as long as hex
  // digits follow; the T ends it here, whereas a word starting with A to F would need a split
  // string.
  EXPECT_EQ(shown_name(item(MENU_PAGE_MARKER, RT_MRK_X)), "Marker\xCE\x94Time");
  EXPECT_EQ(shown_name(item(MENU_PAGE_PEAK, RT_PK_X)), "Marker\xCE\x94Time");
  // The scale kind was written directly into the marker's settings, so it is put back before the
  // later parts use the same marker.
  mk->mrk_cur_sa->scl_type = 0;

  // Marker table and peak table exclude each other.
  toggle(item(MENU_PAGE_MARKER, RT_MRK_TABLE));
  // The tables are switched on in the order marker, peak, marker, so the exclusion is seen in both
  // directions.
  EXPECT_TRUE(mk->get_table());
  refresh();
  toggle(item(MENU_PAGE_PEAK, RT_PK_TABLE));
  EXPECT_TRUE(rt().peak.pkTable);
  EXPECT_FALSE(mk->get_table());
  refresh();
  toggle(item(MENU_PAGE_MARKER, RT_MRK_TABLE));
  EXPECT_TRUE(mk->get_table());
  EXPECT_FALSE(rt().peak.pkTable);

  // Zero span greys the frequency targets and N dB.
  sys->freq->span = 0;  // as a zero-span setting leaves it
  // The span was written straight to its field, which triggers nothing, so the marker menu has to
  // be reset by hand to take it up.
  win->menu_panel_marker_reset();
  // Choices 0 to 3 must be greyed on the marker page and on the peak page alike. Choice 4 of the
  // marker page stays available, so the list as a whole remains of use.
  for (uint8_t k = 0; k <= 3; k++) {
    EXPECT_FALSE(option_enabled(item(MENU_PAGE_MARKER, RT_MRK_TO), k)) << int(k);
    EXPECT_FALSE(option_enabled(item(MENU_PAGE_PEAK, RT_PK_TO), k)) << int(k);
  }
  EXPECT_TRUE(option_enabled(item(MENU_PAGE_MARKER, RT_MRK_TO), 4));
  menu_item* func = item(MENU_PAGE_MARKER, RT_MRK_FUNC);
  open_popup(func);
  ASSERT_EQ(func->child_items.size(), 5u);
  EXPECT_FALSE(enabled(func->child_items[RT_FUNC_NDB], 0));
  close_popups();
  EXPECT_TRUE(func->child_items.empty());
}

// A remote client moves the current marker and its mode on the dispatch thread under the model's lock
// while the user picks markers on the marker page, whose sync and reset follow mrk_cur (ThreadSanitizer
// reports either side without the lock). The user's last pick stands, with the menu reset for it.
TEST_F(RtsaPages, TouchedMarkerMenuMeetsRemoteMarkerSetters) {
  open();
  meas(MEASURE_RTSA_SPECTRUM);
  win->menu_page_set(MENU_PAGE_MARKER);
  auto* mk = static_cast<parm_rtsa_marker*>(sys->marker);
  const uint8_t n = mk->get_mrk_num();
  // The picks below use the markers of index 0 and 1, so at least two must exist.
  ASSERT_GE(n, 2);
  // The client writes for as long as the user picks, so that every pick meets its writes.
  std::atomic<bool> writing{true}, draining{true};
  std::thread remote([&] {
    for (int i = 0; writing; i++) {
      // The lock is taken anew for every round and released at its end, so the picks on the test's
      // thread get their turn between the writes.
      std::lock_guard<parm_model_mutex> model(parm_model_lock());
      mk->set_cur(uint8_t(i % n));
      // Every third round, starting with round 0, makes the marker fixed and the others make it
      // normal, so the menu meets both kinds while it resets.
      mk->set_type(i % 3 ? MARKER_TYPE_NORMAL : MARKER_TYPE_FIX, -1);
    }
  });
  // The engine's part: it takes the marker records the setters send until the client has ended, so that no
  // setter waits on a full queue.
  std::thread engine([&] {
    while (draining) (void)drain();
  });
  menu_item* select = item(MENU_PAGE_MARKER, RT_MRK_SELECT);
  for (int k = 0; k < 10; k++) choose(select, uint32_t(k % n));
  // The order matters: the client is stopped and joined while the engine still drains. If draining
  // ended first, a setter could wait on a full queue and the join would not return.
  writing = false;
  remote.join();
  draining = false;
  engine.join();
  // The client may have left the marker of index 1 current, which a pick of it takes as no change (the next
  // refresh would follow it): another pick first makes the last one a change whatever the client left.
  choose(select, 0);
  choose(select, 1);
  // The client may have left this marker fixed, so the mode is picked as well before the menu is
  // checked for a normal one.
  choose(item(MENU_PAGE_MARKER, RT_MRK_MODE), MARKER_TYPE_NORMAL);
  EXPECT_EQ(mk->get_cur_mrk(), 1);
  // The index and the pointer to the current marker must agree after all the concurrent changes.
  EXPECT_EQ(mk->mrk_cur, &mk->mrk_list[1]);
  EXPECT_TRUE(item(MENU_PAGE_MARKER, RT_MRK_Y)->is_hidden()) << "reset for the normal marker";
  EXPECT_FALSE(option_enabled(item(MENU_PAGE_MARKER, RT_MRK_RELA), 1)) << "not relative to itself";
  EXPECT_TRUE(option_enabled(item(MENU_PAGE_MARKER, RT_MRK_RELA), 0));
}

TEST_F(RtsaPages, TraceMathItemsByFunction) {
  open();
  meas(MEASURE_RTSA_SPECTRUM);
  auto& tr = rt().trace.base;
  win->menu_page_set(MENU_PAGE_TRACE);
  choose(item(MENU_PAGE_TRACE, RT_TRACE_SELECT), 2);
  ASSERT_EQ(tr.base.trace_idx, 2);
  // The function code decides which of the three extra items are shown. Code 3 uses both operands
  // and the offset, code 4 one operand and the offset, code 0 none of them.
  const struct {
    uint8_t func;
    bool op1, op2, ofs;
  } rows[] = {{0, false, false, false}, {1, true, true, false}, {3, true, true, true}, {4, true, false, true}};
  for (const auto& r : rows) {
    choose(item(MENU_PAGE_TRACE, RT_TRACE_MATH), r.func);
    refresh();
    EXPECT_EQ(tr.sa[2].func, r.func);
    EXPECT_EQ(!item(MENU_PAGE_TRACE, RT_TRACE_OPERAND1)->is_hidden(), r.op1) << int(r.func);
    EXPECT_EQ(!item(MENU_PAGE_TRACE, RT_TRACE_OPERAND2)->is_hidden(), r.op2) << int(r.func);
    EXPECT_EQ(!item(MENU_PAGE_TRACE, RT_TRACE_OFFSET)->is_hidden(), r.ofs) << int(r.func);
  }
  // Index 2 is the trace selected above. The last row left operand 2 hidden, yet its list must
  // grey that trace just as operand 1 does.
  for (uint8_t k : {RT_TRACE_OPERAND1, RT_TRACE_OPERAND2}) {
    EXPECT_FALSE(option_enabled(item(MENU_PAGE_TRACE, k), 2)) << "a trace is no operand of itself";
    EXPECT_TRUE(option_enabled(item(MENU_PAGE_TRACE, k), 1));
  }
}

TEST_F(RtsaPages, PopUpsBuildWhenOpenedAndLeaveNothingWhenClosed) {
  open();
  meas(MEASURE_RTSA_DENSITY_SPECTROGRAM);
  // The X axis item is hidden with the spectrum focus, so the focus is sent straight to the PvT
  // view before its pop-up is opened.
  win->chart_wnd_clicked(win->pvt_root());
  const struct {
    uint8_t page, pos;
    size_t items;
  } pops[] = {{MENU_PAGE_FREQ, RT_FREQ_X_AXIS, 4},        {MENU_PAGE_SWEEP, RT_SW_FMT, 4},
              {MENU_PAGE_PEAK, RT_PK_CRITERIA, 3},        {MENU_PAGE_MEASSETUP, RT_MEASSET_DENSITY, 8},
              {MENU_PAGE_MEASSETUP, RT_MEASSET_SPECTROGRAM, 7}};
  // The second round shows that closing left nothing behind: reopening must give the same number
  // of items again, not a doubled list.
  for (int round = 0; round < 2; round++)
    for (const auto& p : pops) {
      menu_item* m = item(p.page, p.pos);
      open_popup(m);
      EXPECT_EQ(m->child_items.size(), p.items) << int(p.page) << "/" << int(p.pos);
      close_popups();
      EXPECT_TRUE(m->child_items.empty()) << int(p.page) << "/" << int(p.pos);
    }
  // The marker properties and functions are hidden with the PvT focus, so the spectrum gets the
  // focus back before their pop-ups are tried.
  win->chart_wnd_clicked(win->normal_root());
  for (uint8_t k : {RT_MRK_PROPS, RT_MRK_FUNC})
    for (int round = 0; round < 2; round++) {
      menu_item* m = item(MENU_PAGE_MARKER, k);
      open_popup(m);
      EXPECT_FALSE(m->child_items.empty());
      close_popups();
      EXPECT_TRUE(m->child_items.empty());
    }
}

TEST_F(RtsaPages, InfinitePersistenceDisablesThePersistenceAndTheMaskListFollowsTheMaskType) {
  open();
  meas(MEASURE_RTSA_DENSITY);
  menu_item* d = item(MENU_PAGE_MEASSETUP, RT_MEASSET_DENSITY);
  // Starts from a known state, because the toggle below flips the flag and does not set it.
  rt().meas.density.persist_inf = false;
  open_popup(d);
  ASSERT_EQ(d->child_items.size(), 8u);
  EXPECT_TRUE(enabled(d->child_items[RT_DEN_PERSIST]));
  toggle(d->child_items[RT_DEN_PERSIST_INF]);
  EXPECT_TRUE(rt().meas.density.persist_inf);
  EXPECT_FALSE(enabled(d->child_items[RT_DEN_PERSIST]));
  close_popups();

  menu_item* fmt = item(MENU_PAGE_SWEEP, RT_SW_FMT);
  for (uint8_t type : {0, 2}) {
    // The mask type is set while the pop-up is closed, since the items take their state when it is
    // built. The third item is enabled for type 2 and disabled for type 0.
    rt().trig.fmt_type = type;
    open_popup(fmt);
    ASSERT_EQ(fmt->child_items.size(), 4u);
    EXPECT_EQ(enabled(fmt->child_items[2]), type == 2) << int(type);
    close_popups();
  }
}

// "Auto Adjust Hue" followed by one hand-over of a ring: the hue positions follow the ring and the
// spectrogram's palette changes.
TEST_F(RtsaPages, AutoAdjustHueRecoloursTheSpectrogram) {
  open();
  meas(MEASURE_RTSA_SPECTROGRAM);
  rt().ampt.sa.base.y_attr.ref = -10;
  rt().ampt.sa.base.y_attr.div = 10;
  rt().meas.spectrogram.ref_hue_pos = 100;
  rt().meas.spectrogram.bottom_hue_pos = 0;
  refresh();
  craft(995e6, 1005e6, -90, -30, 100);
  spemon_buff_t& ring = buf()->meas.spectrogram;
  ring.total = 10;
  ring.max_power = -15;
  ring.min_power = -25;
  menu_item* sg = item(MENU_PAGE_MEASSETUP, RT_MEASSET_SPECTROGRAM);
  open_popup(sg);
  ASSERT_EQ(sg->child_items.size(), 7u);
  // Taken after the refresh that follows the new level settings, so a later difference comes from
  // the hue adjustment and not from those settings.
  const std::vector<uint32_t> palette_before = mon_palette();
  // The click just raises spectrogram_adjust. The hue positions move at the hand-over in pass(),
  // and the palette follows at the refresh after it.
  lv_event_send(P::btn(sg->child_items[6]), LV_EVENT_CLICKED, nullptr);
  sync();
  EXPECT_TRUE(static_cast<parm_rtsa_meas*>(sys->meas)->spectrogram_adjust);
  pass();
  // With ten divisions of 10 the scale runs from -10 at hue 100 down to -110 at hue 0, one hue
  // step per dB. The ring's maximum of -15 lies 5 below the top and gives 95; its minimum of -25
  // lies 15 below and gives 85.
  EXPECT_EQ(rt().meas.spectrogram.ref_hue_pos, 95);
  EXPECT_EQ(rt().meas.spectrogram.bottom_hue_pos, 85);
  refresh();
  EXPECT_NE(mon_palette(), palette_before) << "the hue sync rebuilt the palette";
  close_popups();
}

TEST_F(RtsaPages, GermanRelabelsThePagesInPlace) {
  open();
  const std::string freq_en = shown_name(item(MENU_PAGE_FREQ, RT_FREQ_CF));
  lg_select(LG_GERMAN);
  win->language_transform();
  sync();
  // Looked up while German is selected, so the label is compared with the text table itself and
  // not with a string repeated in the test.
  const lg_item_t* de = lg_get_item(LG_MOD_RTSA, LG_RTSA_FREQ, RT_FREQ_CF);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(shown_name(item(MENU_PAGE_FREQ, RT_FREQ_CF)), de->name[0]);
  for (uint8_t pg = 0; pg <= MENU_PAGE_MEASSETUP; pg++) {
    const mune_page_t* page = win->menu_page_get(pg);
    // Items without a name label and entries without a text are skipped, as they have nothing to
    // compare.
    for (size_t k = 0; k < page->items.size(); k++)
      if (P::label_name(page->items[k]) && !(*page->items_name)[k].name.empty()) {
        EXPECT_EQ(shown_name(page->items[k]), (*page->items_name)[k].name[0]) << int(pg) << "/" << k;
      }
  }
  // The way back is tested too: the labels must return to the English text saved at the start. It
  // also leaves English selected for the other tests, which compare English texts.
  lg_select(LG_ENGLISH);
  win->language_transform();
  EXPECT_EQ(shown_name(item(MENU_PAGE_FREQ, RT_FREQ_CF)), freq_en);
}

}  // namespace
}  // namespace test_rtsa_pages
