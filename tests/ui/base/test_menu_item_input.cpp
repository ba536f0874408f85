// Menu items driven by scripted taps and keys: focus, key routing, the order of the owner's callbacks and
// the pop-ups.
#include <deque>

#include "lvgl_additions/lv_btnbox.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "probes.h"
#include "ui/base/wnd_base.h"
#include "wnd_fixture.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_menu_item_input {
namespace {

using P = menu_item_probe;

// Drives menu items with taps and key presses and checks which owner callbacks run, in what order,
// and where the focus ends up. The callbacks append short texts to one shared log, and arrow keys
// go to a second list; both are cleared before each test. The fixture puts a column of items on
// the screen, and the tests find the spot to tap from the widgets' own coordinates. Owners that do
// not store a requested value are used on purpose, to show that the item then returns to the bound
// one.
std::vector<std::string> log_;
// The user data is the item's name, passed on by str_item, which is how the log tells two items
// with the same callback apart.
void on_choice(menu_item*, void* d) { log_.push_back(std::string("choice ") + (const char*)d); }
void on_click(menu_item*, void* d) { log_.push_back(std::string("click ") + (const char*)d); }
int no_setter(void*, double, std::string*) { return 0; }
// The clicked callback of the mode windows: the item's keypad.
void open_keypad(menu_item* m, void*) { wnd_base::item_call_keypad_freq(m, no_setter, nullptr); }
std::vector<uint32_t> dir_keys;
void on_dir(void*, uint32_t k) { dir_keys.push_back(k); }
void refuse(menu_item*, void*, bool s) { log_.push_back(s ? "checked 1" : "checked 0"); }
void on_sync(menu_item*, void*) { log_.push_back("sync"); }
void on_select(menu_item*, void*, uint8_t v) { log_.push_back("select " + std::to_string(v)); }

class input_t : public uit::wnd_t {
 protected:
  void SetUp() override {
    wnd_t::SetUp();
    log_.clear();
    dir_keys.clear();
    col = lv_obj_create(scr);
    lv_obj_set_size(col, 260, 790);
    lv_obj_set_pos(col, 1010, 5);
    lv_obj_set_flex_flow(col, LV_FLEX_FLOW_COLUMN);
    lv_obj_clear_flag(col, LV_OBJ_FLAG_SCROLLABLE);
  }
  void TearDown() override {
    // The keypad is closed first, while the item that opened it still exists; a test that leaves
    // it open relies on this.
    dialog_keypad::keypad_close(false);
    for (menu_item* m : items) delete m;
    wnd_t::TearDown();
  }
  menu_item* str_item(const char* name, menu_item::item_clk_cb_t clicked, std::string* value) {
    // The item is given the address of its text. Appending to a deque leaves references to its
    // elements valid, so earlier items keep good pointers as more are added; a vector could move
    // them.
    auto* m = new menu_item(col, &titles.emplace_back(lg_item_t{{name}, {}}), clicked, (void*)name, value);
    m->set_choice_cb(on_choice);
    items.push_back(m);
    sync();
    return m;
  }
  static uint32_t value_colour(menu_item* m) {
    // The mask drops the alpha byte, so colours are compared by red, green and blue alone.
    return lv_obj_get_style_text_color(P::label_value(m), LV_PART_MAIN).full & 0xFFFFFF;
  }

