// The panel window: its panels, the numeric character rule, and how the keypad family picks units.
#include <cstring>

#include "probes.h"
#include "ui/base/wnd_base.h"
#include "wnd_fixture.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_wnd_base {
namespace {

using uit::wnd_t;
using K = dialog_keypad;

// Checks both the returned code and the replacement text for each key. A minus toggles the sign:
// "12" becomes "-12" and "-12" becomes "12". A plus only removes a minus, so "-3" becomes "3"
// while "3" refuses it. A point on empty text gets a leading zero, and a second point is refused.
TEST(item_str_set_rule, signs_and_points_follow_the_numeric_rule) {
  struct {
    const char* txt;
    const char* insert;
    int code;
    const char* replace;
  } cases[] = {
      {"", ".", TA_RULE_APPEND, "0."},   {"-", ".", TA_RULE_APPEND, "0."},  // "-" becomes "-0."
      {"1.5", ".", TA_RULE_REFUSE, ""},   {"12", ".", TA_RULE_ACCEPT, ""},
      {"12", "-", TA_RULE_REPLACE, "-12"}, {"-12", "-", TA_RULE_REPLACE, "12"},
      {"", "-", TA_RULE_ACCEPT, ""},      {"-3", "+", TA_RULE_REPLACE, "3"},
      {"3", "+", TA_RULE_REFUSE, ""},     {"12", "7", TA_RULE_ACCEPT, ""},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so an expected "" means the rule left no replacement text behind.
    char replace[64] = {};
    EXPECT_EQ(wnd_base::item_str_set_rule(c.txt, c.insert, replace), c.code) << '"' << c.txt << "\" + " << c.insert;
    EXPECT_STREQ(replace, c.replace) << '"' << c.txt << "\" + " << c.insert;
  }
}

int no_setter(void*, double, std::string*) { return 0; }
void no_click(menu_item*, void*) {}

// Similar spellings must not be mixed up: "-3 dBmV" ends in "mV" and "4 mW" starts with the same
// prefix, yet both open the keypad without a unit kind. A bare "5" does too, while "1 GHz/div"
// still counts as a frequency.
TEST_F(wnd_t, the_auto_keypad_takes_its_unit_kind_from_the_last_word_of_the_value) {
  const lg_item_t title = {{"Value"}, {}};
  struct {
    const char* value;
    K::kp_unt_tp_t unit;
  } cases[] = {
      {"10.00 MHz", K::KEYPAD_UNIT_FREQ},   {"-20.00 dBm", K::KEYPAD_UNIT_dBm}, {"5", K::KEYPAD_UNIT_NONE},
      {"3 dB", K::KEYPAD_UNIT_dB},          {"50 %", K::KEYPAD_UNIT_PCT},        {"1.5 mV", K::KEYPAD_UNIT_VOL},
      {"2 \xCE\xBCV", K::KEYPAD_UNIT_VOL},  {"10 ms", K::KEYPAD_UNIT_TIME},     {"2 ps", K::KEYPAD_UNIT_TIME},
      {"-3 dBmV", K::KEYPAD_UNIT_NONE},     {"1 GHz/div", K::KEYPAD_UNIT_FREQ},  {"4 mW", K::KEYPAD_UNIT_NONE},
  };
  for (const auto& c : cases) {
    // Declared before the item that gets its address, so the string is destroyed after it.
    std::string value = c.value;
    menu_item item(scr, &title, no_click, nullptr, &value);
    wnd_base::item_call_keypad_auto(&item, no_setter, nullptr);
    ASSERT_NE(K::instance, nullptr) << c.value;
    EXPECT_EQ(dialog_keypad_probe::unit(K::instance), c.unit) << c.value;
    // Closes the keypad while the item and string it was opened for still exist; both end with
    // this round.
    K::keypad_close(false);
  }
}

TEST_F(wnd_t, the_dbuv_keypad_opens_the_db_unit_set_and_an_item_without_value_button_opens_none) {
  const lg_item_t title = {{"Value"}, {}};
  std::string value = "3 dB";
  menu_item item(scr, &title, no_click, nullptr, &value);
  wnd_base::item_call_keypad_dBuv(&item, no_setter, nullptr);
  ASSERT_NE(K::instance, nullptr);
  // Compared by address below: both calls must select the same unit table, not merely an equal
  // one.
  const auto* dbuv = dialog_keypad_probe::units(K::instance);
  wnd_base::item_call_keypad_dB(&item, no_setter, nullptr);
  EXPECT_EQ(dialog_keypad_probe::units(K::instance), dbuv);
  EXPECT_EQ(dialog_keypad_probe::unit(K::instance), K::KEYPAD_UNIT_dB);
  K::keypad_close(false);

  // Built without a click handler, this item has no value button. The keypad was closed just
  // above, so a null instance here shows that the call opened nothing.
  menu_item label(scr, &title, &value);
  wnd_base::item_call_keypad_freq(&label, no_setter, nullptr);
  EXPECT_EQ(K::instance, nullptr);
}

// A window without parent that owns two panels of its own, as the desktop does.
struct desk_t : wnd_base {
  explicit desk_t(lv_obj_t* scr) : wnd_base(nullptr) {
    main_panel = lv_obj_create(scr);
    menu_panel = lv_obj_create(scr);
    add_wnd(main_panel);
    add_wnd(menu_panel);
  }
  lv_obj_t* menu() const { return menu_panel; }
};

TEST_F(wnd_t, a_panel_window_lives_in_its_parents_two_panels) {
  desk_t desk(scr);
  auto* w = new wnd_base(&desk);
  EXPECT_EQ(w->wnd_type, 4);
  ASSERT_NE(w->get_main_panel(), nullptr);
  EXPECT_EQ(w->get_wnd(), w->get_main_panel());
  EXPECT_EQ(lv_obj_get_parent(w->get_wnd(0)), desk.get_main_panel());
  lv_obj_t* menu = w->get_wnd(1);
  EXPECT_EQ(lv_obj_get_parent(menu), desk.menu());
  w->main_panel_build();
  w->menu_panel_build();
  EXPECT_NE(find_label(w->get_main_panel(), "this is a main window"), nullptr);
  EXPECT_NE(find_label(menu, "BTN1"), nullptr);
  EXPECT_NE(find_label(menu, "BTN2"), nullptr);

  w->menu_panel_show(false);
  EXPECT_TRUE(lv_obj_has_flag(menu, LV_OBJ_FLAG_HIDDEN));
  EXPECT_FALSE(lv_obj_has_flag(w->get_main_panel(), LV_OBJ_FLAG_HIDDEN));
  // Shown again first, so the hidden menu checked next is the work of set_hidden and not left over
  // from the call above.
  w->menu_panel_show(true);
  w->set_hidden(true);
  EXPECT_TRUE(lv_obj_has_flag(menu, LV_OBJ_FLAG_HIDDEN));
  EXPECT_TRUE(lv_obj_has_flag(w->get_main_panel(), LV_OBJ_FLAG_HIDDEN));
  w->set_hidden(false);
  EXPECT_FALSE(lv_obj_has_flag(menu, LV_OBJ_FLAG_HIDDEN));

  // Counted while the window still exists: deleting it must remove exactly one child here and
  // leave the desk's menu panel empty.
  const uint32_t panels = lv_obj_get_child_cnt(desk.get_main_panel());
  delete w;
  EXPECT_EQ(lv_obj_get_child_cnt(desk.get_main_panel()), panels - 1);
  EXPECT_EQ(lv_obj_get_child_cnt(desk.menu()), 0u);
}

int calls = 0;
int counting_setter(void*, double, std::string*) {
  calls++;
  return 0;
}

TEST_F(wnd_t, destroying_a_window_closes_its_keypad_first) {
  desk_t desk(scr);
  auto* w = new wnd_base(&desk);
  const lg_item_t title = {{"Span"}, {}};
  std::string value = "1 MHz";
  auto* item = new menu_item(w->get_main_panel(), &title, no_click, nullptr, &value);
  wnd_base::item_call_keypad_freq(item, counting_setter, nullptr);
  ASSERT_NE(K::instance, nullptr);
  delete item;
  // Reset here so that only setter calls made while the window is destroyed count; zero means
  // closing the keypad submits no value.
  calls = 0;
  delete w;
  EXPECT_EQ(K::instance, nullptr);
  EXPECT_EQ(calls, 0);
  sync();
}

}  // namespace
}  // namespace test_wnd_base
