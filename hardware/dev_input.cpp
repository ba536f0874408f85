/*
 * Turns key and pointer events into the input data that LVGL reads, one driver per device. A
 * subclass constructor chooses the type and read callback, then dev_register attaches the driver
 * and fills the lock table. The static read callback recovers its object from the driver, locks
 * the object's mutex, takes in Linux records or one queued simulated event, updates the evdev_
 * fields and the finger list, and ends in touch_report or key_report. Enable state and key locks
 * are applied at that last step, so a disabled device still consumes its events.
 */
#include "hardware/dev_input.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "method/diag.h"

// The cursor picture of a USB mouse; provided by the program's built-in images when they are linked.
extern const lv_img_dsc_t icon_mouse_cursor __attribute__((weak));

const int key_word_list[38] = {136, 135, 137, 128, 129, 130, 131, 132, 133, 134, 143, 142, 140,
                               144, 138, 145, 146, 17,  18,  20,  19,  20,  19,  48,  49,  50,
                               51,  52,  53,  54,  55,  56,  57,  46,  45,  27,  8,   10};

std::atomic<uint8_t> dev_input::mouse_num{0};
std::atomic<uint8_t> dev_input::keybd_num{0};
std::atomic<bool> dev_input::keys_held{false};

namespace {

// The instrument's screen, used when the graphics library has no display yet.
constexpr int SCREEN_W = 1280;
constexpr int SCREEN_H = 800;

// Decrements without passing below zero: a failed exchange reloads v, so the loop tests the fresh
// value again. From 1 it stores 0, and from 0 it leaves the counter alone instead of wrapping to
// 255.
void counter_down(std::atomic<uint8_t>& c) {
  uint8_t v = c.load();
  while (v > 0 && !c.compare_exchange_weak(v, (uint8_t)(v - 1))) {
  }
}

const char* ev_type_name(unsigned type) {
  switch (type) {
    case EV_SYN: return "EV_SYN";
    case EV_KEY: return "EV_KEY";
    case EV_REL: return "EV_REL";
    case EV_ABS: return "EV_ABS";
    case EV_MSC: return "EV_MSC";
    case EV_SW: return "EV_SW";
    case EV_LED: return "EV_LED";
    case EV_SND: return "EV_SND";
    case EV_REP: return "EV_REP";
    case EV_FF: return "EV_FF";
    case EV_PWR: return "EV_PWR";
    default: return "NULL";
  }
}

// The diagnostic line of an unrecognised device's event types.
void log_ev_bits(const std::vector<uint8_t>& bits) {
  std::string s = "ev: " + std::to_string(bits.size()) + ": ";
  // Bit b of byte i is event type i * 8 + b, so a byte 0 of 0x12 prints EV_KEY (1) and EV_MSC (4).
  // A set longer than 8 bytes is logged by its size alone.
  if (!bits.empty() && bits.size() <= 8) {
    for (unsigned i = 0; i < bits.size(); i++)
      for (unsigned b = 0; b < 8; b++) {
        unsigned mask = 1u << b;
        if (!(bits[i] & mask)) continue;
        char item[64];
        std::snprintf(item, sizeof(item), "%s[%u,%02x.%02x,%02x], ", ev_type_name(i * 8 + b), i, bits[i], b,
                      mask);
        s += item;
      }
  }
  LOG_INF("ev_bit: %s\r\n", s.c_str());
}

dev_input* dev_of(lv_indev_drv_t* drv) { return drv ? (dev_input*)drv->user_data : nullptr; }

}  // namespace

// ---- dev_input ---------------------------------------------------------------------------------------

dev_input::dev_input() {
  lv_indev_drv_init(&dev_drv);
  // The C callbacks get just the driver and find the object through this pointer. It must be set
  // after lv_indev_drv_init, which clears the struct.
  dev_drv.user_data = this;
  _lv_ll_init(&finger_ll, sizeof(finger_t));
}

