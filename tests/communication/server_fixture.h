// One SCPI server and one TCP transport (on a port the system chooses) for the whole test program (like the instrument, they are never
// destroyed), a few test-only command rows, and a blocking TCP client.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/wait_until.h"

namespace srv_test {

constexpr int kBlockSize = 4000000;  // answer of "SYSTem:TEST:BLOCk?"
// That answer whole: a definite-length block of kBlockSize bytes that never repeat within 89, so a piece
// boundary that drops or repeats bytes shows, and its end.
std::string block_answer();

// Starts the server and transport on first use.
void start_instrument();

// A blocking client of the transport's port.
class client {
 public:
  client();
  ~client();
  client(const client&) = delete;
  client& operator=(const client&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes);
  // Everything that arrives until a pause of quiet_ms after the reply ended in "\r\n", or timeout_ms. A reply
  // awaited is given the suite's scaled bound (the defaults, test_wait::ms at the caller); a short
  // timeout_ms as written looks for a reply that should not come.
  std::string receive(int timeout_ms = test_wait::ms(4000), int quiet_ms = 50);
  // Exactly n bytes, or fewer on time-out or close.
  std::string receive_exactly(size_t n, int timeout_ms = test_wait::ms(10000));
  // Sends text and receives its reply.
  std::string query(const std::string& text, int timeout_ms = test_wait::ms(4000));
  // Ends the sending side only: the client still reads.
  void shut_sending();
  // Everything that arrives until the server ends the connection (or timeout_ms): "<open>" appended when it
  // did not end by then.
  std::string receive_to_end(int timeout_ms = test_wait::ms(4000));
  // Closes with a reset rather than an orderly end.
  void reset();
  void close();

 private:
  int fd_ = -1;
};

// Engine restart requests (message 20) taken from the engine queue since the last call.
int take_restarts();
// Restart requests still in the engine queue: the engine holds the one it took (hold_engine) and has not
// taken these yet.
int restarts_queued();
// Deferred answers waiting in the server's list.
int tasks_queued();
// No restart request is queued and the engine has published the result of every one it took.
bool engine_idle();
// "SYSTem:TEST:SLOW?" (answers after 2.6 s): how many have started, and a wait until count have.
int slow_started();
bool wait_slow_started(int count, int timeout_ms);
// Queries of "READ:TEST?" answered so far.
int read_answers();
// The numbers "SYSTem:TEST:NOTE <n>" recorded, in the order they ran, and a wait until count of them have.
std::vector<int> notes();
bool wait_notes(size_t count, int timeout_ms);
void clear_notes();
// The number of the newest restart request the engine took, and of the one whose report the last answer
// to "READ:TEST?" ran on.
uint32_t restart_taken();
uint32_t read_answered_on();
// Runs fn on the engine's thread as the next answer to "READ:TEST?" is being written (once).
void on_next_read_answer(std::function<void()> fn);
// The switch of the engine: while held, no result comes, so no deferred answer runs; released, each
// waiting one runs after its result.
void hold_engine(bool held);
// "SYSTem:TEST:HOLD?" keeps the dispatch thread for 3 s, then answers "held": how many have started, and
// a wait until count have.
int holds_started();
bool wait_holds_started(int count, int timeout_ms);

}  // namespace srv_test
