// Front-panel keys through the scripted keypad, window switching and power-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <linux/input.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "desk_fixture.h"
#include "hardware/dev_input_module.h"
#include "hardware/dev_input_src.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/mode_records/mode_layout.h"
#include "probes.h"
#include "tests/wait_until.h"
#include "ui/base/dialog_keypad.h"
#include "ui/spectrum/wnd_spec_chart.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace test_desk_keys {
namespace {

class Keys : public deskt::desk_t {
 protected:
  void SetUp() override {
    deskt::desk_t::SetUp();
    open_mode();
  }
  // A key held longer than the long-press time, then released.
  void long_press(uint32_t key) {
    key_down(key);
    run(1200);
    key_up();
    run(20);
  }
  lv_obj_t* focused() { return lv_group_get_focused(lv_group_get_default()); }
  bool mode_hidden() {
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    return w && lv_obj_has_flag(w->get_wnd(), LV_OBJ_FLAG_HIDDEN);
  }
};

// Page keys: 128 + n selects page n (the RTSA window offers no page 10: key 138 leaves the page); 139
// selects the sweep page and, outside the SA window, clicks nothing.
TEST_F(Keys, PageKeysSelectTheirPage) {
  desk->wnd_meas_open(RTSA);
  ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 10000));
  passes(5);
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  struct {
    uint32_t key;
    int page;
  } rows[] = {{128, 0}, {131, 3}, {138, 3}, {132, 4}, {139, 3}};
  for (auto& r : rows) {
    press_key(r.key);
    EXPECT_EQ(w->menu_page_get(), r.page) << "key " << r.key;
  }
  EXPECT_EQ(wnd_desktop::get_mode_wnd(), w);
}

// A page whose only choice is an option matrix, reached from the keys alone: the page key takes the key
// focus from the value button of the page shown before and gives it to the page list, Page Down moves it
// on to the matrix, Down steps from the chosen option to the next and Enter chooses it.
TEST_F(Keys, PageKeyThenNextDownEnterChooseAMatrixOption) {
  sys->mode_switch(RTSA);
  passes(1);
  ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 10000));
  passes(20);
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  uint8_t& view = rec(sys->app_parm->parm_RTSA).meas.base.meas_opt;
  ASSERT_EQ(view, 0);
  press_key(128);
  ASSERT_NE(menu_item::get_focused(), nullptr);
  press_key(135);
  EXPECT_EQ(w->menu_page_get(), 7);
  EXPECT_EQ(menu_item::get_focused(), nullptr);
  lv_obj_t* page_list = focused();
  press_key(LV_KEY_NEXT);
  EXPECT_NE(focused(), page_list);
  EXPECT_TRUE(lv_obj_check_type(focused(), &lv_btnmatrix_class));
  press_key(LV_KEY_DOWN);
  EXPECT_EQ(view, 0) << "stepping alone chooses nothing";
  press_key(LV_KEY_ENTER);
  EXPECT_EQ(view, 1);
  EXPECT_EQ(w->menu_page_get(), 8);
}

TEST_F(Keys, FileManagerKeyTwiceOpensAndCloses) {
  press_key(141);
  ASSERT_NE(wnd_desktop::get_misc_wnd(), nullptr);
  EXPECT_TRUE(lv_obj_has_state(desk->btn_func[2], LV_STATE_CHECKED));
  EXPECT_TRUE(mode_hidden());
  // A digit while an auxiliary window is open stays with the desktop: the focus does not move.
  lv_obj_t* f = focused();
  press_key('5');
  EXPECT_EQ(focused(), f);
  press_key(141);
  EXPECT_EQ(wnd_desktop::get_misc_wnd(), nullptr);
  EXPECT_FALSE(lv_obj_has_state(desk->btn_func[2], LV_STATE_CHECKED));
  EXPECT_FALSE(mode_hidden());
}

