// Menu items: kinds and their texts, option lists and values, language change, refresh, enabling.
#include <cstring>

#include "lvgl_additions/lv_btnbox.h"
#include "lvgl_additions/lv_widgets_add.h"
#include "probes.h"
#include "wnd_fixture.h"

namespace test_menu_item {
namespace {

using uit::wnd_t;
using P = menu_item_probe;

// Builds menu items of several kinds from small text tables and checks which widgets, texts and
// values result, mostly through direct calls on the item. The fixture supplies a new column as
// parent for its tests, while the free callbacks count into one shared record that is cleared
// before each of them. A probe gives access to an item's inner widgets, so a test can change a
// bound variable or call a setter and then compare the widget with it. Bound values are passed by
// address, so a later write to the variable reaches the widget through a refresh. Reported errors
// are read back by capturing stderr.
struct calls_t {
  int clicked = 0, checked = 0, selected = 0, sync = 0, opened = 0, closed = 0;
  bool state = false;
  uint8_t value = 0;
  std::vector<std::string> order;
};
calls_t calls;

void on_click(menu_item*, void*) { calls.clicked++; }
void on_check(menu_item*, void*, bool s) {
  calls.checked++;
  calls.state = s;
}
void on_select(menu_item*, void*, uint8_t v) {
  calls.selected++;
  calls.value = v;
}
void on_sync(menu_item*, void*) { calls.sync++; }
// One callback serves both events of a pop-up: a box pointer means it has opened and is to be
// filled, null means it has closed.
void on_open(menu_item*, void*, lv_obj_t* box) { box ? calls.opened++ : calls.closed++; }

class item_t : public wnd_t {
 protected:
  void SetUp() override {
    wnd_t::SetUp();
    calls = calls_t{};
    col = lv_obj_create(scr);
    lv_obj_set_size(col, 250, 780);
    lv_obj_set_flex_flow(col, LV_FLEX_FLOW_COLUMN);
  }
  void TearDown() override {
    // Items are deleted before the base fixture is torn down. A test that deletes a kept item
    // itself must first take it out of this list, or it would be deleted twice.
    for (menu_item* m : items) delete m;
    wnd_t::TearDown();
  }
  menu_item* keep(menu_item* m) {
    items.push_back(m);
    return m;
  }
  // A list or matrix item of the text item t.
  menu_item* options_item(const lg_item_t* t, uint8_t* sel, uint8_t cols, uint8_t opt, std::vector<uint8_t> opts = {}) {
    // With cols 0 the item becomes a drop-down, otherwise a button matrix of that many columns. A
    // null sel gives the kinds without a bound selection (LIST, MT_BTNS), a pointer gives
    // LIST_OPTS or MT_OPTS. An opt of 0 sets no limit on the texts taken.
    return keep(new menu_item(col, t, on_select, nullptr, sel, cols, opt, std::move(opts)));
  }
  std::string dropdown_options(menu_item* m) { return lv_dropdown_get_options(P::list(m)); }

