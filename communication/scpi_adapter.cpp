// The message adapter: see scpi_adapter.h.
#include "communication/scpi_adapter.h"

#include "method/ipc.h"

#include <lzo/lzoconf.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#define SCPI_ERRO(fmt, ...) std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d," fmt, __func__, __LINE__, ##__VA_ARGS__)
#define SCPI_INFO(fmt, ...) std::fprintf(stderr, "[scpi-INFO] f:%s,l:%d," fmt, __func__, __LINE__, ##__VA_ARGS__)

int scpi_msgid = -1;
SCPI_TX_CFG_t g_scpi_msg;
// Nothing is pending before the first command, so the first one is posted at once.
std::atomic<int> scpi_response_load_finished{0};
std::atomic<int> g_scpi_device_type{1};
std::atomic<int> g_scpi_device_status{0};

namespace {

// One reply. head and tail are read without the lock by the thread that reads the reply (its positions
// while it holds the lock between the _start and _end calls).
struct reply_t {
  uint64_t seq = 0;
  char* data = nullptr;
  int cap = 0;
  std::atomic<int> head{0};  // read position
  std::atomic<int> tail{0};  // write position; head <= tail <= cap <= SCPI_TXBUF_SIZE
  bool complete = false;
  // Posted for a reader already gone: its output goes nowhere and its command keeps no deferred answer
  // (scpi_writer_owns is false), yet it completes once its message ran, so its poster knows when.
  bool abandoned = false;
  // The eventfd of the reading thread while it waits for the reply and watches its client's socket too:
  // written once the reply is complete.
  int wake_fd = -1;
  // Bytes the reader took out whole (scpi_msg_reply_piece) and hands on piece by piece: touched by the
  // reading thread only, and freed with the reply or by the reader's next clear.
  char* taken = nullptr;
  int taken_len = 0;
  int taken_at = 0;
};

// The replies of posted commands by their sequence numbers, every reply's contents and state, and the
// default reply. Held from an in-place _start call to its _end call. Never destroyed, because the
// transport and dispatch threads outlive the program's static objects.
std::mutex& reply_mutex = *new std::mutex;
std::condition_variable& reply_cv = *new std::condition_variable;  // a reply completed
std::map<uint64_t, reply_t*>& g_replies = *new std::map<uint64_t, reply_t*>;
uint64_t g_next_seq = 1;
reply_t& g_default = []() -> reply_t& {
  auto* r = new reply_t;
  r->data = g_scpi_msg.txBuf;
  r->cap = SCPI_TXBUF_SIZE;
  return *r;
}();

thread_local uint64_t tls_writer = 0;
// The replies this thread posted for, by reader (scpi_reader_scope; null: the thread itself), and the
// one of the reader in force. Only this thread changes them.
thread_local std::map<const void*, reply_t*>* tls_readers = nullptr;
thread_local const void* tls_reader_key = nullptr;
thread_local reply_t* tls_reader = nullptr;
// Readers of one thread whose replies are kept: a reader that went without a word (a dropped
// connection) loses its unread reply once this many others posted after it.
constexpr size_t kReadersKept = 8;
thread_local reply_t* tls_in_place = nullptr;  // the reply an in-place write or read of this thread is on

// Until when the dispatch thread may still work on what was posted (steady clock, ms).
std::atomic<int64_t> g_busy_until_ms{0};

// The kernel queue already orders a text's writing before its reading on the dispatch thread; this
// counter, stepped before each send and read after each receive, makes that order visible to the thread
// checker as well.
std::atomic<uint64_t> g_handoff{0};

// A synchronous poster waits at least this long for its reply: a command ahead of it may hold the
// dispatch thread for a few seconds, and its own command then needs its time too.
constexpr int kSyncReplyWaitMs = 5000;

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

reply_t& default_reply() { return g_default; }

// With reply_mutex: the reply this thread writes to, or null when its command's reply is gone.
reply_t* writer_reply() {
  if (tls_writer == 0) return &default_reply();
  auto it = g_replies.find(tls_writer);
  return it == g_replies.end() ? nullptr : it->second;
}

// With reply_mutex: the reply this thread writes to while a reader reads it; null when nobody will.
reply_t* read_writer_reply() {
  reply_t* r = writer_reply();
  return r && !r->abandoned ? r : nullptr;
}

reply_t* reader_reply() { return tls_reader ? tls_reader : &default_reply(); }

std::map<const void*, reply_t*>& readers() {
  if (!tls_readers) tls_readers = new std::map<const void*, reply_t*>;
  return *tls_readers;
}

reply_t* reply_of(const void* key) {
  auto it = readers().find(key);
  return it == readers().end() ? nullptr : it->second;
}

bool writer_complete(const reply_t& r) {
  return &r == &g_default ? scpi_response_load_finished.load() == 0 : r.complete;
}

void set_complete(reply_t& r, bool done) {
  if (&r == &g_default)
    scpi_response_load_finished = done ? 0 : -1;
  else
    r.complete = done;
  if (done && r.wake_fd >= 0) {
    const uint64_t one = 1;
    (void)!::write(r.wake_fd, &one, sizeof one);
  }
}

int avail_len(const reply_t& r) {
  int tail = r.tail.load();
  int head = r.head.load();
  return tail < head ? 0 : tail - head;
}

// With reply_mutex: a new reply, registered under a new sequence number; null when memory runs out.
reply_t* open_reply() {
  auto* r = new (std::nothrow) reply_t;
  if (!r) return nullptr;
  r->seq = g_next_seq++;
  try {
    g_replies.emplace(r->seq, r);
  } catch (...) {
    delete r;
    return nullptr;
  }
  return r;
}

std::atomic<scpi_reply_closed_fn> g_on_closed{nullptr};

// The replies a reader closed while it held reply_mutex, announced once it let go (declared before the
// lock, so it ends after it).
class closed_replies_t {
 public:
  closed_replies_t() = default;
  closed_replies_t(const closed_replies_t&) = delete;
  closed_replies_t& operator=(const closed_replies_t&) = delete;
  ~closed_replies_t() {
    const scpi_reply_closed_fn fn = g_on_closed.load();
    for (int i = 0; fn && i < n_; ++i) fn(seqs_[i]);
  }
  void add(uint64_t seq) {
    if (seq != 0 && n_ < kMax) seqs_[n_++] = seq;
  }

