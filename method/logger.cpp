/*
 * Keeps log entries in a linked list, oldest at the head, newest at the tail: add builds an entry
 * from its own heap copies, drops the head when the list is over its depth and appends. One mutex
 * guards the list in add, get_latest, traverse and clean. The destructor takes no lock, so other
 * threads must be done with the log by then. The sys_ functions forward to one process-wide log
 * and need sys_init first; until then sys_add returns -22.
 */
#include "method/logger.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "method/diag.h"
#include "method/ipc.h"

namespace {

constexpr int kSysLogDepth = 200;
const char* const kTags[Logger::Num] = {"Inf", "War", "Err"};

void release(Logger::log_t* entry) {
  std::free(entry->cont);
  std::free(entry->tag);
  std::free(entry);
}

// The list's records are released one by one because each holds two heap texts.
void release_all(mtd_ll_t* list) {
  while (auto* entry = static_cast<Logger::log_t*>(mtd_ll_get_head(list))) {
    mtd_ll_remove(list, entry);
    release(entry);
  }
}

}  // namespace

Logger* Logger::sys_logger = nullptr;

Logger::Logger(int depth) : list(sizeof(log_t)), max_num(depth) {}

Logger::~Logger() { release_all(&list); }

int Logger::add(lvl level, const char* cont) {
  if (!cont || !*cont) return -22;
  // The clamp also keeps the index into kTags within its three entries.
  if (level > Err) level = Err;

  // Copies and the time stamp are made before the lock is taken; list's record size never changes.
  auto* entry = static_cast<log_t*>(mtd_ll_new_node(&list));
  if (!entry) return -12;
  entry->level = level;
  entry->cont = strdup(cont);
  entry->tag = strdup(kTags[level]);
  // Taken outside the lock, so two threads adding at once may append in the opposite order to
  // their time stamps.
  entry->time = std::time(nullptr);
  if (!entry->cont || !entry->tag) {
    // free ignores null, so release also copes with an entry whose copies are only half made.
    release(entry);
    return -12;
  }

  std::lock_guard<std::mutex> lock(mutex);
  // A negative depth never drops anything. With depth 200, an add at 200 entries grows the list to
  // 201; from then on each add drops one first.
  if (max_num >= 0 && mtd_ll_get_len(&list) > static_cast<uint32_t>(max_num)) {
    LOG_DBG("delete oldest log\r\n");
    auto* oldest = static_cast<log_t*>(mtd_ll_get_head(&list));
    mtd_ll_remove(&list, oldest);
    release(oldest);
  }
  mtd_ll_ins_tail(&list, entry);
  return 0;
}

int Logger::add_fmt(lvl level, const char* fmt, ...) {
  if (!fmt || !*fmt) return -22;
  va_list args;
  va_start(args, fmt);
  with_text_vfmt(fmt, args, [this, level](const char* text) { return add(level, text); });
  va_end(args);
  return 0;
}

Logger::log_t* Logger::get_latest() {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<log_t*>(mtd_ll_get_tail(&list));
}

void Logger::traverse(bool forward, const traverse_cb_t& cb, void* d) {
  std::lock_guard<std::mutex> lock(mutex);
  int pos = 1;
  void* node = forward ? mtd_ll_get_head(&list) : mtd_ll_get_tail(&list);
  while (node) {
    if (cb) cb(d, static_cast<log_t*>(node), pos);
    ++pos;
    // Looked up after the callback, which must therefore leave the entry in the list.
    node = forward ? mtd_ll_get_next(&list, node) : mtd_ll_get_prev(&list, node);
  }
}

void Logger::clean() {
  std::lock_guard<std::mutex> lock(mutex);
  release_all(&list);
}

void Logger::sys_init() {
  if (!sys_logger) sys_logger = new Logger(kSysLogDepth);
}

int Logger::sys_add(lvl level, const char* cont) { return sys_logger ? sys_logger->add(level, cont) : -22; }

int Logger::sys_add_fmt(lvl level, const char* fmt, ...) {
  if (!fmt || !*fmt) return -22;
  va_list args;
  va_start(args, fmt);
  int rc = with_text_vfmt(fmt, args, [level](const char* text) { return sys_add(level, text); });
  va_end(args);
  return rc;
}

Logger::log_t* Logger::sys_get_latest() { return sys_logger ? sys_logger->get_latest() : nullptr; }

void Logger::sys_traverse(bool forward, const traverse_cb_t& cb, void* d) {
  if (sys_logger) sys_logger->traverse(forward, cb, d);
}

void Logger::sys_clean() {
  if (sys_logger) sys_logger->clean();
}
