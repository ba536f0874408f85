/*
 * Keeps the program's System V queues, its millisecond tick, text formatting on the heap and a
 * blocking TCP client. Creating and removing queues goes through one mutex-guarded table from key
 * to identifier, which also serves the cleanup at exit; sending and receiving use the identifier
 * directly, without the table. Each successful send raises a process-wide count, and threads
 * waiting on that count wake to look at their queues. The tick counts from its first caller unless
 * another source is set.
 */
#include "method/ipc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "method/diag.h"

// ---- message queues -----------------------------------------------------------------------------

namespace {

constexpr int kMsgFlagNoWait = 2;

std::mutex g_queue_mutex;
pid_t g_owner_pid = 0;  // the process that created the queues in the table
// Never destroyed: the exit handler below still needs it after static objects are gone.
std::map<int, ipc_msg_fd_t>& queue_keys() {
  static auto* keys = new std::map<int, ipc_msg_fd_t>;
  return *keys;
}

}  // namespace

void ipc_msg_del_all() {
  std::lock_guard<std::mutex> lock(g_queue_mutex);
  // A forked child inherits the table (and the exit handler) but not the queues' ownership: only the
  // process that made them removes them.
  if (getpid() != g_owner_pid) return;
  for (const auto& kv : queue_keys()) msgctl(kv.second, IPC_RMID, nullptr);
  queue_keys().clear();
}

ipc_msg_fd_t ipc_msg_get(int key) {
  static std::once_flag exit_hook;
  std::call_once(exit_hook, [] { std::atexit(ipc_msg_del_all); });

  std::lock_guard<std::mutex> lock(g_queue_mutex);
  auto& keys = queue_keys();
  auto it = keys.find(key);
  if (it != keys.end()) return it->second;
  // IPC_PRIVATE makes a new queue every time, so the table alone ties a key to its queue. A
  // failure is not stored, and the next call with that key tries again.
  ipc_msg_fd_t fd = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
  if (fd < 0) return -1;
  if (g_owner_pid == 0) g_owner_pid = getpid();
  keys[key] = fd;
  return fd;
}

// The key is forgotten first, so the next ipc_msg_get with it makes a new queue even if the
// removal fails. An identifier that is not in the table is still removed.
int ipc_msg_del(ipc_msg_fd_t fd) {
  std::lock_guard<std::mutex> lock(g_queue_mutex);
  auto& keys = queue_keys();
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (it->second == fd) {
      keys.erase(it);
      break;
    }
  }
  return msgctl(fd, IPC_RMID, nullptr) == 0 ? 0 : -1;
}

namespace {
// The sent count and its wait; never destroyed, as threads may still send while the program ends.
struct sent_bell_t {
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t count = 0;
};
sent_bell_t& sent_bell() {
  static auto* bell = new sent_bell_t;
  return *bell;
}
}  // namespace

uint64_t ipc_msg_sent_count() {
  sent_bell_t& b = sent_bell();
  std::lock_guard<std::mutex> g(b.mutex);
  return b.count;
}

void ipc_msg_sent_wait(uint64_t seen, int ms) {
  sent_bell_t& b = sent_bell();
  std::unique_lock<std::mutex> g(b.mutex);
  // The test runs before sleeping as well: if seen is 7 and a send has already made the count 8,
  // this returns at once instead of waiting out ms.
  b.cv.wait_for(g, std::chrono::milliseconds(ms), [&b, seen] { return b.count != seen; });
}

int ipc_msg_snd(ipc_msg_fd_t fd, const void* msg, int size, int flag) {
  if (!msg || size < 0) return -1;
  int sys_flag = (flag & kMsgFlagNoWait) ? IPC_NOWAIT : 0;
  // size leaves out the leading type: 16 data bytes mean 16, although msg spans 24. A blocking
  // send may wait here, so no lock is held.
  if (msgsnd(fd, msg, static_cast<size_t>(size), sys_flag) != 0) return -1;
  sent_bell_t& b = sent_bell();
  {
    // Raised after the message is queued, so a woken receiver can find it, and under the mutex, so
    // a waiter cannot miss it between its test and its sleep.
    std::lock_guard<std::mutex> g(b.mutex);
    ++b.count;
  }
  // The count covers all queues, so every waiter must wake; one alone might belong to another
  // queue.
  b.cv.notify_all();
  return 0;
}

int ipc_msg_rcv(ipc_msg_fd_t fd, void* msg, int size, int type, int flag) {
  if (!msg || size < 0) return -1;
  int sys_flag = (flag & kMsgFlagNoWait) ? IPC_NOWAIT : 0;
  // A message with more than size data bytes is not cut: the call gives -1 and it stays queued.
  return static_cast<int>(msgrcv(fd, msg, static_cast<size_t>(size), type, sys_flag));
}

int ipc_msg_num(ipc_msg_fd_t fd) {
  struct msqid_ds ds {};
  if (msgctl(fd, IPC_STAT, &ds) != 0) return -1;
  return static_cast<int>(ds.msg_qnum);
}

void ipc_msg_clear(ipc_msg_fd_t) {}

// ---- ticks ------------------------------------------------------------------------------------------

