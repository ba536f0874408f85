// The file manager opened by the desktop: menu visibility, paste, move, delete, rename, the name rule,
// the filters, read-only folders and the firmware upgrade's checks.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "desk_fs_fixture.h"
#include "hardware/upgrade.h"
#include "method/file_write.h"
#include "parameter/base/parm_store.h"
#include "tests/held_write.h"
#include "tests/spawn_run.h"
#include "ui/base/menu_item.h"

namespace test_files {
namespace {

using fst::stdfs::exists;
namespace stdfs = fst::stdfs;

// Drives the file manager mainly through its static button handlers, which take the window as
// their user pointer, and checks the folders on disk, the shown rows and the pop-up texts. A
// typical test creates files, opens the window with at(), focuses an entry with select(), calls a
// handler and confirms its dialog. Paste, move and clearing finish in the background, so
// wait_idle() must come before their results are read. shown() refreshes the menu before it looks
// at an item, since visibility follows the current selection.
class Files : public fst::desk_fs_t {
 protected:
  wnd_files* at(const std::string& dir) {
    wnd_files* f = open_files(local, dir);
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(f->file_list->get_path(), dir);
    return f;
  }
  static bool shown(wnd_files* f, wnd_files::item_e i) {
    f->refresh();
    return !f->items()[i]->is_hidden();
  }
  // A fatal assertion returns only from this helper, so when the path has no row the failure is
  // recorded and the calling test runs on.
  static void select(wnd_files* f, const std::string& path) { ASSERT_NE(f->file_list->set_selected(path), nullptr); }
};

TEST_F(Files, OpensOnTheDiskArgumentAndRemembersTheFolder) {
  const std::string usb = plug("sda1");
  folder(usb + "/deep");
  wnd_files* f = open_files(usb, "");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->file_list->get_path(), usb);
  EXPECT_TRUE(shown(f, wnd_files::IT_EJECT));
  ASSERT_EQ(f->file_list->set_path(usb + "/deep"), 0);
  // The folder has to outlive the window: the next open has no arguments and must return to the
  // USB disk's sub-folder, not to a disk root.
  desk->wnd_misc_close();
  f = open_files();
  EXPECT_EQ(f->file_list->get_path(), usb + "/deep");
  // The local disk has no eject.
  f = at(local);
  EXPECT_FALSE(shown(f, wnd_files::IT_EJECT));
}

TEST_F(Files, MenuFollowsTheSelection) {
  file(local + "/a.state");
  file(local + "/b.state");
  wnd_files* f = at(local);
  using I = wnd_files;
  // With nothing focused and nothing copied, all four actions lack something to work on and stay
  // hidden.
  EXPECT_FALSE(shown(f, I::IT_COPY) || shown(f, I::IT_MOVE) || shown(f, I::IT_DELETE) || shown(f, I::IT_PASTE));
  select(f, local + "/a.state");
  EXPECT_TRUE(shown(f, I::IT_COPY) && shown(f, I::IT_LOAD) && shown(f, I::IT_RENAME));
  wnd_files::multi_btn_checked_cb(nullptr, f, true);
  EXPECT_TRUE(f->multi_choice);
  auto rows = f->file_list->rows();
  ASSERT_EQ(rows.size(), 2u);
  lv_event_send(rows[0], LV_EVENT_CLICKED, nullptr);
  // One checked row still allows rename but no longer load. With two rows rename goes as well, and
  // copy, move and delete remain because they can work on a set.
  EXPECT_TRUE(shown(f, I::IT_RENAME));
  EXPECT_FALSE(shown(f, I::IT_LOAD));
  lv_event_send(rows[1], LV_EVENT_CLICKED, nullptr);
  EXPECT_TRUE(shown(f, I::IT_COPY) && shown(f, I::IT_MOVE) && shown(f, I::IT_DELETE));
  EXPECT_FALSE(shown(f, I::IT_LOAD) || shown(f, I::IT_RENAME));
  // The volume text: used/total and a percentage.
  EXPECT_NE(f->str_volume.find("/"), std::string::npos);
  EXPECT_EQ(f->str_volume.back(), '%');
}

TEST_F(Files, PasteTwiceNumbersTheSecondCopy) {
  file(local + "/src/a.txt", "alpha");
  folder(local + "/dst");
  wnd_files* f = at(local + "/src");
  select(f, local + "/src/a.txt");
  wnd_files::copy_btn_clicked_event(nullptr, f);
  ASSERT_EQ(f->file_list->set_path(local + "/dst"), 0);
  // The copied entry stays available after a paste, so both passes use the same source. On the
  // second one "a.txt" is taken and the copy becomes "a(1).txt", with the number before the
  // extension. Waiting inside the loop ensures that the first copy exists by then.
  for (int i = 0; i < 2; i++) {
    wnd_files::paste_btn_clicked_event(nullptr, f);
    ASSERT_TRUE(wait_idle());
  }
  EXPECT_EQ(read(local + "/dst/a.txt"), "alpha");
  EXPECT_EQ(read(local + "/dst/a(1).txt"), "alpha");
  EXPECT_EQ(names(f->file_list), (std::vector<std::string>{"a(1).txt", "a.txt"}));
  EXPECT_TRUE(shown(f, wnd_files::IT_PASTE));
  EXPECT_EQ(pop(), "");
}

TEST_F(Files, FolderPastedIntoItsOwnSubFolderCopiesNothing) {
  file(local + "/tree/sub/x.txt");
  wnd_files* f = at(local);
  select(f, local + "/tree");
  wnd_files::copy_btn_clicked_event(nullptr, f);
  ASSERT_EQ(f->file_list->set_path(local + "/tree/sub"), 0);
  wnd_files::paste_btn_clicked_event(nullptr, f);
  // No progress dialog means that the paste was refused before any copying began; a folder copied
  // into its own sub-folder would keep meeting its own output.
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  // The passes give a copy started by mistake time to show itself before the folder is looked for.
  passes(20);
  EXPECT_FALSE(exists(local + "/tree/sub/tree"));
}

TEST_F(Files, UnwritableDestinationPostsFolderReadOnly) {
  file(local + "/a.txt");
  folder(local + "/ro");
  read_only(local + "/ro");
  wnd_files* f = at(local);
  select(f, local + "/a.txt");
  wnd_files::copy_btn_clicked_event(nullptr, f);
  ASSERT_EQ(f->file_list->set_path(local + "/ro"), 0);
  wnd_files::paste_btn_clicked_event(nullptr, f);
  // The destination is checked before the task starts, so the pop-up is there at once and no
  // wait_idle() is needed.
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  EXPECT_EQ(pop(), "Invalid Operation|Folder Read only");
  // A move there too.
  ASSERT_EQ(f->file_list->set_path(local), 0);
  select(f, local + "/a.txt");
  // Calling move_to() directly skips the chooser and tests the move's own check of the
  // destination.
  f->move_to(local + "/ro");
  EXPECT_EQ(pop(), "Invalid Operation|Folder Read only");
  // A refused move must leave its source in place.
  EXPECT_TRUE(exists(local + "/a.txt"));
}

TEST_F(Files, MoveThroughTheChooserAndDeleteAfterConfirming) {
  file(local + "/m.txt", "m");
  folder(local + "/to");
  wnd_files* f = at(local);
  select(f, local + "/m.txt");
  wnd_files::move_btn_clicked_event(nullptr, f);
  ASSERT_NE(dialog_confirm::get_instance(), nullptr);
  // The chooser lists folders only; OK with "to" focused moves there.
  auto* chooser = static_cast<wnd_file_list*>(dialog_confirm::get_instance()->get_usr_data());
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(names(chooser), std::vector<std::string>{"to"});
  ASSERT_NE(chooser->set_selected(local + "/to"), nullptr);
  confirm_ok();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(read(local + "/to/m.txt"), "m");
  EXPECT_FALSE(exists(local + "/m.txt"));

  ASSERT_EQ(f->file_list->set_path(local + "/to"), 0);
  select(f, local + "/to/m.txt");
  wnd_files::delete_btn_clicked_event(nullptr, f);
  ASSERT_NE(dialog_confirm::get_instance(), nullptr);
  EXPECT_TRUE(text_shown("\" m.txt \""));
  confirm_ok();
  // The delete is finished when confirm_ok() returns, unlike the move above, which needs
  // wait_idle() first.
  EXPECT_FALSE(exists(local + "/to/m.txt"));
  EXPECT_TRUE(f->file_list->rows().empty());
}

TEST_F(Files, ChooserOkWithoutAFocusPassesTheShownFolder) {
  folder(local + "/a/b");
  std::string got;
  // The pointer is not kept: the dialog is reached through dialog_confirm::get_instance(), and its
  // user data is the file list inside it.
  new dialog_file_choice(
      "Pick", [](std::string p, void* d) { *static_cast<std::string*>(d) = p; }, &got, *dev_disk::get_disk(0),
      local + "/a", FS_PART_DIR);
  auto* chooser = static_cast<wnd_file_list*>(dialog_confirm::get_instance()->get_usr_data());
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(names(chooser), std::vector<std::string>{"b"});
  confirm_ok();
  EXPECT_EQ(got, local + "/a");
}

TEST_F(Files, RenameKeepsTheExtensionAndRefusesExistingNames) {
  file(local + "/scan.scan");
  file(local + "/wide2.scan");
  wnd_files* f = at(local);
  select(f, local + "/scan.scan");
  wnd_files::rename_btn_clicked_event(nullptr, f);
  // Only the stem is typed and the extension is added back, so "wide" gives "wide.scan". The later
  // "wide2" therefore clashes with "wide2.scan", although the pop-up shows the name as typed.
  text_ok("wide");
  EXPECT_TRUE(exists(local + "/wide.scan"));
  EXPECT_FALSE(exists(local + "/scan.scan"));
  ASSERT_NE(f->file_list->get_selected(), nullptr);
  EXPECT_EQ(std::string(f->file_list->get_selected()->path), local + "/wide.scan");
  // No select() is needed here, because the first rename moved the focus to "wide.scan".
  wnd_files::rename_btn_clicked_event(nullptr, f);
  text_ok("wide2");
  EXPECT_EQ(pop(), "Invalid Operation|\"wide2\"\nThe file already exists");
  EXPECT_TRUE(exists(local + "/wide.scan"));
  // New folder: created and focused; again: the already-exists pop-up with the typed name.
  wnd_files::new_btn_clicked_event(nullptr, f);
  text_ok("fresh");
  EXPECT_TRUE(fst::stdfs::is_directory(local + "/fresh"));
  ASSERT_NE(f->file_list->get_selected(), nullptr);
  EXPECT_EQ(std::string(f->file_list->get_selected()->path), local + "/fresh");
  wnd_files::new_btn_clicked_event(nullptr, f);
  text_ok("fresh");
  EXPECT_EQ(pop(), "Invalid Operation|\"fresh\"\nThe file already exists");
}

TEST_F(Files, NameRuleTable) {
  // These two sit on either side of the length limit: 31 characters and one more make 32 and are
  // accepted, while 32 and one more are refused.
  const std::string s31(31, 'a'), s32(32, 'a');
  struct row_t {
    const char* txt;
    const char* ins;
    int want;
  };
  // 0 accepts the insertion and 1 refuses it. The rule sees the text so far and the new piece, so
  // it can judge both length and characters; the last row shows that multi-byte UTF-8 text is
  // accepted.
  const row_t rows[] = {{"", "a", 0},   {"", ".", 1},          {"ab", ";", 1},        {"", "Z9_-", 0},
                        {"", "a b", 1}, {"", "(", 1},          {"", "@", 1},          {"", "/", 1},
                        {"", "\n", 1},  {s31.c_str(), "b", 0}, {s32.c_str(), "b", 1}, {"", "\xE4\xB8\xAD", 0}};
  for (const row_t& r : rows) {
    char rep[64] = {};
    EXPECT_EQ(wnd_files::filename_insert_rule(r.txt, r.ins, rep), r.want)
        << "\"" << r.txt << "\" + \"" << r.ins << "\"";
  }
}

TEST_F(Files, PictureFilterListsEveryScreenshotFormat) {
  for (const char* n : {"a.bmp", "b.png", "c.jpg", "d.txt"}) file(local + "/pics/" + n);
  folder(local + "/pics/sub");
  wnd_files* f = at(local + "/pics");
  // Setting the selection in code sends no event, so the test sends LV_EVENT_VALUE_CHANGED itself
  // to make the window apply the filter.
  lv_dropdown_set_selected(f->filter_list, 2);
  lv_event_send(f->filter_list, LV_EVENT_VALUE_CHANGED, nullptr);
  EXPECT_EQ(names(f->file_list), (std::vector<std::string>{"a.bmp", "b.png", "c.jpg"}));
  lv_dropdown_set_selected(f->filter_list, 1);
  lv_event_send(f->filter_list, LV_EVENT_VALUE_CHANGED, nullptr);
  EXPECT_EQ(names(f->file_list), std::vector<std::string>{"sub"});
}

TEST_F(Files, UpgradeChecksTheChecksumFile) {
  // The checksum file is named after the package up to its first dot, so "krax.v2.upg" needs
  // "krax.md5" and not "krax.v2.md5".
  const std::string pkg = local + "/pkg/krax.v2.upg";
  file(pkg, "#!/bin/sh\n");
  EXPECT_EQ(wnd_files::upgrade_start(pkg), nullptr);
  EXPECT_EQ(pop(), "Invalid Operation|\"krax.md5\"\nThe verification file does not exist");
  // An MD5 value has 32 hexadecimal digits. This one is a digit short, and the next has 32
  // characters but ends in "-", so length and content are tested apart.
  file(local + "/pkg/krax.md5", std::string(31, 'a'));
  EXPECT_EQ(wnd_files::upgrade_start(pkg), nullptr);
  EXPECT_EQ(pop(), "Invalid Operation|Invalid check value");
  file(local + "/pkg/krax.md5", std::string(31, 'a') + "-");
  EXPECT_EQ(wnd_files::upgrade_start(pkg), nullptr);
  EXPECT_EQ(pop(), "Invalid Operation|Invalid check value");
  // Neither this package nor a checksum file for it exists; the pop-up names the package, so that
  // check comes first.
  EXPECT_EQ(wnd_files::upgrade_start(local + "/pkg/gone.upg"), nullptr);
  EXPECT_EQ(pop(), "Invalid Operation|\"gone.upg\"\nFile does not exist");
}

// A package signed with the signing script and a key pair made here starts the task, which asks the
// package what it supports (the recording runner shows the run).
TEST_F(Files, SignedPackageStartsTheUpgrade) {
  const std::string script = std::string(KRAX_SOURCE_DIR) + "/scripts/sign-package";
  const std::string key = dir + "/key.pem";
  // The script runs with an argument vector, as the product runs programs: no shell reads the paths.
  std::string out;
  ASSERT_EQ(test_spawn::run({script, "keygen", key}, &out), 0);
  std::vector<uint8_t> pub;
  std::istringstream words(out);
  // keygen prints the public key as hexadecimal bytes separated by white space, and each word
  // becomes one byte of the 32 required.
  for (std::string w; words >> w;) pub.push_back(uint8_t(std::stoul(w, nullptr, 16)));
  ASSERT_EQ(pub.size(), 32u) << out;
  // The upgrade must check against the key pair made here, or the package signed below would not
  // match. The null at the end withdraws this key so that it does not reach later tests.
  fs::upgrade_set_public_key(pub.data());
  const std::string pkg = local + "/pkg/krax.v2.upg";
  file(pkg, "#!/bin/sh\n# image\n");
  // The task runs the package itself to ask what it supports, so the file needs the execute
  // permission.
  fst::stdfs::permissions(pkg, fst::stdfs::perms::owner_all);
  ASSERT_EQ(test_spawn::run({script, "sign", key, pkg}), 0);
  // A refused package gives null, as in the checksum checks; an accepted one gives the task's
  // progress counter, which the test follows to 100.
  std::atomic<int>* pct = wnd_files::upgrade_start(pkg);
  ASSERT_NE(pct, nullptr);
  EXPECT_TRUE(wait_for([pct] { return pct->load() == 100; }, 15000));
  bool mirs = false;
  for (const std::string& c : command_list()) mirs |= c.find("-MIRS") != std::string::npos;
  EXPECT_TRUE(mirs);
  fs::upgrade_set_public_key(nullptr);
}

// "Clear local disk" while the card holds the first of ten posted files: the screen does not wait, the
// posts are written first and cleared with the rest (no cleared file comes back), no hidden temporary file
// is left to be renamed into place later, and a file posted after the clearing began is written after it.
TEST_F(Files, ClearingWhileTheCardHoldsTenPostsLeavesNothingBehind) {
  const std::string app = plat::path("/run/media/mmcblk0p1/app_data");
  folder(app);
  // The name comes from the writer itself, so the leftover looks exactly like one of its
  // unfinished temporary files.
  const std::string stale = fs::replaced_file::temp_path(app + "/points.csv");
  file(stale, "a writing that never ended");
  // The hold must be in place before the first post, so that post_0.csv stops in the writer and
  // the later files queue up behind it.
  test_held_write::held_write hold("/post_0.csv");
  std::vector<std::string> posted;
  for (int i = 0; i < 10; i++) {
    // Even numbers go to the application folder and odd ones to the local disk, so the clearing
    // has to cover both places.
    posted.push_back((i % 2 ? local : app) + "/post_" + std::to_string(i) + ".csv");
    parm_store::post(posted.back(), "cleared data " + std::to_string(i));
  }
  // Without this check the clearing could start before the writer had taken up any file, and the
  // test would miss the case it is for.
  ASSERT_TRUE(hold.begun());
  std::atomic<bool> completed{false};
  wnd_files::clear_local_disk(
      "Deleting", [](void* d) { static_cast<std::atomic<bool>*>(d)->store(true); }, &completed);
  // The write is still held after the call has returned, which proves that the caller did not wait
  // for it.
  EXPECT_TRUE(hold.holding()) << "the clearing waited for the card";
  ASSERT_NE(dialog_progress_bar::instance, nullptr);
  // The path repeats one of the ten posts on purpose: its old content must be cleared while the
  // new content, posted later, must survive.
  const std::string after = app + "/post_2.csv";
  parm_store::post(after, "posted after the clearing");
  hold.release();
  ASSERT_TRUE(wait_idle());
  // wait_idle() covers the clearing and drain() the queued writes; the folders can be judged only
  // after both.
  ASSERT_TRUE(parm_store::drain());
  EXPECT_TRUE(completed.load());
  EXPECT_EQ(wnd_files::clear_pct.load(), 100);
  for (const std::string& p : posted) {
    if (p == after) continue;
    EXPECT_FALSE(exists(p)) << p << " came back after the clearing";
  }
  EXPECT_FALSE(exists(stale));
  std::vector<std::string> left;
  // Listing the whole folder also catches leftovers under names the test did not foresee, such as
  // a temporary file.
  for (const auto& e : stdfs::directory_iterator(app)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"post_2.csv"});
  EXPECT_EQ(read(after), "posted after the clearing");
}

}  // namespace
}  // namespace test_files
