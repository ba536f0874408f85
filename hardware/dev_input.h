// Input devices: every source of key and pointer input is one dev_input registered with the graphics
// library as one input driver.
//
// - dev_input_edev: a Linux input event device ("/dev/input/eventN"), classified from its name and event
//   types as the front-panel keypad (name containing "tca8418"), a USB keyboard, a USB mouse or the
//   multi-touch panel. Its name, bits and records come from the event source (dev_input_src.h).
// - dev_input_sim: a simulated keypad or touch screen fed by remote control from other threads.
//
// Threads: construction, registration, destruction and the read callbacks run on the GUI thread (the
// graphics library is not thread-safe). Enabling, reset, the key-lock table and a simulated device's queue
// are also reached from the SCPI and web threads; they are guarded by the device's own mutex `mtx`, held
// for each such operation and for each read callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "hardware/dev_input_src.h"
#include "lvgl.h"
#include "method/mtd_ll.h"

// Key codes of the instrument beyond the graphics library's own.
constexpr int KEY_CODE_POWER = 147;   // never lockable
constexpr int KEY_CODE_LOCKED = 148;  // a key withheld by a lock or a disabled device (no key has it)
constexpr int KEY_CODE_ESC = 27;

// The 38 key codes of every key-lock table (19 and 20 stand twice: arrows and knob).
extern const int key_word_list[38];

class dev_input {
 public:
  enum type_t : uint8_t {
    INPUT_DEV_INVALID = 0,
    INPUT_DEV_TOUCH_SIM = 1,
    INPUT_DEV_KEYBD_SIM = 2,
    INDEV_CLASS_KEYBR = 16,
    INPUT_DEV_KEYBD = 17,
    INPUT_DEV_KEYBD_PANEL = 18,
    INDEV_CLASS_POINT = 32,
    INPUT_DEV_TOUCH = 33,
    INPUT_DEV_MOUSE = 34,
  };

  // One tracked touch point; id is the multi-touch slot.
  struct finger_t {
    uint32_t x;
    uint32_t y;
    uint32_t id;
  };

  dev_input();
  // Released, coordinates and key 0, no fingers (and what the kind adds: reset_locked).
  void reset();
  virtual ~dev_input();
  dev_input(const dev_input&) = delete;
  dev_input& operator=(const dev_input&) = delete;

  // Registers the driver with the graphics library: 0, or -1 when a second USB mouse or keyboard is
  // refused (or the library has no display); the type is then 0.
  int dev_register();
  // Enabling resets the device first, so nothing pressed before disabling is reported afterwards.
  void enable(bool en);
  // Refills the lock table with every key of key_word_list set to the value (true: usable).
  void set_key_state(bool en);
  // One key's entry; also enables the device. 0, or -1 for a key outside the table.
  int set_key_state(int key, bool en);
  // The key's entry; false for a key outside the table.
  bool get_key_state(int key);
  bool get_enable();
  type_t get_type() const { return dev_type; }
  static uint8_t get_mouse_num() { return mouse_num.load(); }
  // While held, a keyboard-class device (USB keyboard, front panel) passes only ESC and the power key, as
  // a disabled one does, whatever its enable state: a busy dialog holds the keys without touching what the
  // locks set, so its release gives back exactly the state the locks left. Any thread.
  static void hold_keys(bool held) { keys_held.store(held, std::memory_order_relaxed); }
  static bool keys_are_held() { return keys_held.load(std::memory_order_relaxed); }
  static uint8_t get_keybd_num() { return keybd_num.load(); }

  // Fill the graphics library's input data from the device state (call with mtx held).
  void touch_report(lv_indev_drv_t* drv, lv_indev_data_t* data);
  void key_report(lv_indev_drv_t* drv, lv_indev_data_t* data);

  // Finger list helpers: find by id; add at the tail (x, y 0) unless present, giving the node; remove.
  static finger_t* finger_find(lv_ll_t* ll, uint32_t id);
  static finger_t* finger_add(lv_ll_t* ll, uint32_t id);
  static void finger_del(lv_ll_t* ll, uint32_t id);

  std::string dev_name;  // "/dev/input/eventN", or the simulated device's name
  type_t dev_type = INPUT_DEV_INVALID;
  bool state_ena = true;
  lv_indev_t* indev = nullptr;
  lv_indev_drv_t dev_drv;
  lv_obj_t* mouse_cursor = nullptr;
  int evdev_state = 0;  // 1 pressed, 0 released
  lv_ll_t finger_ll;    // finger_t, in the order the points were added
  int evdev_root_x = 0;
  int evdev_root_y = 0;
  int evdev_key_val = 0;  // graphics-library key code
  std::map<uint32_t, bool> key_lock;
  std::mutex mtx;

 protected:
  virtual void reset_locked();       // reset with mtx held
  void set_key_state_all(bool en);  // refill with mtx held
  // A screen coordinate clamped to 0 .. size - 2 of the display's width (x) or height.
  int clamp_coord(int v, bool x_axis) const;

  static std::atomic<uint8_t> mouse_num;
  static std::atomic<uint8_t> keybd_num;
  static std::atomic<bool> keys_held;
};

// Finds a device by its path.
struct finder_t {
  std::string path;
  bool operator()(const dev_input* d) const { return d && d->dev_name == path; }
};

class dev_input_edev : public dev_input {
 public:
  explicit dev_input_edev(const std::string& path);
  ~dev_input_edev() override;

  // Opens and classifies the device: the descriptor, or -22. type and drv are filled on success.
  int edev_init(const std::string& path, type_t* type, lv_indev_drv_t* drv);
  static void point_read(lv_indev_drv_t* drv, lv_indev_data_t* data);
  static void keybd_read(lv_indev_drv_t* drv, lv_indev_data_t* data);
  // Linux key code to the graphics library's (and the instrument's) key code; unlisted codes pass.
  static int key_to_lvgl_key(uint32_t code);

  int dev_fd = -1;
  int mt_slot = 0;

 protected:
  void reset_locked() override;  // also slot 0 and pending events read away

 private:
  // One pointer event; true when reading must stop (a press or release was seen).
  bool point_event(const struct input_event& ev, lv_indev_data_t* data);
  void point_set(bool x_axis, int v);
  edev_reader_t reader_;
};

// One queued simulated event.
struct in_dat_t {
  union {
    struct {
      int x;
      int y;
    } pointer;
    struct {
      int key;
    } keypad;
  } types;
  int state;  // 1 pressed, 0 released
};

class dev_input_sim : public dev_input {
 public:
  // type: INPUT_DEV_TOUCH_SIM (pointer), INPUT_DEV_KEYBD_SIM or INPUT_DEV_KEYBD_PANEL (keypad).
  dev_input_sim(const std::string& name, type_t type);
  ~dev_input_sim() override;

  // Queue one event (any thread).
  void add_key(int key, int state);
  void add_point(int x, int y, int state);
  static void point_read(lv_indev_drv_t* drv, lv_indev_data_t* data);
  static void keybd_read(lv_indev_drv_t* drv, lv_indev_data_t* data);

  mtd_ll_t in_event_ll;

 protected:
  void reset_locked() override;  // also drops the queued events

 private:
  // Takes the head event into ev; false when the queue is empty. *more: further events wait.
  bool take(in_dat_t& ev, bool* more);
  static void read_one(lv_indev_drv_t* drv, lv_indev_data_t* data);
};
