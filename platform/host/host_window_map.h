// What the host window makes of a PC's keyboard, mouse and wheel: the event records that the instrument's
// front panel (a "tca8418" keypad) and its touch panel would write into their event nodes. Pure functions,
// so the key legend of README.md and the touch protocol are tested without a display.
#pragma once

#include <linux/input.h>

#include <vector>

namespace plat::hostwin {

// Key positions of a PC keyboard: the USB HID keyboard usages, which are also SDL's scancodes.
enum pc_key : int {
  PC_F = 9,
  PC_S = 22,
  PC_T = 23,
  PC_1 = 30,  // PC_1 .. PC_9 are 30 .. 38
  PC_0 = 39,
  PC_RETURN = 40,
  PC_ESCAPE = 41,
  PC_BACKSPACE = 42,
  PC_MINUS = 45,
  PC_PERIOD = 55,
  PC_F1 = 58,  // PC_F1 .. PC_F12 are 58 .. 69
  PC_F12 = 69,
  PC_PAUSE = 72,
  PC_INSERT = 73,
  PC_HOME = 74,
  PC_DELETE = 76,
  PC_END = 77,
  PC_RIGHT = 79,
  PC_LEFT = 80,
  PC_DOWN = 81,
  PC_UP = 82,
  PC_KP_MINUS = 86,
  PC_KP_ENTER = 88,
  PC_KP_1 = 89,  // PC_KP_1 .. PC_KP_9 are 89 .. 97
  PC_KP_0 = 98,
  PC_KP_PERIOD = 99,
  PC_LCTRL = 224,
  PC_RCTRL = 228,
};

// The Linux key code the front panel reports for a PC key, or 0 for a key the panel does not have. The
// input device turns it into the instrument's key code as for the real panel.
int panel_key(int key);

// Whether the key is the pinch modifier (either Ctrl).
bool pinch_key(int key);

// One wheel movement (SDL's y: positive away from the user, after undoing a flipped direction) as the
// knob: `steps` detents of KEY_RIGHT (turned right) or KEY_LEFT; no steps for 0.
struct knob_t {
  int code = 0;
  int steps = 0;
};
knob_t knob_turn(int wheel_y);

// The mouse as the window sees it, in window pixels. The pinch anchor is where the pointer stood when the
// modifier went down.
struct pointer_t {
  int x = 0, y = 0;
  int win_w = 1280, win_h = 800;  // the window's size, which the screen is stretched over
  bool button = false;            // left button held
  bool pinch = false;             // modifier held
  int anchor_x = 0, anchor_y = 0;
};

// The fingers on the screen, in screen pixels (0 .. 1279, 0 .. 799).
struct touch_t {
  bool down = false;    // first finger (the pointer)
  bool second = false;  // second finger (the pointer mirrored through the anchor)
  int x = 0, y = 0;
  int x2 = 0, y2 = 0;
  bool operator==(const touch_t& o) const {
    return down == o.down && second == o.second && x == o.x && y == o.y && x2 == o.x2 && y2 == o.y2;
  }
};

// The screen's size.
constexpr int SCREEN_W = 1280;
constexpr int SCREEN_H = 800;

// The fingers that the pointer makes: one while the button is held, a second one mirrored through the
// anchor while the modifier is held too. Positions are scaled from the window to the screen and kept on it.
touch_t touch_of(const pointer_t& p);

// The multi-touch records (slots, tracking ids, positions, BTN_TOUCH, then one SYN_REPORT) that take the
// panel from `before` to `after`; empty when nothing changed. The first finger's position is written last,
// so the panel's primary point is the pointer.
std::vector<struct input_event> touch_events(const touch_t& before, const touch_t& after);

// One key press (pressed) or release of the front panel, closed by SYN_REPORT.
std::vector<struct input_event> key_events(int code, bool pressed);

}  // namespace plat::hostwin
