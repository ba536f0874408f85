// The pop-up message list: any thread queues a short notice (title and text); the GUI thread takes the
// newest, shows it, and discards the older ones. At most 11 messages are held; the oldest goes first.
#pragma once

#include <cstdint>

struct msg_t {
  uint8_t type;
  uint8_t level;
  char* title;  // heap copy, or null when none was given or it was empty
  char* cont;   // heap copy, or null when none was given or it was empty
};

// Sets the list up; called once at start-up. Adding before it fails with -12.
void sys_msg_init();

// Queues a message; title and cont may be null. 0, or -12 when memory runs out.
int sys_msg_add(const char* title, const char* cont);

// As sys_msg_add with a printf-style text; -12 when the format is null or empty.
int sys_msg_add_fmt(const char* title, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Takes the newest message out of the list (null when empty); release it with sys_msg_del.
[[nodiscard]] msg_t* sys_msg_get_latest();

// Releases a message taken out of the list.
void sys_msg_del(msg_t* msg);

// Releases every queued message.
void sys_msg_clean();
