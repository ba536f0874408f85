// The message adapter: see scpi_adapter.h.
#include "communication/scpi_adapter.h"

#include "method/ipc.h"

#include <lzo/lzoconf.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#define SCPI_ERRO(fmt, ...) std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d," fmt, __func__, __LINE__, ##__VA_ARGS__)
#define SCPI_INFO(fmt, ...) std::fprintf(stderr, "[scpi-INFO] f:%s,l:%d," fmt, __func__, __LINE__, ##__VA_ARGS__)

int scpi_msgid = -1;
SCPI_TX_CFG_t g_scpi_msg;
// Nothing is pending before the first command, so the first one is posted at once.
std::atomic<int> scpi_response_load_finished{0};
std::atomic<int> g_scpi_device_type{1};
std::atomic<int> g_scpi_device_status{0};

namespace {

std::mutex scpi_response_mutex;  // the state and the transaction below
std::mutex scpi_txbuf_mutex;     // txBuf, txHead, txTail
// With scpi_response_mutex: a transaction ended or a reply completed. Never destroyed, because the
// transport and dispatch threads outlive the program's static objects.
std::condition_variable& txn_cv = *new std::condition_variable;

// The transaction that owns the buffer. Never held together with scpi_txbuf_mutex.
uint64_t txn_next_seq = 1;
bool txn_open = false;
bool txn_held = false;  // a synchronous caller releases it itself after reading
std::atomic<uint64_t> txn_owner{0};

thread_local uint64_t tls_writer = 0;

// The kernel queue already orders a text's writing before its reading on the dispatch thread; this
// counter, stepped before each send and read after each receive, makes that order visible to the thread
// checker as well.
std::atomic<uint64_t> g_handoff{0};

// Async posters (VXI-11, USB TMC) wait about one second, as before; synchronous callers hold a
// transaction for at most their 2 s reply wait, so they wait that long and a little more.
constexpr int kPostWaitMs = 1002;
constexpr int kSyncPostWaitMs = 3000;
constexpr int kReplyWaitMs = 2000;

bool writer_owns() {
  uint64_t w = tls_writer;
  return w == 0 || w == txn_owner.load();
}

int avail_len() {
  int tail = g_scpi_msg.txTail.load();
  int head = g_scpi_msg.txHead.load();
  return tail < head ? 0 : tail - head;
}

// Takes the buffer for a new command: waits for the open transaction, then opens one and empties the
// buffer. The command's sequence number.
uint64_t txn_begin(bool held, int wait_ms) {
  uint64_t seq;
  {
    std::unique_lock<std::mutex> lock(scpi_response_mutex);
    txn_cv.wait_for(lock, std::chrono::milliseconds(wait_ms), [] { return !txn_open; });
    seq = txn_next_seq++;
    txn_owner = seq;
    txn_open = true;
    txn_held = held;
    scpi_response_load_finished = -1;
  }
  scpi_msg_reponse_buf_clear();
  return seq;
}

// Ends transaction seq when it still owns the buffer: later output of its command is dropped.
void txn_end(uint64_t seq) {
  {
    std::lock_guard<std::mutex> lock(scpi_response_mutex);
    if (txn_owner.load() != seq) return;
    txn_owner = 0;
    txn_open = false;
    txn_held = false;
    scpi_response_load_finished = 0;
  }
  txn_cv.notify_all();
}

// A reader consumed the last byte: a complete reply of an unheld transaction is done with.
void txn_read_done() {
  {
    std::lock_guard<std::mutex> lock(scpi_response_mutex);
    if (!txn_open || txn_held || scpi_response_load_finished.load() != 0) return;
    txn_open = false;
  }
  txn_cv.notify_all();
}

// Copies len bytes into a new block with a NUL after them; null when memory runs out.
char* heap_copy(const char* buf, int len) {
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
  if (!copy) return nullptr;
  if (len > 0) std::memcpy(copy, buf, static_cast<size_t>(len));
  copy[len] = '\0';
  return copy;
}

// Hands the copy to the dispatch thread. 0, or -1 (the copy is freed, the transaction ended).
int post(char* copy, int len, uint64_t seq) {
  scpi_msg_t msg{SCPI_MSG_TYPE, len, copy, seq};
  g_handoff.fetch_add(1, std::memory_order_acq_rel);
  int ret = ipc_msg_snd(scpi_msgid, &msg, SCPI_MSG_BODY, 4);
  if (ret != 0) {
    SCPI_ERRO("SCPI msgsnd failed,retValue=%d\r\n", ret);
    std::free(copy);
    txn_end(seq);
    return -1;
  }
  return 0;
}

// The reply of seq, consumed, in a new block of at least one byte; out_len its length.
char* take_reply(uint64_t seq, long& out_len) {
  std::lock_guard<std::mutex> lock(scpi_txbuf_mutex);
  int len = txn_owner.load() == seq ? avail_len() : 0;
  // Not zeroed first: the reply covers it all but the NUL after it.
  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
  out_len = 0;
  if (!block) return nullptr;
  if (len > 0) std::memcpy(block, g_scpi_msg.txBuf + g_scpi_msg.txHead.load(), static_cast<size_t>(len));
  block[len] = '\0';
  g_scpi_msg.txHead = 0;
  g_scpi_msg.txTail = 0;
  out_len = len;
  return block;
}

// Appends under the held buffer lock, with the overflow cut; 0.
int append_locked(const char* buf, int len, bool in_place) {
  int tail = g_scpi_msg.txTail.load();
  if (len < 0) len = 0;
  if (static_cast<long>(tail) + len > SCPI_TXBUF_SIZE) {
    SCPI_ERRO("tx data overflow!!\r\n");
    len = SCPI_TXBUF_SIZE - 1 - tail;
  }
  if (len > 0) {
    if (!in_place) std::memcpy(g_scpi_msg.txBuf + tail, buf, static_cast<size_t>(len));
    g_scpi_msg.txTail = tail + len;
  } else {
    SCPI_ERRO("tx buf error!!\r\n");
  }
  return 0;
}

// Takes the buffer lock (released by the matching _end call) and returns the buffer at position at.
char* lock_buffer_at(const std::atomic<int>& at, int* pos) {
  scpi_txbuf_mutex.lock();
  int p = at.load();
  if (pos) *pos = p;
  return g_scpi_msg.txBuf + p;
}

}  // namespace

