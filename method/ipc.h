// Message queues between the program's threads, the millisecond tick, heap formatting, and a small
// TCP client.
//
// Queues are System V message queues private to this process: a key names a queue only inside the
// program, so no other local process can post into them or read from them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string>

using ipc_msg_fd_t = int;  // queue identifier; -1 means none

// The queue that key names in this process, created on first use (mode 0600). The same key gives the
// same identifier until the queue is removed. -1 on failure.
ipc_msg_fd_t ipc_msg_get(int key);

// Removes the queue (and forgets its key). 0, or -1.
int ipc_msg_del(ipc_msg_fd_t fd);

// Removes every queue this program created (they would otherwise outlive the process in the kernel).
// Also runs at normal exit; a program that ends another way (a signal) calls it first.
void ipc_msg_del_all();

// msg: an 8-byte positive message type followed by size data bytes. Bit value 2 of flag: fail at once
// instead of waiting while the queue is full (senders pass 4, so they wait). 0, or -1.
int ipc_msg_snd(ipc_msg_fd_t fd, const void* msg, int size, int flag);

// Takes the first message of type (0: of any type) into msg, with room for size data bytes after the
// type. Bit value 2 of flag: do not wait (receivers pass 2, so they poll). The number of data bytes, or
// -1 (at once when not waiting and nothing is queued).
int ipc_msg_rcv(ipc_msg_fd_t fd, void* msg, int size, int type, int flag);

// How many messages this program has sent through any of its queues. A receiver that polls its queue
// while it has nothing else to do reads the count before it looks and then waits with
// ipc_msg_sent_wait, which ends as soon as anything is sent, instead of waking every millisecond.
uint64_t ipc_msg_sent_count();

// Returns when ipc_msg_sent_count() differs from seen, or after ms milliseconds.
void ipc_msg_sent_wait(uint64_t seen, int ms);

// Messages currently queued, or -1 when the queue's status cannot be read.
int ipc_msg_num(ipc_msg_fd_t fd);

// Kept for callers that expect it; does nothing.
void ipc_msg_clear(ipc_msg_fd_t fd);

// Milliseconds since the first call anywhere in the program (which returns 0). Monotonic: setting the
// system clock does not move it.
uint64_t tick_get_ms();
uint64_t tick_elaps_ms(uint64_t prev_tick);
// Replaces the clock behind tick_get_ms (tests drive one clock for the GUI and the program); null restores the
// monotonic clock. Any thread may read the tick while it is replaced.
using tick_source_t = uint64_t (*)();
void tick_set_source(tick_source_t source);

// Debugging aids: mark a time, then print the time since the mark when it reaches space ms (0: always).
void tick_elaps_pt0();
uint64_t tick_elaps_pt1(uint64_t space);
const char* get_time_stamp();  // "time stamp: %lu ms" in one static buffer

// The formatted text in a new heap block of exactly its length plus the terminator (release with
// free()); null when memory runs out or the format is null.
[[nodiscard]] char* get_text_vfmt(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// Formats with get_text_vfmt, hands the text (null when memory ran out) to use, releases it and returns
// what use returned.
template <class F>
int with_text_vfmt(const char* fmt, va_list args, F&& use) {
  char* text = get_text_vfmt(fmt, args);
  int rc = use(static_cast<const char*>(text));
  std::free(text);
  return rc;
}

namespace ipc {

// Blocking TCP client for a dotted IPv4 address.
class sok {
 public:
  int fd = -1;  // -1 when closed
  std::string ip;
  int port = 0;

  sok() = default;
  sok(const std::string& ip, int port);
  ~sok();
  sok(const sok&) = delete;
  sok& operator=(const sok&) = delete;

  int create();  // fd, or -1
  void release();
  int connect_to_server(const std::string& ip, int port);  // 0, or -11

  int write(const void* data, int n);  // bytes sent, or -5
  // Receives up to n bytes into buf, which holds n + 1 bytes: a zero byte is stored at buf[n]. Bytes
  // received, or -5 on an error or when the server closed the connection.
  int read(void* buf, int n);
  // As read, after waiting at most timeout_us microseconds for data; -110 when none comes.
  int read(void* buf, int n, uint64_t timeout_us);
};

}  // namespace ipc
