// Input-device manager: start-up scan, hot-plug, class-wide enabling and key locks, simulated input fed
// from other threads.
#include <atomic>
#include <thread>

#include "tests/hardware/test_dev_input_fixture.h"

namespace test_dev_input_module {
namespace {

using namespace input_test;
using T = dev_input;
namespace dim = dev_input_module;
using list_t = std::vector<std::pair<std::string, T::type_t>>;

class DevInputModule : public InputEnv {
 protected:
  // The registered device with this name, found through the graphics library's device list.
  static dev_input* find(const std::string& name) {
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i)) {
      auto* d = (dev_input*)i->driver->user_data;
      if (d && d->dev_name == name) return d;
    }
    return nullptr;
  }
  void unplug(const std::string& node) {
    auto it = writers_.find(node);
    if (it != writers_.end()) {
      ::close(it->second);
      writers_.erase(it);
    }
    ASSERT_EQ(::unlink(plat::path("/dev/input/" + node).c_str()), 0);
  }
};

TEST_F(DevInputModule, SimulatedWritesNeedInit) {
  EXPECT_EQ(dim::write_sim_point(1, 2, 1), -22);
  EXPECT_EQ(dim::write_sim_keybd(128, 1), -22);
  dim::init();
  ASSERT_NE(dim::sim_touch.load(), nullptr);
  EXPECT_EQ(dim::sim_touch.load()->dev_name, "Sim_touch");
  EXPECT_EQ(dim::sim_keybd.load()->dev_name, "Sim_keypad");
  EXPECT_NE(lv_group_get_default(), nullptr);
  EXPECT_EQ(dim::write_sim_point(1, 2, 1), 0);
  EXPECT_EQ(dim::write_sim_keybd(128, 1), 0);
  lv_indev_data_t p = read(*dim::sim_touch.load());
  EXPECT_EQ(p.state, LV_INDEV_STATE_PRESSED);
  EXPECT_EQ(p.point.x, 1);
  lv_indev_data_t k = read(*dim::sim_keybd.load());
  EXPECT_EQ(k.key, 128u);
  EXPECT_EQ(k.state, LV_INDEV_STATE_PRESSED);
}

TEST_F(DevInputModule, ScanTakesOnlyUsableEventNodes) {
  make_dev("event0", "tca8418", BITS_KEYBD);
  make_dev("event1", "touch", BITS_TOUCH);
  make_dev("event10", "button", BITS_SYN_ONLY);  // unknown: dropped
  make_dev("mouse0", "legacy mouse", BITS_MOUSE);  // not an event node
  make_dev("js0", "joystick", BITS_KEYBD);
  stdfs::create_directories(plat::path("/dev/input/by-id"));
  stdfs::create_directories(plat::path("/dev/input/event7"));  // a folder, whatever its name
  testing::internal::CaptureStderr();
  dim::init();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(dim::device_list(),
            (list_t{{"/dev/input/event0", T::INPUT_DEV_KEYBD_PANEL}, {"/dev/input/event1", T::INPUT_DEV_TOUCH}}));
}

TEST_F(DevInputModule, HotPlugFollowsNodes) {
  dim::init();
  EXPECT_TRUE(dim::device_list().empty());
  // Several events in one read are all handled in the same pass.
  make_dev("event3", "usb mouse", BITS_MOUSE);
  make_dev("event4", "usb keyboard", BITS_KEYBD);
  std::ofstream(plat::path("/dev/input/mouse1")).flush();
  dim::task_handler();
  EXPECT_EQ(dim::device_list(),
            (list_t{{"/dev/input/event3", T::INPUT_DEV_MOUSE}, {"/dev/input/event4", T::INPUT_DEV_KEYBD}}));
  // A second mouse is dropped; pulling the first lets the next one register.
  make_dev("event5", "other mouse", BITS_MOUSE);
  testing::internal::CaptureStderr();
  dim::task_handler();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Mouse [/dev/input/event5], Number limited"), std::string::npos);
  EXPECT_EQ(dim::device_list().size(), 2u);
  dev_input* m = find("/dev/input/event3");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->mouse_cursor, nullptr);
  const uint32_t sys_children = lv_obj_get_child_cnt(lv_layer_sys());  // the cursor lives there
  unplug("event3");
  dim::task_handler();
  EXPECT_EQ(lv_obj_get_child_cnt(lv_layer_sys()), sys_children - 1);
  EXPECT_EQ(dim::device_list(), (list_t{{"/dev/input/event4", T::INPUT_DEV_KEYBD}}));
  EXPECT_EQ(T::get_mouse_num(), 0);
  EXPECT_EQ(find("/dev/input/event3"), nullptr);
  unplug("event5");
  make_dev("event5", "other mouse", BITS_MOUSE);
  dim::task_handler();
  EXPECT_EQ(dim::device_list().size(), 2u);
  EXPECT_EQ(T::get_mouse_num(), 1);
}

