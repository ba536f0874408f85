/*
 * Owns the list of real input devices and keeps it in step with the event nodes in the device
 * folder. init builds the two simulated devices, starts an inotify watch and scans once; each call
 * of task_handler then adds or deletes devices as nodes come and go, and serves the serial keypad.
 * Enabling, locking and resetting go through for_each, which holds mgr_mutex while the device
 * takes its own mutex inside the call. The simulated keypad and touch screen made by init stand
 * outside the list, so these operations do not reach them.
 */
#include "hardware/dev_input_module.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "hardware/serial_panel.h"
#include "method/diag.h"
#include "method/fs.h"
#include "method/fs_tree.h"
#include "platform/platform.h"

namespace dev_input_module {

std::atomic<dev_input_sim*> sim_keybd{nullptr};
std::atomic<dev_input_sim*> sim_touch{nullptr};

namespace {

const char* const INPUT_DIR = "/dev/input/";
constexpr size_t NOTIFY_BUF = 1024;

std::mutex mgr_mutex;              // guards input_dev and the serial keypad state
std::vector<dev_input*> input_dev;  // owned
int linux_notify_fd = -1;
uint8_t notify_buf[NOTIFY_BUF];

dev::serial serial_dev;
dev_input_sim* serial_keybd = nullptr;
misc::pool_t io_pool;
misc::pool_t dt_pool;
serial_ut::content_t led_cont;
std::mutex led_mutex;
std::function<led_source_t()> led_reader;

bool is_event_name(const char* name) { return std::strncmp(name, "event", 5) == 0; }

bool keyboard_class(const dev_input* d) { return d->get_type() & dev_input::INDEV_CLASS_KEYBR; }

// Calls fn on every real device matching pred, under the manager lock.
template <class Pred, class Fn>
void for_each(Pred pred, Fn fn) {
  std::lock_guard<std::mutex> lk(mgr_mutex);
  for (dev_input* d : input_dev)
    if (pred(d)) fn(d);
}

// The reader runs with led_mutex held, so it must not call set_led_source. Callers here fetch the
// state before they take mgr_mutex, so the two locks are not nested.
led_source_t led_now() {
  std::lock_guard<std::mutex> lk(led_mutex);
  return led_reader ? led_reader() : led_source_t{};
}

void led_send() {
  std::vector<uint8_t> frame;
  if (led_cont.edit_led(frame) == 0) (void)serial_dev.write(frame.data(), (int)frame.size());
}

}  // namespace

// ---- set-up and hot-plug -----------------------------------------------------------------------------

void init() {
  {
    std::lock_guard<std::mutex> lk(mgr_mutex);
    for (dev_input* d : input_dev) delete d;
    input_dev.clear();
    serial_keybd = nullptr;  // was one of them
  }
  // dev_register attaches a device to the default group, so the group must exist before the first
  // device is built.
  if (!lv_group_get_default()) lv_group_set_default(lv_group_create());
  if (!sim_keybd.load()) sim_keybd = new dev_input_sim("Sim_keypad", dev_input::INPUT_DEV_KEYBD_SIM);
  if (!sim_touch.load()) sim_touch = new dev_input_sim("Sim_touch", dev_input::INPUT_DEV_TOUCH_SIM);
  // The watch first: a node that appears while the folder is read is then reported, never lost.
  linux_notify_fd = linux_notify_init();
  linux_edev_scan();
}

void deinit() {
  if (linux_notify_fd >= 0) ::close(linux_notify_fd);
  linux_notify_fd = -1;
  std::lock_guard<std::mutex> lk(mgr_mutex);
  for (dev_input* d : input_dev) delete d;
  input_dev.clear();
  serial_keybd = nullptr;  // was in input_dev
  serial_dev.deinit();
  io_pool.deinit();
  dt_pool.deinit();
  delete sim_keybd.exchange(nullptr);
  delete sim_touch.exchange(nullptr);
  // The hold flag is static and outlives the devices; left set, it would withhold keys from
  // keyboards created by a later init.
  dev_input::hold_keys(false);
}

void task_handler() {
  linux_notify_deal(linux_notify_fd);
  serial_dev_task();
}

void linux_edev_scan() {
  fs::node dir(plat::path(INPUT_DIR));
  if (dir.expand(0) < 0) return;
  // The list stores the path without plat::path applied, the same form that linux_notify_deal
  // builds, so that finder_t matches a node from either source.
  for (const fs::node* n : dir.childs)
    if (!n->isdir && is_event_name(n->name.c_str())) linux_edev_add(INPUT_DIR + n->name);
}

void linux_edev_add(const std::string& path) {
  if (!file_exist(plat::path(path).c_str())) return;
  {
    // Both the start-up scan and the watch may report a node that came while the folder was read.
    std::lock_guard<std::mutex> lk(mgr_mutex);
    if (std::find_if(input_dev.begin(), input_dev.end(), finder_t{path}) != input_dev.end()) return;
  }
  std::unique_ptr<dev_input> d = std::make_unique<dev_input_edev>(path);
  if (d->get_type() == dev_input::INPUT_DEV_INVALID) return;  // destroyed here, closing its file
  std::lock_guard<std::mutex> lk(mgr_mutex);
  input_dev.push_back(d.release());
}

void linux_edev_del(const std::string& path) {
  dev_input* gone = nullptr;
  {
    std::lock_guard<std::mutex> lk(mgr_mutex);
    auto it = std::find_if(input_dev.begin(), input_dev.end(), finder_t{path});
    if (it == input_dev.end()) return;
    gone = *it;
    input_dev.erase(it);
  }
  // Once erased under the lock, the device is out of reach of for_each in other threads, so it can
  // be deleted after the lock is released.
  delete gone;
}

int linux_notify_init() {
  int fd = inotify_init();
  if (fd < 0) {
    LOG_ERR("Create inotify faild\r\n");
    return -1;
  }
  // Non-blocking, because linux_notify_deal runs inside task_handler and a read with no event
  // waiting would otherwise stall it.
  if (fcntl(fd, F_SETFL, O_NONBLOCK | O_ASYNC) < 0) {
    LOG_ERR("fcntl inotify faild\r\n");
    ::close(fd);
    return -1;
  }
  if (inotify_add_watch(fd, plat::device_dir(INPUT_DIR).c_str(), IN_CREATE | IN_DELETE) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void linux_notify_deal(int fd) {
  if (fd < 0) return;
  ssize_t n;
  do {
    n = ::read(fd, notify_buf, sizeof(notify_buf));
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return;
  const size_t fixed = sizeof(struct inotify_event);
  size_t pos = 0;
  // Records have variable length: a fixed part, then ev.len bytes of name padded with zeros. For
  // "event3" with a 16-byte fixed part and ev.len 16, pos moves on by 32 and strnlen trims the
  // padding. The copy into ev avoids reading the struct at an unaligned address.
  while ((size_t)n - pos >= fixed) {
    struct inotify_event ev;
    std::memcpy(&ev, notify_buf + pos, fixed);
    if (ev.len > (size_t)n - pos - fixed) break;  // never read a name past what arrived
    const char* name = (const char*)notify_buf + pos + fixed;
    std::string s(name, strnlen(name, ev.len));
    pos += fixed + ev.len;
    if (ev.len == 0 || !is_event_name(s.c_str())) continue;
    if (ev.mask & IN_CREATE) linux_edev_add(INPUT_DIR + s);
    else if (ev.mask & IN_DELETE) linux_edev_del(INPUT_DIR + s);
  }
}

// ---- enabling, locks and simulated input -------------------------------------------------------------

void enable_keypad(bool en) {
  for_each(keyboard_class, [en](dev_input* d) { d->enable(en); });
}

void hold_keypad(bool held) {
  dev_input::hold_keys(held);
  // A key still down when the hold ends is forgotten (its pending events read away), as when a device is
  // enabled again: it must not count as a new press, which a held save key would turn into a second
  // screenshot or the save window.
  if (!held) for_each(keyboard_class, [](dev_input* d) { d->reset(); });
}

void enable_touch(bool en) {
  for_each([](dev_input* d) { return d->get_type() == dev_input::INPUT_DEV_TOUCH; },
           [en](dev_input* d) { d->enable(en); });
}

void enable_input(bool en) {
  for_each([](dev_input*) { return true; }, [en](dev_input* d) { d->enable(en); });
}

// Reaches the keyboards listed now; one plugged in later starts with every listed key usable, as
// dev_register sets it.
void set_key_state(bool en) {
  for_each(keyboard_class, [en](dev_input* d) { d->set_key_state(en); });
}

void set_key_state(int key, bool en) {
  for_each(keyboard_class, [key, en](dev_input* d) { (void)d->set_key_state(key, en); });
}

// The first keyboard-class device in the list answers for the rest; without one, a key counts as
// usable.
bool get_key_state(int key) {
  std::lock_guard<std::mutex> lk(mgr_mutex);
  for (dev_input* d : input_dev)
    if (keyboard_class(d)) return d->get_key_state(key);
  return true;
}

void reset_touch() {
  for_each([](dev_input* d) { return d->get_type() == dev_input::INPUT_DEV_TOUCH; },
           [](dev_input* d) { d->reset(); });
}

int write_sim_keybd(int key, int state) {
  dev_input_sim* d = sim_keybd.load();
  if (!d) return -22;
  d->add_key(key, state);
  return 0;
}

int write_sim_point(int x, int y, int state) {
  dev_input_sim* d = sim_touch.load();
  if (!d) return -22;
  d->add_point(x, y, state);
  return 0;
}

std::vector<std::pair<std::string, dev_input::type_t>> device_list() {
  std::lock_guard<std::mutex> lk(mgr_mutex);
  std::vector<std::pair<std::string, dev_input::type_t>> v;
  for (dev_input* d : input_dev) v.emplace_back(d->dev_name, d->get_type());
  return v;
}

// ---- serial keypad -----------------------------------------------------------------------------------

void set_led_source(std::function<led_source_t()> fn) {
  std::lock_guard<std::mutex> lk(led_mutex);
  led_reader = std::move(fn);
}

void serial_dev_init() {
  int idx = serial_ut::search();
  if (idx < 0) {
    LOG_ERR("serial keypad search faild\r\n");
    return;
  }
  if (serial_dev.init(idx, 19200) < 0) {
    LOG_ERR("serial init error\r\n");
    return;
  }
  // The panel type puts this simulated device in the keyboard class, and it joins input_dev below,
  // so locks and holds apply to it, unlike sim_keybd.
  auto* kbd = new dev_input_sim("serial_keypad", dev_input::INPUT_DEV_KEYBD_PANEL);
  if (kbd->get_type() == dev_input::INPUT_DEV_INVALID) {
    LOG_ERR("register input dev error\r\n");
    delete kbd;
    serial_dev.deinit();
    return;
  }
  led_source_t now = led_now();
  std::lock_guard<std::mutex> lk(mgr_mutex);
  serial_keybd = kbd;
  input_dev.push_back(kbd);
  (void)io_pool.init(1024);
  (void)dt_pool.init(1024);
  led_cont = serial_ut::content_t{};
  led_cont.type = serial_ut::TYPE_LED;
  led_cont.data.led.touch = now.touch_lock;
  led_cont.data.led.single = !now.continuous;
  // Sent without a comparison, so the keypad gets a first state; serial_deal later sends changes.
  led_send();
}

void serial_dev_task() {
  {
    // The lock is released before serial_deal, which takes the same non-recursive mutex and tests
    // serial_keybd again.
    std::lock_guard<std::mutex> lk(mgr_mutex);
    if (!serial_keybd) return;
  }
  serial_deal();
}

void serial_deal() {
  led_source_t now = led_now();
  std::lock_guard<std::mutex> lk(mgr_mutex);
  if (!serial_keybd) return;
  // A frame goes out just when one of the two lights changes. single is the inverse of continuous,
  // so continuous going from true to false turns single from false to true and sends one frame.
  if (led_cont.data.led.touch != now.touch_lock || led_cont.data.led.single != !now.continuous) {
    led_cont.data.led.touch = now.touch_lock;
    led_cont.data.led.single = !now.continuous;
    led_send();
  }
  int n = serial_dev.read(io_pool.buf, io_pool.size);
  if (n <= 0) return;
  (void)serial_ut::deliver(dt_pool, io_pool.buf, n, *serial_keybd);
}

}  // namespace dev_input_module