dev_input::~dev_input() {
  // A refused device has had its type set to INPUT_DEV_INVALID by dev_register, so destroying it
  // does not release the place held by the mouse or keyboard that is registered.
  if (dev_type == INPUT_DEV_MOUSE) counter_down(mouse_num);
  if (dev_type == INPUT_DEV_KEYBD) counter_down(keybd_num);
  {
    std::lock_guard<std::mutex> lk(mtx);
    _lv_ll_clear(&finger_ll);
  }
  if (mouse_cursor) lv_obj_del(mouse_cursor);
  if (indev) lv_indev_drv_unregister(indev);
}

// Subclass constructors discard the result, so a failure shows through dev_type, which becomes
// INPUT_DEV_INVALID and is tested with get_type. Type and read callback must be set before the
// call, because the type selects the limit and LVGL takes the driver over here.
int dev_input::dev_register() {
  std::atomic<uint8_t>* counter = nullptr;
  if (dev_type == INPUT_DEV_MOUSE) {
    if (mouse_num.load() > 0) {
      dev_type = INPUT_DEV_INVALID;
      LOG_ERR("Mouse [%s], Number limited\r\n", dev_name.c_str());
      return -1;
    }
    counter = &mouse_num;
  } else if (dev_type == INPUT_DEV_KEYBD) {
    if (keybd_num.load() > 0) {
      dev_type = INPUT_DEV_INVALID;
      LOG_ERR("Keyboard [%s], Number limited\r\n", dev_name.c_str());
      return -1;
    }
    counter = &keybd_num;
  }
  if (counter) counter->fetch_add(1);
  indev = lv_indev_drv_register(&dev_drv);
  if (!indev) {
    // No display to attach to: the device cannot be used, so it must not hold a place either.
    if (counter) counter_down(*counter);
    dev_type = INPUT_DEV_INVALID;
    return -1;
  }
  lv_indev_set_group(indev, lv_group_get_default());
  if (dev_type == INPUT_DEV_MOUSE) {
    mouse_cursor = lv_img_create(lv_scr_act());
    if (&icon_mouse_cursor) lv_img_set_src(mouse_cursor, &icon_mouse_cursor);
    lv_indev_set_cursor(indev, mouse_cursor);
  }
  set_key_state(true);
  return 0;
}

void dev_input::reset_locked() {
  evdev_state = 0;
  evdev_root_x = 0;
  evdev_root_y = 0;
  evdev_key_val = 0;
  _lv_ll_clear(&finger_ll);
}

void dev_input::reset() {
  std::lock_guard<std::mutex> lk(mtx);
  reset_locked();
}

void dev_input::enable(bool en) {
  std::lock_guard<std::mutex> lk(mtx);
  // The virtual call lets a subclass drop its own backlog too: pending records of an event device,
  // queued events of a simulated one.
  if (en) reset_locked();
  state_ena = en;
}

bool dev_input::get_enable() {
  std::lock_guard<std::mutex> lk(mtx);
  return state_ena;
}

void dev_input::set_key_state_all(bool en) {
  // Codes 19 and 20 appear twice in the list and fold into one entry each, so the 38 codes give 36
  // entries.
  key_lock.clear();
  for (int k : key_word_list) key_lock[(uint32_t)k] = en;
}

void dev_input::set_key_state(bool en) {
  std::lock_guard<std::mutex> lk(mtx);
  set_key_state_all(en);
}

int dev_input::set_key_state(int key, bool en) {
  std::lock_guard<std::mutex> lk(mtx);
  auto it = key_lock.find((uint32_t)key);
  if (it == key_lock.end()) return -1;
  it->second = en;
  state_ena = true;
  return 0;
}

bool dev_input::get_key_state(int key) {
  std::lock_guard<std::mutex> lk(mtx);
  auto it = key_lock.find((uint32_t)key);
  return it != key_lock.end() && it->second;
}

