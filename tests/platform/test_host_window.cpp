// The host window without a display: its setting, the key legend and the knob, the pointer as fingers,
// and the records it writes read back by the input devices from its stand-in nodes.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/host/host_window.h"
#include "platform/host/host_window_map.h"
#include "tests/hardware/test_dev_input_fixture.h"

namespace test_host_window {
namespace {

using namespace plat::hostwin;
using input_test::InputEnv;
namespace stdfs = std::filesystem;

// The PC key, through the front panel's record and the input device's key map, to the instrument's key.
int instrument_key(int pc) {
  int code = panel_key(pc);
  return code ? dev_input_edev::key_to_lvgl_key((uint32_t)code) : 0;
}

TEST(HostWindowKeys, LegendReachesTheInstrumentKeys) {
  struct row_t {
    int pc;
    int key;  // 0: not a panel key
  } rows[] = {
      {PC_F1, 128},      {PC_F1 + 1, 129},  {PC_F1 + 4, 132},    {PC_F1 + 9, 137},  {PC_F1 + 10, 138},
      {PC_F12, 140},     {PC_T, 139},       {PC_F, 141},         {PC_S, 142},       {PC_HOME, 143},
      {PC_END, 144},     {PC_INSERT, 145},  {PC_DELETE, 146},    {PC_PAUSE, 147},   {PC_ESCAPE, 27},
      {PC_UP, 17},       {PC_DOWN, 18},     {PC_RIGHT, 19},      {PC_LEFT, 20},     {PC_1, '1'},
      {PC_1 + 8, '9'},   {PC_0, '0'},       {PC_KP_1, '1'},      {PC_KP_1 + 4, '5'}, {PC_KP_1 + 8, '9'},
      {PC_KP_0, '0'},    {PC_MINUS, '-'},   {PC_KP_MINUS, '-'},  {PC_PERIOD, '.'},  {PC_KP_PERIOD, '.'},
      {PC_BACKSPACE, 8}, {PC_RETURN, 10},   {PC_KP_ENTER, 10},
      // Not panel keys: letters without a legend, the pinch modifier, Tab, Page Up.
      {4, 0},            {PC_LCTRL, 0},     {PC_RCTRL, 0},       {43, 0},           {75, 0},
  };
  for (const row_t& r : rows) EXPECT_EQ(instrument_key(r.pc), r.key) << "PC key " << r.pc;
}

TEST(HostWindowKeys, EveryPanelKeyHasAPcKey) {
  std::set<int> reached;
  for (int pc = 0; pc < 256; pc++)
    if (int k = instrument_key(pc)) reached.insert(k);
  std::set<int> panel(key_word_list, key_word_list + 38);
  panel.insert({139, 141, 142, 147});
  for (int k : panel) EXPECT_TRUE(reached.count(k)) << "no PC key for " << k;
  EXPECT_TRUE(pinch_key(PC_LCTRL) && pinch_key(PC_RCTRL) && !pinch_key(PC_S));
}

TEST(HostWindowKnob, WheelTurnsTheKnob) {
  struct row_t {
    int wheel_y, code, steps, key;
  } rows[] = {{1, KEY_RIGHT, 1, 19}, {3, KEY_RIGHT, 3, 19}, {-1, KEY_LEFT, 1, 20}, {-4, KEY_LEFT, 4, 20}, {0, 0, 0, 0}};
  for (const row_t& r : rows) {
    knob_t k = knob_turn(r.wheel_y);
    EXPECT_EQ(k.code, r.code) << r.wheel_y;
    EXPECT_EQ(k.steps, r.steps) << r.wheel_y;
    if (r.code) {
      EXPECT_EQ(dev_input_edev::key_to_lvgl_key((uint32_t)k.code), r.key);
    }
  }
}

TEST(HostWindowTouch, PointerToFingers) {
  struct row_t {
    pointer_t p;
    touch_t want;
  } rows[] = {
      {{640, 400, 1280, 800, false, false, 0, 0}, {}},                            // no button, no finger
      {{640, 400, 1280, 800, false, true, 600, 400}, {}},                         // the modifier alone
      {{640, 400, 1280, 800, true, false, 0, 0}, {true, false, 640, 400, 0, 0}},  // one finger
      {{320, 200, 640, 400, true, false, 0, 0}, {true, false, 640, 400, 0, 0}},   // half-size window
      {{1919, 1199, 1920, 1200, true, false, 0, 0}, {true, false, 1279, 799, 0, 0}},
      {{-5, 900, 1280, 800, true, false, 0, 0}, {true, false, 0, 799, 0, 0}},     // dragged off the window
      {{100, 100, 0, 0, true, false, 0, 0}, {true, false, 100, 100, 0, 0}},       // no size yet: 1:1
      // Mirrored through the anchor; kept on the screen.
      {{700, 450, 1280, 800, true, true, 600, 400}, {true, true, 700, 450, 500, 350}},
      {{350, 225, 640, 400, true, true, 300, 200}, {true, true, 700, 450, 500, 350}},
      {{100, 100, 1280, 800, true, true, 10, 10}, {true, true, 100, 100, 0, 0}},
      {{1200, 700, 1280, 800, true, true, 1270, 790}, {true, true, 1200, 700, 1279, 799}},
  };
  for (const row_t& r : rows) {
    touch_t t = touch_of(r.p);
    EXPECT_TRUE(t == r.want) << r.p.x << "," << r.p.y << " -> " << t.down << t.second << " " << t.x << "," << t.y
                             << " " << t.x2 << "," << t.y2;
  }
}

TEST(HostWindowSetting, OpensOnlyWhenAskedTo) {
  struct row_t {
    const char* text;
    bool open;
  } rows[] = {{"open: yes\n", true},    {"  open :  yes  \r\n", true}, {"# display\nopen: yes", true},
              {"open: no\n", false},    {"open: yesno\n", false},       {"", false},
              {"opened: yes\n", false}, {"open yes\n", false}};
  for (const row_t& r : rows) EXPECT_EQ(plat::host_window_wanted(r.text), r.open) << r.text;
}

class HostWindowNodes : public InputEnv {
 protected:
  lv_indev_data_t read_dev(dev_input& d) { return read(d); }
};

// Without the setting, or with it saying no, nothing opens and no node appears (tests never ask for it).
TEST_F(HostWindowNodes, NoSettingNoWindow) {
  EXPECT_FALSE(plat::host_window_start());
  stdfs::create_directories(plat::path("/sim"));
  std::ofstream(plat::path(plat::HOST_WINDOW_SETTING)) << "open: no\n";
  EXPECT_FALSE(plat::host_window_start());
  EXPECT_FALSE(stdfs::exists(plat::path(std::string("/dev/input/") + PANEL_NODE)));
  EXPECT_FALSE(stdfs::exists(plat::path(std::string("/dev/input/") + TOUCH_NODE)));
}

// A drag, a pinch started and ended inside it, and a pinch from the first touch, as the touch panel
// reports them to the graphics library.
TEST_F(HostWindowNodes, PointerReachesTheTouchPanelAsFingers) {
  node_t node;
  ASSERT_EQ(node.open(TOUCH_NODE, "host window touch", "0b"), 0);
  dev_input_edev dev(std::string("/dev/input/") + TOUCH_NODE);
  ASSERT_EQ(dev.get_type(), dev_input::INPUT_DEV_TOUCH);

  struct step_t {
    pointer_t p;
    lv_indev_state_t state;
    uint32_t count;
    int x, y;    // primary point
    int x2, y2;  // the other finger, when two
  } steps[] = {
      {{100, 200, 1280, 800, true, false, 0, 0}, LV_INDEV_STATE_PRESSED, 1, 100, 200, 0, 0},
      {{150, 220, 1280, 800, true, false, 0, 0}, LV_INDEV_STATE_PRESSED, 1, 150, 220, 0, 0},
      {{150, 220, 1280, 800, true, true, 150, 220}, LV_INDEV_STATE_PRESSED, 2, 150, 220, 150, 220},
      {{190, 250, 1280, 800, true, true, 150, 220}, LV_INDEV_STATE_PRESSED, 2, 190, 250, 110, 190},
      {{200, 250, 1280, 800, true, false, 150, 220}, LV_INDEV_STATE_PRESSED, 1, 200, 250, 0, 0},
      {{200, 250, 1280, 800, false, false, 150, 220}, LV_INDEV_STATE_RELEASED, 0, 200, 250, 0, 0},
      {{700, 450, 1280, 800, true, true, 600, 400}, LV_INDEV_STATE_PRESSED, 2, 700, 450, 500, 350},
      {{640, 400, 1280, 800, true, true, 600, 400}, LV_INDEV_STATE_PRESSED, 2, 640, 400, 560, 400},
      {{640, 400, 1280, 800, false, true, 600, 400}, LV_INDEV_STATE_RELEASED, 0, 640, 400, 0, 0},
  };
  touch_t fingers;
  int n = 0;
  for (const step_t& s : steps) {
    touch_t now = touch_of(s.p);
    node.send(touch_events(fingers, now));
    fingers = now;
    // A press or release ends a read and the graphics library acts on it at once; the rest of its frame
    // comes with the next read. So every read that reports the new state must carry the new fingers.
    lv_indev_data_t d;
    int reads = 0;
    do {
      d = read_dev(dev);
      reads++;
      if (d.state != s.state) continue;
      EXPECT_EQ(d.mt.cnt, s.count) << "step " << n << " read " << reads;
      EXPECT_EQ(d.point.x, s.x) << "step " << n << " read " << reads;
      EXPECT_EQ(d.point.y, s.y) << "step " << n << " read " << reads;
      if (s.count == 2) {
        // Either order: what matters to a pinch is where the two fingers are.
        std::set<std::pair<int, int>> got{{d.mt.pt[0].x, d.mt.pt[0].y}, {d.mt.pt[1].x, d.mt.pt[1].y}};
        std::set<std::pair<int, int>> want{{s.x, s.y}, {s.x2, s.y2}};
        EXPECT_EQ(got, want) << "step " << n << " read " << reads;
      }
    } while (d.continue_reading);
    EXPECT_EQ(d.state, s.state) << "step " << n;
    n++;
  }
  EXPECT_TRUE(touch_events(fingers, fingers).empty());
  EXPECT_TRUE(touch_events(touch_t{}, touch_t{}).empty());
}

// Keys, the knob and locks through the front-panel node.
TEST_F(HostWindowNodes, KeysReachTheFrontPanel) {
  node_t node;
  ASSERT_EQ(node.open(PANEL_NODE, "tca8418 host window keys", "03"), 0);
  dev_input_edev dev(std::string("/dev/input/") + PANEL_NODE);
  ASSERT_EQ(dev.get_type(), dev_input::INPUT_DEV_KEYBD_PANEL);
  ASSERT_EQ(dev.set_key_state(128, false), 0);  // FREQ locked

  struct row_t {
    int code;  // a panel record's code
    bool pressed;
    uint32_t key;
    lv_indev_state_t state;
  } rows[] = {
      {panel_key(PC_S), true, 142, LV_INDEV_STATE_PRESSED},
      {panel_key(PC_S), false, 142, LV_INDEV_STATE_RELEASED},
      {panel_key(PC_F1), true, 148, LV_INDEV_STATE_RELEASED},  // locked
      {knob_turn(-1).code, true, 20, LV_INDEV_STATE_PRESSED},
      {panel_key(PC_PAUSE), true, 147, LV_INDEV_STATE_PRESSED},
  };
  for (const row_t& r : rows) {
    node.send(key_events(r.code, r.pressed));
    lv_indev_data_t key = read_dev(dev);
    EXPECT_EQ(key.key, r.key) << r.code;
    EXPECT_EQ(key.state, r.state) << r.code;
    EXPECT_TRUE(key.continue_reading);
    (void)read_dev(dev);  // the SYN_REPORT
  }
  EXPECT_FALSE(read_dev(dev).continue_reading);
}

// Records the FIFO cannot take yet wait, and go out whole and in order once there is room.
TEST_F(HostWindowNodes, RecordsWaitForRoomInOrder) {
  node_t node;
  ASSERT_EQ(node.open("event-window-test", "host window touch", "0b"), 0);
  int rd = ::open(plat::path("/dev/input/event-window-test").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rd, 0);
  const int N = 6000;  // well over a FIFO's 64 KiB
  std::vector<struct input_event> evs(N);
  for (int i = 0; i < N; i++) evs[i] = input_test::ev(EV_MSC, MSC_SCAN, i);
  node.send(evs);
  EXPECT_GT(node.waiting(), 0u);
  edev_reader_t reader;
  int next = 0;
  for (int rounds = 0; next < N && rounds < 100000; rounds++) {
    struct input_event e;
    while (reader.next(rd, e) == 1) {
      ASSERT_EQ(e.value, next) << "a record was lost, repeated or reordered";
      next++;
    }
    node.flush();
  }
  EXPECT_EQ(next, N);
  EXPECT_EQ(node.waiting(), 0u);
  ::close(rd);
  node.close();
  EXPECT_FALSE(stdfs::exists(plat::path("/dev/input/event-window-test")));
  EXPECT_FALSE(stdfs::exists(plat::path("/dev/input/.event-window-test.desc")));
}

}  // namespace
}  // namespace test_host_window
