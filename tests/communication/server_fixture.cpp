/*
 * Runs a whole instrument inside the test process: one SCPI server with extra test commands, a TCP
 * server for its clients and a detached thread that plays the measurement engine. Test commands
 * leave counts and notes under one mutex, and tests wait for them on one condition variable. A
 * READ query only queues its answer; the engine thread takes the restart, waits while it is held,
 * and then runs the answer under that restart's number. start_instrument has to come before
 * anything that uses the message queue, and constructing a client calls it.
 */
#include "tests/communication/server_fixture.h"

#include "communication/scpi_server.h"
#include "communication/tcp/tcp_server.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/sync_msg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace srv_test {
namespace {

std::atomic<int> g_read_answers{0};
std::atomic<unsigned short> g_port{0};
// Never destroyed: the dispatch and engine threads may still use them while the program ends.
std::mutex& g_slow_mutex = *new std::mutex;
std::condition_variable& g_slow_cv = *new std::condition_variable;
int g_slow_started = 0;
// Zeroed by take_restarts, so engine_idle compares the two running totals below instead.
std::atomic<int> g_restarts{0};
std::atomic<int> g_restarts_taken{0};  // since the start, and those whose result was published
std::atomic<int> g_restarts_done{0};
bool g_engine_held = false;  // with g_slow_mutex
int g_holds_started = 0;     // with g_slow_mutex
std::vector<int>& g_notes = *new std::vector<int>;  // with g_slow_mutex
std::atomic<uint32_t> g_restart_taken{0};     // the number of the newest restart the engine took
std::atomic<uint32_t> g_reporting{0};         // the number the engine's report being run names
std::atomic<uint32_t> g_answered_on{0};       // the report the last READ answer ran on
// Runs for one READ answer only; read_answer takes it out as it uses it.
std::function<void()> g_on_next_answer;       // with g_slow_mutex

// What is left of a client's wait that ends at end, in ms.
int ms_until(std::chrono::steady_clock::time_point end) {
  // The cast drops fractions, so less than 1 ms left gives 0, and a passed deadline gives a
  // negative number. Callers must stop at 0 or below, because poll takes a negative timeout as no
  // limit.
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
}

std::vector<char> block_bytes() {
  std::vector<char> block(kBlockSize);
  // Printable characters from '!' (33) to 'y' (121), starting again at index 89. No CR or LF
  // occurs inside the block, so a line end can only come after it.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('!' + i % 89);
  return block;
}

scpi_result_t block_query(scpi_t* ctx) {
  static const std::vector<char> block = block_bytes();
  SCPI_ResultArbitraryBlock(ctx, block.data(), block.size());
  return SCPI_RES_OK;
}

scpi_result_t echo_query(scpi_t* ctx) {
  int32_t n = 0;
  if (!SCPI_ParamInt(ctx, &n, true)) return SCPI_RES_ERR;
  SCPI_ResultInt(ctx, n);
  return SCPI_RES_OK;
}

// Answers after the synchronous caller has given up waiting.
scpi_result_t slow_query(scpi_t* ctx) {
  {
    // Counted and announced before the sleep, with the mutex released, so a test can act while the
    // command is still running.
    std::lock_guard<std::mutex> lock(g_slow_mutex);
    ++g_slow_started;
  }
  g_slow_cv.notify_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(2600));
  SCPI_ResultCharacters(ctx, "late", 4);
  return SCPI_RES_OK;
}

scpi_result_t note_command(scpi_t* ctx) {
  int32_t n = 0;
  if (!SCPI_ParamInt(ctx, &n, true)) return SCPI_RES_ERR;
  {
    std::lock_guard<std::mutex> lock(g_slow_mutex);
    g_notes.push_back(n);
  }
  g_slow_cv.notify_all();
  return SCPI_RES_OK;
}

// Keeps the dispatch thread for 3 s, then answers.
scpi_result_t hold_query(scpi_t* ctx) {
  {
    std::lock_guard<std::mutex> lock(g_slow_mutex);
    ++g_holds_started;
  }
  g_slow_cv.notify_all();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  SCPI_ResultCharacters(ctx, "held", 4);
  return SCPI_RES_OK;
}

// Arms configuration content, as "SYSTem:CONFigure" does: the next message is taken whole.
scpi_result_t arm_content(scpi_t* ctx) {
  auto* server = static_cast<scpi_server*>(ctx->parent);
  server->arm_content(WF_CONFIG, "sysConfigure");
  return SCPI_RES_OK;
}