int dev_input::clamp_coord(int v, bool x_axis) const {
  lv_disp_t* d = dev_drv.disp ? dev_drv.disp : lv_disp_get_default();
  int size = x_axis ? lv_disp_get_hor_res(d) : lv_disp_get_ver_res(d);
  if (size <= 0) size = x_axis ? SCREEN_W : SCREEN_H;
  if (v < 0) return 0;
  if (v >= size) return size - 2;
  return v;
}

void dev_input::touch_report(lv_indev_drv_t* drv, lv_indev_data_t* data) {
  if (!drv || drv->type != LV_INDEV_TYPE_POINTER) return;
  if (!state_ena) {
    data->mt.cnt = 0;
    data->state = LV_INDEV_STATE_RELEASED;
    return;
  }
  data->point.x = evdev_root_x;
  data->point.y = evdev_root_y;
  data->state = evdev_state ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
  uint32_t n = 0;
  for (auto* f = (finger_t*)_lv_ll_get_head(&finger_ll); f && n < 2;
       f = (finger_t*)_lv_ll_get_next(&finger_ll, f)) {
    data->mt.pt[n].x = (lv_coord_t)f->x;
    data->mt.pt[n].y = (lv_coord_t)f->y;
    n++;
  }
  // Reached by a press without tracked fingers, as with the simulated touch screen, which sets the
  // evdev_root coordinates and adds no finger: that single point then stands for one finger.
  if (n == 0 && evdev_state) {
    data->mt.pt[0].x = evdev_root_x;
    data->mt.pt[0].y = evdev_root_y;
    n = 1;
  }
  data->mt.cnt = n;
}

void dev_input::key_report(lv_indev_drv_t* drv, lv_indev_data_t* data) {
  if (!drv || drv->type != LV_INDEV_TYPE_KEYPAD) return;
  bool pass;
  // The hold reaches types with the INDEV_CLASS_KEYBR bit: 17 & 16 and 18 & 16 are non-zero, while
  // INPUT_DEV_KEYBD_SIM gives 2 & 16 = 0, so the simulated keypad goes on working during a hold.
  if (state_ena && !(keys_are_held() && (dev_type & INDEV_CLASS_KEYBR))) {
    auto it = key_lock.find((uint32_t)evdev_key_val);
    // A key missing from the table passes, which keeps the power key usable under any lock; ESC is
    // listed but passes even when its entry is false.
    pass = it == key_lock.end() || it->second || evdev_key_val == KEY_CODE_ESC;
  } else {
    pass = evdev_key_val == KEY_CODE_ESC || evdev_key_val == KEY_CODE_POWER;
  }
  if (pass) {
    data->key = (uint32_t)evdev_key_val;
    data->state = evdev_state ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
  } else {
    // A withheld key is reported as a released code that no key uses, so LVGL sees neither the
    // press nor the real key.
    data->key = KEY_CODE_LOCKED;
    data->state = LV_INDEV_STATE_RELEASED;
  }
}

dev_input::finger_t* dev_input::finger_find(lv_ll_t* ll, uint32_t id) {
  for (auto* f = (finger_t*)_lv_ll_get_head(ll); f; f = (finger_t*)_lv_ll_get_next(ll, f))
    if (f->id == id) return f;
  return nullptr;
}

dev_input::finger_t* dev_input::finger_add(lv_ll_t* ll, uint32_t id) {
  if (finger_t* f = finger_find(ll, id)) return f;
  auto* f = (finger_t*)_lv_ll_ins_tail(ll);
  if (!f) return nullptr;
  f->x = 0;
  f->y = 0;
  f->id = id;
  return f;
}

void dev_input::finger_del(lv_ll_t* ll, uint32_t id) {
  finger_t* f = finger_find(ll, id);
  if (!f) return;
  _lv_ll_remove(ll, f);
  lv_mem_free(f);
}

// ---- dev_input_edev ----------------------------------------------------------------------------------

dev_input_edev::dev_input_edev(const std::string& path) {
  dev_name = path;
  int fd = edev_init(path, &dev_type, &dev_drv);
  if (fd < 0) return;
  dev_fd = fd;
  (void)dev_register();
}

