// The EMI window opened by the desktop as the program opens it: the page keys show the nine EMI pages,
// the single key starts a scan and the sweep page's enable rules follow on the live window, and a tap on a
// menu item of the page shown opens its list or keypad.
#include <gtest/gtest.h>

#include "desk_fixture.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "probes.h"
#include "ui/base/dialog_keypad.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_pages_priv.h"

namespace test_emi_desk_keys {
namespace {

using P = menu_item_probe;
using namespace emi_pages;

class EmiMenuDesk : public deskt::desk_t {
 protected:
  void SetUp() override {
    deskt::desk_t::SetUp();
    sys->mode_switch(EMI);
    sys->parameter_init_mode();
    parm_base::clear_update(true);
    open_mode();
  }
  wnd_emi* win() { return dynamic_cast<wnd_emi*>(wnd_desktop::get_mode_wnd()); }
  static bool enabled(menu_item* m) {
    lv_obj_t* o = m->get_type() == menu_item::CKD_BTN     ? P::btn_bool(m)
                  : m->get_type() == menu_item::LIST_OPTS ? P::list(m)
                                                          : P::btn(m);
    return !lv_obj_has_state(o, LV_STATE_DISABLED);
  }
};

TEST_F(EmiMenuDesk, PageKeysShowTheNineEmiPages) {
  wnd_emi* w = win();
  ASSERT_NE(w, nullptr) << "the desktop opens the EMI window for EMI";
  for (uint32_t key = 128; key <= 136; key++) {
    press_key(key);
    passes(2);
    EXPECT_EQ(w->menu_page_get(), int(key - 128)) << key;
    const mune_page_t* page = w->menu_page_get(uint8_t(key - 128));
    ASSERT_FALSE(page->items.empty()) << key;
    EXPECT_FALSE(lv_obj_has_flag(page->panel, LV_OBJ_FLAG_HIDDEN)) << key;
  }
}

TEST_F(EmiMenuDesk, TheSingleKeyStartsAScanAndTheSweepPageFollows) {
  wnd_emi* w = win();
  ASSERT_NE(w, nullptr);
  press_key(128 + MENU_PAGE_SWEEP);
  passes(2);
  ASSERT_EQ(w->menu_page_get(), MENU_PAGE_SWEEP);
  parm_emi_sweep* sw = parm_emi_sweep::getInstance();
  ASSERT_FALSE(sw->isScan.load());
  EXPECT_TRUE(enabled(w->page_item(MENU_PAGE_SWEEP, ES_CLEAR)));
  EXPECT_FALSE(enabled(w->page_item(MENU_PAGE_SWEEP, ES_PAUSE)));
  press_key(145);
  // The window's refresh runs on the desktop's 100 ms timer: the rules follow within two of them.
  passes(60);
  EXPECT_TRUE(sw->isScan.load());
  EXPECT_FALSE(sw->sweep_continue) << "the key toggles continuous off: one scan";
  EXPECT_TRUE(enabled(w->page_item(MENU_PAGE_SWEEP, ES_PAUSE)));
  for (uint8_t k : {ES_CLEAR, ES_METER, ES_METER_SINGLE})
    EXPECT_FALSE(enabled(w->page_item(MENU_PAGE_SWEEP, k))) << int(k);
  EXPECT_FALSE(enabled(w->page_item(MENU_PAGE_MEASSETUP, EMS_SEQUENCE)));
  EXPECT_TRUE(w->page_item(MENU_PAGE_SWEEP, ES_START)->get_widget_val_bool()) << "\"Start/Stop\" shows the scan";
  // The scan ends (the engine's stop): the items come back on the next passes.
  sw->set_scan_stop();
  passes(60);
  EXPECT_TRUE(enabled(w->page_item(MENU_PAGE_SWEEP, ES_CLEAR)));
  EXPECT_FALSE(enabled(w->page_item(MENU_PAGE_SWEEP, ES_PAUSE)));
}

TEST_F(EmiMenuDesk, ATapOnAMenuItemOpensItsKeypad) {
  wnd_emi* w = win();
  ASSERT_NE(w, nullptr);
  press_key(128 + MENU_PAGE_FREQ);
  passes(2);
  menu_item* meter = w->page_item(MENU_PAGE_FREQ, EF_METER);
  ASSERT_NE(meter, nullptr);
  tap_obj(P::btn(meter));
  passes(2);
  if (!dialog_keypad::instance) {
    tap_obj(P::btn(meter));  // the first tap gave the item the key focus
    passes(2);
  }
  ASSERT_NE(dialog_keypad::instance, nullptr);
  for (char c : std::string("200")) press_key(uint32_t(c));
  press_key(LV_KEY_ENTER);
  passes(2);
  EXPECT_NE(rec(sys->app_parm->parm_EMI).freq.meterFreq, 0);
}

}  // namespace
}  // namespace test_emi_desk_keys