  lv_obj_t* col = nullptr;
  std::vector<menu_item*> items;
};

const lg_item_t five = {{"Trace"}, {"A", "B", "C", "D", "E"}};
const lg_item_t marker = {{"Marker"}, {"Marker"}};
const lg_item_t three = {{"Detector"}, {"Pos", "Neg", "Sample"}};
const lg_item_t seven = {{"Peak"}, {"o1", "o2", "o3", "o4", "o5", "o6", "o7"}};

TEST_F(item_t, option_texts_take_all_some_or_numbered_sub_names) {
  EXPECT_EQ(dropdown_options(options_item(&five, nullptr, 0, 0)), "A\nB\nC\nD\nE");
  EXPECT_EQ(dropdown_options(options_item(&five, nullptr, 0, 3)), "A\nB\nC");
  // A single sub name with a count of 3 is repeated with a number from 1. With five sub names, a
  // count of 3 takes the first three, and 9, more than there are, falls back to the whole five.
  EXPECT_EQ(dropdown_options(options_item(&marker, nullptr, 0, 3)), "Marker 1\nMarker 2\nMarker 3");
  EXPECT_EQ(dropdown_options(options_item(&five, nullptr, 0, 9)), "A\nB\nC\nD\nE");
  menu_item* list = items[0];
  EXPECT_EQ(list->get_type(), menu_item::LIST);
  EXPECT_STREQ(lv_dropdown_get_text(P::list(list)), "Trace") << "a LIST always shows its title";
  uint8_t sel = 1;
  menu_item* opts = options_item(&five, &sel, 0, 0);
  EXPECT_EQ(opts->get_type(), menu_item::LIST_OPTS);
  char shown[64];
  lv_dropdown_get_shown_text(P::list(opts), shown, sizeof(shown));
  EXPECT_STREQ(shown, "Trace\nB");
}

TEST_F(item_t, seven_options_in_three_columns) {
  uint8_t sel = 0;
  menu_item* m = options_item(&seven, &sel, 3, 0);
  EXPECT_EQ(m->get_type(), menu_item::MT_OPTS);
  // Row breaks take entries of their own and an empty text ends the map: seven options and two
  // breaks fill entries 0 to 8, the end mark is entry 9, and entry 10 is null.
  const char* want[] = {"o1", "o2", "o3", "\n", "o4", "o5", "o6", "\n", "o7", ""};
  for (int i = 0; i < 10; i++) EXPECT_STREQ(P::map(m, i), want[i]) << i;
  EXPECT_EQ(P::map(m, 10), nullptr);
  lv_obj_update_layout(P::matrix(m));
  EXPECT_EQ(lv_obj_get_height(P::matrix(m)), 154);
  EXPECT_TRUE(lv_btnmatrix_get_one_checked(P::matrix(m)));
  EXPECT_EQ(options_item(&seven, nullptr, 3, 0)->get_type(), menu_item::MT_BTNS);
}

TEST_F(item_t, option_values_map_widget_positions) {
  uint8_t sel = 0;
  // The list gives the value of each position: position 0 stands for 2, position 1 for 0 and
  // position 2 for 1. The bound value 0 therefore selects position 1.
  menu_item* m = options_item(&three, &sel, 0, 0, {2, 0, 1});
  EXPECT_EQ(lv_dropdown_get_selected(P::list(m)), 1) << "value 0 is the second option";
  m->set_value((uint8_t)2);
  EXPECT_EQ(lv_dropdown_get_selected(P::list(m)), 0);
  m->set_value((uint8_t)0);
  EXPECT_EQ(lv_dropdown_get_selected(P::list(m)), 1);
  // The event carries position 0 while the drop-down still has position 1 selected. The reported
  // value 2 belongs to position 0, so the callback's value comes from the event's parameter and
  // not from the stored selection.
  uint32_t first = 0;
  lv_event_send(P::list(m), LV_EVENT_VALUE_CHANGED, &first);
  EXPECT_EQ(calls.selected, 1);
  EXPECT_EQ(calls.value, 2);
  testing::internal::CaptureStderr();
  // A list with a repeated value is refused whole. Had {1, 1, 0} been taken, position 0 would give
  // 1 and value 1 would be found at position 0; the old {2, 0, 1} still answers 2 and 2.
  m->set_options({1, 1, 0});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid Arguments, <1> Repeated"), std::string::npos);
  EXPECT_EQ(m->obj_to_val(0), 2);
  EXPECT_EQ(m->val_to_obj(1), 2);
  EXPECT_EQ(m->val_to_obj(7), 7) << "a value without an option stands for itself";
  testing::internal::CaptureStderr();
  // A list of the wrong length is reported but still applied as far as it goes: {5, 6} over {2, 0,
  // 1} leaves {5, 6, 1}.
  m->set_options({5, 6});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid Arguments, <3> != <2>"), std::string::npos);
  EXPECT_EQ(m->obj_to_val(1), 6);
  EXPECT_EQ(m->obj_to_val(2), 1) << "entries beyond the new list stay";
  menu_item* list = options_item(&three, nullptr, 0, 0);
  testing::internal::CaptureStderr();
  list->set_options({0, 1, 2});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid Operation, Item Type<7>"), std::string::npos);
}

TEST_F(item_t, a_text_item_of_another_shape_is_refused_and_one_of_the_same_shape_relabels) {
  const lg_item_t de = {{"Spur"}, {"P", "N", "S"}};
  const lg_item_t more = {{"Detector"}, {"Pos", "Neg", "Sample", "Avg"}};
  uint8_t sel = 0;
  menu_item* mt = options_item(&three, &sel, 2, 0);
  testing::internal::CaptureStderr();
  // The titles are equal here, so the message shows the same name twice. What differs is the
  // number of sub names, four against the three the matrix was built with.
  mt->set_string(&more);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Item name not match: \"Detector\" --- \"Detector\""),
            std::string::npos);
  EXPECT_STREQ(P::map(mt, 0), "Pos");
  mt->set_string(&de);
  const char* want[] = {"P", "N", "\n", "S", ""};
  for (int i = 0; i < 5; i++) EXPECT_STREQ(P::map(mt, i), want[i]) << i;

