// The file list and folder tree widgets on the window fixture.
#include <gtest/gtest.h>

#include "fs_fixture.h"
#include "ui/filesystem/wnd_file_list.h"

namespace test_file_list {
namespace {

// Drives the file list and the folder tree with real folders and with events sent to their
// objects, then reads back paths, rows, address labels and callback counts. make() builds a host
// object and a list inside it and keeps both in the fixture for TearDown, so a test that calls it
// twice must delete the first pair itself. The expected rows put folders before files, each group
// in name order. Callbacks count or collect through their user pointer, which points at a local of
// the test.
class FileList : public fst::fs_t {
 protected:
  void TearDown() override {
    // The widgets go before their host, because lv_obj_del() also deletes the child objects that
    // the widgets work with. A test fills only some of the three members, and deleting a null
    // pointer does nothing.
    delete list;
    delete tree;
    if (host) lv_obj_del(host);
    fst::fs_t::TearDown();
  }
  wnd_file_list* make(const std::string& path, _dev_disk_t* disk = nullptr, list_prop_t prop = 3) {
    host = lv_obj_create(lv_scr_act());
    lv_obj_set_size(host, 900, 600);
    lv_obj_set_flex_flow(host, LV_FLEX_FLOW_COLUMN);
    // Without a disk the list starts at disk 0's root.
    _dev_disk_t d0 = *dev_disk::get_disk(0);
    list = new wnd_file_list(host, disk ? disk : &d0, path, true, prop);
    lv_obj_update_layout(host);
    return list;
  }
  lv_obj_t* host = nullptr;
  wnd_file_list* list = nullptr;
  wnd_dir_tree* tree = nullptr;
};

TEST_F(FileList, EmptyFolderShowsItsSymbolAndStillTellsTheOwner) {
  folder(local + "/empty");
  int changed = 0;
  make(local);
  // Registered after construction, so the count covers only the set_path() calls below.
  list->set_path_changed_cb([](void* d) { ++*static_cast<int*>(d); }, &changed);
  ASSERT_EQ(list->set_path(local + "/empty"), 0);
  EXPECT_TRUE(list->rows().empty());
  EXPECT_NE(find_label(list->get_list_obj(), "Folder is Empty"), nullptr);
  EXPECT_EQ(addr(list), std::vector<std::string>{"empty"});
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(list->get_selected_num(), 0u);
  // A file is not a folder: nothing changes.
  file(local + "/a.txt");
  EXPECT_EQ(list->set_path(local + "/a.txt"), -22);
  EXPECT_EQ(list->get_path(), local + "/empty");
}

TEST_F(FileList, UpStopsAtTheRootAndHomeReturnsToIt) {
  folder(local + "/a/b/c");
  make(local + "/a/b/c");
  EXPECT_EQ(list->get_path(), local + "/a/b/c");
  EXPECT_EQ(addr(list), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(list->go_parent_dir(), 0);
  EXPECT_EQ(list->get_path(), local + "/a/b");
  ASSERT_EQ(list->go_root_dir(), 0);
  EXPECT_EQ(list->get_path(), local);
  // Going up from the disk root counts as success but stays there, so a caller cannot climb out of
  // the disk.
  EXPECT_EQ(list->go_parent_dir(), 0);
  EXPECT_EQ(list->get_path(), local);
  // The address bar names only the folders below the disk root, so at the root it has no buttons
  // at all.
  EXPECT_TRUE(addr(list).empty());
  // A missing folder shows the disk root.
  delete list;
  // The first host must go here: make() overwrites the member, and TearDown would then delete only
  // the second one.
  lv_obj_del(host);
  make(local + "/gone");
  EXPECT_EQ(list->get_path(), local);
}

// Each address button opens the folder it names, seen in the rows the list then shows.
TEST_F(FileList, AddressButtonsOpenTheFolderTheyName) {
  folder(local + "/a/b/c");
  file(local + "/in_root.txt");
  file(local + "/a/in_a.txt");
  file(local + "/a/b/in_b.txt");
  auto button = [this](const std::string& label) -> lv_obj_t* {
    lv_obj_t* bar = list->get_addr_obj();
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(bar); i++) {
      lv_obj_t* b = lv_obj_get_child(bar, int32_t(i));
      if (label == lv_label_get_text(lv_obj_get_child(b, 0))) return b;
    }
    return nullptr;
  };
  const struct {
    const char* label;
    const char* folder;
    std::vector<std::string> rows;
  } table[] = {
      {"b", "/a/b", {"c", "in_b.txt"}},
      {"a", "/a", {"b", "in_a.txt"}},
      {"c", "/a/b/c", {}},
  };
  make(local + "/a/b/c");
  for (const auto& t : table) {
    // Opening "b" leaves the bar without a button for "c", so every case starts again from the
    // deepest folder and looks its button up afterwards.
    ASSERT_EQ(list->set_path(local + "/a/b/c"), 0);
    lv_obj_t* b = button(t.label);
    ASSERT_NE(b, nullptr) << t.label;
    click(b);
    EXPECT_EQ(list->get_path(), local + t.folder) << t.label;
    EXPECT_EQ(names(list), t.rows) << t.label;
  }
}

TEST_F(FileList, FirstClickFocusesSecondOpensByType) {
  folder(local + "/dir");
  file(local + "/s.state");
  file(local + "/p.png");
  make(local);
  EXPECT_EQ(names(list), (std::vector<std::string>{"dir", "p.png", "s.state"}));
  std::vector<std::string> opened;
  list->set_opened_cb(
      FILE_TYPE_STATE, [](fs_node_t* n, void* d) { static_cast<std::vector<std::string>*>(d)->push_back(n->path); },
      &opened);
  // A callback under another type has to stay silent; if the type were ignored, "13" would turn up
  // in the collected list.
  list->set_opened_cb(
      13, [](fs_node_t*, void* d) { static_cast<std::vector<std::string>*>(d)->push_back("13"); }, &opened);
  click(row_of(list, "s.state"));
  EXPECT_TRUE(opened.empty());
  ASSERT_NE(list->get_selected(), nullptr);
  EXPECT_EQ(std::string(list->get_selected()->path), local + "/s.state");
  // row_of() searches the rows again for each click, so the test does not depend on the row
  // objects surviving the first one.
  click(row_of(list, "s.state"));
  EXPECT_EQ(opened, std::vector<std::string>{local + "/s.state"});
  // A type without a callback does nothing on its second click.
  click(row_of(list, "p.png"));
  click(row_of(list, "p.png"));
  EXPECT_EQ(opened.size(), 1u);
  // A folder is entered on its second click.
  click(row_of(list, "dir"));
  EXPECT_EQ(list->get_path(), local);
  click(row_of(list, "dir"));
  EXPECT_EQ(list->get_path(), local + "/dir");
  // The focus belonged to a row of the parent folder, so entering the sub-folder drops it.
  EXPECT_EQ(list->get_selected(), nullptr);
}

TEST_F(FileList, MultipleChoiceSelectAllAndTheButtonsLeaveIt) {
  file(local + "/a.txt");
  file(local + "/b.txt");
  folder(local + "/sub");
  make(local);
  list->set_multi_choice(true);
  EXPECT_FALSE(lv_obj_has_flag(list->get_all_sel_obj(), LV_OBJ_FLAG_HIDDEN));
  click(row_of(list, "a.txt"));
  std::vector<std::string> sel;
  EXPECT_EQ(list->get_selected(sel), 1u);
  EXPECT_EQ(sel, std::vector<std::string>{local + "/a.txt"});
  EXPECT_EQ(list->get_selected(), nullptr);  // no focus in this mode
  // Sending the event does not toggle the box by itself, so the checked state is set first and the
  // event then makes the list act on it.
  lv_obj_add_state(list->get_all_sel_obj(), LV_STATE_CHECKED);
  lv_event_send(list->get_all_sel_obj(), LV_EVENT_VALUE_CHANGED, nullptr);
  // Two files and the sub-folder make three: folders can be selected too, and "a.txt", checked
  // before, is not counted twice.
  EXPECT_EQ(list->get_selected(sel), 3u);
  EXPECT_EQ(list->get_selected_num(), 3u);
  // Clicking a checked row unchecks it.
  click(row_of(list, "sub"));
  EXPECT_EQ(list->get_selected_num(), 2u);
  // Entering a folder keeps the mode; an empty folder selects nothing.
  ASSERT_EQ(list->set_path(local + "/sub"), 0);
  EXPECT_TRUE(list->get_check_show());
  EXPECT_EQ(list->get_selected(sel), 0u);
  // The refresh button leaves it.
  click(lv_obj_get_child(list->get_func_obj(), 2));
  EXPECT_FALSE(list->get_check_show());
  EXPECT_TRUE(lv_obj_has_flag(list->get_all_sel_obj(), LV_OBJ_FLAG_HIDDEN));
}

TEST_F(FileList, AddressBarClampsLabelsAndElidesTheLeftEnd) {
  std::string deep = local;
  std::vector<std::string> parts = {"a", "averyveryveryverylongfoldername", "c", "d", "e", "f", "g", "h", "i", "j"};
  for (const auto& p : parts) deep += "/" + p;
  folder(deep);
  make(local + "/a/averyveryveryverylongfoldername");
  lv_obj_t* bar = list->get_addr_obj();
  ASSERT_EQ(lv_obj_get_child_cnt(bar), 2u);
  // Child 0 is the deepest folder, so the long name is child 0 and its parent "a" is child 1.
  lv_obj_t* shortl = lv_obj_get_child(lv_obj_get_child(bar, 1), 0);
  lv_obj_t* longl = lv_obj_get_child(lv_obj_get_child(bar, 0), 0);
  // The one-letter label is widened to 60 and the long one is held at 100, where dots replace the
  // rest of its text.
  EXPECT_EQ(lv_obj_get_width(shortl), 60);
  EXPECT_EQ(lv_obj_get_width(longl), 100);
  EXPECT_EQ(lv_label_get_long_mode(longl), LV_LABEL_LONG_DOT);

  // Too deep for the bar: the deepest folders at the right, "......" at the left end.
  ASSERT_EQ(list->set_path(deep), 0);
  auto a = addr(list);
  ASSERT_GE(a.size(), 2u);
  EXPECT_EQ(a.front(), "......");
  EXPECT_EQ(a.back(), "j");
  EXPECT_LT(a.size(), parts.size());
  // The "......" button still leads to its folder.
  lv_obj_t* more = lv_obj_get_child(bar, int32_t(lv_obj_get_child_cnt(bar) - 1));
  // The target is copied before the click, because opening the folder can rebuild the bar and with
  // it the button that holds the string.
  const std::string target = *static_cast<std::string*>(lv_obj_get_user_data(more));
  click(more);
  EXPECT_EQ(list->get_path(), target);
}

TEST_F(FileList, UnpluggedDiskReturnsToDiskZeroWithinThreeTicks) {
  const std::string usb = plug("sda1");
  file(usb + "/u.txt");
  // Index 0 is the local disk, so the plugged one is index 1.
  auto d = dev_disk::get_disk(1);
  ASSERT_TRUE(d);
  int changed = 0;
  make(usb, &*d);
  list->set_disk_changed_cb([](void* p) { ++*static_cast<int*>(p); }, &changed);
  EXPECT_EQ(names(list), std::vector<std::string>{"u.txt"});
  EXPECT_EQ(lv_dropdown_get_option_cnt(list->get_disk_obj()), 2u);
  unplug(usb);
  // The switch lies between the two runs: after 250 the list must still wait for the disk, and
  // after 350 in all it must have moved to disk 0 and told its owner once.
  run(250);
  EXPECT_EQ(changed, 0);
  run(100);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(list->get_path(), local);
  EXPECT_EQ(list->get_disk().path, local);
  // The longer run shows that the change is reported once and not again on later ticks.
  run(500);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(lv_dropdown_get_option_cnt(list->get_disk_obj()), 1u);
}

TEST_F(FileList, SelectedPathFocusesAndFilterRereads) {
  file(local + "/a.bmp");
  file(local + "/b.png");
  file(local + "/c.jpg");
  file(local + "/d.txt");
  folder(local + "/e");
  make(local);
  EXPECT_NE(list->set_selected(local + "/d.txt"), nullptr);
  EXPECT_EQ(list->get_selected_num(), 1u);
  // A path without a row returns null and also clears the earlier focus, so the count falls from 1
  // to 0.
  EXPECT_EQ(list->set_selected(local + "/nothing"), nullptr);
  EXPECT_EQ(list->get_selected_num(), 0u);
  list->set_filter(FS_PART_DIR);
  EXPECT_EQ(names(list), std::vector<std::string>{"e"});
  // The filter bits combine with OR. Without FS_PART_DIR the folder "e" drops out, and "d.txt"
  // matches none of the three picture types.
  list->set_filter(FS_PART_BMP | FS_PART_PNG | FS_PART_JPG);
  EXPECT_EQ(names(list), (std::vector<std::string>{"a.bmp", "b.png", "c.jpg"}));
}

TEST_F(FileList, TreeShowsTheDiskLabelAndTheNearestShownAncestor) {
  folder(local + "/a/b/c");
  folder(local + "/z");
  host = lv_obj_create(lv_scr_act());
  lv_obj_set_size(host, 400, 600);
  tree = new wnd_dir_tree(host, "", "", true);
  // With an empty root path the tree has no rows, not even a root row, until set_root() names a
  // disk.
  EXPECT_EQ(lv_obj_get_child_cnt(tree->get_list_obj()), 0u);
  ASSERT_EQ(tree->set_root(local, "LocalDisk"), 0);
  lv_obj_t* rows = tree->get_list_obj();
  ASSERT_EQ(lv_obj_get_child_cnt(rows), 3u);  // root, a, z
  EXPECT_NE(find_label(lv_obj_get_child(rows, 0), "LocalDisk"), nullptr);
  tree->set_focus_path(local + "/a/b/c");
  // While a is collapsed neither b nor c has a row, so the highlight falls back to a, which is row
  // 1 after the root.
  EXPECT_EQ(tree->get_focus_obj(), lv_obj_get_child(rows, 1));
  // Expanding a shows b; the highlight moves to the deeper row it now finds.
  click(lv_obj_get_child(lv_obj_get_child(rows, 1), 1));
  // The rows are now root, a, b, z, which makes b row 2.
  ASSERT_EQ(lv_obj_get_child_cnt(rows), 4u);
  EXPECT_EQ(tree->get_focus_obj(), lv_obj_get_child(rows, 2));
  // A name click reports its folder.
  int clicks = 0;
  tree->set_cb([](void* d) { ++*static_cast<int*>(d); }, &clicks);
  // In a tree row child 1 expands the folder and child 2 is its name; only the name click goes to
  // the callback.
  click(lv_obj_get_child(lv_obj_get_child(rows, 2), 2));
  EXPECT_EQ(tree->get_focus_path(), local + "/a/b");
  EXPECT_EQ(clicks, 1);
  // A new sub-folder shows after ref_node of an expanded folder.
  folder(local + "/a/b2");
  tree->ref_node(local + "/a");
  // The rows go from root, a, b, z to root, a, b, b2, z; c stays out because b is still collapsed.
  EXPECT_EQ(lv_obj_get_child_cnt(rows), 5u);
  // Collapse all leaves the root row.
  click(lv_obj_get_child(lv_obj_get_child(tree->get_wnd(), 0), 1));
  EXPECT_EQ(lv_obj_get_child_cnt(rows), 1u);
}

}  // namespace
}  // namespace test_file_list