TEST_F(Keys, EscReturnsToLocalControl) {
  parm_base::dev_status.remote_lock = true;
  press_key(LV_KEY_ESC);
  EXPECT_FALSE(parm_base::dev_status.remote_lock.load());
}

TEST_F(Keys, AutoTuneKeyOutsideSaOnlyClosesTheAuxiliaryWindow) {
  sys->mode_switch(RTSA);
  passes(1);
  ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 10000));
  passes(20);
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  press_key(140);
  ASSERT_NE(wnd_desktop::get_misc_wnd(), nullptr);
  press_key(143);
  EXPECT_EQ(wnd_desktop::get_misc_wnd(), nullptr);
  EXPECT_EQ(wnd_desktop::get_mode_wnd(), w);
  for (const q_msg_t& m : drain()) EXPECT_NE(m.type, SYNC_MSG_AUTO_TUNE);
}

TEST_F(Keys, SaveKeyShortOpensTheSaveWindowLongTakesAScreenshot) {
  press_key(142);
  EXPECT_NE(wnd_desktop::get_misc_wnd(), nullptr);
  EXPECT_TRUE(lv_obj_has_state(desk->btn_func[5], LV_STATE_CHECKED));
  press_key(142);
  EXPECT_EQ(wnd_desktop::get_misc_wnd(), nullptr);
  long_press(142);
  EXPECT_EQ(wnd_desktop::get_misc_wnd(), nullptr);
  ASSERT_TRUE(wait_for([] { return desk_snap_pct.load() == 100; }, 5000));
  EXPECT_EQ(shots().size(), 1u);
}

TEST_F(Keys, UnknownKeyIsLogged) {
  testing::internal::CaptureStderr();
  press_key(148);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("do none on key: 148"), std::string::npos) << err;
}

TEST_F(Keys, HelpOpensFullScreenAndTheFullScreenButtonToggles) {
  lv_event_send(desk->btn_fullscreen, LV_EVENT_CLICKED, nullptr);
  EXPECT_TRUE(desk->full_screen);
  EXPECT_TRUE(lv_obj_has_flag(desk->menu_panel_obj(), LV_OBJ_FLAG_HIDDEN));
  EXPECT_EQ(lv_obj_get_style_bg_img_src(desk->btn_fullscreen, 0), desk->img_dsc_fullscreen[1]);
  lv_event_send(desk->btn_fullscreen, LV_EVENT_CLICKED, nullptr);
  EXPECT_FALSE(lv_obj_has_flag(desk->menu_panel_obj(), LV_OBJ_FLAG_HIDDEN));
  EXPECT_EQ(lv_obj_get_style_bg_img_src(desk->btn_fullscreen, 0), desk->img_dsc_fullscreen[0]);
  desk->wnd_help_open();
  EXPECT_TRUE(desk->full_screen);
  desk->wnd_misc_close();
  EXPECT_FALSE(desk->full_screen);
}

// The help window has no soft keys: its column, which would show the placeholders "BTN1" and "BTN2", stays
// hidden while it is open, whatever leaves full screen meanwhile (the escape key clearing the screen, the
// full-screen button); closed, the mode's column comes back.
TEST_F(Keys, TheHelpWindowKeepsItsMenuColumnHidden) {
  auto shown = [](lv_obj_t* o) {
    if (!o) return false;
    for (; o; o = lv_obj_get_parent(o))
      if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return false;
    return true;
  };
  const struct {
    const char* what;
    std::function<void()> act;
  } acts[] = {
      {"opened", [] {}},
      {"escape", [&] { press_key(LV_KEY_ESC); }},
      {"full-screen button", [&] { tap_obj(desk->btn_fullscreen); }},
      {"full-screen button again", [&] { tap_obj(desk->btn_fullscreen); }},
  };
  tap_obj(desk->btn_func[4]);
  passes(5);
  ASSERT_NE(wnd_desktop::get_misc_wnd(), nullptr);
  for (const auto& a : acts) {
    SCOPED_TRACE(a.what);
    a.act();
    passes(5);
    ASSERT_NE(wnd_desktop::get_misc_wnd(), nullptr) << "help stays open";
    EXPECT_FALSE(shown(find_label(lv_scr_act(), "BTN1")));
    EXPECT_FALSE(shown(find_label(lv_scr_act(), "BTN2")));
    EXPECT_FALSE(shown(desk->menu_panel_obj()));
    sync();
    lv_area_t help{};
    lv_obj_get_coords(wnd_desktop::get_misc_wnd()->get_wnd(), &help);
    EXPECT_GE(help.x2, SCR_W - 12) << "the help window takes the whole width";
  }
  tap_obj(desk->btn_func[4]);
  passes(5);
  EXPECT_EQ(wnd_desktop::get_misc_wnd(), nullptr);
  EXPECT_TRUE(shown(desk->menu_panel_obj()));
}