// ---- transactions ----

scpi_writer_scope::scpi_writer_scope(uint64_t seq) : prev_(tls_writer) { tls_writer = seq; }
scpi_writer_scope::~scpi_writer_scope() { tls_writer = prev_; }
uint64_t scpi_writer_seq() { return tls_writer; }
bool scpi_writer_owns() { return writer_owns(); }

void scpi_msg_received() { (void)g_handoff.load(std::memory_order_acquire); }

// ---- command side ----

int scpi_msg_cmd_write(const char* buf, int len, int type) {
  g_scpi_device_type = type;
  if (len < 0 || (len > 0 && !buf)) return -1;
  char* copy = heap_copy(buf, len);
  if (!copy) return -1;
  uint64_t seq = txn_begin(false, kPostWaitMs);
  return post(copy, len, seq);
}

char* scpi_cmd_deal(const char* src, char* dst, long in_len, long& out_len) {
  out_len = 0;
  char* text = nullptr;  // the block that travels to the dispatch thread
  long count = in_len;
  if (src) {
    if (in_len < 1 || in_len > 0x7ffffffd) return nullptr;
    // A block of our own, handed on as it is: growing the caller's buffer could move it under its feet.
    text = static_cast<char*>(std::malloc(static_cast<size_t>(in_len) + 2));
    if (!text) return nullptr;
    std::memcpy(text, src, static_cast<size_t>(in_len));
    char last = src[in_len - 1];
    if (last != '\n' && last != '\r') text[count++] = '\n';
    text[count++] = '\0';
  } else {
    if (!dst || in_len < 1 || in_len > 0x7ffffffe) return nullptr;
    text = heap_copy(dst, static_cast<int>(in_len));
    if (!text) return nullptr;
  }

  g_scpi_device_type = 0;
  uint64_t seq = txn_begin(true, kSyncPostWaitMs);
  if (post(text, static_cast<int>(count), seq) != 0) return static_cast<char*>(std::calloc(1, 1));
  {
    std::unique_lock<std::mutex> lock(scpi_response_mutex);
    txn_cv.wait_for(lock, std::chrono::milliseconds(kReplyWaitMs), [seq] {
      return txn_owner.load() != seq || scpi_response_load_finished.load() == 0;
    });
  }
  char* reply = take_reply(seq, out_len);
  txn_end(seq);
  return reply;
}

