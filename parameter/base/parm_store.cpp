#include "parameter/base/parm_store.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "method/held_mutex.h"

namespace parm_store {

namespace {

std::mutex& hook_lock() {
  static auto* m = new std::mutex;
  return *m;
}
hook_fn& hook() {
  static auto* h = new hook_fn;
  return *h;
}

int run(const std::string& path, const write_fn& write) {
  hook_fn h;
  {
    std::lock_guard<std::mutex> g(hook_lock());
    h = hook();
  }
  if (h) h(path);
  return write();
}

// One rewritten file: its writers take turns, and each writes the newest content posted.
struct slot_t {
  std::mutex turn;  // held while the file is written
  std::mutex m;     // guards the fields below
  uint64_t posted = 0, written = 0;
  write_fn newest;
};

// The slots by path; never destroyed (a write put off may run while the program ends), and few: one per
// app-data file.
slot_t& slot_of(const std::string& path) {
  static auto* lock = new std::mutex;
  static auto* slots = new std::map<std::string, std::unique_ptr<slot_t>>;
  std::lock_guard<std::mutex> g(*lock);
  std::unique_ptr<slot_t>& s = (*slots)[path];
  if (!s) s = std::make_unique<slot_t>();
  return *s;
}

void write_newest(slot_t& s, const std::string& path) {
  std::lock_guard<std::mutex> turn(s.turn);
  write_fn w;
  uint64_t gen;
  {
    std::lock_guard<std::mutex> g(s.m);
    if (s.written >= s.posted) return;  // a later writer took this content with its own
    w = std::move(s.newest);
    s.newest = nullptr;
    gen = s.posted;
  }
  (void)run(path, w);
  std::lock_guard<std::mutex> g(s.m);
  s.written = gen;
}

}  // namespace

int write(const std::string& path, write_fn write) {
  if (!misc::locks_held()) return run(path, write);
  misc::when_unlocked([path, w = std::move(write)] { (void)run(path, w); });
  return 0;
}

void post(const std::string& path, write_fn write) {
  slot_t& s = slot_of(path);
  {
    std::lock_guard<std::mutex> g(s.m);
    ++s.posted;
    s.newest = std::move(write);
  }
  misc::when_unlocked([&s, path] { write_newest(s, path); });
}

void set_write_hook(hook_fn h) {
  std::lock_guard<std::mutex> g(hook_lock());
  hook() = std::move(h);
}

}  // namespace parm_store