// A screenshot taken from the status panel with the help window open: once its file is written the
// "Snapshot" box goes within 2 s, also from what a remote client sees (the copy the web pictures and the
// screen queries read), although the help page stays still after the box has gone. Twice, the second time
// after one more frame, so that the last frame does not always land in the same of the driver's two
// buffers.
TEST_F(Keys, AScreenshotWithHelpOpenLeavesNoBoxOnTheScreen) {
  sys->app_parm->sys.pic_fmt = 0;  // BMP: a file of a known size when whole
  sys->app_parm->sys.pic_invert = 0;
  tap_obj(desk->btn_func[4]);
  passes(5);
  ASSERT_NE(wnd_desktop::get_misc_wnd(), nullptr);
  for (bool one_more_frame : {false, true}) {
    SCOPED_TRACE(one_more_frame ? "second screenshot" : "first screenshot");
    // Two whole frames put the still page in both of the driver's buffers.
    for (int i = 0; i < 2; i++) {
      lv_obj_invalidate(lv_scr_act());
      lv_refr_now(nullptr);
    }
    const std::vector<uint8_t> before = remote_copy();
    if (one_more_frame) {
      lv_obj_invalidate(desk->btn_func[4]);
      lv_refr_now(nullptr);
    }
    const size_t files = shots().size();
    tap_obj(desk->btn_func[1]);
    ASSERT_NE(dialog_progress_bar::instance, nullptr) << "the Snapshot box";
    lv_area_t box{};
    lv_obj_get_coords(lv_obj_get_child(dialog_progress_bar::instance->get_wnd(), 0), &box);
    passes(2);
    ASSERT_TRUE(wait_for([&] { return !same_in(remote_copy(), before, box); }, 5000))
        << "the box is seen while the file is written";
    // The GUI waits for the worker, so the frames drawn do not depend on how long it takes.
    ASSERT_TRUE(test_wait::until(
        [&] {
          size_t whole = 0;
          for (const std::string& f : shots()) {
            std::error_code ec;
            whole += std::filesystem::file_size(f, ec) == 4341814u;
          }
          return whole > files;
        },
        10000));
    const auto written = std::chrono::steady_clock::now();
    ASSERT_TRUE(test_wait::until([] { return desk_snap_pct.load() == 100; }, 10000));
    EXPECT_TRUE(wait_until([&] { return !dialog_progress_bar::instance && same_in(remote_copy(), before, box); },
                           written + test_wait::bound(std::chrono::seconds(2))))
        << "the box still seen 2 s (stretched by the suite's scale) after the file was written";
    EXPECT_EQ(dialog_progress_bar::instance, nullptr);
    ASSERT_TRUE(wait_for([] { return !dialog_progress_bar::instance; }, 5000));
  }
}

TEST_F(Keys, SaOpensItsOwnWindow) {
  EXPECT_NE(dynamic_cast<wnd_spectrum*>(wnd_desktop::get_mode_wnd()), nullptr);
  desk->wnd_meas_open(RTSA);
  EXPECT_EQ(dynamic_cast<wnd_spectrum*>(wnd_desktop::get_mode_wnd()), nullptr);
}