scpi_result_t read_answer(scpi_t* ctx) {
  // Read on the engine thread, which set the number just before running this answer.
  g_answered_on = g_reporting.load();
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(g_slow_mutex);
    // The swap leaves the shared hook empty. The hook is called after the lock is released, since
    // one that calls hold_engine or notes would otherwise block on the same mutex.
    hook.swap(g_on_next_answer);
  }
  if (hook) hook();
  // The reply is the count before this answer: the first READ gives 0, and a test that reads
  // read_answers() as 5 expects "5" next.
  SCPI_ResultInt(ctx, g_read_answers++);
  return SCPI_RES_OK;
}
scpi_result_t read_query(scpi_t* ctx) {
  // Nothing is written to the reply here; read_answer does that later, when the engine thread runs
  // the task.
  scpi_server::add_scpi_task(read_answer, ctx);
  return SCPI_RES_OK;
}

kra_cmd_t test_row(const char* pattern, scpi_command_callback_t get, bool delay) {
  return kra_cmd_t{pattern, nullptr, nullptr, nullptr, nullptr, get, KRA_PARM_NONE, SCPI_UNIT_NONE,
                   nullptr, nullptr, 0, delay};
}

// The row without a pattern ends the table.
kra_cmd_t g_sys_rows[] = {
    test_row("SYSTem:TEST:BLOCk", block_query, false),
    test_row("SYSTem:TEST:ECHO", echo_query, false),
    test_row("SYSTem:TEST:SLOW", slow_query, false),
    test_row("SYSTem:TEST:HOLD", hold_query, false),
    {"SYSTem:TEST:ARM", nullptr, nullptr, nullptr, arm_content, nullptr, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr,
     nullptr, 0, false},
    {"SYSTem:TEST:NOTE", nullptr, nullptr, nullptr, note_command, nullptr, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr,
     nullptr, 0, false},
    test_row(nullptr, nullptr, false),
};
kra_cmd_t g_read_rows[] = {
    test_row("READ:TEST", read_query, true),
    test_row(nullptr, nullptr, false),
};

// The measurement engine and GUI pass in one: every restart request is answered by one completed
// result, reported with the restart's number, on which the deferred answer runs.
void engine_and_gui() {
  for (;;) {
    sync_msg_t msg;
    if (ipc_msg_rcv(parm_base::msg_fd[0], &msg, sync_msg_t::TEXT_MAX, SYNC_MSG_RESTART, 0) >= 0) {
      uint32_t number = 0;
      // Copied bytewise because the number sits at a byte offset in the message data, where
      // alignment is not assured.
      std::memcpy(&number, msg.data + SYNC_REQ_SEQ_OFS, sizeof(number));
      g_restart_taken = number;
      ++g_restarts;
      ++g_restarts_taken;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      {
        std::unique_lock<std::mutex> lock(g_slow_mutex);
        // The hold applies after a restart has left the queue. While held, one restart is counted
        // as taken and later ones stay queued, which lets a test see both.
        g_slow_cv.wait(lock, [] { return !g_engine_held; });
      }
      g_reporting = number;
      scpi_server::run_scpi_task(number);
      // Counted after the answer has run, so engine_idle stays false while a READ is still being
      // answered.
      ++g_restarts_done;
    }
  }
}

}  // namespace

std::string block_answer() {
  // The 7 is the number of digits in the length, so kBlockSize must keep seven digits: 4000000
  // bytes are announced as "#74000000".
  const std::vector<char> block = block_bytes();
  return "#7" + std::to_string(kBlockSize) + std::string(block.begin(), block.end()) + "\r\n";
}

void start_instrument() {
  static std::once_flag once;
  std::call_once(once, [] {
    parm_base::dev_status.model = "KRX-TEST";
    parm_base::dev_status.code_sn = "SN0042";
    parm_base::dev_status.if_sw_ver = "1.2.3";
    // The queue has to exist before the engine thread starts receiving from it.
    parm_base::msg_queue_init();
    auto* server = new scpi_server(nullptr);
    scpi_server::list_append(server->kra_sys_cmd_list, server->sys_cnt, g_sys_rows, nullptr);
    scpi_server::list_append(server->kra_read_sa_list[0], server->read_sa_cnt[0], g_read_rows, nullptr);
    // A port of the system's choice: a krax left running on 5025 must not answer these tests.
    auto* tcp = new TcpServer(0);
    // A failed assertion leaves only this lambda, and call_once still counts it as done: later
    // calls do not try again and the port stays 0.
    ASSERT_TRUE(tcp->listening());
    g_port = tcp->port();
    std::thread(engine_and_gui).detach();
  });
}