  lv_obj_t* col = nullptr;
  std::vector<menu_item*> items;
  std::deque<lg_item_t> titles;
  std::string va = "1 GHz", vb = "2 MHz";
};

TEST_F(input_t, a_first_tap_focuses_and_a_second_runs_the_clicked_callback) {
  menu_item* a = str_item("A", on_click, &va);
  menu_item* b = str_item("B", on_click, &vb);
  // The accent blue, lightened as far as it must to read on the button.
  const uint32_t blue =
      lv_theme_kra_readable(window::color_lv_blue, window::fill_behind(P::btn(a)), 4.5).full & 0xFFFFFF;
  tap_obj(P::btn(a));
  EXPECT_EQ(menu_item::get_focused(), a);
  EXPECT_EQ(value_colour(a), blue);
  EXPECT_EQ(log_, (std::vector<std::string>{"choice A"}));
  tap_obj(P::btn(b));
  EXPECT_EQ(menu_item::get_focused(), b);
  EXPECT_EQ(value_colour(b), blue);
  EXPECT_EQ(value_colour(a), 0xCCCCCCu);
  tap_obj(P::btn(b));
  // The choice callback runs on both taps of B, but the clicked one only on the second, when B
  // already had the focus, and after the choice.
  EXPECT_EQ(log_, (std::vector<std::string>{"choice A", "choice B", "choice B", "click B"}));
  EXPECT_TRUE(lv_obj_has_state(P::btn(b), LV_STATE_FOCUS_KEY));
}

TEST_F(input_t, a_digit_on_the_focused_item_opens_its_keypad_holding_the_digit) {
  menu_item* a = str_item("A", open_keypad, &va);
  ASSERT_TRUE(a->set_focus(true));
  press_key('5');
  ASSERT_NE(dialog_keypad::instance, nullptr);
  lv_obj_t* ta = dialog_keypad_probe::text_line(dialog_keypad::instance);
  // One key press does two things: it opens the keypad and is also its first entry, so the digit
  // need not be typed again.
  EXPECT_STREQ(lv_textarea_get_text(ta), "5");
  // The keypad's entry line holds the keys now.
  EXPECT_EQ(menu_item::send_key_to_focused('7'), -22);
  press_key('7');
  EXPECT_STREQ(lv_textarea_get_text(ta), "57");
  // The down key closes the keypad, and the item that opened it has the focus again, as the
  // accepted 7 below confirms.
  press_key(LV_KEY_DOWN);
  EXPECT_EQ(dialog_keypad::instance, nullptr);
  EXPECT_EQ(menu_item::get_focused(), a);
  EXPECT_EQ(menu_item::send_key_to_focused('7'), 0);
  // '.' and '-' open it too, through the character rule.
  press_key('.');
  ASSERT_NE(dialog_keypad::instance, nullptr);
  EXPECT_STREQ(lv_textarea_get_text(dialog_keypad_probe::text_line(dialog_keypad::instance)), "0.");
}

// The desktop's screen key handler: keys go back to the focused item first.
void screen_keys(lv_event_t* e) { menu_item::send_key_to_focused(lv_event_get_key(e)); }

TEST_F(input_t, keys_reach_the_focused_item_through_the_screen_and_arrows_step_its_value) {
  menu_item* a = str_item("A", open_keypad, &va);
  menu_item* b = str_item("B", on_click, &vb);
  a->add_key_event(on_dir, &va);
  lv_obj_add_event_cb(scr, screen_keys, LV_EVENT_KEY, nullptr);
  ASSERT_TRUE(a->set_focus(true));
  // Some other object took the group focus; the screen hands it back.
  lv_obj_t* other = lv_btn_create(scr);
  // The group focus and the menu's focused item are separate: this moves the first and leaves the
  // second at A. The next key goes to the other button, bubbles to the screen handler and is
  // passed to A, which takes the group focus back.
  lv_group_focus_obj(other);
  press_key(LV_KEY_UP);
  press_key(LV_KEY_RIGHT);
  EXPECT_EQ(dir_keys, (std::vector<uint32_t>{LV_KEY_UP, LV_KEY_RIGHT}));
  EXPECT_EQ(lv_group_get_focused(lv_group_get_default()), P::btn(a));
  // An item without a direction handler ignores the knob.
  ASSERT_TRUE(b->set_focus(true));
  press_key(LV_KEY_LEFT);
  EXPECT_EQ(dir_keys.size(), 2u);
  // Other log entries are allowed here; what must not appear last is a click of B caused by the
  // knob.
  EXPECT_TRUE(log_.size() == 0 || log_.back() != "click B");
  // An object that takes keys itself keeps them.
  lv_obj_add_flag(other, LV_OBJ_FLAG_USER_4);
  lv_group_focus_obj(other);
  EXPECT_EQ(menu_item::send_key_to_focused('1'), -22);
  lv_obj_remove_event_cb(scr, screen_keys);
}

TEST_F(input_t, hiding_or_disabling_the_focused_item_leaves_none_focused) {
  menu_item* a = str_item("A", on_click, &va);
  ASSERT_TRUE(a->set_focus(true));
  a->set_hidden(true);
  EXPECT_EQ(menu_item::get_focused(), nullptr);
  EXPECT_EQ(menu_item::send_key_to_focused('1'), -22);
  EXPECT_FALSE(a->set_focus(true)) << "hidden";
  // Showing the item again does not bring the focus back; it has to be set anew.
  a->set_hidden(false);
  ASSERT_TRUE(a->set_focus(true));
  a->set_enable(false);
  EXPECT_EQ(menu_item::get_focused(), nullptr);
  EXPECT_EQ(value_colour(a), 0xCCCCCCu);
  EXPECT_FALSE(a->set_focus(true)) << "disabled";
  EXPECT_FALSE(a->set_focus(false)) << "not focused";
  tap_obj(P::btn(a));
  // The log is empty even though set_focus(true) succeeded twice, so focusing from code does not
  // run the choice callback as a tap does.
  EXPECT_TRUE(log_.empty()) << "a disabled button takes no tap";
}

TEST_F(input_t, a_refused_toggle_shows_the_bound_state_again) {
  const lg_item_t filt = {{"Filter"}, {"Off", "On"}};
  bool on = false;
  auto* m = new menu_item(col, &filt, refuse, nullptr, &on);
  items.push_back(m);
  m->set_sync_cb(on_sync);
  sync();
  tap_obj(P::btn_bool(m));
  // The tap asks for state 1, but refuse() only logs it and leaves the variable false. The item
  // then shows the bound state again and calls sync, after the checked callback.
  EXPECT_EQ(log_, (std::vector<std::string>{"checked 1", "sync"}));
  EXPECT_FALSE(m->get_widget_val_bool());
  EXPECT_TRUE(lv_btnmatrix_has_btn_ctrl(P::matrix(m), 0, LV_BTNMATRIX_CTRL_CHECKED));
}

TEST_F(input_t, choosing_the_selected_option_calls_nothing) {
  const lg_item_t t = {{"Trace"}, {"A", "B", "C"}};
  uint8_t sel = 1;
  auto* m = new menu_item(col, &t, on_select, nullptr, &sel, 0, 0, {});
  items.push_back(m);
  sync();
  lv_obj_t* dd = P::list(m);
  // The first tap opens the list, and the second hits the middle of the option, whose area is
  // available only once the list is open. A failed ASSERT leaves just this lambda, not the test.
  auto choose = [&](uint16_t opt) {
    tap_obj(dd);
    ASSERT_TRUE(lv_dropdown_is_open(dd));
    lv_area_t a;
    ASSERT_TRUE(lv_dropdown_get_option_area(dd, opt, &a));
    tap({(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2});
  };
  choose(1);
  EXPECT_TRUE(log_.empty());
  choose(2);
  EXPECT_EQ(log_, (std::vector<std::string>{"select 2"}));
  EXPECT_EQ(lv_dropdown_get_sel_ori(dd), 1) << "the owner did not store it: the bound value shows again";
  // The owner's store is played by the test here, so that the next choice starts from 2 and option
  // 0 counts as a change.
  sel = 2;
  choose(0);
  EXPECT_EQ(log_.back(), "select 0");
}

TEST_F(input_t, a_matrix_reports_the_value_of_the_tapped_button) {
  const lg_item_t t = {{"Det"}, {"Pos", "Neg", "Sample", "Avg"}};
  uint8_t sel = 3;
  auto* m = new menu_item(col, &t, on_select, nullptr, &sel, 2, 0, {3, 2, 1, 0});
  items.push_back(m);
  sync();
  lv_obj_t* mx = P::matrix(m);
  lv_area_t b = ((lv_btnmatrix_t*)mx)->button_areas[2];
  // Button areas are relative to the matrix, so its own corner is added to get screen coordinates.
  // In two columns button 2 is the first of the second row, \"Sample\", and the value list {3, 2,
  // 1, 0} gives it 1.
  tap({mx->coords.x1 + (b.x1 + b.x2) / 2, mx->coords.y1 + (b.y1 + b.y2) / 2});
  EXPECT_EQ(log_, (std::vector<std::string>{"select 1"}));
}

TEST_F(input_t, a_multi_list_splits_one_value_range_over_its_lists) {
  const lg_item_t t = {{"Mode", "First", "Second"}, {"v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7"}};
  // The eight texts are split four and four, with values running on from list to list: option 1 of
  // the second list is 4 + 1 = 5. The first name titles the item, the other two title the lists.
  const uint8_t lists[2] = {4, 4};
  uint8_t sel = 6;
  auto* m = new menu_item(col, &t, on_select, nullptr, &sel, 2, lists);
  items.push_back(m);
  EXPECT_EQ(m->get_type(), menu_item::MULTI_LIST_SEL);
  EXPECT_STREQ(((lv_btnbox_t*)P::btn(m))->text, "v6");
  sync();
  tap_obj(P::btn(m));
  lv_obj_t* box = ((lv_btnbox_t*)P::btn(m))->box;
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(lv_obj_get_child_cnt(box), 2u);
  lv_obj_t* second = lv_obj_get_child(box, 1);
  EXPECT_STREQ(lv_dropdown_get_options(second), "v4\nv5\nv6\nv7");
  EXPECT_STREQ(lv_dropdown_get_text(second), "Second");
  sync();
  tap_obj(second);
  ASSERT_TRUE(lv_dropdown_is_open(second));
  lv_area_t a;
  ASSERT_TRUE(lv_dropdown_get_option_area(second, 1, &a));
  tap({(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2});
  EXPECT_EQ(log_, (std::vector<std::string>{"select 5"}));
  EXPECT_STREQ(((lv_btnbox_t*)P::btn(m))->text, "v6") << "the bound value shows again";
  sel = 5;
  // Writing the variable alone is not what updates the text here; set_value passes the new value
  // to the widget, and the button then reads v5.
  m->set_value(sel);
  EXPECT_STREQ(((lv_btnbox_t*)P::btn(m))->text, "v5");
}

}  // namespace
}  // namespace test_menu_item_input