TEST_F(DevInputModule, NodeGoneBeforeItsTurnIsSkipped) {
  dim::init();
  make_dev("event3", "usb mouse", BITS_MOUSE);
  unplug("event3");
  dim::task_handler();
  EXPECT_TRUE(dim::device_list().empty());
  EXPECT_EQ(T::get_mouse_num(), 0);
}

// The host program may start before any stand-in device exists: the folder is made and watched, so a panel
// added later is taken; a node both read by the scan and reported by the watch is taken once.
TEST_F(DevInputModule, FolderMissingAtStartIsWatchedAndEachNodeTakenOnce) {
  stdfs::remove_all(plat::path("/dev/input"));
  dim::init();
  EXPECT_TRUE(stdfs::is_directory(plat::path("/dev/input")));
  make_dev("event0", "tca8418", BITS_KEYBD);
  dim::linux_edev_scan();
  dim::task_handler();
  EXPECT_EQ(dim::device_list(), (list_t{{"/dev/input/event0", T::INPUT_DEV_KEYBD_PANEL}}));
}

TEST_F(DevInputModule, NoWatchWhereTheFolderCannotBeButNothingBreaks) {
  stdfs::remove_all(plat::path("/dev/input"));
  std::ofstream(plat::path("/dev/input")).flush();  // a file where the folder belongs
  EXPECT_EQ(dim::linux_notify_init(), -1);
  dim::init();
  dim::task_handler();  // nothing to read
  EXPECT_TRUE(dim::device_list().empty());
}

TEST_F(DevInputModule, KeyLocksReachKeyboardClassDevices) {
  dim::init();
  EXPECT_TRUE(dim::get_key_state(128));  // no front panel and no keyboard: usable
  make_dev("event0", "tca8418", BITS_KEYBD);
  make_dev("event1", "touch", BITS_TOUCH);
  dim::task_handler();
  dim::set_key_state(128, false);
  EXPECT_FALSE(dim::get_key_state(128));
  EXPECT_TRUE(dim::get_key_state(129));
  EXPECT_FALSE(dim::get_key_state(65));  // outside the table
  dim::set_key_state(false);
  EXPECT_FALSE(dim::get_key_state(10));
  dim::set_key_state(true);
  EXPECT_TRUE(dim::get_key_state(128));

  dev_input* panel = find("/dev/input/event0");
  dev_input* touch = find("/dev/input/event1");
  ASSERT_TRUE(panel && touch);
  dim::enable_keypad(false);
  EXPECT_FALSE(panel->get_enable());
  EXPECT_TRUE(touch->get_enable());
  dim::set_key_state(128, false);  // also enables the keypads
  EXPECT_TRUE(panel->get_enable());
  dim::enable_touch(false);
  EXPECT_FALSE(touch->get_enable());
  EXPECT_TRUE(panel->get_enable());
  dim::enable_input(false);
  EXPECT_FALSE(panel->get_enable());
  EXPECT_TRUE(dim::sim_keybd.load()->get_enable());  // simulated devices are not affected
  dim::enable_input(true);
  EXPECT_TRUE(panel->get_enable() && touch->get_enable());
}