// A thread that keeps running (as the screen's and the transports' threads do) holds its malloc arena, and
// what it freed below a block still in use stays resident however long the run. The mode change, which
// frees a whole mode's objects, hands those pages back.
TEST_F(Keys, ModeChangeReturnsFreedHeapPagesToTheSystem) {
#if defined(KRAX_SANITIZED_ADDRESS) || defined(KRAX_SANITIZED_THREAD)
  GTEST_SKIP() << "a sanitizer's allocator replaces the C library's";
#else
  constexpr size_t k_block = 16 << 10, k_blocks = 1024;  // 16 MiB in blocks the arena serves itself
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // The resident pages of the blocks, counting only the pages wholly inside one.
  auto resident_pages = [page](const std::vector<char*>& blocks) {
    size_t n = 0;
    std::vector<unsigned char> in(k_block / page + 1);
    for (char* b : blocks) {
      const uintptr_t first = (reinterpret_cast<uintptr_t>(b) + page - 1) & ~(page - 1);
      const uintptr_t end = (reinterpret_cast<uintptr_t>(b) + k_block) & ~(page - 1);
      if (end <= first || mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) continue;
      for (uintptr_t k = 0; k < (end - first) / page; k++) n += in[k] & 1;
    }
    return n;
  };
  std::vector<char*> blocks;
  blocks.reserve(k_blocks);
  char* pin = nullptr;
  std::mutex m;
  std::condition_variable cv;
  bool freed = false, done = false;
  std::thread holder([&] {
    for (size_t i = 0; i < k_blocks; i++) {
      blocks.push_back(static_cast<char*>(std::malloc(k_block)));
      std::memset(blocks.back(), 1, k_block);
    }
    // One more block after them stays in use, so their room never joins the arena's top, whose end the
    // allocator gives back by itself.
    pin = static_cast<char*>(std::malloc(k_block));
    std::memset(pin, 1, k_block);
    for (char* b : blocks) std::free(b);
    std::unique_lock<std::mutex> g(m);
    freed = true;
    cv.notify_all();
    cv.wait(g, [&] { return done; });
    g.unlock();
    std::free(pin);
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return freed; });
  }
  const size_t pages = k_blocks * k_block / page;
  const size_t before = resident_pages(blocks);
  desk->wnd_meas_open(RTSA);
  const size_t after = resident_pages(blocks);
  {
    std::lock_guard<std::mutex> g(m);
    done = true;
  }
  cv.notify_all();
  holder.join();
  EXPECT_GT(before, pages * 3 / 4) << "freed, still resident before the change";
  EXPECT_LT(after, pages / 4) << "of " << pages << " pages";
  ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 30000));
#endif
}

TEST_F(Keys, OutOfRangeModeOpensTheGenericWindow) {
  desk->wnd_meas_open(static_cast<MODE>(7));
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->wnd_mode_type, static_cast<MODE>(7));
}

// Power-off with confirmation: the press and the release each reach the desktop; one overlay stays.
TEST_F(Keys, PowerKeyWithConfirmationLeavesOneOverlay) {
  sys->app_parm->sys.power_off_confirm = 1;
  press_key(147);
  ASSERT_NE(wnd_desktop::power_off_wnd, nullptr);
  EXPECT_EQ(lv_obj_get_child_cnt(lv_layer_top()), 1u);
  wnd_desktop::power_off_cancel_clicked(nullptr);
}