  const lg_item_t names = {{"Delete Limit", "Delete Correction"}, {}};
  std::string v = "x";
  menu_item* b = keep(new menu_item(col, &names, on_click, nullptr, &v));
  b->set_name_str_idx(1);
  EXPECT_STREQ(lv_label_get_text(P::label_name(b)), "Delete Correction");
  // An index past the two names falls back to the first one, and the title follows it.
  b->set_name_str_idx(5);
  EXPECT_STREQ(lv_label_get_text(P::label_name(b)), "Delete Limit");
  EXPECT_EQ(b->get_title_str(), "Delete Limit");
}

TEST_F(item_t, wrong_shapes_build_empty_items_that_answer_every_call) {
  const lg_item_t no_names = {{}, {"a", "b"}};
  const lg_item_t one_sub = {{"Filter"}, {"Off"}};
  const lg_item_t no_subs = {{"List"}, {}};
  std::string s = "v";
  bool b = true;
  uint8_t u = 0;
  testing::internal::CaptureStderr();
  // Each of these texts lacks something its kind needs: a name, a second state for the toggle, or
  // any option. The item object exists all the same, with a null window, and the calls below must
  // cope with that.
  menu_item* items_built[] = {
      keep(new menu_item(col, &no_names, &s)),
      keep(new menu_item(col, &no_names, on_click, nullptr, &s)),
      keep(new menu_item(col, &one_sub, on_check, nullptr, &b)),
      keep(new menu_item(col, &no_subs, on_select, nullptr, &u, 0, 0, {})),
      keep(new menu_item(col, &no_subs, on_select, nullptr, &u, 3, 0, {})),
  };
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("string struct format err"), std::string::npos);
  for (menu_item* m : items_built) {
    EXPECT_EQ(m->get_wnd(), nullptr);
    m->set_string(&one_sub);
    m->set_value(true);
    m->set_value((uint8_t)1);
    m->set_value("x");
    m->set_enable(false);
    m->set_hidden(true);
    m->refresh();
    EXPECT_FALSE(m->set_focus(true));
  }
}

TEST(menu_item_death, a_malformed_toggle_item_ends_the_program_with_an_error) {
  // This style runs the dying statement in a newly started process instead of a bare fork, which
  // matters once other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const lg_item_t one_sub = {{"Atten"}, {"Auto"}};
  const lg_item_t two_names = {{"Average", "Off"}, {"Log Pwr", "Voltage"}};
  bool b = false;
  uint8_t u = 0;
  std::string s;
  EXPECT_DEATH(new menu_item(nullptr, &one_sub, on_check, on_click, nullptr, &b, &s), "\\[ERR\\].*str argument error");
  EXPECT_DEATH(new menu_item(nullptr, &two_names, on_check, on_select, nullptr, &b, &u), "str argument error");
}

