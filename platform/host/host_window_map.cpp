/*
 * Translates a PC's keys, wheel and pointer into Linux input codes and records, with no I/O and no
 * state of its own. A pointer state goes through touch_of, which yields one or two fingers in
 * screen coordinates; touch_events then compares that with the previous touch and emits only what
 * the change needs. The caller therefore has to keep the last touch and pass it as the starting
 * point of the next call.
 */
#include "platform/host/host_window_map.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace plat::hostwin {

namespace {

struct input_event rec(uint16_t type, uint16_t code, int32_t value) {
  struct input_event e {};
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}

// Window pixel -> screen pixel along one axis, kept on the screen.
int scale(int v, int win, int screen) {
  // An unknown window size counts as unscaled. Otherwise 400 in a 640 pixel window on a 1280 pixel
  // screen gives 800, and a drag past the edge stays on the last pixel.
  if (win <= 0) win = screen;
  long s = static_cast<long>(v) * screen / win;
  return static_cast<int>(std::clamp<long>(s, 0, screen - 1));
}

void finger(std::vector<struct input_event>& out, int slot, bool appears, int x, int y) {
  // The slot comes first because the records after it apply to the slot last selected. A tracking
  // id is sent only for a new contact; a moving finger keeps the one it has.
  out.push_back(rec(EV_ABS, ABS_MT_SLOT, slot));
  if (appears) out.push_back(rec(EV_ABS, ABS_MT_TRACKING_ID, slot));
  out.push_back(rec(EV_ABS, ABS_MT_POSITION_X, x));
  out.push_back(rec(EV_ABS, ABS_MT_POSITION_Y, y));
}

void lift(std::vector<struct input_event>& out, int slot) {
  out.push_back(rec(EV_ABS, ABS_MT_SLOT, slot));
  // A tracking id of -1 ends the contact in the selected slot.
  out.push_back(rec(EV_ABS, ABS_MT_TRACKING_ID, -1));
}

}  // namespace

int panel_key(int key) {
  if (key >= PC_F1 && key < PC_F1 + 10) return KEY_F1 + (key - PC_F1);
  if (key >= PC_1 && key < PC_1 + 9) return KEY_1 + (key - PC_1);
  if (key >= PC_KP_1 && key < PC_KP_1 + 9) {
    // Keypad codes do not run in digit order as those of the main row do, hence a table.
    static const int kp[9] = {KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4, KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9};
    return kp[key - PC_KP_1];
  }
  switch (key) {
    // Outside the F1 to F10 range above because KEY_F11 does not follow KEY_F10.
    case PC_F1 + 10: return KEY_F11;
    case PC_F12: return KEY_F12;
    case PC_0: return KEY_0;
    case PC_KP_0: return KEY_KP0;
    case PC_ESCAPE: return KEY_ESC;
    case PC_BACKSPACE: return KEY_BACKSPACE;
    case PC_RETURN: return KEY_ENTER;
    case PC_KP_ENTER: return KEY_KPENTER;
    // The panel's sign key: the keypad plus is what the input device reads as "-".
    case PC_MINUS:
    case PC_KP_MINUS: return KEY_KPPLUS;
    case PC_PERIOD:
    case PC_KP_PERIOD: return KEY_DOT;
    case PC_UP: return KEY_UP;
    case PC_DOWN: return KEY_DOWN;
    case PC_LEFT: return KEY_LEFT;
    case PC_RIGHT: return KEY_RIGHT;
    case PC_HOME: return KEY_HOME;
    case PC_END: return KEY_END;
    case PC_INSERT: return KEY_INSERT;
    case PC_DELETE: return KEY_DELETE;
    case PC_PAUSE: return KEY_PAUSE;
    case PC_S: return KEY_ASPECT_RATIO;
    // Panel keys with no code of their own in the device's map arrive with the code they are sent with.
    case PC_T: return 139;
    case PC_F: return 141;
    // 0 means that the key has no counterpart on the panel.
    default: return 0;
  }
}

bool pinch_key(int key) { return key == PC_LCTRL || key == PC_RCTRL; }

knob_t knob_turn(int wheel_y) {
  knob_t k;
  if (wheel_y == 0) return k;
  k.code = wheel_y > 0 ? KEY_RIGHT : KEY_LEFT;
  k.steps = std::abs(wheel_y);
  return k;
}

touch_t touch_of(const pointer_t& p) {
  touch_t t;
  if (!p.button) return t;
  t.down = true;
  t.x = scale(p.x, p.win_w, SCREEN_W);
  t.y = scale(p.y, p.win_h, SCREEN_H);
  if (p.pinch) {
    t.second = true;
    int ax = scale(p.anchor_x, p.win_w, SCREEN_W);
    int ay = scale(p.anchor_y, p.win_h, SCREEN_H);
    // The second finger mirrors the first about the anchor: anchor 600 and pointer 700 put it at
    // 500. Clamping can make the pair uneven near an edge.
    t.x2 = std::clamp(2 * ax - t.x, 0, SCREEN_W - 1);
    t.y2 = std::clamp(2 * ay - t.y, 0, SCREEN_H - 1);
  }
  return t;
}

std::vector<struct input_event> touch_events(const touch_t& before, const touch_t& after) {
  std::vector<struct input_event> out;
  if (!before.down && !after.down) return out;
  if (before == after) return out;
  if (!after.down) {
    // The second finger leaves first, then the primary one, all within one report.
    if (before.second) lift(out, 1);
    lift(out, 0);
    out.push_back(rec(EV_KEY, BTN_TOUCH, 0));
  } else {
    const bool had_second = before.down && before.second;
    if (after.second) finger(out, 1, !had_second, after.x2, after.y2);
    else if (had_second) lift(out, 1);
    // Always last, so the primary point follows the pointer.
    finger(out, 0, !before.down, after.x, after.y);
    // After the positions: the device reports a press at the position it holds when the press arrives.
    if (!before.down) out.push_back(rec(EV_KEY, BTN_TOUCH, 1));
  }
  // Closes the batch, so the reader takes both fingers' changes as one moment.
  out.push_back(rec(EV_SYN, SYN_REPORT, 0));
  return out;
}

std::vector<struct input_event> key_events(int code, bool pressed) {
  return {rec(EV_KEY, static_cast<uint16_t>(code), pressed ? 1 : 0), rec(EV_SYN, SYN_REPORT, 0)};
}

}  // namespace plat::hostwin
