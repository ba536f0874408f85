#include "method/sys_msg.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "method/diag.h"
#include "method/ipc.h"
#include "method/mtd_ll.h"

namespace {

// The oldest message is dropped once this many are queued, so the list never holds more than 11.
constexpr uint32_t kMsgMax = 10;

mtd_ll_t msg_ll;
std::mutex msg_mutex;

// A heap copy of a text, or null for a null or empty one. ok turns false when the copy could not be made.
char* copy_text(const char* text, bool& ok) {
  if (!text || !*text) return nullptr;
  char* copy = strdup(text);
  if (!copy) ok = false;
  return copy;
}

void release(msg_t* msg) {
  std::free(msg->title);
  std::free(msg->cont);
  std::free(msg);
}

}  // namespace

void sys_msg_init() {
  std::lock_guard<std::mutex> lock(msg_mutex);
  if (mtd_ll_is_empty(&msg_ll)) mtd_ll_init(&msg_ll, sizeof(msg_t));
}

int sys_msg_add(const char* title, const char* cont) {
  msg_t* msg;
  {
    // The record size is set by sys_msg_init, possibly on another thread.
    std::lock_guard<std::mutex> lock(msg_mutex);
    msg = static_cast<msg_t*>(mtd_ll_new_node(&msg_ll));
  }
  if (!msg) return -12;
  std::memset(msg, 0, sizeof *msg);
  bool ok = true;
  msg->title = copy_text(title, ok);
  msg->cont = copy_text(cont, ok);
  if (!ok) {
    release(msg);
    return -12;
  }

  std::lock_guard<std::mutex> lock(msg_mutex);
  if (mtd_ll_get_len(&msg_ll) > kMsgMax) {
    LOG_DBG("delete oldest msg\r\n");
    auto* oldest = static_cast<msg_t*>(mtd_ll_get_head(&msg_ll));
    mtd_ll_remove(&msg_ll, oldest);
    release(oldest);
  }
  mtd_ll_ins_tail(&msg_ll, msg);
  return 0;
}

int sys_msg_add_fmt(const char* title, const char* fmt, ...) {
  if (!fmt || !*fmt) return -12;
  va_list args;
  va_start(args, fmt);
  int rc = with_text_vfmt(fmt, args, [title](const char* text) { return sys_msg_add(title, text); });
  va_end(args);
  return rc;
}

msg_t* sys_msg_get_latest() {
  std::lock_guard<std::mutex> lock(msg_mutex);
  auto* msg = static_cast<msg_t*>(mtd_ll_get_tail(&msg_ll));
  if (msg) mtd_ll_remove(&msg_ll, msg);
  return msg;
}

void sys_msg_del(msg_t* msg) {
  if (msg) release(msg);
}

void sys_msg_clean() {
  std::lock_guard<std::mutex> lock(msg_mutex);
  while (auto* msg = static_cast<msg_t*>(mtd_ll_get_head(&msg_ll))) {
    mtd_ll_remove(&msg_ll, msg);
    release(msg);
  }
}