 private:
  static constexpr int kMax = 2;  // a post closes the reply before it and at most one kept too long
  uint64_t seqs_[kMax] = {};
  int n_ = 0;
};

// With reply_mutex: unregisters and frees a reply; its command's later output is dropped. closed learns
// of it.
void close_reply(reply_t* r, closed_replies_t& closed) {
  if (!r || r == &g_default) return;
  closed.add(r->seq);
  g_replies.erase(r->seq);
  std::free(r->data);
  std::free(r->taken);
  delete r;
}

// With reply_mutex: room for at least need bytes (at most SCPI_TXBUF_SIZE); false when memory runs out.
bool reserve(reply_t& r, long need) {
  if (need <= r.cap) return true;
  long cap = std::max<long>({need, 2L * r.cap, 4096L});
  if (cap > SCPI_TXBUF_SIZE) cap = SCPI_TXBUF_SIZE;
  char* grown = static_cast<char*>(std::realloc(r.data, static_cast<size_t>(cap)));
  if (!grown) return false;
  r.data = grown;
  r.cap = static_cast<int>(cap);
  return true;
}

// Appends under the held lock, with the overflow cut; 0. With in_place the bytes are already there.
int append_locked(reply_t& r, const char* buf, int len, bool in_place) {
  int tail = r.tail.load();
  if (len < 0) len = 0;
  if (static_cast<long>(tail) + len > SCPI_TXBUF_SIZE) {
    SCPI_ERRO("tx data overflow!!\r\n");
    len = SCPI_TXBUF_SIZE - 1 - tail;
  }
  if (len > 0 && !in_place && !reserve(r, static_cast<long>(tail) + len)) {
    SCPI_ERRO("alloc mem error!\r\n");
    len = 0;
  }
  if (len > 0) {
    if (!in_place) std::memcpy(r.data + tail, buf, static_cast<size_t>(len));
    r.tail = tail + len;
  } else {
    SCPI_ERRO("tx buf error!!\r\n");
  }
  return 0;
}

// Copies len bytes into a new block with a NUL after them; null when memory runs out.
char* heap_copy(const char* buf, int len) {
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
  if (!copy) return nullptr;
  if (len > 0) std::memcpy(copy, buf, static_cast<size_t>(len));
  copy[len] = '\0';
  return copy;
}

// Hands the copy to the dispatch thread as a message of client origin. 0, or -1 (the copy is freed).
int post(char* copy, int len, uint64_t seq, uint64_t origin, scpi_msg_kind_t kind) {
  scpi_msg_t msg{SCPI_MSG_TYPE, len, copy, seq, origin, kind};
  g_handoff.fetch_add(1, std::memory_order_acq_rel);
  int ret = ipc_msg_snd(scpi_msgid, &msg, SCPI_MSG_BODY, 4);
  if (ret != 0) {
    SCPI_ERRO("SCPI msgsnd failed,retValue=%d\r\n", ret);
    std::free(copy);
    return -1;
  }
  return 0;
}

// A reply's block cut down to size bytes as it changes hands: in-place writers reserve the whole buffer
// for every reply, and a transport may hold many answers at once. The C library shrinks a block where
// it lies, without copying it.
char* fit_block(char* data, size_t size) {
  char* fit = static_cast<char*>(std::realloc(data, size));
  return fit ? fit : data;
}

// The reply r holds, consumed, in a block of at least one byte with a NUL after the bytes (out_len their
// count) that the caller frees; null when memory runs out. A reply of a posted command hands over its
// own block when that has room for the NUL: a long answer is not copied once more on its way out.
char* take_reply(reply_t& r, long& out_len) {
  int len = avail_len(r);
  out_len = 0;
  if (&r != &g_default && r.data && r.head.load() == 0 && len < r.cap) {
    char* own = fit_block(r.data, static_cast<size_t>(len) + 1);
    own[len] = '\0';
    r.data = nullptr;
    r.cap = 0;
    r.tail = 0;
    out_len = len;
    return own;
  }
  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
  if (!block) return nullptr;
  if (len > 0) std::memcpy(block, r.data + r.head.load(), static_cast<size_t>(len));
  block[len] = '\0';
  r.head = 0;
  r.tail = 0;
  out_len = len;
  return block;
}

// The eventfd this thread's waits are woken by when they also watch a client's socket; closed with the
// thread. -1 when none can be had.
struct wake_fd_t {
  int fd = -1;
  wake_fd_t() = default;
  wake_fd_t(const wake_fd_t&) = delete;
  wake_fd_t& operator=(const wake_fd_t&) = delete;
  ~wake_fd_t() {
    if (fd >= 0) ::close(fd);
  }
};
thread_local wake_fd_t tls_wake;

int wake_fd() {
  if (tls_wake.fd < 0) tls_wake.fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return tls_wake.fd;
}

// Waits up to ms for r, which this thread reads, to be complete, or for the client on the stream socket fd
// (-1: none) to be gone as gone_when says. Without a socket to watch the wait is the condition variable's;
// with one, the socket and this thread's eventfd, which the completion writes, are polled together.
scpi_reply_wait_t await_reply(reply_t& r, int ms, int fd, scpi_gone_t gone_when) {
  const int efd = fd >= 0 ? wake_fd() : -1;
  std::unique_lock<std::mutex> lock(reply_mutex);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ms));
  if (efd < 0) {
    return reply_cv.wait_until(lock, deadline, [&r] { return writer_complete(r); }) ? scpi_reply_wait_t::complete
                                                                                   : scpi_reply_wait_t::timeout;
  }
  for (;;) {
    if (writer_complete(r)) return scpi_reply_wait_t::complete;
    const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(
                             deadline - std::chrono::steady_clock::now())
                             .count();
    r.wake_fd = efd;
    lock.unlock();
    // A reset or a failed socket shows as POLLHUP or POLLERR, which poll reports unasked; the end of the
    // peer's sending side only as POLLRDHUP.
    const short gone_events = gone_when == scpi_gone_t::closed ? POLLRDHUP : 0;
    pollfd watch[2] = {{efd, POLLIN, 0}, {fd, gone_events, 0}};
    const int n = ::poll(watch, 2, static_cast<int>(std::max<int64_t>(0, left)));
    lock.lock();
    r.wake_fd = -1;
    uint64_t woken;
    (void)!::read(efd, &woken, sizeof woken);
    if (writer_complete(r)) return scpi_reply_wait_t::complete;
    if (n > 0 && (watch[1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return scpi_reply_wait_t::hangup;
    if (left <= 0) return scpi_reply_wait_t::timeout;
  }
}

}  // namespace

// ---- transactions ----

scpi_writer_scope::scpi_writer_scope(uint64_t seq) : prev_(tls_writer) { tls_writer = seq; }
scpi_writer_scope::~scpi_writer_scope() { tls_writer = prev_; }
uint64_t scpi_writer_seq() { return tls_writer; }
bool scpi_writer_owns() {
  std::lock_guard<std::mutex> lock(reply_mutex);
  return read_writer_reply() != nullptr;
}

void scpi_msg_received() { (void)g_handoff.load(std::memory_order_acquire); }

void scpi_busy_extend(int ms) {
  const int64_t until = now_ms() + ms;
  int64_t was = g_busy_until_ms.load();
  while (was < until && !g_busy_until_ms.compare_exchange_weak(was, until)) {
  }
}

// ---- command side ----

int scpi_msg_cmd_write(const char* buf, int len, int type, uint64_t origin) {
  g_scpi_device_type = type;
  if (len < 0 || (len > 0 && !buf)) return -1;
  char* copy = heap_copy(buf, len);
  if (!copy) return -1;
  uint64_t seq;
  {
    closed_replies_t closed;
    std::lock_guard<std::mutex> lock(reply_mutex);
    auto& mine = readers();
    close_reply(tls_reader, closed);
    mine.erase(tls_reader_key);
    tls_reader = open_reply();
    if (!tls_reader) {
      std::free(copy);
      return -1;
    }
    seq = tls_reader->seq;
    if (mine.size() >= kReadersKept) {
      auto oldest = mine.begin();
      for (auto it = mine.begin(); it != mine.end(); ++it)
        if (it->second->seq < oldest->second->seq) oldest = it;
      close_reply(oldest->second, closed);
      mine.erase(oldest);
    }
    mine[tls_reader_key] = tls_reader;
  }
  if (post(copy, len, seq, origin, SCPI_MSG_COMMAND) == 0) return 0;
  std::lock_guard<std::mutex> lock(reply_mutex);
  tls_reader->complete = true;  // nothing will come: a reader is not kept waiting
  return -1;
}

void scpi_msg_reply_discard() {
  closed_replies_t closed;
  std::lock_guard<std::mutex> lock(reply_mutex);
  close_reply(tls_reader, closed);
  readers().erase(tls_reader_key);
  tls_reader = nullptr;
}

void scpi_msg_on_reply_closed(scpi_reply_closed_fn fn) { g_on_closed = fn; }

scpi_reader_scope::scpi_reader_scope(const void* key) : prev_(tls_reader_key) {
  tls_reader_key = key;
  tls_reader = reply_of(key);
}
scpi_reader_scope::~scpi_reader_scope() {
  tls_reader_key = prev_;
  tls_reader = reply_of(prev_);
}

namespace {

// scpi_cmd_deal, for client (null: none to watch), a message of kind kind.
char* cmd_deal(const char* src, char* dst, long in_len, long& out_len, scpi_client_t* client,
               scpi_msg_kind_t kind) {
  out_len = 0;
  char* text = nullptr;  // the block that travels to the dispatch thread
  long count = in_len;
  if (kind == SCPI_MSG_CONTENT_REFUSED) {
    text = heap_copy("", 0);  // no text: an empty one, which the dispatch thread frees as any other
    if (!text) return nullptr;
    count = 0;
  } else if (src) {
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
  const bool gone_before = client && client->gone;
  reply_t* r;
  {
    std::lock_guard<std::mutex> lock(reply_mutex);
    r = open_reply();
    if (r) r->abandoned = gone_before;
  }
  if (!r) {
    std::free(text);
    return nullptr;
  }
  // A client already gone is not watched: its command is waited for until it ran (it keeps no deferred
  // answer, so it completes once it ran, with no bound of its own), so the next of its lines is judged
  // (file content or a command) as the server stands after it.
  const int fd = client && !gone_before ? client->fd : -1;
  const scpi_gone_t gone_when = client ? client->gone_when : scpi_gone_t::closed;
  const int64_t posted = now_ms();
  char* reply = nullptr;
  bool gone = gone_before;
  if (post(text, static_cast<int>(count), r->seq, client ? client->id : 0, kind) != 0) {
    reply = static_cast<char*>(std::calloc(1, 1));
  } else {
    // The bound is looked at again every tenth of a second: the dispatch thread may extend it.
    for (;;) {
      const int64_t left =
          gone_before ? 100 : std::max(posted + kSyncReplyWaitMs, g_busy_until_ms.load()) - now_ms();
      if (left <= 0) break;
      const scpi_reply_wait_t w = await_reply(*r, static_cast<int>(std::min<int64_t>(left, 100)), fd, gone_when);
      if (w == scpi_reply_wait_t::complete) break;
      if (w == scpi_reply_wait_t::hangup) {
        gone = true;
        break;
      }
    }
  }
  closed_replies_t closed;
  std::lock_guard<std::mutex> lock(reply_mutex);
  if (!reply && !gone) reply = take_reply(*r, out_len);
  if (gone) {
    std::free(reply);
    reply = nullptr;
  }
  close_reply(r, closed);
  if (client) client->gone = gone;
  return reply;
}

}  // namespace

char* scpi_cmd_deal(const char* src, char* dst, long in_len, long& out_len) {
  return cmd_deal(src, dst, in_len, out_len, nullptr, SCPI_MSG_COMMAND);
}

char* scpi_cmd_deal_client(scpi_client_t& client, const char* src, long in_len, long& out_len,
                           scpi_msg_kind_t kind) {
  return cmd_deal(src, nullptr, in_len, out_len, &client, kind);
}

uint64_t scpi_client_id_new() {
  static std::atomic<uint64_t> next{1};
  return next++;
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
  std::lock_guard<std::mutex> lock(reply_mutex);
  reply_t* r = writer_reply();
  if (!r) return 0;
  set_complete(*r, false);
  r->head = 0;
  r->tail = 0;
  return 0;
}

int scpi_muti_write_flg_clr() {
  {
    std::lock_guard<std::mutex> lock(reply_mutex);
    reply_t* r = writer_reply();
    if (!r) return 0;
    set_complete(*r, true);
  }
  reply_cv.notify_all();
  return 0;
}

int scpi_msg_reponse_load_finished() {
  std::lock_guard<std::mutex> lock(reply_mutex);
  return writer_complete(*reader_reply()) ? 0 : -1;
}

// ---- response buffer ----

int scpi_msg_tx_write(const char* buf, int len) {
  std::lock_guard<std::mutex> lock(reply_mutex);
  reply_t* r = read_writer_reply();
  if (!r) return 0;  // output of a command whose reader gave up
  return append_locked(*r, buf, len, false);
}

int scpi_msg_reponse_write(const char* buf, int len) {
  if (!buf) {
    SCPI_ERRO("buf == null\r\n");
    return -1;
  }
  return scpi_msg_tx_write(buf, len);
}

char* scpi_msg_tx_write_start(int* pos) {
  reply_mutex.lock();
  reply_t* r = read_writer_reply();
  // A command nobody reads any more writes into the default reply's storage past its end, uncommitted.
  tls_in_place = r && reserve(*r, SCPI_TXBUF_SIZE) ? r : nullptr;
  reply_t& at = tls_in_place ? *tls_in_place : default_reply();
  int p = at.tail.load();
  if (pos) *pos = p;
  return at.data + p;
}

int scpi_msg_tx_write_end(int len) {
  if (tls_in_place) append_locked(*tls_in_place, nullptr, len, true);
  tls_in_place = nullptr;
  reply_mutex.unlock();
  return 0;
}

char* scpi_msg_tx_read_start(int* pos) {
  reply_mutex.lock();
  tls_in_place = reader_reply();
  int p = tls_in_place->head.load();
  if (pos) *pos = p;
  static char nothing[1];
  return tls_in_place->data ? tls_in_place->data + p : nothing;
}

int scpi_msg_tx_read_end(int len) {
  reply_t& r = *tls_in_place;
  tls_in_place = nullptr;
  int head = r.head.load() + (len > 0 ? len : 0);
  if (head >= r.tail.load()) {
    r.head = 0;
    r.tail = 0;
  } else {
    r.head = head;
  }
  reply_mutex.unlock();
  return 0;
}

int scpi_msg_reponse_avail_len() {
  const reply_t& r = *reader_reply();
  return avail_len(r) + (r.taken_len - r.taken_at);
}

void scpi_msg_reponse_buf_clear() {
  std::lock_guard<std::mutex> lock(reply_mutex);
  reply_t* r = reader_reply();
  r->head = 0;
  r->tail = 0;
  std::free(r->taken);
  r->taken = nullptr;
  r->taken_len = r->taken_at = 0;
}

bool scpi_msg_reply_wait(int timeout_ms) {
  return await_reply(*reader_reply(), timeout_ms, -1, scpi_gone_t::closed) == scpi_reply_wait_t::complete;
}

scpi_reply_wait_t scpi_msg_reply_wait_client(int timeout_ms, int fd) {
  return await_reply(*reader_reply(), timeout_ms, fd, scpi_gone_t::closed);
}

namespace {
// The default reply's storage stays where it is: its pieces are copied here, one at a time.
thread_local std::vector<char>* tls_piece_copy = nullptr;
}  // namespace

int scpi_msg_reply_piece(size_t max, scpi_reply_piece_t* piece) {
  *piece = scpi_reply_piece_t{};
  std::lock_guard<std::mutex> lock(reply_mutex);
  reply_t& r = *reader_reply();
  if (&r == &g_default) {
    const size_t n = std::min(max, static_cast<size_t>(avail_len(r)));
    if (n == 0) return 0;
    try {
      if (!tls_piece_copy) tls_piece_copy = new std::vector<char>;
      if (tls_piece_copy->size() < n) tls_piece_copy->resize(n);
    } catch (const std::bad_alloc&) {
      return -ENOMEM;  // the reply stays for a later read
    }
    const int head = r.head.load();
    std::memcpy(tls_piece_copy->data(), r.data + head, n);
    if (head + static_cast<int>(n) >= r.tail.load()) {
      r.head = 0;
      r.tail = 0;
    } else {
      r.head = head + static_cast<int>(n);
    }
    piece->data = tls_piece_copy->data();
    piece->len = n;
    piece->more = avail_len(r) > 0;
    return 0;
  }
  if (r.taken_at >= r.taken_len && avail_len(r) > 0) {
    // The block changes hands; the writer (should more output come) starts a new one.
    const int head = r.head.load();
    std::free(r.taken);
    r.taken = fit_block(r.data, static_cast<size_t>(r.tail.load()));
    r.taken_at = head;
    r.taken_len = r.tail.load();
    r.data = nullptr;
    r.cap = 0;
    r.head = 0;
    r.tail = 0;
  }
  const size_t n = std::min(max, static_cast<size_t>(r.taken_len - r.taken_at));
  if (n == 0) return 0;
  piece->data = r.taken + r.taken_at;
  piece->len = n;
  r.taken_at += static_cast<int>(n);
  piece->more = r.taken_at < r.taken_len || avail_len(r) > 0;
  return 0;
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