// The slider: released between the ends it returns to rest; past -46 it cancels; past 46 it powers off.
TEST_F(Keys, PowerSlider) {
  sys->app_parm->sys.power_off_confirm = 1;
  auto bar = [] { return lv_obj_get_child(wnd_desktop::power_off_wnd, 0); };
  auto drag_to = [&](int value) {
    lv_obj_t* b = bar();
    lv_obj_update_layout(b);
    lv_coord_t half = lv_obj_get_width(b) / 2;
    lv_coord_t cx = b->coords.x1 + half;
    lv_coord_t y = (b->coords.y1 + b->coords.y2) / 2;
    touch({{cx, y}});
    run(30);
    touch({{(lv_coord_t)(cx + value * half / 50), y}});
    run(30);
  };
  wnd_desktop::power_off_confirm();
  drag_to(20);
  EXPECT_TRUE(lv_obj_has_flag(lv_obj_get_child(bar(), 2), LV_OBJ_FLAG_HIDDEN));
  lift();
  run(30);
  ASSERT_NE(wnd_desktop::power_off_wnd, nullptr);
  EXPECT_FALSE(lv_obj_has_flag(lv_obj_get_child(bar(), 2), LV_OBJ_FLAG_HIDDEN));

  drag_to(-47);
  lift();
  run(30);
  EXPECT_EQ(wnd_desktop::power_off_wnd, nullptr);
  EXPECT_TRUE(command_list().empty());

  wnd_desktop::power_off_confirm();
  drag_to(47);
  lift();
  run(30);
  EXPECT_EQ(wnd_desktop::power_off_wnd, nullptr);
  ASSERT_TRUE(wait_for([this] { return !command_list().empty(); }, 5000));
  EXPECT_EQ(command_list(), std::vector<std::string>{"/sbin/poweroff"});
  EXPECT_TRUE(desk->timer_ref->paused);
  delete dialog_progress_bar::instance;
}

// The front panel as the program meets it, an event device (a FIFO stand-in), beside the fixture's keypad
// and the simulated keyboard of remote control.
class PanelKeys : public Keys {
 protected:
  void SetUp() override {
    Keys::SetUp();
    std::filesystem::create_directories(plat::path("/dev/input"));
    std::ofstream(plat::path("/dev/input/.event0.desc")) << "name: tca8418\nevbits: 13 00\n";
    ASSERT_EQ(mkfifo(plat::path("/dev/input/event0").c_str(), 0600), 0);
    edev_source_set(edev_source_host());
    dev_input_module::init();
    fd_ = ::open(plat::path("/dev/input/event0").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    delete dialog_progress_bar::instance;
    dialog_keypad::keypad_close(false);
    parm_base::dev_status.remote_lock = false;
    dev_input_module::deinit();
    edev_source_set(nullptr);
    if (fd_ >= 0) ::close(fd_);
    Keys::TearDown();
  }
  void panel(uint16_t code, int value) {
    struct input_event ev[2] = {};
    ev[0].type = EV_KEY;
    ev[0].code = code;
    ev[0].value = value;
    ev[1].type = EV_SYN;
    ASSERT_EQ(::write(fd_, ev, sizeof ev), (ssize_t)sizeof ev);
  }
  void panel_press(uint16_t code) {
    panel(code, 1);
    passes(6);
    panel(code, 0);
    passes(6);
  }
  static std::string typed() {
    return dialog_keypad::instance ? lv_textarea_get_text(dialog_keypad_probe::text_line(dialog_keypad::instance))
                                   : "(no keypad)";
  }
  // Opens the chart's third pop-up panel and, from its points item, the keypad.
  void open_popup_and_keypad() {
    auto* w = dynamic_cast<wnd_spectrum*>(wnd_desktop::get_mode_wnd());
    ASSERT_NE(w, nullptr);
    menu_item* bottom = chart_probe::bottom_item(w->get_spec_chart(), 2);
    ASSERT_NE(bottom, nullptr);
    tap_obj(menu_item_probe::btn(bottom));
    passes(10);
    ASSERT_FALSE(bottom->child_items.empty()) << "the pop-up panel opened";
    menu_item* points = bottom->child_items.back();
    for (int i = 0; i < 2 && !dialog_keypad::instance; i++) {
      tap_obj(menu_item_probe::btn(points));
      passes(10);
    }
    ASSERT_NE(dialog_keypad::instance, nullptr);
  }
  // Holds the save key on the panel until the screenshot is taken, then waits until its dialog is gone.
  void panel_screenshot() {
    const size_t before = shots().size();
    panel(KEY_ASPECT_RATIO, 1);
    passes(240);
    panel(KEY_ASPECT_RATIO, 0);
    passes(6);
    ASSERT_TRUE(wait_for([&] { return shots().size() > before; }, 10000));
    ASSERT_TRUE(wait_for([] { return desk_snap_pct.load() == 100 && !dialog_progress_bar::instance; }, 10000));
    passes(6);
  }

  int fd_ = -1;
};

// A screenshot held on the panel while the chart's pop-up panel and the keypad are open: afterwards the
// panel's digits and Backspace type into the keypad again, as remote control's do, also while a remote
// command has taken the remote lock (which leaves the panel's keys as they were).
TEST_F(PanelKeys, AfterAScreenshotThePanelTypesIntoTheOpenKeypad) {
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote lock taken by a command" : "local");
    open_popup_and_keypad();
    panel_press(KEY_1);
    ASSERT_EQ(typed(), "1");
    parm_base::dev_status.remote_lock = remote;
    panel_screenshot();
    ASSERT_NE(dialog_keypad::instance, nullptr);
    panel_press(KEY_5);
    EXPECT_EQ(typed(), "15");
    panel_press(KEY_BACKSPACE);
    panel_press(KEY_BACKSPACE);
    EXPECT_EQ(typed(), "");
    ASSERT_EQ(dev_input_module::write_sim_keybd('7', 1), 0);
    passes(6);
    ASSERT_EQ(dev_input_module::write_sim_keybd('7', 0), 0);
    passes(6);
    EXPECT_EQ(typed(), "7");
    parm_base::dev_status.remote_lock = false;
    panel_press(KEY_ESC);
    EXPECT_EQ(dialog_keypad::instance, nullptr);
  }
}