TEST_F(item_t, disabling_the_toggle_of_a_combined_item_greys_only_the_toggle) {
  const lg_item_t att = {{"Atten"}, {"Auto", "Man"}};
  bool automatic = true;
  std::string value = "10 dB";
  menu_item* m = keep(new menu_item(col, &att, on_check, on_click, nullptr, &automatic, &value));
  EXPECT_TRUE(m->get_widget_val_bool());
  EXPECT_STREQ(m->get_widget_val_str(), "10 dB");
  // Index 0 addresses the toggle part alone. Without an index the call covers the value button as
  // well, as the last check of this item shows.
  m->set_enable(false, 0);
  EXPECT_TRUE(lv_obj_has_state(P::btn_bool(m), LV_STATE_DISABLED));
  EXPECT_TRUE(lv_btnmatrix_has_btn_ctrl(P::matrix(m), 0, LV_BTNMATRIX_CTRL_DISABLED));
  EXPECT_TRUE(lv_btnmatrix_has_btn_ctrl(P::matrix(m), 1, LV_BTNMATRIX_CTRL_DISABLED));
  EXPECT_FALSE(lv_obj_has_state(P::btn(m), LV_STATE_DISABLED));
  m->set_enable(true);
  EXPECT_FALSE(lv_obj_has_state(P::btn_bool(m), LV_STATE_DISABLED));
  m->set_enable(false);
  EXPECT_TRUE(lv_obj_has_state(P::btn(m), LV_STATE_DISABLED));

  // A disabled option of a list, named by its value.
  uint8_t sel = 0;
  menu_item* l = options_item(&three, &sel, 0, 0, {2, 0, 1});
  // The argument is an option value, not a position: value 0 sits at position 1, so control entry
  // 1 gets the disabled bit and entry 0 stays clear.
  l->set_enable_val(false, 0);
  lv_dp_ctrl_t* ctrl = ((lv_dropdown_t*)P::list(l))->option_ctrl;
  EXPECT_EQ(ctrl[1] & LV_DROPDOWN_CTRL_DISABLED, LV_DROPDOWN_CTRL_DISABLED);
  EXPECT_EQ(ctrl[0] & LV_DROPDOWN_CTRL_DISABLED, 0);
}

TEST_F(item_t, refresh_shows_changed_bound_values_and_calls_sync_once) {
  const lg_item_t filt = {{"Filter"}, {"Off", "On"}};
  bool on = false;
  menu_item* ckd = keep(new menu_item(col, &filt, on_check, nullptr, &on));
  ckd->set_sync_cb(on_sync);
  // Refresh compares the bound value with the shown one and calls the sync callback on a
  // difference. The count stays 0 while both are off, becomes 1 after the change, and stays 1 on
  // the repeat because the widget has caught up.
  ckd->refresh();
  EXPECT_EQ(calls.sync, 0);
  on = true;
  ckd->refresh();
  EXPECT_EQ(calls.sync, 1);
  EXPECT_TRUE(ckd->get_widget_val_bool());
  EXPECT_TRUE(lv_btnmatrix_has_btn_ctrl(P::matrix(ckd), 1, LV_BTNMATRIX_CTRL_CHECKED));
  ckd->refresh();
  EXPECT_EQ(calls.sync, 1);
  EXPECT_EQ(calls.checked, 0) << "refresh never calls the owner's setters";

  std::string text = "1 GHz";
  const lg_item_t cf = {{"Center"}, {}};
  menu_item* str = keep(new menu_item(col, &cf, on_click, nullptr, &text));
  str->set_sync_cb(on_sync);
  text = "2 GHz";
  str->refresh();
  EXPECT_STREQ(str->get_widget_val_str(), "2 GHz");
  EXPECT_EQ(calls.sync, 2);

  uint8_t sel = 0;
  // Buttons 0, 1 and 2 stand for the values 2, 1 and 0, so a bound 0 checks button 2 and a bound 2
  // checks button 0. The sync count runs on from the two items above.
  menu_item* mt = options_item(&three, &sel, 3, 0, {2, 1, 0});
  mt->set_sync_cb(on_sync);
  EXPECT_EQ(lv_btnmatrix_get_cur_btn(P::matrix(mt)), 2);
  sel = 2;
  mt->refresh();
  EXPECT_EQ(lv_btnmatrix_get_cur_btn(P::matrix(mt)), 0);
  EXPECT_EQ(calls.sync, 3);
}