dev_input_edev::~dev_input_edev() {
  if (dev_fd >= 0) ::close(dev_fd);
  dev_fd = -1;
}

int dev_input_edev::edev_init(const std::string& path, type_t* type, lv_indev_drv_t* drv) {
  edev_info_t info;
  if (edev_source_get().open_dev(path, info) != 0 || info.fd < 0) return -22;
  if (info.name.empty() || info.ev_bits.empty()) {
    ::close(info.fd);
    return -22;
  }
  std::string name = info.name;
  for (char& c : name) c = (char)std::tolower((unsigned char)c);
  // The panel keypad is recognised by name before its event types are looked at, so it is not
  // taken for a USB keyboard and does not count against the keyboard limit.
  if (name.find("tca8418") != std::string::npos) {
    *type = INPUT_DEV_KEYBD_PANEL;
    drv->type = LV_INDEV_TYPE_KEYPAD;
    drv->read_cb = keybd_read;
    return info.fd;
  }
  const unsigned key = 1u << EV_KEY, rel = 1u << EV_REL, abs = 1u << EV_ABS;
  // Other event types are masked out, so EV_SYN or EV_MSC do not affect the choice. With key = 2,
  // rel = 4 and abs = 8, a first byte of 0x17 gives 6, a mouse; 0x0B gives 10, a touch panel; 0x03
  // gives 2, a keyboard. A device with all three types gives 14 and is refused.
  unsigned kinds = info.ev_bits[0] & (key | rel | abs);
  if (kinds == (key | rel)) {
    *type = INPUT_DEV_MOUSE;
    drv->type = LV_INDEV_TYPE_POINTER;
    drv->read_cb = point_read;
  } else if (kinds == (key | abs)) {
    *type = INPUT_DEV_TOUCH;
    drv->type = LV_INDEV_TYPE_POINTER;
    drv->read_cb = point_read;
  } else if (kinds == key) {
    *type = INPUT_DEV_KEYBD;
    drv->type = LV_INDEV_TYPE_KEYPAD;
    drv->read_cb = keybd_read;
  } else {
    LOG_ERR("Unkow Device: %s\r\n", name.c_str());
    log_ev_bits(info.ev_bits);
    ::close(info.fd);
    return -22;
  }
  return info.fd;
}

void dev_input_edev::reset_locked() {
  dev_input::reset_locked();
  mt_slot = 0;
  struct input_event ev;
  // Reads and drops the records already waiting; otherwise a press made before the reset would be
  // reported after it.
  while (reader_.next(dev_fd, ev) == 1) {
  }
  reader_.clear();
}

int dev_input_edev::key_to_lvgl_key(uint32_t code) {
  switch (code) {
    case KEY_ESC: return 27;
    case KEY_0: return '0';
    case KEY_BACKSPACE: return 8;
    case KEY_ENTER:
    case KEY_KPENTER: return 10;
    case KEY_DOT: return '.';
    case KEY_KP7: return '7';
    case KEY_KP8: return '8';
    case KEY_KP9: return '9';
    case KEY_KP4: return '4';
    case KEY_KP5: return '5';
    case KEY_KP6: return '6';
    case KEY_KPPLUS: return '-';
    case KEY_KP1: return '1';
    case KEY_KP2: return '2';
    case KEY_KP3: return '3';
    case KEY_KP0: return '0';
    case KEY_F11: return 138;
    case KEY_F12: return 140;
    case KEY_HOME: return 143;
    case KEY_UP: return LV_KEY_UP;
    case KEY_PAGEUP: return LV_KEY_PREV;
    case KEY_LEFT: return LV_KEY_LEFT;
    case KEY_RIGHT: return LV_KEY_RIGHT;
    case KEY_END: return 144;
    case KEY_DOWN: return LV_KEY_DOWN;
    case KEY_PAGEDOWN: return LV_KEY_NEXT;
    case KEY_INSERT: return 145;
    case KEY_DELETE: return 146;
    case KEY_PAUSE: return KEY_CODE_POWER;
    case KEY_ASPECT_RATIO: return 142;
    default: break;
  }
  // KEY_1 to KEY_9 are the consecutive codes 2 to 10, so adding 47 gives the ASCII digits: 2
  // becomes 49, '1'. KEY_0 is code 11 and falls outside the run, so the switch handles it.
  if (code >= KEY_1 && code <= KEY_9) return (int)code + 47;
  if (code >= KEY_F1 && code <= KEY_F10) return (int)code + 69;
  return (int)code;
}

