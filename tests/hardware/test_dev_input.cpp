// Input devices: key map, classification, pointer and key reads from stand-in event nodes, key locks and
// disabled devices, the per-class limits, simulated devices.
#include <algorithm>
#include <thread>

#include "tests/hardware/test_dev_input_fixture.h"

namespace test_dev_input {
namespace {

using namespace input_test;
using T = dev_input;

// The table pins single codes rather than a formula, because the mapping has gaps. KEY_F1 to
// KEY_F11 rows run from 128 to 138, but KEY_F12 gives 140, and 139 is reached through KEY_MENU
// passing unchanged. Main and keypad digits share one value, so KEY_7 and KEY_KP7 style pairs
// cannot be told apart after mapping: KEY_5 and KEY_KP5 both give '5'.
TEST(DevInputKeyMap, LinuxCodesToInstrumentCodes) {
  struct row_t {
    uint32_t linux_code;
    int lvgl;
  };
  const row_t rows[] = {
      {KEY_ESC, 27},        {KEY_1, '1'},        {KEY_5, '5'},         {KEY_9, '9'},       {KEY_0, '0'},
      {KEY_BACKSPACE, 8},   {KEY_ENTER, 10},     {KEY_KPENTER, 10},    {KEY_DOT, '.'},     {KEY_F1, 128},
      {KEY_F2, 129},        {KEY_F8, 135},       {KEY_F10, 137},       {KEY_KP7, '7'},     {KEY_KP8, '8'},
      {KEY_KP9, '9'},       {KEY_KPMINUS, 74},   {KEY_KP4, '4'},       {KEY_KP5, '5'},     {KEY_KP6, '6'},
      {KEY_KPPLUS, '-'},    {KEY_KP1, '1'},      {KEY_KP2, '2'},       {KEY_KP3, '3'},     {KEY_KP0, '0'},
      {KEY_F11, 138},       {KEY_F12, 140},      {KEY_HOME, 143},      {KEY_UP, 17},       {KEY_PAGEUP, 11},
      {KEY_LEFT, 20},       {KEY_RIGHT, 19},     {KEY_END, 144},       {KEY_DOWN, 18},     {KEY_PAGEDOWN, 9},
      {KEY_INSERT, 145},    {KEY_DELETE, 146},   {KEY_PAUSE, 147},     {KEY_ASPECT_RATIO, 142},
      // Unlisted codes pass unchanged, so 139 (KEY_MENU) arrives as the instrument key 139.
      {KEY_MENU, 139},      {KEY_A, KEY_A},      {KEY_MINUS, KEY_MINUS}, {0, 0},           {0xFFFF, 0xFFFF},
  };
  for (const row_t& r : rows) EXPECT_EQ(dev_input_edev::key_to_lvgl_key(r.linux_code), r.lvgl) << r.linux_code;
}

TEST(DevInputKeyMap, LockTableHoldsThirtySixDistinctKeysWithoutPower) {
  // The 38 is the table's length written out by hand, here and in the count below. It has to
  // change together with key_word_list, or these lines read too few entries or run past the end.
  std::vector<int> v(key_word_list, key_word_list + 38);
  // std::unique merges only neighbours, so the copy is sorted first. 38 entries with 36 distinct
  // values means that two entries are repeats.
  std::sort(v.begin(), v.end());
  EXPECT_EQ(std::unique(v.begin(), v.end()) - v.begin(), 36);
  EXPECT_EQ(std::count(key_word_list, key_word_list + 38, 147), 0);
}

// A description needs both a name and at least one byte of event bits. Bytes are hexadecimal,
// separated by spaces, with an optional 0x prefix: "0x0b 00 ff" gives three bytes. A non-hex digit
// (1g) or a value wider than a byte (123) refuses the whole text with -22 instead of yielding what
// was parsed up to there.
TEST(DevInputDesc, ParsesAndRefuses) {
  std::string name;
  std::vector<uint8_t> bits;
  ASSERT_EQ(edev_desc_parse("name: My Pad\nevbits: 0x0b 00 ff\n", name, bits), 0);
  EXPECT_EQ(name, "My Pad");
  EXPECT_EQ(bits, (std::vector<uint8_t>{0x0b, 0x00, 0xff}));
  for (const char* bad : {"name: x\n", "evbits: 07\n", "name: x\nevbits:\n", "name: x\nevbits: 1g\n",
                          "name: x\nevbits: 123\n", "name:\nevbits: 07\n", ""})
    EXPECT_EQ(edev_desc_parse(bad, name, bits), -22) << bad;
}

using DevInput = InputEnv;

// The type comes from the event-type bits unless the name contains tca8418 in either case. Bit n
// of the first byte stands for event type n: 07 is SYN, KEY and REL, a mouse; 0b has ABS in place
// of REL, a touch panel. 0f has both REL and ABS and fits neither class.
TEST_F(DevInput, ClassifiesFromNameAndEventTypes) {
  struct row_t {
    const char* name;
    const char* bits;
    T::type_t type;
  } rows[] = {
      {"TCA8418 Keypad", "01", T::INPUT_DEV_KEYBD_PANEL},  // the name decides, whatever the bits
      {"tca8418", BITS_MOUSE, T::INPUT_DEV_KEYBD_PANEL},
      {"USB Mouse", BITS_MOUSE, T::INPUT_DEV_MOUSE},
      {"Goodix Touch", BITS_TOUCH, T::INPUT_DEV_TOUCH},
      {"USB Keyboard", BITS_KEYBD, T::INPUT_DEV_KEYBD},
      {"Power Button", BITS_SYN_ONLY, T::INPUT_DEV_INVALID},
      {"Joystick", "0f", T::INPUT_DEV_INVALID},  // keys, relative and absolute together
  };
  // A fresh node name for each row, since mkfifo fails on a path that exists. The device itself
  // dies at the end of each pass, so an earlier row never counts towards the limit of one mouse
  // and one keyboard.
  int n = 0;
  for (const row_t& r : rows) {
    std::string node = "event" + std::to_string(n++);
    make_dev(node, r.name, r.bits);
    testing::internal::CaptureStderr();
    dev_input_edev d("/dev/input/" + node);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.get_type(), r.type) << r.name;
    // A refused device holds no resources: it is not registered with the graphics library and its
    // descriptor is negative.
    EXPECT_EQ(d.indev != nullptr, r.type != T::INPUT_DEV_INVALID) << r.name;
    EXPECT_EQ(d.dev_fd >= 0, r.type != T::INPUT_DEV_INVALID) << r.name;
    if (r.type == T::INPUT_DEV_INVALID) {
      EXPECT_NE(err.find("Unkow Device: "), std::string::npos);
    }
  }
}

// 0x21 has bits 0 and 5 set, hence two types in the log. The bracket shows byte index, byte value,
// bit number and mask: type 5 lies in byte 0, bit 05, mask 20, all from the byte 21. The name is
// logged in lower case.
TEST_F(DevInput, UnknownDeviceLogsItsEventTypes) {
  make_dev("event0", "Power Button", "21 00");  // EV_SYN and EV_SW
  testing::internal::CaptureStderr();
  dev_input_edev d("/dev/input/event0");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unkow Device: power button\r\n"), std::string::npos) << err;
  EXPECT_NE(err.find("ev_bit: ev: 2: EV_SYN[0,21.00,01], EV_SW[0,21.05,20], \r\n"), std::string::npos) << err;
}

// Unlike a device of unknown type, one that cannot be opened writes nothing to the log.
TEST_F(DevInput, UnopenableDeviceIsDroppedSilently) {
  testing::internal::CaptureStderr();
  dev_input_edev missing("/dev/input/event9");  // no node, no description
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(missing.get_type(), T::INPUT_DEV_INVALID);
  EXPECT_EQ(missing.dev_fd, -1);
  EXPECT_EQ(err, "");
}

TEST_F(DevInput, RegularFileStandInCarriesRecords) {
  make_dev("event1", "touch", BITS_TOUCH, false);
  const struct input_event evs[] = {ev(EV_ABS, ABS_X, 12), ev(EV_ABS, ABS_Y, 34), ev(EV_KEY, BTN_TOUCH, 1)};
  {
    std::ofstream f(plat::path("/dev/input/event1"), std::ios::binary);
    f.write((const char*)evs, sizeof(evs));
    f.write((const char*)evs, 5);  // a torn record at the end is never an event
  }
  // A regular file can be filled before the device opens it. The first read takes the three whole
  // records; the second finds only the 5 torn bytes, reports nothing more to read and keeps the
  // last point.
  dev_input_edev d("/dev/input/event1");
  lv_indev_data_t data = read(d);
  EXPECT_EQ(data.state, LV_INDEV_STATE_PRESSED);
  EXPECT_EQ(data.point.x, 12);
  EXPECT_EQ(data.point.y, 34);
  data = read(d);
  EXPECT_FALSE(data.continue_reading);
  EXPECT_EQ(data.point.x, 12);
}

// A coordinate at or past the screen size becomes the size minus 2, not the last pixel: x 1280 and
// 5000 both give 1278, while 1279 is still on the screen and passes as it is. Negative values
// become 0.
TEST_F(DevInput, TouchCoordinatesAreClampedToTheScreen) {
  make_dev("event1", "touch", BITS_TOUCH);
  // The device has to exist before the first write_events: the helper opens the FIFO for writing
  // without blocking, which fails while no reader has it open.
  dev_input_edev d("/dev/input/event1");
  struct row_t {
    int x, y, want_x, want_y;
  } rows[] = {{1280, 800, 1278, 798}, {5000, 799, 1278, 799}, {-3, -1, 0, 0}, {1279, 0, 1279, 0}, {640, 400, 640, 400}};
  for (const row_t& r : rows) {
    write_events("event1", {ev(EV_ABS, ABS_X, r.x), ev(EV_ABS, ABS_Y, r.y), ev(EV_SYN, SYN_REPORT, 0)});
    lv_indev_data_t data = read(d);
    EXPECT_EQ(data.point.x, r.want_x);
    EXPECT_EQ(data.point.y, r.want_y);
    EXPECT_FALSE(data.continue_reading);
  }
}

// A read stops at a BTN_TOUCH change instead of draining the batch. Otherwise a quick tap whose
// press and release are already queued would collapse into its final state, and the graphics
// library would never see the press. continue_reading asks the library to call again at once for
// the rest.
TEST_F(DevInput, PressAndReleaseInOneBatchAreTwoReads) {
  make_dev("event1", "touch", BITS_TOUCH);
  dev_input_edev d("/dev/input/event1");
  write_events("event1", {ev(EV_ABS, ABS_MT_SLOT, 0), ev(EV_ABS, ABS_MT_TRACKING_ID, 7),
                          ev(EV_ABS, ABS_MT_POSITION_X, 100), ev(EV_ABS, ABS_MT_POSITION_Y, 200),
                          ev(EV_KEY, BTN_TOUCH, 1), ev(EV_SYN, SYN_REPORT, 0), ev(EV_KEY, BTN_TOUCH, 0),
                          ev(EV_ABS, ABS_MT_TRACKING_ID, -1), ev(EV_SYN, SYN_REPORT, 0)});
  lv_indev_data_t first = read(d);
  EXPECT_EQ(first.state, LV_INDEV_STATE_PRESSED);
  EXPECT_TRUE(first.continue_reading);
  EXPECT_EQ(first.mt.cnt, 1u);
  EXPECT_EQ(first.mt.pt[0].x, 100);
  EXPECT_EQ(first.mt.pt[0].y, 200);
  lv_indev_data_t second = read(d);
  EXPECT_EQ(second.state, LV_INDEV_STATE_RELEASED);
  EXPECT_TRUE(second.continue_reading);
  // The tracking ID of -1 stands after the BTN_TOUCH release in the batch, yet the read that
  // reports the release already has no points.
  EXPECT_EQ(second.mt.cnt, 0u);
  lv_indev_data_t third = read(d);  // nothing left
  EXPECT_FALSE(third.continue_reading);
  EXPECT_EQ(third.state, LV_INDEV_STATE_RELEASED);
}

// Fingers go down in slot order, so slot 0 is the oldest. At most two points are reported, but the
// third finger must still be tracked: when slot 0 lifts, slots 1 and 2 move up as the first and
// second point without any new position events for them.
TEST_F(DevInput, ThreeFingersReportTheTwoOldest) {
  make_dev("event1", "touch", BITS_TOUCH);
  dev_input_edev d("/dev/input/event1");
  // The helper leaves out SYN_REPORT so that several fingers can be written under one report.
  auto finger = [](int slot, int x, int y) {
    return std::vector<struct input_event>{ev(EV_ABS, ABS_MT_SLOT, slot), ev(EV_ABS, ABS_MT_TRACKING_ID, 10 + slot),
                                           ev(EV_ABS, ABS_MT_POSITION_X, x), ev(EV_ABS, ABS_MT_POSITION_Y, y)};
  };
  write_events("event1", finger(0, 10, 11));
  // The press is read on its own first, because a read ends at BTN_TOUCH and would leave the later
  // fingers for another call. The pressed state then carries over to the reads below, which
  // contain no key event.
  write_events("event1", {ev(EV_KEY, BTN_TOUCH, 1)});
  ASSERT_EQ(read(d).state, LV_INDEV_STATE_PRESSED);
  write_events("event1", finger(1, 20, 21));
  write_events("event1", finger(2, 30, 31));
  write_events("event1", {ev(EV_SYN, SYN_REPORT, 0)});
  lv_indev_data_t three = read(d);
  EXPECT_EQ(three.mt.cnt, 2u);
  EXPECT_EQ(three.mt.pt[0].x, 10);
  EXPECT_EQ(three.mt.pt[1].x, 20);
  EXPECT_EQ(three.state, LV_INDEV_STATE_PRESSED);
  // Lifting the first brings the third into the second point.
  write_events("event1", {ev(EV_ABS, ABS_MT_SLOT, 0), ev(EV_ABS, ABS_MT_TRACKING_ID, -1), ev(EV_SYN, SYN_REPORT, 0)});
  lv_indev_data_t two = read(d);
  EXPECT_EQ(two.mt.cnt, 2u);
  EXPECT_EQ(two.mt.pt[0].x, 20);
  EXPECT_EQ(two.mt.pt[1].x, 30);
  EXPECT_EQ(two.mt.pt[1].y, 31);
}

// A FIFO may deliver a record in pieces, so the bytes received so far must survive from one read
// to the next. Dropping them would also shift the start of each record that follows.
TEST_F(DevInput, PartialRecordWaitsForTheRest) {
  make_dev("event1", "touch", BITS_TOUCH);
  dev_input_edev d("/dev/input/event1");
  struct input_event e = ev(EV_ABS, ABS_X, 321);
  const auto* b = (const uint8_t*)&e;
  // The cuts fit the 24-byte record of 64-bit Linux and leave 23, 14 and 1 bytes for the second
  // write. A record shorter than 23 bytes would make the remaining length wrap around.
  for (size_t cut : {1u, 10u, 23u}) {
    write_bytes("event1", b, cut);
    lv_indev_data_t part = read(d);
    EXPECT_EQ(part.point.x, 0) << cut;  // the first bytes alone are no event
    write_bytes("event1", b + cut, sizeof(e) - cut);
    EXPECT_EQ(read(d).point.x, 321) << cut;
    // Puts x back to 0, so that the check after the next partial write can tell an unread event
    // from a stale 321.
    write_events("event1", {ev(EV_ABS, ABS_X, 0)});
    EXPECT_EQ(read(d).point.x, 0);
  }
}

// Relative moves add up inside one read: 50 - 20 gives x 30.
TEST_F(DevInput, MouseMovesRelativelyAndClicks) {
  make_dev("event2", "mouse", BITS_MOUSE);
  dev_input_edev m("/dev/input/event2");
  ASSERT_EQ(m.get_type(), T::INPUT_DEV_MOUSE);
  EXPECT_NE(m.mouse_cursor, nullptr);
  write_events("event2", {ev(EV_REL, REL_X, 50), ev(EV_REL, REL_Y, 60), ev(EV_REL, REL_X, -20)});
  lv_indev_data_t moved = read(m);
  EXPECT_EQ(moved.point.x, 30);
  EXPECT_EQ(moved.point.y, 60);
  EXPECT_EQ(moved.state, LV_INDEV_STATE_RELEASED);
  EXPECT_EQ(moved.mt.cnt, 1u);  // slot 0 once the mouse moved
  // The two moves sum to 4000000000, beyond the 32-bit signed maximum of 2147483647. The position
  // must therefore be limited after each step or summed in a wider type; a plain int sum would
  // overflow instead of stopping at 1278.
  write_events("event2", {ev(EV_REL, REL_X, 2000000000), ev(EV_REL, REL_X, 2000000000), ev(EV_KEY, BTN_LEFT, 1)});
  lv_indev_data_t click = read(m);
  EXPECT_EQ(click.point.x, 1278);
  EXPECT_EQ(click.state, LV_INDEV_STATE_PRESSED);
  write_events("event2", {ev(EV_KEY, BTN_RIGHT, 1), ev(EV_KEY, BTN_LEFT, 0)});  // other buttons ignored
  EXPECT_EQ(read(m).state, LV_INDEV_STATE_RELEASED);
}

// The limit counts living devices, so the order of construction decides: the first mouse and the
// first keyboard win, and later ones are refused with a log line. The keypad has keyboard bits but
// is classified by its name, so it registers beside them.
TEST_F(DevInput, OneMouseAndOneKeyboardAtMost) {
  make_dev("event2", "mouse a", BITS_MOUSE);
  make_dev("event3", "mouse b", BITS_MOUSE);
  make_dev("event4", "kbd a", BITS_KEYBD);
  make_dev("event5", "kbd b", BITS_KEYBD);
  make_dev("event6", "tca8418", BITS_KEYBD);
  {
    dev_input_edev m1("/dev/input/event2");
    dev_input_edev k1("/dev/input/event4");
    testing::internal::CaptureStderr();
    dev_input_edev m2("/dev/input/event3");
    dev_input_edev k2("/dev/input/event5");
    dev_input_edev panel("/dev/input/event6");  // not counted
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Mouse [/dev/input/event3], Number limited\r\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Keyboard [/dev/input/event5], Number limited\r\n"), std::string::npos) << err;
    EXPECT_EQ(m2.get_type(), T::INPUT_DEV_INVALID);
    EXPECT_EQ(k2.get_type(), T::INPUT_DEV_INVALID);
    EXPECT_EQ(m2.indev, nullptr);
    EXPECT_EQ(panel.get_type(), T::INPUT_DEV_KEYBD_PANEL);
    EXPECT_EQ(T::get_mouse_num(), 1);
    EXPECT_EQ(T::get_keybd_num(), 1);
    write_events("event2", {ev(EV_REL, REL_X, 5)});  // the first keeps working
    EXPECT_EQ(read(m1).point.x, 5);
  }
  // Leaving the scope destroyed the refused devices as well as the accepted ones. Counts of
  // exactly 0 show that a refused device, which never raised its count, does not lower it either.
  // The node refused before can now register.
  EXPECT_EQ(T::get_mouse_num(), 0);
  EXPECT_EQ(T::get_keybd_num(), 0);
  dev_input_edev again("/dev/input/event3");
  EXPECT_EQ(again.get_type(), T::INPUT_DEV_MOUSE);
}

// Each whole event ends a read and sets continue_reading, even the last one queued, so a caller
// makes one extra call that finds nothing and returns false.
TEST_F(DevInput, KeypadReadsOneEventPerCall) {
  make_dev("event6", "tca8418-keypad", BITS_KEYBD);
  dev_input_edev p("/dev/input/event6");
  write_events("event6", {ev(EV_MSC, MSC_SCAN, 4), ev(EV_KEY, KEY_F1, 1), ev(EV_KEY, KEY_F1, 2), ev(EV_KEY, KEY_F1, 0)});
  lv_indev_data_t msc = read(p);  // other types change nothing but still count as read
  EXPECT_TRUE(msc.continue_reading);
  EXPECT_EQ(msc.key, 0u);
  lv_indev_data_t press = read(p);
  EXPECT_EQ(press.key, 128u);
  EXPECT_EQ(press.state, LV_INDEV_STATE_PRESSED);
  EXPECT_EQ(read(p).state, LV_INDEV_STATE_PRESSED);  // a repeat counts as pressed
  lv_indev_data_t rel = read(p);
  EXPECT_EQ(rel.state, LV_INDEV_STATE_RELEASED);
  EXPECT_TRUE(rel.continue_reading);
  EXPECT_FALSE(read(p).continue_reading);
}

// What a keypad reports for a key under a lock table and enable state.
TEST_F(DevInput, KeyLocksAndDisabledDevices) {
  // A withheld key reads as 148 and released, so a press never reaches the screen under its own
  // code. With the device enabled, only the lock table decides, except that ESC passes even when
  // locked. With it disabled, ESC (27) and power (147) pass and the other keys tried here are
  // withheld.
  struct row_t {
    bool enabled;
    int locked_key;  // 0: none
    int key;
    uint32_t want_key;
    lv_indev_state_t want_state;
  } rows[] = {
      {true, 0, 128, 128, LV_INDEV_STATE_PRESSED},
      {true, 128, 128, 148, LV_INDEV_STATE_RELEASED},   // FREQ locked
      {true, 128, 129, 129, LV_INDEV_STATE_PRESSED},    // other keys pass
      {true, 27, 27, 27, LV_INDEV_STATE_PRESSED},       // ESC locked still works
      {true, 0, 147, 147, LV_INDEV_STATE_PRESSED},      // power is never in the table
      {true, 0, 65, 65, LV_INDEV_STATE_PRESSED},        // keys outside the table pass
      {false, 0, 27, 27, LV_INDEV_STATE_PRESSED},       // disabled: ESC passes
      {false, 0, 147, 147, LV_INDEV_STATE_PRESSED},     // disabled: power passes
      {false, 0, 128, 148, LV_INDEV_STATE_RELEASED},
      {false, 0, 65, 148, LV_INDEV_STATE_RELEASED},
  };
  for (const row_t& r : rows) {
    dev_input_sim k("k", T::INPUT_DEV_KEYBD_PANEL);
    // Order matters: locking a key also enables the device, so enable() comes after it and has the
    // last word. The key is queued last, because enabling resets input that is already waiting.
    if (r.locked_key) {
      ASSERT_EQ(k.set_key_state(r.locked_key, false), 0);
    }
    k.enable(r.enabled);
    k.add_key(r.key, 1);
    lv_indev_data_t d = read(k);
    EXPECT_EQ(d.key, r.want_key) << r.key << (r.enabled ? " enabled" : " disabled");
    EXPECT_EQ(d.state, r.want_state) << r.key;
  }
}

TEST_F(DevInput, LockTableOperations) {
  dev_input_sim k("k", T::INPUT_DEV_KEYBD_SIM);
  EXPECT_TRUE(k.get_key_state(128));  // registration opened every key
  // 65 is not in the table, so it cannot be locked and its state reads false. That false does not
  // mean withheld: the rows above show an enabled device passing 65.
  EXPECT_EQ(k.set_key_state(65, false), -1);
  EXPECT_FALSE(k.get_key_state(65));
  // The overload without a key sets the whole table at once.
  k.set_key_state(false);
  EXPECT_FALSE(k.get_key_state(10));
  k.enable(false);
  ASSERT_EQ(k.set_key_state(10, true), 0);  // locking or unlocking one key enables the device
  EXPECT_TRUE(k.get_enable());
  EXPECT_TRUE(k.get_key_state(10));
  // Unlocking 10 enabled the device but left the other locks as they were.
  EXPECT_FALSE(k.get_key_state(128));
}

// Disabling must not leave a press hanging: the next read reports a release with no points,
// although no release event was queued. Enabling clears the position too, so x is 0 rather than
// the 10 read earlier or the 30 queued meanwhile.
TEST_F(DevInput, EnablingResetsWhatWasPressed) {
  dev_input_sim t("Sim_touch", T::INPUT_DEV_TOUCH_SIM);
  t.add_point(10, 20, 1);
  EXPECT_EQ(read(t).state, LV_INDEV_STATE_PRESSED);
  t.enable(false);
  lv_indev_data_t off = read(t);
  EXPECT_EQ(off.state, LV_INDEV_STATE_RELEASED);
  EXPECT_EQ(off.mt.cnt, 0u);
  t.add_point(30, 40, 1);  // queued while disabled: dropped by the reset of enabling
  t.enable(true);
  lv_indev_data_t on = read(t);
  EXPECT_EQ(on.state, LV_INDEV_STATE_RELEASED);
  EXPECT_EQ(on.point.x, 0);
}

// Each read takes one queued point, and continue_reading tells whether another is waiting. It is
// therefore false together with the last point, unlike the event-node reads, which need an extra
// call. The release has no multi-touch points but still moves the position to 100. Simulated
// points get the same limits as real ones: 2000 becomes 1278 and -5 becomes 0.
TEST_F(DevInput, SimulatedTouchReportsOnePointWhilePressed) {
  dev_input_sim t("Sim_touch", T::INPUT_DEV_TOUCH_SIM);
  t.add_point(2000, -5, 1);
  t.add_point(100, 100, 0);
  lv_indev_data_t press = read(t);
  EXPECT_TRUE(press.continue_reading);
  EXPECT_EQ(press.state, LV_INDEV_STATE_PRESSED);
  EXPECT_EQ(press.mt.cnt, 1u);
  EXPECT_EQ(press.mt.pt[0].x, 1278);
  EXPECT_EQ(press.mt.pt[0].y, 0);
  lv_indev_data_t rel = read(t);
  EXPECT_FALSE(rel.continue_reading);
  EXPECT_EQ(rel.state, LV_INDEV_STATE_RELEASED);
  EXPECT_EQ(rel.mt.cnt, 0u);
  EXPECT_EQ(rel.point.x, 100);
}

// The simulator class refuses the type of a real touch panel; the simulated touch type is a
// separate one. The object still constructs, so callers have to look at its type or indev to
// notice the refusal.
TEST_F(DevInput, InvalidSimulatorTypeIsNotRegistered) {
  testing::internal::CaptureStderr();
  dev_input_sim bad("x", T::INPUT_DEV_TOUCH);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Simulator input dev invalid\r\n"), std::string::npos);
  EXPECT_EQ(bad.get_type(), T::INPUT_DEV_INVALID);
  EXPECT_EQ(bad.indev, nullptr);
  // The initialised driver has a null user_data, the field through which a driver leads back to
  // its device. The data starts zeroed, so a key of 0 afterwards shows that nothing was written.
  lv_indev_drv_t orphan;
  lv_indev_drv_init(&orphan);
  orphan.type = LV_INDEV_TYPE_KEYPAD;
  lv_indev_data_t data{};
  dev_input_sim::keybd_read(&orphan, &data);  // a driver without a device does nothing
  dev_input_edev::point_read(&orphan, &data);
  EXPECT_EQ(data.key, 0u);
}

// The graphics library keeps a pointer to the driver structure, which is a member of the device
// object. Destruction has to unregister it, or the library would go on polling freed memory.
TEST_F(DevInput, RegisteredDevicesReachTheGraphicsLibrary) {
  make_dev("event2", "mouse", BITS_MOUSE);
  std::vector<lv_indev_t*> before;
  for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i)) before.push_back(i);
  {
    dev_input_edev m("/dev/input/event2");
    ASSERT_NE(m.indev, nullptr);
    EXPECT_EQ(m.indev->cursor, m.mouse_cursor);
    EXPECT_EQ(m.indev->group, lv_group_get_default());
    bool listed = false;
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i)) listed |= i == m.indev;
    EXPECT_TRUE(listed);
  }
  // Counted only after the inner scope has ended, since the destructor does the unregistering.
  size_t after = 0;
  for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i)) after++;
  EXPECT_EQ(after, before.size());  // destruction unregistered it
}

}  // namespace
}  // namespace test_dev_input
