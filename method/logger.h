// Logger: a bounded, thread-safe ring of time-stamped entries with a level. The process log (behind the
// log window and the status bar) is the one sys_logger points to; other owners may keep logs of their own.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>

#include "method/mtd_ll.h"

class Logger {
 public:
  enum lvl : uint8_t { Inf = 0, War = 1, Err = 2, Num = 3 };

  struct log_t {
    lvl level;
    char* cont;   // heap copy of the text
    char* tag;    // heap copy of the level's tag: "Inf", "War" or "Err"
    time_t time;  // seconds since the epoch when added
  };

  // Called with (d, entry, position); the position counts from 1 in the direction of the walk. It runs
  // under the log's mutex: it must not call the same log.
  using traverse_cb_t = std::function<void(void* d, log_t* entry, int pos)>;

  // depth: entries kept; one more than depth may be held before the oldest is dropped.
  explicit Logger(int depth);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // 0, -22 when cont is null or empty, -12 when memory runs out. A level above Err counts as Err.
  int add(lvl level, const char* cont);
  // -22 when the format is null or empty, otherwise 0.
  int add_fmt(lvl level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // The newest entry, left in the log (null when empty). It stays valid until it is pushed out or the
  // log is cleaned: copy what is needed at once.
  log_t* get_latest();
  // forward: oldest to newest; otherwise newest to oldest. A null callback walks without calling.
  void traverse(bool forward, const traverse_cb_t& cb, void* d);
  void clean();

  // The process log, created by sys_init at start-up before any other thread logs.
  static Logger* sys_logger;
  static void sys_init();
  static int sys_add(lvl level, const char* cont);
  static int sys_add_fmt(lvl level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  static log_t* sys_get_latest();
  static void sys_traverse(bool forward, const traverse_cb_t& cb, void* d);
  static void sys_clean();

 private:
  mtd_ll_t list;
  std::mutex mutex;
  int max_num;
};