// Takes one record per call and asks LVGL to call again while records arrive, so a press and a
// release waiting together are both reported. With nothing to read it repeats the stored state,
// which keeps a held key pressed.
void dev_input_edev::keybd_read(lv_indev_drv_t* drv, lv_indev_data_t* data) {
  auto* d = (dev_input_edev*)dev_of(drv);
  if (!d) return;
  std::lock_guard<std::mutex> lk(d->mtx);
  struct input_event ev;
  if (d->reader_.next(d->dev_fd, ev) == 1) {
    data->continue_reading = true;
    if (ev.type == EV_KEY) {
      d->evdev_state = ev.value != 0;
      d->evdev_key_val = key_to_lvgl_key(ev.code);
    }
  } else {
    data->continue_reading = false;
  }
  d->key_report(drv, data);
}

void dev_input_edev::point_set(bool x_axis, int v) {
  // The position is stored twice: in the evdev_root pair, which follows whichever slot moved last,
  // and in the finger of the current slot, created if missing.
  v = clamp_coord(v, x_axis);
  (x_axis ? evdev_root_x : evdev_root_y) = v;
  if (finger_t* f = finger_add(&finger_ll, (uint32_t)mt_slot)) (x_axis ? f->x : f->y) = (uint32_t)v;
}

bool dev_input_edev::point_event(const struct input_event& ev, lv_indev_data_t* data) {
  switch (ev.type) {
    case EV_KEY:
      if (ev.code != BTN_LEFT && ev.code != BTN_TOUCH) return false;
      mt_slot = 0;
      if (ev.value) {
        evdev_state = 1;
        finger_add(&finger_ll, 0);
      } else {
        evdev_state = 0;
        _lv_ll_clear(&finger_ll);
      }
      data->continue_reading = true;
      return true;
    case EV_REL:
      // Widened so that a huge step cannot overflow; the clamp brings it back to the screen.
      if (ev.code == REL_X)
        point_set(true, (int)std::max<long>(INT32_MIN, std::min<long>(INT32_MAX, (long)evdev_root_x + ev.value)));
      else if (ev.code == REL_Y)
        point_set(false, (int)std::max<long>(INT32_MIN, std::min<long>(INT32_MAX, (long)evdev_root_y + ev.value)));
      return false;
    // ABS_MT_SLOT selects the finger for the records that follow it. Slot 1, tracking id 7, x 300
    // creates finger 1 and sets its x to 300; a later tracking id of -1 in that slot removes it.
    // The tracking id itself is not kept.
    case EV_ABS:
      if (ev.code == ABS_X || ev.code == ABS_MT_POSITION_X) point_set(true, ev.value);
      else if (ev.code == ABS_Y || ev.code == ABS_MT_POSITION_Y) point_set(false, ev.value);
      else if (ev.code == ABS_MT_SLOT) mt_slot = ev.value;
      else if (ev.code == ABS_MT_TRACKING_ID) {
        if (ev.value == -1) finger_del(&finger_ll, (uint32_t)mt_slot);
        else finger_add(&finger_ll, (uint32_t)mt_slot);
      }
      return false;
    default: return false;
  }
}