namespace {

std::atomic<uint64_t> g_tick_start{0};
std::atomic<uint64_t> g_tick_mark{0};
std::atomic<tick_source_t> g_tick_source{nullptr};

uint64_t monotonic_ms() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

void tick_set_source(tick_source_t source) { g_tick_source.store(source, std::memory_order_release); }

uint64_t tick_get_ms() {
  tick_source_t source = g_tick_source.load(std::memory_order_acquire);
  if (source) return source();
  uint64_t now = monotonic_ms();
  uint64_t start = g_tick_start.load(std::memory_order_acquire);
  if (start == 0) {
    // The first caller fixes the start; a racing caller adopts the winner's value.
    uint64_t expected = 0;
    start = g_tick_start.compare_exchange_strong(expected, now, std::memory_order_acq_rel) ? now : expected;
  }
  // A racing caller may have read the clock just before the winner: now 5000 against start 5001
  // gives 0 rather than a huge wrapped number.
  return now >= start ? now - start : 0;
}

uint64_t tick_elaps_ms(uint64_t prev_tick) { return tick_get_ms() - prev_tick; }

void tick_elaps_pt0() { g_tick_mark.store(tick_get_ms()); }

uint64_t tick_elaps_pt1(uint64_t space) {
  uint64_t now = tick_get_ms();
  uint64_t elapsed = now - g_tick_mark.load();
  if (space == 0 || elapsed >= space) {
    LOG_DBG("time stamp: %lu ms, eplased ms: %ld\r\n", static_cast<unsigned long>(now),
            static_cast<long>(elapsed));
  }
  return elapsed;
}

const char* get_time_stamp() {
  static char text[128];
  std::snprintf(text, sizeof text, "time stamp: %lu ms", static_cast<unsigned long>(tick_get_ms()));
  return text;
}

char* get_text_vfmt(const char* fmt, va_list args) {
  if (!fmt) return nullptr;
  va_list measure;
  va_copy(measure, args);
  // vsnprintf uses up its va_list, so both passes work on copies of args. The first only measures:
  // "%d" with 42 gives 2, and 3 bytes are allocated.
  int len = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  if (len < 0) return nullptr;
  char* text = static_cast<char*>(std::calloc(static_cast<size_t>(len) + 1, 1));
  if (!text) return nullptr;
  va_list fill;
  va_copy(fill, args);
  std::vsnprintf(text, static_cast<size_t>(len) + 1, fmt, fill);
  va_end(fill);
  return text;
}

// ---- TCP client -------------------------------------------------------------------------------------

namespace ipc {

sok::sok(const std::string& ip_addr, int port_num) { connect_to_server(ip_addr, port_num); }

sok::~sok() { release(); }

int sok::create() {
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    LOG_ERR("Create Socket error\r\n");
    return -1;
  }
  return fd;
}

void sok::release() {
  if (fd >= 0) close(fd);
  fd = -1;
}

int sok::connect_to_server(const std::string& ip_addr, int port_num) {
  release();
  ip = ip_addr;
  port = port_num;
  if (create() < 0) return -11;
  struct sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_num));
  // The port is checked because the cast to 16 bits would turn 65536 into 0. inet_pton takes
  // dotted addresses, so a host name ends in -11.
  if (port_num < 0 || port_num > 65535 || inet_pton(AF_INET, ip_addr.c_str(), &addr.sin_addr) != 1 ||
      ::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    LOG_ERR("Connect Server error\r\n");
    release();
    return -11;
  }
  return 0;
}

int sok::write(const void* data, int n) {
  if (!data || n < 0) return -5;
  // No SIGPIPE: a server that went away must give an error here, not end the program.
  ssize_t sent = send(fd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
  if (sent < 0) {
    LOG_ERR("Server Disconnect\r\n");
    LOG_ERR("sok send faild, %d\r\n", static_cast<int>(sent));
    return -5;
  }
  return static_cast<int>(sent);
}

int sok::read(void* buf, int n) {
  if (!buf || n < 0) return -5;
  ssize_t got = recv(fd, buf, static_cast<size_t>(n), 0);
  // With n = 64 and 10 bytes received, byte 64 is zeroed and bytes 10 to 63 keep their old
  // content, so go by the returned count.
  static_cast<char*>(buf)[n] = '\0';
  if (got < 0) {
    LOG_ERR("Server Disconnect\r\n");
    return -5;
  }
  if (got == 0) {
    LOG_ERR("Server reponse Timeout\r\n");
    return -5;
  }
  return static_cast<int>(got);
}

int sok::read(void* buf, int n, uint64_t timeout_us) {
  // FD_SET must not be given a descriptor outside the fixed-size set.
  if (fd < 0 || fd >= FD_SETSIZE) return -5;
  fd_set rd;
  FD_ZERO(&rd);
  FD_SET(fd, &rd);
  struct timeval tv {};
  tv.tv_sec = static_cast<time_t>(timeout_us / 1000000u);
  tv.tv_usec = static_cast<suseconds_t>(timeout_us % 1000000u);
  int ready = select(fd + 1, &rd, nullptr, nullptr, &tv);
  if (ready <= 0) {
    // Linux select writes the time left into tv. A plain timeout leaves zero and logs nothing;
    // time left means select failed early, for example on a signal. Both return -110.
    if (tv.tv_sec != 0 || tv.tv_usec != 0) {
      int err = errno;
      LOG_ERR("Socket select error (%lds: %ldus) (%d, %s), Wait server reponse Timeout\r\n",
              static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec), err, std::strerror(err));
    }
    return -110;
  }
  return read(buf, n);
}

}  // namespace ipc
