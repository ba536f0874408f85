// The process-wide input-device manager: finds the event devices under "/dev/input/" at start-up and on
// hot-plug (inotify), owns the simulated keypad "Sim_keypad" and touch screen "Sim_touch", and offers
// enabling, key locks and simulated input to the rest of the system.
//
// Threads: init, task_handler and the hot-plug operations run on the GUI thread (they call the graphics
// library). Every other operation may be called from any thread (SCPI dispatch, web service, GUI): the
// device list is guarded by one manager mutex, each device by its own (taken inside the manager's).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "hardware/dev_input.h"

namespace dev_input_module {

// The simulated devices remote control feeds; null before init. Progress dialogs disable them while a
// busy indicator shows (enable(false) / enable(true), any thread).
extern std::atomic<dev_input_sim*> sim_keybd;
extern std::atomic<dev_input_sim*> sim_touch;

// Builds the device set: default group when none, the simulated devices, the scan, the hot-plug watch.
void init();
// Once per GUI pass: pending hot-plug events, then the serial keypad task.
void task_handler();

void enable_keypad(bool en);  // every keyboard-class device (USB keyboard, front panel)
// Holds or releases the keys of every keyboard-class device, present or plugged later, leaving their enable
// state alone (dev_input::hold_keys); the release resets them, so a key still down is not pressed anew.
// Any thread.
void hold_keypad(bool held);
void enable_touch(bool en);   // every touch panel
void enable_input(bool en);   // every real device (not the simulated ones)
void set_key_state(bool en);  // refills the lock table of every keyboard-class device
void set_key_state(int key, bool en);  // one key on every keyboard-class device (which enables them)
// The first keyboard-class device's entry (false outside key_word_list); true without such a device.
bool get_key_state(int key);
void reset_touch();  // pending events read away and fingers dropped on every touch panel
// Queue a simulated key (graphics-library key code; state 1 pressed, 0 released) or touch (screen
// pixels). 0, or -22 before init.
int write_sim_keybd(int key, int state);
int write_sim_point(int x, int y, int state);

void linux_edev_scan();
void linux_edev_add(const std::string& path);  // target path "/dev/input/eventN"
void linux_edev_del(const std::string& path);
int linux_notify_init();  // the inotify descriptor, or -1
void linux_notify_deal(int fd);

// The serial front-panel keypad (never started by this system: the port never opens).
void serial_dev_init();
void serial_dev_task();
void serial_deal();

// What the serial panel's LEDs show: the touch lock and whether the sweep is continuous. The parameter
// side installs the reader; without one both are false.
struct led_source_t {
  bool touch_lock = false;
  bool continuous = false;
};
void set_led_source(std::function<led_source_t()> fn);

// Test helpers: the paths of the real devices in list order, with their types; and a full tear-down of
// the module state (GUI thread) so that a test can call init again.
std::vector<std::pair<std::string, dev_input::type_t>> device_list();
void deinit();

}  // namespace dev_input_module
