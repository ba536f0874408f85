// The modal dialogs: confirmation, file chooser, image viewer, progress and text entry.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hardware/dev_input_module.h"
#include "hardware/dev_input_src.h"
#include "method/img_enc.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_base.h"
#include "platform/platform.h"
#include "probes.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/filesystem/wnd_file_list.h"
#include "wnd_fixture.h"
#include "tests/wait_until.h"

namespace test_dialogs {
namespace {

namespace stdfs = std::filesystem;
using uit::wnd_t;

// Global because the dialog callbacks are plain functions. It outlives a test, so each test that
// checks it clears it first.
std::vector<std::string> log_;

// The data pointer is a string naming the dialog, so the log shows which dialog called as well as
// which callback.
void rec_close(dialog_confirm*, void* d) { log_.push_back(std::string("close ") + (const char*)d); }
void rec_enter(dialog_confirm*, void* d) { log_.push_back(std::string("enter ") + (const char*)d); }
void rec_user(lv_event_t*) { log_.push_back("user"); }

// ---- confirmation dialog -------------------------------------------------------------------------------

TEST_F(wnd_t, ok_runs_the_ok_then_the_close_callback_with_the_data) {
  log_.clear();
  auto* d = new dialog_confirm("Delete", rec_close, rec_enter, (void*)"one", {"Keep"}, {rec_user});
  EXPECT_EQ(dialog_confirm::get_instance(), d);
  sync();
  // find_label returns the text object; its parent is the button that takes the tap.
  tap_obj(lv_obj_get_parent(find_label(d->get_dialog(), "Keep")));
  EXPECT_EQ(log_, (std::vector<std::string>{"user"})) << "a user button leaves the dialog open";
  // Child 0 of the dialog is the head with title and close button, child 2 the row of buttons. The
  // tests here reach the buttons by these positions.
  lv_obj_t* btns = lv_obj_get_child(d->get_dialog(), 2);
  ASSERT_EQ(lv_obj_get_child_cnt(btns), 2u);
  tap_obj(lv_obj_get_child(btns, 0));  // OK is the first button made
  // The order matters: the OK callback runs while the dialog is still closing, and the close
  // callback follows it, both with the same data.
  EXPECT_EQ(log_, (std::vector<std::string>{"user", "enter one", "close one"}));
  EXPECT_EQ(dialog_confirm::get_instance(), nullptr);
}

TEST_F(wnd_t, a_second_dialog_closes_the_first_through_its_close_callback) {
  log_.clear();
  // The pointer is not kept, because making the second dialog closes this one. Its close callback
  // runs and its OK callback does not.
  new dialog_confirm("first", rec_close, rec_enter, (void*)"first");
  auto* second = new dialog_confirm("second", rec_close, rec_enter, (void*)"second");
  EXPECT_EQ(log_, (std::vector<std::string>{"close first"}));
  EXPECT_EQ(dialog_confirm::get_instance(), second);
  second->set_title("renamed");
  EXPECT_NE(find_label(second->get_dialog(), "renamed"), nullptr);
  sync();
  tap_obj(lv_obj_get_child(lv_obj_get_child(second->get_dialog(), 0), 1));  // the close button
  // The close button ends the dialog without an "enter second" entry, so closing never counts as
  // agreeing.
  EXPECT_EQ(log_, (std::vector<std::string>{"close first", "close second"}));
  EXPECT_EQ(dialog_confirm::get_instance(), nullptr);
}

// Without an OK callback the button row stays empty, and even the two user buttons passed in are
// not made.
TEST_F(wnd_t, without_an_ok_callback_only_the_close_button_exists) {
  auto* d = new dialog_confirm("info", nullptr, nullptr, nullptr, {"Keep", "Copy"}, {rec_user, rec_user});
  EXPECT_EQ(lv_obj_get_child_cnt(lv_obj_get_child(d->get_dialog(), 2)), 0u);
  lv_obj_t* head = lv_obj_get_child(d->get_dialog(), 0);
  EXPECT_EQ(lv_obj_get_child_cnt(head), 2u);  // title and close
  sync();
  // Sizes are valid only after the layout has been worked out, so it is forced before they are
  // measured.
  lv_obj_update_layout(d->get_cont());
  EXPECT_GE(lv_obj_get_width(d->get_cont()), 400);
  EXPECT_GE(lv_obj_get_height(d->get_cont()), 100);
  // The dimmed layer covers the screen.
  EXPECT_EQ(lv_obj_get_width(d->get_wnd()), 1280);
  // 153 of 255 is 60 % cover.
  EXPECT_EQ(lv_obj_get_style_bg_opa(d->get_wnd(), LV_PART_MAIN), 153);
  delete d;
}

// ---- image viewer --------------------------------------------------------------------------------------

void write_png(const std::string& path, uint32_t w, uint32_t h) {
  // The cast widens the product before it is computed, so large sizes do not overflow 32 bits.
  std::vector<uint32_t> px((size_t)w * h, 0xFF336699);
  uint32_t size = 0;
  uint8_t* f = img_encode_png(32, w, h, 0, (const uint8_t*)px.data(), nullptr, &size);
  // ASSERT needs a void function and leaves only this helper; the calling test goes on.
  ASSERT_NE(f, nullptr);
  std::ofstream(path, std::ios::binary).write((const char*)f, size);
  std::free(f);
}

void write_jpg(const std::string& path, uint32_t w, uint32_t h) {
  std::vector<uint32_t> px((size_t)w * h, 0xFF808080);
  uint32_t size = 0;
  // The encoder hands over a buffer that the caller must free, just as with PNG.
  uint8_t* f = img_encode_jpeg(32, w, h, 0, (const uint8_t*)px.data(), nullptr, &size, 80);
  ASSERT_NE(f, nullptr);
  std::ofstream(path, std::ios::binary).write((const char*)f, size);
  std::free(f);
}

// A 32-bit header for 2047 x 2047 pixels in a file of 100 bytes.
void write_short_bmp(const std::string& path) {
  bmp_header_t h;
  // 2047 stays one below the 2048 px width that brings the resolution message for d.jpg, so this
  // file gets as far as the format check. Its pixels would need 16,760,836 bytes.
  img_encode_bmp_header(&h, 2047, 2047, 32);
  // Both size fields agree with the real file, 54 bytes of header and 46 of data, so only the
  // picture's dimensions contradict its length.
  h.file.bfSize = 100;
  h.info.biSizeImage = 100 - 54;
  std::string bytes((const char*)&h, 54);
  bytes.resize(100, '\0');
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each file stands for one case: a.png must be shrunk, b.png fits, c.bmp has too little data,
// d.jpg is too wide, and notes.txt is no picture and takes no part in the ring. The buttons go
// through the pictures in the order a, b, c, d.
class viewer_t : public wnd_t {
 protected:
  void SetUp() override {
    wnd_t::SetUp();
    folder = dir + "/pictures";
    stdfs::create_directories(folder);
    write_png(folder + "/a.png", 1900, 500);
    write_png(folder + "/b.png", 800, 400);
    write_short_bmp(folder + "/c.bmp");
    write_jpg(folder + "/d.jpg", 2048, 16);
    std::ofstream(folder + "/notes.txt") << "not a picture";
  }
  void open(const std::string& file) {
    fs_node_t* rec = fs_node::new_node(file);
    dlg_img_viewer::viewer_open(rec, nullptr);
    // The node is freed as soon as viewer_open returns, so the viewer cannot rely on it later.
    fs_node::delete_node(rec);
    sync();
  }
  dialog_confirm* dlg() { return dialog_confirm::get_instance(); }
  // The first child is the picture or, after an error, a label with the message. It can change
  // with each step, so fetch it anew. A dialog must be open.
  lv_obj_t* shown() { return lv_obj_get_child(dlg()->get_cont(), 0); }
  std::string title() { return lv_label_get_text(lv_obj_get_child(lv_obj_get_child(dlg()->get_dialog(), 0), 0)); }
  void step(bool right) {
    // Child 1 of the container steps left and child 2 steps right.
    tap_obj(lv_obj_get_child(dlg()->get_cont(), right ? 2 : 1));
    sync();
  }
  std::string folder;
};

TEST_F(viewer_t, pictures_are_only_shrunk_and_the_buttons_step_in_a_ring) {
  open(folder + "/a.png");
  ASSERT_NE(dlg(), nullptr);
  EXPECT_EQ(title(), "a.png");
  ASSERT_TRUE(lv_obj_check_type(shown(), &lv_img_class));
  // LVGL counts 256 as full size, so 128 is half: 1900 px become 950.
  EXPECT_EQ(lv_img_get_zoom(shown()), 128);
  EXPECT_EQ(lv_obj_get_width(shown()), 950);
  EXPECT_EQ(lv_obj_get_child_cnt(dlg()->get_cont()), 3u);
  EXPECT_EQ(lv_obj_get_child_cnt(lv_obj_get_child(dlg()->get_dialog(), 2)), 0u) << "no OK button";

  struct {
    const char* name;
    const char* message;  // null: a picture
  } ring[] = {{"b.png", nullptr},
              {"c.bmp", "Image format error!"},
              {"d.jpg", "Image resolution exceeds limit!"},
              {"a.png", nullptr}};
  for (const auto& r : ring) {
    step(true);
    EXPECT_EQ(title(), r.name);
    // Still three children, the shown object and two buttons, so a step replaces the old picture
    // or message and does not pile up another.
    EXPECT_EQ(lv_obj_get_child_cnt(dlg()->get_cont()), 3u) << r.name;
    if (r.message) {
      ASSERT_TRUE(lv_obj_check_type(shown(), &lv_label_class)) << r.name;
      EXPECT_STREQ(lv_label_get_text(shown()), r.message);
    } else {
      ASSERT_TRUE(lv_obj_check_type(shown(), &lv_img_class)) << r.name;
    }
    if (std::string(r.name) == "b.png") {
      // At 800 px wide the picture fits, so it keeps its full size and is not enlarged to fill the
      // space.
      EXPECT_EQ(lv_img_get_zoom(shown()), LV_IMG_ZOOM_NONE);
      EXPECT_EQ(lv_obj_get_width(shown()), 800);
    }
  }
  // Four steps to the right ended on a.png again, so going left from here crosses the start of the
  // ring.
  step(false);
  EXPECT_EQ(title(), "d.jpg") << "left of the first is the last";
  step(false);
  EXPECT_EQ(title(), "c.bmp");
  delete dlg();  // releases the picture and the listing (ASan)
}

TEST_F(viewer_t, a_missing_file_opens_nothing_and_a_file_outside_the_listing_shows_no_picture) {
  testing::internal::CaptureStderr();
  // For a missing path the message on stderr is the only sign, as no dialog appears.
  open(folder + "/gone.png");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("\"" + folder + "/gone.png\" not exist"), std::string::npos);
  EXPECT_EQ(dlg(), nullptr);

  // This file exists, so the dialog opens, but the listing of pictures has no entry for it and a
  // label takes the picture's place.
  open(folder + "/notes.txt");
  ASSERT_NE(dlg(), nullptr);
  ASSERT_TRUE(lv_obj_check_type(shown(), &lv_label_class));
  EXPECT_STREQ(lv_label_get_text(shown()), "Unknown mistake!");
  step(true);  // nothing to step from
  EXPECT_STREQ(lv_label_get_text(shown()), "Unknown mistake!");
  delete dlg();
}

TEST_F(viewer_t, a_single_picture_has_no_ring) {
  // A folder of its own, since SetUp has already filled the other one with four pictures.
  const std::string alone = dir + "/alone";
  stdfs::create_directories(alone);
  write_png(alone + "/only.png", 10, 10);
  open(alone + "/only.png");
  step(true);
  step(false);
  EXPECT_EQ(title(), "only.png");
  // A 10 px picture is not enlarged either.
  EXPECT_EQ(lv_img_get_zoom(shown()), LV_IMG_ZOOM_NONE);
  delete dlg();
}

// ---- file chooser -------------------------------------------------------------------------------------------

TEST_F(viewer_t, the_chooser_holds_a_file_list_and_goes_with_its_dialog) {
  // The chooser is reached through dialog_confirm's instance, so it follows the same rule of one
  // open dialog and needs no pointer here.
  new dialog_file_choice("Open", [](std::string, void*) {}, nullptr, _dev_disk_t{folder, "LocalDisk", "", 0, 0, 0}, folder,
                         FS_PART_PNG);
  ASSERT_NE(dlg(), nullptr);
  sync();
  EXPECT_EQ(lv_obj_get_width(dlg()->get_cont()), 960);
  EXPECT_EQ(lv_obj_get_height(dlg()->get_cont()), 600);
  // The cast holds because the chooser stores its file list as the dialog's user data; with
  // another dialog open it would be wrong.
  auto* list = static_cast<wnd_file_list*>(dlg()->get_usr_data());
  ASSERT_NE(list, nullptr);
  // A disk outside the disk list shows the root of disk 0.
  EXPECT_EQ(list->get_path(), dev_disk::get_disk(0)->path);
  EXPECT_EQ(lv_obj_get_parent(list->get_wnd()), dlg()->get_cont());
  testing::internal::CaptureStderr();
  tap_obj(lv_obj_get_child(lv_obj_get_child(dlg()->get_dialog(), 0), 1));
  // The destructor's debug line proves that the close button destroyed the chooser and did not
  // just hide it. Changing that log text breaks this test.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[DBG][f: ~dialog_file_choice()"), std::string::npos);
  EXPECT_EQ(dlg(), nullptr);
}

// ---- progress dialog ------------------------------------------------------------------------------------

int completed = 0;
// Counts instead of setting a flag, so a completion that ran twice would show.
void on_complete(void*) { completed++; }
int cancels = 0;
int on_cancel() { return ++cancels; }

// Builds a keyboard out of a description file and a named pipe, so that tests can press keys and
// see whether an open dialog lets them through.
class progress_t : public wnd_t {
 protected:
  void SetUp() override {
    wnd_t::SetUp();
    completed = cancels = 0;
    stdfs::create_directories(plat::path("/dev/input"));
    std::ofstream(plat::path("/dev/input/.event1.desc")) << "name: usb keyboard\nevbits: 13 00\n";
    // The pipe takes the place of the device node: input_event records written into it arrive as
    // key events. It must exist before init() looks for devices.
    ASSERT_EQ(mkfifo(plat::path("/dev/input/event1").c_str(), 0600), 0);
    edev_source_set(edev_source_host());
    dev_input_module::init();
    // LVGL knows the keyboard only as an input device, so it is recognised by its read callback
    // and the dev_input object is taken from user_data.
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
      if (i->driver->read_cb == dev_input_edev::keybd_read) keyboard = (dev_input*)i->driver->user_data;
    ASSERT_NE(keyboard, nullptr);
    // Only a non-null address is wanted. It is static so that the pointer stays valid after SetUp,
    // but there is no parm_system behind it to read.
    static int sys_stand_in;
    window::parm_sys = reinterpret_cast<parm_system*>(&sys_stand_in);
  }
  void TearDown() override {
    // The dialog goes first, while the input module is still there, because closing it hands the
    // inputs back. Deleting null is harmless when none is open.
    delete dialog_progress_bar::instance;
    // The lock flag is shared state and would carry over into the next test.
    parm_base::dev_status.remote_lock = false;
    if (writer_ >= 0) ::close(writer_);
    dev_input_module::deinit();
    edev_source_set(nullptr);
    wnd_t::TearDown();
  }
  bool all_enabled() {
    // Covers the real keyboard, the simulated keyboard and touch, and the holding of keys; one of
    // them still blocked makes it false.
    return keyboard->get_enable() && dev_input_module::sim_keybd.load()->get_enable() &&
           dev_input_module::sim_touch.load()->get_enable() && !dev_input::keys_are_held();
  }
  // What the keyboard reports for a key pressed on it: the key, or the withheld code.
  uint32_t keyboard_gives(uint16_t code) {
    // Zeroed, so the second record becomes a plain sync report, which marks the end of one packet
    // of events.
    struct input_event ev[2] = {};
    ev[0].type = EV_KEY;
    ev[0].code = code;
    ev[0].value = 1;
    ev[1].type = EV_SYN;
    // Opened at the first key and kept open until TearDown, so the reader meets no end of file
    // between keys. Without blocking, the open fails at once if nobody reads the pipe, where a
    // normal open would hang.
    if (writer_ < 0) writer_ = ::open(plat::path("/dev/input/event1").c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(::write(writer_, ev, sizeof ev), (ssize_t)sizeof ev);
    lv_indev_data_t d{};
    do {
      // The driver is called directly, so the key comes back to the test and is not passed on to a
      // widget. The loop goes on until nothing is pending.
      keyboard->dev_drv.read_cb(&keyboard->dev_drv, &d);
    } while (d.continue_reading);
    // The release is sent and read as well, so no key stays down for the next call. The result is
    // still the code of the press.
    ev[0].value = 0;
    EXPECT_EQ(::write(writer_, ev, sizeof ev), (ssize_t)sizeof ev);
    lv_indev_data_t r{};
    do {
      keyboard->dev_drv.read_cb(&keyboard->dev_drv, &r);
    } while (r.continue_reading);
    return d.key;
  }
  int writer_ = -1;
  dev_input* keyboard = nullptr;
  // Atomic because a worker thread may write it while the GUI thread reads it. The dialog keeps
  // its address, so it must outlive the dialog; TearDown deletes the dialog before the fixture
  // ends.
  std::atomic<int> pct{0};
};

TEST_F(progress_t, the_bar_follows_the_worker_and_closes_above_ninety_nine) {
  new dialog_progress_bar("Copying", "3 files", &pct, on_cancel, on_complete, nullptr);
  dialog_progress_bar* d = dialog_progress_bar::instance;
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(all_enabled()) << "a bar blocks nothing";
  EXPECT_STREQ(lv_label_get_text(dialog_progress_probe::label(d)), "0 %");
  pct = 40;
  // The bar polls pct, so time has to pass before a new value shows.
  run(50);
  EXPECT_EQ(lv_bar_get_value(dialog_progress_probe::bar(d)), 40);
  EXPECT_STREQ(lv_label_get_text(dialog_progress_probe::label(d)), "40 %");
  sync();
  tap_obj(lv_obj_get_parent(find_label(d->get_wnd(), LV_SYMBOL_CLOSE)));
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(dialog_progress_bar::instance, d) << "cancel only asks the worker";
  pct = 99;
  // Waits longer than the other steps, to show that 99 keeps the dialog open and that it is not
  // merely slow to close.
  run(200);
  EXPECT_EQ(dialog_progress_bar::instance, d);
  EXPECT_EQ(completed, 0);
  pct = 100;
  run(50);
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  EXPECT_EQ(completed, 1);
}

// A box that closes over a page that then stays still must leave the remote copy as well, though nothing else
// is drawn after it; the second time one more frame was drawn while it was open, so each of the driver's two
// buffers held the box. A bar, not a spinner: nothing animates meanwhile.
TEST_F(progress_t, a_closed_box_leaves_the_remote_copy_of_a_still_screen) {
  for (bool one_more_frame : {false, true}) {
    SCOPED_TRACE(one_more_frame ? "one more frame" : "as opened");
    // Two full redraws put the still page into both of the driver's buffers before the reference
    // copy is taken.
    for (int i = 0; i < 2; i++) {
      lv_obj_invalidate(lv_scr_act());
      sync();
    }
    const std::vector<uint8_t> before = remote_copy();
    ASSERT_FALSE(before.empty());
    pct = 0;
    new dialog_progress_bar("Copying", "3 files", &pct, on_cancel, on_complete, nullptr);
    ASSERT_NE(dialog_progress_bar::instance, nullptr);
    lv_area_t box{};
    // The coordinates are saved now because the box no longer exists when the copies are compared.
    lv_obj_get_coords(lv_obj_get_child(dialog_progress_bar::instance->get_wnd(), 0), &box);
    sync();
    if (one_more_frame) {
      lv_obj_invalidate(lv_scr_act());
      sync();
    }
    pct = 100;
    run(200);
    ASSERT_EQ(dialog_progress_bar::instance, nullptr);
    // Only the box's area is compared, as that is where a leftover would be seen.
    EXPECT_TRUE(same_in(remote_copy(), before, box)) << "the closed box is still in the remote copy";
  }
}

TEST_F(progress_t, a_spinner_blocks_input_until_a_progress_dialog_goes) {
  // First shows that the key gets through with no dialog open, so the locked code below is the
  // spinner's doing.
  ASSERT_EQ(keyboard_gives(KEY_5), uint32_t('5'));
  // Called with neither a message nor a cancel callback, the dialog is a spinner, and that kind
  // blocks input.
  new dialog_progress_bar("Hardware Initialization", &pct, on_complete, nullptr);
  ASSERT_NE(dialog_progress_bar::instance, nullptr);
  EXPECT_EQ(keyboard_gives(KEY_5), uint32_t(KEY_CODE_LOCKED));
  EXPECT_EQ(keyboard_gives(KEY_ESC), uint32_t(KEY_CODE_ESC)) << "Esc always passes";
  EXPECT_FALSE(dev_input_module::sim_keybd.load()->get_enable());
  EXPECT_FALSE(dev_input_module::sim_touch.load()->get_enable());
  // A new dialog replaces it without its completion; the block goes on with the new spinner.
  new dialog_progress_bar("Loading", &pct, on_complete, nullptr);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(keyboard_gives(KEY_5), uint32_t(KEY_CODE_LOCKED));
  pct = 100;
  run(50);
  // One completion for two spinners: the replaced one never reports.
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(all_enabled());
  EXPECT_EQ(keyboard_gives(KEY_5), uint32_t('5'));
}

// The dialog gives the keypads back as the locks left them: off under a remote lock that switched input
// off (before or while it showed), usable when a remote command only raised the lock flag.
TEST_F(progress_t, closing_gives_the_keypads_back_as_the_locks_left_them) {
  // The first two switches say when input is turned off, before the dialog or while it shows. The
  // flag alone, as in the third row, does not lock the keyboard, so it is usable afterwards.
  struct {
    const char* what;
    bool off_before, off_during, flag, usable_after;
  } rows[] = {
      {"remote lock that switched input off", true, false, true, false},
      {"remote lock taken while it showed", false, true, true, false},
      {"lock flag raised by a remote command", false, false, true, true},
      {"local", false, false, false, true},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    parm_base::dev_status.remote_lock = r.flag;
    dev_input_module::enable_input(!r.off_before);
    new dialog_progress_bar("Saving", &pct, on_complete, nullptr);
    // Takes the lock behind the dialog's back; closing must not undo it, so the second row still
    // expects the locked code.
    if (r.off_during) dev_input_module::enable_input(false);
    delete dialog_progress_bar::instance;
    EXPECT_EQ(keyboard_gives(KEY_5), r.usable_after ? uint32_t('5') : uint32_t(KEY_CODE_LOCKED));
    // The simulated keyboard and touch come back in every row, even where the real keyboard stays
    // locked.
    EXPECT_TRUE(dev_input_module::sim_keybd.load()->get_enable());
    EXPECT_TRUE(dev_input_module::sim_touch.load()->get_enable());
    // Undoes this row's lock so that the next one starts from enabled input.
    dev_input_module::enable_input(true);
  }
  parm_base::dev_status.remote_lock = false;
}

TEST_F(progress_t, a_spinner_made_at_one_hundred_or_without_a_percentage_completes_at_once) {
  pct = 100;
  new dialog_progress_bar("Done", &pct, on_complete, nullptr);
  // The dialog is already gone when the constructor returns, so the pointer from new must not be
  // used.
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(all_enabled());
  testing::internal::CaptureStderr();
  new dialog_progress_bar("Lost", nullptr, on_complete, nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("pct variable pointer err"), std::string::npos);
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  // A null percentage can never reach 100, so it counts as finished at once; otherwise the block
  // would have no end.
  EXPECT_EQ(completed, 2);
  EXPECT_TRUE(all_enabled()) << "never left blocked";
  // No leftover window stays on the top layer, where it could cover the screen.
  EXPECT_EQ(lv_obj_get_child_cnt(lv_layer_top()), 0u);
}

TEST_F(progress_t, a_workers_percentage_and_messages_posted_from_other_threads_reach_the_gui_thread) {
  // The message text is compared in English further down.
  window::set_lg(LG_ENGLISH);
  sys_msg_clean();
  new dialog_progress_bar("Copying", &pct, on_cancel, on_complete, nullptr);
  std::thread worker([this] {
    // Relaxed order is enough, since the number is all that passes between the threads. The dialog
    // may miss values in between and needs only to see 100 at the end.
    for (int p = 0; p <= 100; p++) pct.store(p, std::memory_order_relaxed);
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; t++)
    posters.emplace_back([] {
      // Four threads post 25 messages each, 100 in all, many more than the list keeps.
      for (int i = 0; i < 25; i++) window::add_lg_msg(5, 0);
    });
  // The worker may start late on a loaded machine: the passes go on until the dialog completes, 10 s of
  // real time at most.
  const auto until = test_wait::deadline(std::chrono::seconds(10));
  while (dialog_progress_bar::instance && std::chrono::steady_clock::now() < until) run(50);
  worker.join();
  // The posters must be finished before counting, or a late message could still arrive.
  for (std::thread& t : posters) t.join();
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  EXPECT_EQ(completed, 1);
  int shown = 0;
  while (msg_t* m = sys_msg_get_latest()) {
    EXPECT_STREQ(m->cont, "was clipped to");
    // Deleting the message is what brings up the next one; without it the loop would not end.
    sys_msg_del(m);
    shown++;
  }
  EXPECT_EQ(shown, 11) << "the list keeps the newest eleven";
}

// ---- text dialog ------------------------------------------------------------------------------------------

std::vector<std::string> entered;
// The tag before the colon tells which dialog handed over the text.
void on_enter(void* d, std::string text) { entered.push_back(std::string((const char*)d) + ":" + text); }

TEST_F(wnd_t, the_text_dialog_hands_over_its_text_and_a_second_one_closes_the_first_without_ok) {
  entered.clear();
  auto* first = new dialog_text_edit("Rename", "Name", nullptr, on_enter, (void*)"first");
  first->set_text("old");
  // The first dialog closes here with "old" still in it, and that text is dropped.
  auto* second = new dialog_text_edit("New Folder", "Folder Name", nullptr, on_enter, (void*)"second");
  EXPECT_TRUE(entered.empty());
  EXPECT_EQ(dialog_text_edit::get_instance(), second);
  lv_obj_t* ta = dialog_text_probe::text(second);
  EXPECT_STREQ(lv_textarea_get_placeholder_text(ta), "Folder Name");
  sync();
  second->set_text("abc");
  tap_obj(lv_obj_get_parent(find_label(second->get_wnd(), "Clear")));
  EXPECT_STREQ(lv_textarea_get_text(ta), "");
  second->set_text("data_1");
  // OK closes the dialog after handing over the text, so ta is no longer valid from here on.
  tap_obj(lv_obj_get_parent(find_label(second->get_wnd(), LV_SYMBOL_OK)));
  EXPECT_EQ(entered, (std::vector<std::string>{"second:data_1"}));
  EXPECT_EQ(dialog_text_edit::get_instance(), nullptr);
}

TEST_F(wnd_t, the_keyboard_shows_for_a_touch_and_not_for_the_front_panel_keys) {
  auto* d = new dialog_text_edit("Name", "", nullptr, nullptr, nullptr);
  lv_obj_t* ta = dialog_text_probe::text(d);
  lv_obj_t* kb = dialog_text_probe::keyboard(d);
  sync();
  EXPECT_TRUE(lv_obj_has_flag(kb, LV_OBJ_FLAG_HIDDEN));
  // The touch on the text field brings up the on-screen keyboard and ties it to that field.
  tap_obj(ta);
  EXPECT_FALSE(lv_obj_has_flag(kb, LV_OBJ_FLAG_HIDDEN));
  EXPECT_EQ(lv_keyboard_get_textarea(kb), ta);
  delete d;

  // A fresh dialog, so the keyboard shown by the earlier touch plays no part.
  d = new dialog_text_edit("Name", "", nullptr, nullptr, nullptr);
  ta = dialog_text_probe::text(d);
  kb = dialog_text_probe::keyboard(d);
  lv_group_t* g = lv_group_get_default();
  // The number of presses is limited so that the loop ends even if the field never gets the focus;
  // the next check then reports it.
  for (int i = 0; i < 64 && lv_group_get_focused(g) != ta; i++) press_key(LV_KEY_NEXT);
  ASSERT_EQ(lv_group_get_focused(g), ta);
  EXPECT_TRUE(lv_obj_has_flag(kb, LV_OBJ_FLAG_HIDDEN));
  press_key('x');
  EXPECT_STREQ(lv_textarea_get_text(ta), "x");
  delete d;
}

}  // namespace
}  // namespace test_dialogs