// The save key still held when the screenshot's dialog goes is not pressed anew: no second picture, and
// its release opens no save window.
TEST_F(PanelKeys, SaveKeyHeldBeyondTheScreenshotDialogActsOnce) {
  panel(KEY_ASPECT_RATIO, 1);
  passes(240);
  ASSERT_TRUE(wait_for([] { return dialog_progress_bar::instance != nullptr; }, 5000));
  ASSERT_TRUE(wait_for([] { return desk_snap_pct.load() == 100 && !dialog_progress_bar::instance; }, 10000));
  passes(240);
  panel(KEY_ASPECT_RATIO, 0);
  passes(20);
  EXPECT_EQ(shots().size(), 1u);
  EXPECT_EQ(wnd_desktop::get_misc_wnd(), nullptr);
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
}

}  // namespace

namespace {

// Mode switches every few passes while another thread reads the open window under the guard, as a
// remote query does: the reader sees either no window or a whole one of the mode it names.
TEST_F(Keys, ReaderUnderTheGuardDuringModeSwitches) {
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop) {
      std::lock_guard<wnd_mode_mutex> g(wnd_mode::mode_lock());
      if (wnd_mode* w = wnd_desktop::get_mode_wnd()) {
        MODE m = w->wnd_mode_type;
        EXPECT_LT(static_cast<int>(m), static_cast<int>(NUM));
        if (w->mtd_rst_data) (void)w->mtd_rst_data->info.uuid;
        reads++;
      }
    }
  });
  const MODE modes[] = {RTSA, AD, SA, VSA};
  for (MODE m : modes) {
    sys->mode_switch(m);
    passes(3);
    ASSERT_EQ(wnd_desktop::get_mode_wnd()->wnd_mode_type, m);
  }
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace test_desk_keys