// A busy dialog's hold withholds the keys of keyboard-class devices (Esc passes), also of one plugged
// meanwhile, and leaves their enable state, the touch panel and the simulated keypad alone.
TEST_F(DevInputModule, HoldWithholdsKeyboardKeysOnly) {
  dim::init();
  make_dev("event0", "tca8418", BITS_KEYBD);
  dim::task_handler();
  dim::hold_keypad(true);
  make_dev("event4", "usb keyboard", BITS_KEYBD);
  dim::task_handler();
  for (const char* node : {"event0", "event4"}) {
    SCOPED_TRACE(node);
    dev_input* d = find(std::string("/dev/input/") + node);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->get_enable());
    write_events(node, {ev(EV_KEY, KEY_5, 1)});
    EXPECT_EQ(read(*d).key, uint32_t(KEY_CODE_LOCKED));
    write_events(node, {ev(EV_KEY, KEY_5, 0), ev(EV_KEY, KEY_ESC, 1)});
    (void)read(*d);
    EXPECT_EQ(read(*d).key, uint32_t(KEY_CODE_ESC));
    write_events(node, {ev(EV_KEY, KEY_ESC, 0)});
    (void)read(*d);
  }
  ASSERT_EQ(dim::write_sim_keybd('5', 1), 0);
  EXPECT_EQ(read(*dim::sim_keybd.load()).key, uint32_t('5'));
  dim::hold_keypad(false);
  write_events("event0", {ev(EV_KEY, KEY_5, 1)});
  EXPECT_EQ(read(*find("/dev/input/event0")).key, uint32_t('5'));
}

TEST_F(DevInputModule, DevicePluggedWhileLockedStartsUsable) {
  dim::init();
  make_dev("event0", "tca8418", BITS_KEYBD);
  dim::task_handler();
  dim::enable_input(false);
  dim::set_key_state(false);
  make_dev("event4", "usb keyboard", BITS_KEYBD);
  dim::task_handler();
  dev_input* kbd = find("/dev/input/event4");
  ASSERT_NE(kbd, nullptr);
  EXPECT_TRUE(kbd->get_enable());
  EXPECT_TRUE(kbd->get_key_state(128));
  EXPECT_FALSE(find("/dev/input/event0")->get_enable());
}

TEST_F(DevInputModule, ResetTouchDropsPendingEventsAndFingers) {
  dim::init();
  make_dev("event1", "touch", BITS_TOUCH);
  dim::task_handler();
  dev_input* touch = find("/dev/input/event1");
  ASSERT_NE(touch, nullptr);
  write_events("event1", {ev(EV_ABS, ABS_X, 50), ev(EV_KEY, BTN_TOUCH, 1)});
  ASSERT_EQ(read(*touch).state, LV_INDEV_STATE_PRESSED);
  write_events("event1", {ev(EV_ABS, ABS_X, 70), ev(EV_KEY, BTN_TOUCH, 1)});
  dim::reset_touch();
  lv_indev_data_t d = read(*touch);
  EXPECT_EQ(d.state, LV_INDEV_STATE_RELEASED);
  EXPECT_EQ(d.mt.cnt, 0u);
  EXPECT_EQ(d.point.x, 0);
  EXPECT_FALSE(d.continue_reading);
}

// Remote control feeds keys and touches and changes locks while the GUI thread reads and follows
// hot-plug; run under ThreadSanitizer as well.
TEST_F(DevInputModule, OtherThreadsFeedAndLockWhileTheGuiReads) {
  dim::init();
  make_dev("event0", "tca8418", BITS_KEYBD);
  dim::task_handler();
  constexpr int N = 2000;
  std::atomic<bool> done{false};
  std::thread scpi([&] {
    for (int i = 0; i < N; i++) {
      ASSERT_EQ(dim::write_sim_keybd(48 + i % 10, i & 1), 0);
      ASSERT_EQ(dim::write_sim_point(i % 1280, i % 800, i & 1), 0);
      dim::set_key_state(128, (i & 2) != 0);
      (void)dim::get_key_state(128);
      dim::enable_input((i & 4) != 0);
      if (i % 100 == 0) dim::sim_touch.load()->enable(true);
    }
    done = true;
  });
  int keys = 0;
  int round = 0;
  while (!done.load() || keys < 1) {
    lv_indev_data_t k = read(*dim::sim_keybd.load());
    if (k.key >= 48 && k.key <= 57) keys++;
    (void)read(*dim::sim_touch.load());
    if (dev_input* p = find("/dev/input/event0")) (void)read(*p);
    if (++round % 50 == 0) {
      make_dev("event9", "usb keyboard", BITS_KEYBD);
      dim::task_handler();
      unplug("event9");
      std::remove(plat::path("/dev/input/.event9.desc").c_str());
      dim::task_handler();
    }
  }
  scpi.join();
  EXPECT_GT(keys, 0);
  EXPECT_EQ(dim::device_list(), (list_t{{"/dev/input/event0", T::INPUT_DEV_KEYBD_PANEL}}));
}

}  // namespace
}  // namespace test_dev_input_module
