// The limit-standard chooser on the window fixture.
#include <gtest/gtest.h>

#include "fs_fixture.h"
#include "ui/base/dialog_confirm.h"
#include "ui/emi/wnd_emi_load.h"

namespace test_emi_load {
namespace {

// Opens the limit-standard chooser on a folder with one limit file, one text file and a
// sub-folder, presses OK and reads what the load callback received. The callback is a free
// function without a user pointer, so its arguments land in a file-level record that SetUp resets
// for each test. open() must run first: selector() and ok() take the dialog from its single live
// instance.
struct got_t {
  std::string path;
  // -99 is neither a line index nor the -1 passed without a selector, so a callback that did not
  // run cannot look like either.
  int idx = -99;
  int calls = 0;
};
got_t got;

void on_load(std::string path, int idx) {
  got.path = std::move(path);
  got.idx = idx;
  got.calls++;
}

class EmiLoad : public fst::fs_t {
 protected:
  void SetUp() override {
    fst::fs_t::SetUp();
    got = got_t{};
    dir_ = local + "/std";
    file(dir_ + "/CISPR11.limit", "x");
    file(dir_ + "/notes.txt", "x");
    folder(dir_ + "/more");
  }
  void TearDown() override {
    // A test that stops before OK leaves its dialog open; after a normal OK the instance is null
    // and the delete does nothing.
    delete dialog_confirm::get_instance();
    fst::fs_t::TearDown();
  }
  void open(uint8_t n, const lg_unit_t* unit) {
    wnd_emi_load::open(unit, n, *dev_disk::get_disk(0), dir_, &on_load, FS_PART_DIR | FS_PART_LIMIT);
    ASSERT_NE(dialog_confirm::get_instance(), nullptr);
    list = static_cast<wnd_file_list*>(dialog_confirm::get_instance()->get_usr_data());
    ASSERT_NE(list, nullptr);
  }
  static lv_obj_t* selector() {
    lv_obj_t* row = lv_obj_get_child(dialog_confirm::get_instance()->get_cont(), 0);
    lv_obj_t* d = row ? lv_obj_get_child(row, 1) : nullptr;
    return d && lv_obj_check_type(d, &lv_dropdown_class) ? d : nullptr;
  }
  static void ok() {
    lv_obj_t* b = find_symbol(dialog_confirm::get_instance()->get_dialog(), LV_SYMBOL_OK);
    ASSERT_NE(b, nullptr);
    lv_event_send(b, LV_EVENT_CLICKED, nullptr);
  }
  lg_unit_t unit = {{{"Limit"}, {}}, {{"Select Limit"}, {}}};
  std::string dir_;
  wnd_file_list* list = nullptr;
};

TEST_F(EmiLoad, SixLinesOfferLimitOneToSixAndOkPassesTheChosenLine) {
  open(6, &unit);
  lv_obj_t* d = selector();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::string(lv_dropdown_get_options(d)), "Limit1\nLimit2\nLimit3\nLimit4\nLimit5\nLimit6");
  EXPECT_NE(find_label(dialog_confirm::get_instance()->get_cont(), "Select Limit"), nullptr);
  EXPECT_EQ(names(list), (std::vector<std::string>{"more", "CISPR11.limit"}));
  EXPECT_TRUE(lv_obj_has_state(list->get_disk_obj(), LV_STATE_DISABLED));
  // Index 2 is "Limit3": the callback gets the zero-based position, not the number in the label.
  lv_dropdown_set_selected(d, 2);
  ASSERT_NE(list->set_selected(dir_ + "/CISPR11.limit"), nullptr);
  ok();
  EXPECT_EQ(got.calls, 1);
  EXPECT_EQ(got.path, dir_ + "/CISPR11.limit");
  EXPECT_EQ(got.idx, 2);
  EXPECT_EQ(dialog_confirm::get_instance(), nullptr);
}

TEST_F(EmiLoad, OkWithoutAFilePassesTheFolderAndNoSelectorPassesMinusOne) {
  open(6, &unit);
  ok();
  EXPECT_EQ(got.path, dir_);
  EXPECT_EQ(got.idx, 0);
  open(0, &unit);
  EXPECT_EQ(selector(), nullptr);
  ok();
  EXPECT_EQ(got.path, dir_);
  EXPECT_EQ(got.idx, -1);
  // Without a unit there is no selector either, so the index is -1 although three lines are given.
  open(3, nullptr);
  EXPECT_EQ(selector(), nullptr);
  ok();
  EXPECT_EQ(got.idx, -1);
  EXPECT_EQ(got.calls, 3);
}

}  // namespace
}  // namespace test_emi_load