// Merges movement records and reports just the latest position, but stops after a button or touch
// change, so that a quick press and release become two reports rather than cancelling out.
// point_event sets continue_reading in that case, and LVGL calls again for the rest.
void dev_input_edev::point_read(lv_indev_drv_t* drv, lv_indev_data_t* data) {
  auto* d = (dev_input_edev*)dev_of(drv);
  if (!d) return;
  std::lock_guard<std::mutex> lk(d->mtx);
  data->continue_reading = false;
  struct input_event ev;
  while (d->reader_.next(d->dev_fd, ev) == 1)
    if (d->point_event(ev, data)) break;
  d->touch_report(drv, data);
}

// ---- dev_input_sim -----------------------------------------------------------------------------------

dev_input_sim::dev_input_sim(const std::string& name, type_t type) : in_event_ll(sizeof(in_dat_t)) {
  dev_name = name;
  if (type == INPUT_DEV_TOUCH_SIM) {
    dev_drv.type = LV_INDEV_TYPE_POINTER;
    dev_drv.read_cb = point_read;
  } else if (type == INPUT_DEV_KEYBD_SIM || type == INPUT_DEV_KEYBD_PANEL) {
    dev_drv.type = LV_INDEV_TYPE_KEYPAD;
    dev_drv.read_cb = keybd_read;
  } else {
    LOG_ERR("Simulator input dev invalid\r\n");
    return;
  }
  dev_type = type;
  (void)dev_register();
}

dev_input_sim::~dev_input_sim() {
  std::lock_guard<std::mutex> lk(mtx);
  mtd_ll_clear(&in_event_ll);
}

void dev_input_sim::reset_locked() {
  mtd_ll_clear(&in_event_ll);
  dev_input::reset_locked();
}

void dev_input_sim::add_key(int key, int state) {
  std::lock_guard<std::mutex> lk(mtx);
  auto* e = (in_dat_t*)mtd_ll_add_tail(&in_event_ll);
  if (!e) return;
  e->types.keypad.key = key;
  e->state = state;
}

void dev_input_sim::add_point(int x, int y, int state) {
  std::lock_guard<std::mutex> lk(mtx);
  auto* e = (in_dat_t*)mtd_ll_add_tail(&in_event_ll);
  if (!e) return;
  e->types.pointer.x = x;
  e->types.pointer.y = y;
  e->state = state;
}

bool dev_input_sim::take(in_dat_t& ev, bool* more) {
  void* head = mtd_ll_get_head(&in_event_ll);
  if (!head) {
    *more = false;
    return false;
  }
  ev = *(in_dat_t*)head;
  mtd_ll_remove(&in_event_ll, head);
  std::free(head);
  *more = mtd_ll_get_head(&in_event_ll) != nullptr;
  return true;
}

// One queued event per read; pointer events carry coordinates, keypad events an already mapped key.
void dev_input_sim::read_one(lv_indev_drv_t* drv, lv_indev_data_t* data) {
  auto* d = (dev_input_sim*)dev_of(drv);
  if (!d) return;
  const bool pointer = drv->type == LV_INDEV_TYPE_POINTER;
  std::lock_guard<std::mutex> lk(d->mtx);
  in_dat_t ev;
  bool more = false;
  // One event per call keeps a queued press and release apart: the first call reports pressed with
  // more true, the second released with more false. An empty queue repeats the last state.
  if (d->take(ev, &more)) {
    d->evdev_state = ev.state;
    if (pointer) {
      d->evdev_root_x = d->clamp_coord(ev.types.pointer.x, true);
      d->evdev_root_y = d->clamp_coord(ev.types.pointer.y, false);
    } else {
      d->evdev_key_val = ev.types.keypad.key;
    }
  }
  data->continue_reading = more;
  if (pointer) d->touch_report(drv, data);
  else d->key_report(drv, data);
}

void dev_input_sim::point_read(lv_indev_drv_t* drv, lv_indev_data_t* data) { read_one(drv, data); }
void dev_input_sim::keybd_read(lv_indev_drv_t* drv, lv_indev_data_t* data) { read_one(drv, data); }