TEST_F(item_t, value_pointers_rebind_only_where_the_kind_has_them) {
  std::string a = "a", b = "b";
  const lg_item_t t = {{"T"}, {}};
  menu_item* str = keep(new menu_item(col, &t, on_click, nullptr, &a));
  str->set_value_p(&b);
  EXPECT_EQ(str->get_value_str(), "b");
  EXPECT_STREQ(str->get_widget_val_str(), "b");
  bool flag = true;
  testing::internal::CaptureStderr();
  // A bool pointer does not fit a text item: it is reported and not bound, so the bool read gives
  // false although flag is true.
  str->set_value_p(&flag);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("item type abnormal!"), std::string::npos);
  EXPECT_FALSE(str->get_value_bool());
  EXPECT_EQ(str->get_str_btn_obj(), P::btn(str));
  EXPECT_EQ(str->get_focus_btn_obj(), P::btn(str));

  const lg_item_t label_t = {{"Ref"}, {}};
  menu_item* label = keep(new menu_item(col, &label_t, (std::string*)nullptr));
  EXPECT_STREQ(label->get_widget_val_str(), "value");
  EXPECT_EQ(label->get_title_str(), "untitled");
  EXPECT_EQ(label->get_str_btn_obj(), nullptr);
}

TEST_F(item_t, a_widget_item_fills_its_pop_up_and_closes_it_when_told) {
  const lg_item_t more = {{"More"}, {}};
  menu_item* w = keep(new menu_item(col, &more, on_open, nullptr));
  sync();
  lv_btnbox_open_box(P::btn(w));
  EXPECT_EQ(calls.opened, 1);
  lv_obj_t* box = ((lv_btnbox_t*)P::btn(w))->box;
  ASSERT_NE(box, nullptr);
  lv_obj_update_layout(box);
  EXPECT_EQ(lv_obj_get_width(box), 250);
  // A pop-up item has no value to bind, so this call serves as the order to close the box. The
  // callback then runs with a null box.
  w->set_value_p((bool*)nullptr);
  EXPECT_EQ(calls.closed, 1);
  EXPECT_EQ(((lv_btnbox_t*)P::btn(w))->box, nullptr);

  // Children built in the pop-up are refreshed and deleted with the item.
  lv_btnbox_open_box(P::btn(w));
  const lg_item_t filt = {{"Filter"}, {"Off", "On"}};
  bool on = false;
  auto* child = new menu_item(((lv_btnbox_t*)P::btn(w))->box, &filt, on_check, nullptr, &on);
  // The link is made by hand in both directions. Through child_items the parent's refresh reaches
  // the child and its delete frees it, so the child is not handed to keep().
  child->parent_item = w;
  child->set_sync_cb(on_sync);
  w->child_items.push_back(child);
  on = true;
  w->refresh();
  EXPECT_EQ(calls.sync, 1);
  // w is the one kept item of this test, hence the first entry. It must leave the list before the
  // delete, or TearDown would delete it again.
  items.erase(items.begin());
  delete w;  // deletes the child and closes the pop-up without calling back
  EXPECT_EQ(calls.closed, 1);
  sync();
}

}  // namespace
}  // namespace test_menu_item