namespace {

// The end of a quoted string opened at text[at] (just past its closing quote), or 0 when it is not one:
// the parser takes a string only when its closing quote comes before any byte outside 7-bit ASCII; a
// doubled quote stands for one quote.
size_t quoted_end(const char* text, size_t len, size_t at) {
  const char quote = text[at];
  for (size_t i = at + 1; i < len; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c > 127) return 0;
    if (c != static_cast<unsigned char>(quote)) continue;
    if (i + 1 < len && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return 0;
}

// The end of a definite-length block "#<n><count><count bytes>" starting at text[at] (may lie past len),
// or 0 when it is not one.
size_t block_end(const char* text, size_t len, size_t at) {
  if (at + 1 >= len || text[at + 1] < '1' || text[at + 1] > '9') return 0;
  const size_t digits = static_cast<size_t>(text[at + 1] - '0');
  size_t count = 0;
  for (size_t i = 0; i < digits; ++i) {
    const size_t k = at + 2 + i;
    if (k >= len || text[k] < '0' || text[k] > '9') return 0;
    count = count * 10 + static_cast<size_t>(text[k] - '0');
  }
  return at + 2 + digits + count;
}

}  // namespace

size_t scpi_msg_end(const char* text, size_t len) {
  size_t i = 0;
  while (i < len) {
    const char c = text[i];
    size_t skip = 0;
    if (c == '\n') return i + 1;
    if (c == '"' || c == '\'') skip = quoted_end(text, len, i);
    if (c == '#') skip = block_end(text, len, i);
    if (skip >= len) return len;
    i = skip > 0 ? skip : i + 1;
  }
  return len;
}

int scpi_adpt_init(const char* pName, const char* pSN, int msgid) {
  scpi_msgid = msgid;
  miniCompress_init();
  adpt_tmc_init(pName, pSN);
  adpt_net_init();
  return 0;
}

int miniCompress_init() {
  if (lzo_init() != LZO_E_OK) {
    SCPI_ERRO("internal error - lzo_init() failed !!!\n\r\n");
    SCPI_ERRO("(this usually indicates a compiler bug - try recompiling\nwithout optimizations, and enable "
              "'-DLZO_DEBUG' for diagnostics)\n\r\n");
    return 3;
  }
  return 0;
}

int scpi_tmc_wire_state() { return adpt_tmc_wire_state() & 0xff; }

__attribute__((weak)) int adpt_net_init() {
  SCPI_INFO("Adpter Net Weak\r\n");
  return 0;
}
__attribute__((weak)) int adpt_tmc_init(const char*, const char*) {
  SCPI_INFO("Adpter TMC Weak\r\n");
  return 0;
}
__attribute__((weak)) int adpt_tmc_wire_state() { return 0; }

// ---- response state ----

int scpi_muti_write_flg_set() {
  {
    std::lock_guard<std::mutex> lock(scpi_response_mutex);
    scpi_response_load_finished = -1;
  }
  scpi_msg_reponse_buf_clear();
  return 0;
}

int scpi_muti_write_flg_clr() {
  {
    std::lock_guard<std::mutex> lock(scpi_response_mutex);
    if (!writer_owns()) return 0;
    scpi_response_load_finished = 0;
    // Nothing to read: the transaction is over for a reader that never comes.
    if (txn_open && !txn_held && avail_len() == 0) txn_open = false;
  }
  txn_cv.notify_all();
  return 0;
}

int scpi_msg_reponse_load_finished() { return scpi_response_load_finished.load(); }

// ---- response buffer ----

int scpi_msg_tx_write(const char* buf, int len) {
  std::lock_guard<std::mutex> lock(scpi_txbuf_mutex);
  if (!writer_owns()) return 0;  // output of a command whose reader gave up
  return append_locked(buf, len, false);
}

int scpi_msg_reponse_write(const char* buf, int len) {
  if (!buf) {
    SCPI_ERRO("buf == null\r\n");
    return -1;
  }
  return scpi_msg_tx_write(buf, len);
}

char* scpi_msg_tx_write_start(int* pos) { return lock_buffer_at(g_scpi_msg.txTail, pos); }

int scpi_msg_tx_write_end(int len) {
  if (writer_owns()) append_locked(nullptr, len, true);
  scpi_txbuf_mutex.unlock();
  return 0;
}

char* scpi_msg_tx_read_start(int* pos) { return lock_buffer_at(g_scpi_msg.txHead, pos); }

int scpi_msg_tx_read_end(int len) {
  int head = g_scpi_msg.txHead.load() + (len > 0 ? len : 0);
  bool drained = head >= g_scpi_msg.txTail.load();
  if (drained) {
    g_scpi_msg.txHead = 0;
    g_scpi_msg.txTail = 0;
  } else {
    g_scpi_msg.txHead = head;
  }
  scpi_txbuf_mutex.unlock();
  if (drained) txn_read_done();
  return 0;
}

int scpi_msg_reponse_avail_len() { return avail_len(); }

void scpi_msg_reponse_buf_clear() {
  std::lock_guard<std::mutex> lock(scpi_txbuf_mutex);
  g_scpi_msg.txHead = 0;
  g_scpi_msg.txTail = 0;
}

// ---- status byte ----

namespace {
std::mutex status_mutex;
std::condition_variable& status_cv = *new std::condition_variable;
std::atomic<uint8_t> status_byte{0};
std::atomic<uint64_t> status_count{0};
}  // namespace

void scpi_status_publish(uint8_t stb) {
  {
    std::lock_guard<std::mutex> lock(status_mutex);
    status_byte = stb;
    ++status_count;
  }
  status_cv.notify_all();
}

uint8_t scpi_status_byte() { return status_byte.load(); }

uint64_t scpi_status_count() { return status_count.load(); }

bool scpi_status_wait(uint64_t after, int timeout_ms) {
  std::unique_lock<std::mutex> lock(status_mutex);
  return status_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [after] { return status_count.load() > after; });
}

// ---- device presence ----

int scpi_device_set(int id) {
  if (id < 0 || id > SCPI_MAX_ID) return -1;
  g_scpi_device_status |= 1 << id;
  return 0;
}

int scpi_device_clr(int id) {
  if (id < 0 || id > SCPI_MAX_ID) return -2;
  int left = (g_scpi_device_status &= ~(1 << id));
  return left != 0 ? 0 : -1;
}

int scpi_device_status(int id) {
  if (id < 0 || id > SCPI_MAX_ID) return -1;
  return (g_scpi_device_status.load() & (1 << id)) ? 0 : -1;
}