// Reads and zeroes in one step, so a restart arriving meanwhile is counted in the next call.
int take_restarts() { return g_restarts.exchange(0); }
int restarts_queued() { return ipc_msg_num(parm_base::msg_fd[0]); }
// An empty queue is not enough, as a restart already taken may still be held or running its
// answer.
bool engine_idle() { return restarts_queued() == 0 && g_restarts_done.load() == g_restarts_taken.load(); }
int tasks_queued() { return scpi_server::tasks_waiting(); }
bool wait_slow_started(int count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(g_slow_mutex);
  // The count runs from program start, so a caller waits for an earlier slow_started() plus one.
  // False means the time ran out.
  return g_slow_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [count] { return g_slow_started >= count; });
}
int slow_started() {
  std::lock_guard<std::mutex> lock(g_slow_mutex);
  return g_slow_started;
}
int read_answers() { return g_read_answers.load(); }
std::vector<int> notes() {
  std::lock_guard<std::mutex> lock(g_slow_mutex);
  return g_notes;
}
bool wait_notes(size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(g_slow_mutex);
  return g_slow_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [count] { return g_notes.size() >= count; });
}
void clear_notes() {
  std::lock_guard<std::mutex> lock(g_slow_mutex);
  g_notes.clear();
}
uint32_t restart_taken() { return g_restart_taken.load(); }
uint32_t read_answered_on() { return g_answered_on.load(); }
void on_next_read_answer(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(g_slow_mutex);
  // Replaces a hook that has not run yet; an empty function cancels it.
  g_on_next_answer = std::move(fn);
}
void hold_engine(bool held) {
  {
    std::lock_guard<std::mutex> lock(g_slow_mutex);
    g_engine_held = held;
  }
  g_slow_cv.notify_all();
}
int holds_started() {
  std::lock_guard<std::mutex> lock(g_slow_mutex);
  return g_holds_started;
}
bool wait_holds_started(int count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(g_slow_mutex);
  return g_slow_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [count] { return g_holds_started >= count; });
}

client::client() {
  start_instrument();
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(g_port.load());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connection leaves fd_ at -1, which makes send return false and the receive calls
  // return an empty string.
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) close();
  int one = 1;
  // Sends small messages at once instead of letting TCP gather them.
  if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

client::~client() { close(); }

void client::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close harmless: the destructor cannot close a descriptor number that has since
  // been reused.
  fd_ = -1;
}

void client::shut_sending() {
  // Ends only the sending direction; replies can still be received.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

std::string client::receive_to_end(int timeout_ms) {
  std::string out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[65536];
  while (fd_ >= 0) {
    const int left = ms_until(end);
    pollfd p{fd_, POLLIN, 0};
    // The "<open>" mark tells a connection still open at the deadline from one that ended.
    if (left <= 0 || poll(&p, 1, left) <= 0) return out + "<open>";
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void client::reset() {
  if (fd_ < 0) return;
  // Lingering on with zero seconds makes close send a reset and discard unsent data, instead of
  // the normal orderly end.
  linger hard{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close();
}

bool client::send(const std::string& bytes) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return, where SIGPIPE would end the test program.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

std::string client::receive(int timeout_ms, int quiet_ms) {
  std::string out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[65536];
  while (fd_ >= 0) {
    const int left = ms_until(end);
    if (left <= 0) break;
    // A line end may finish the reply or merely fall at the end of one piece. After "16\r\n" the
    // wait shrinks to quiet_ms, and more data within it is appended; without a line end the wait
    // lasts until the deadline.
    bool done = out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, done ? std::min(quiet_ms, left) : left) <= 0) break;
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string client::receive_exactly(size_t n, int timeout_ms) {
  std::string out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<char> buf(1 << 20);
  while (fd_ >= 0 && out.size() < n) {
    const int left = ms_until(end);
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    // Never asks for more than is still missing, so bytes of a following reply stay in the socket
    // for the next call.
    ssize_t got = recv(fd_, buf.data(), std::min(buf.size(), n - out.size()), 0);
    if (got <= 0) break;
    out.append(buf.data(), static_cast<size_t>(got));
  }
  return out;
}

std::string client::query(const std::string& text, int timeout_ms) {
  if (!send(text)) return "<send failed>";
  return receive(timeout_ms);
}

}  // namespace srv_test
