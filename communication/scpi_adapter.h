// The message adapter between the remote transports and the SCPI server: the command queue, the replies
// and their states.
//
// Every posted command has a reply of its own, which only its poster reads: output and completions are
// tagged with the command they belong to (the server marks which command a thread is answering with
// scpi_writer_scope), so a client never receives another client's reply, and posting never waits for or
// empties another command's reply. The dispatch thread still runs one command at a time, in the order
// they were posted. A transport that posts and reads on one thread (VXI-11, USB TMC) reads the reply of
// the command it posted last (per client, see scpi_reader_scope); its next post, or a read that gave up
// waiting, drops what it left unread. Output of a command nobody reads any more is dropped. A thread that
// never posted (tests calling handlers directly) reads and writes one default reply.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// What a posted message is to the server.
enum scpi_msg_kind_t : int64_t {
  // A command; but file content when its client armed content (scpi_msg_content_armed): the next message
  // of that client, whole, as VXI-11 (one END-terminated write), USB TMC (one transfer) and the websocket
  // (one request) deliver it.
  SCPI_MSG_COMMAND = 0,
  // File content its transport gathered (the raw socket: an upload over many reads): taken when its client
  // armed content, else dropped. Never run as commands.
  SCPI_MSG_CONTENT = 1,
  // File content larger than its transport takes: none of it is taken, none of it runs; the arming of its
  // client ends with -200 queued. No text.
  SCPI_MSG_CONTENT_REFUSED = 2,
};

// One message on the queue: the type, then the text's byte count, the heap text (count bytes and a NUL
// that the count does not include; the dispatch thread frees it), the transaction it belongs to, the
// client that posted it (scpi_client_t::id; 0: one its transport does not name) and its kind. The queue
// copies the body after the type as bytes from the poster's thread to the dispatch thread, so both sides
// agree on it through these asserts: the poster's id travels with the message, because its reply (by
// which it could otherwise be looked up) may be closed before the message runs.
struct scpi_msg_t {
  int64_t mtype;
  int64_t dlen;
  char* mtext;
  uint64_t seq;
  uint64_t origin;
  int64_t kind;  // scpi_msg_kind_t
};
static_assert(sizeof(scpi_msg_t) == 48, "type and a 40-byte body");
static_assert(offsetof(scpi_msg_t, dlen) == 8 && offsetof(scpi_msg_t, mtext) == 16 &&
                  offsetof(scpi_msg_t, seq) == 24 && offsetof(scpi_msg_t, origin) == 32 &&
                  offsetof(scpi_msg_t, kind) == 40,
              "body layout");
constexpr int SCPI_MSG_BODY = 40;
constexpr int64_t SCPI_MSG_TYPE = 20;

constexpr int SCPI_TXBUF_SIZE = 4097024;

// The default reply's storage; the replies of posted commands grow on the heap up to the same size.
struct SCPI_TX_CFG_t {
  char txBuf[SCPI_TXBUF_SIZE];
};

enum SCPI_DEVICE_STATUS : int { SCPI_LXI_ID = 0, SCPI_TMC_ID = 1, SCPI_RS232_ID = 2, SCPI_GPIB_ID = 3, SCPI_MAX_ID = 4 };

extern int scpi_msgid;
extern SCPI_TX_CFG_t g_scpi_msg;
extern std::atomic<int> scpi_response_load_finished;  // the default reply's state: -1 pending, 0 complete
extern std::atomic<int> g_scpi_device_type;           // 0 LAN, 1 USB TMC
extern std::atomic<int> g_scpi_device_status;

// ---- command side ----
// Posts len bytes as one message of client origin (scpi_client_t::id) from a transport that reads its reply
// later, on this thread (type 0 LAN, 1 USB TMC). Never waits: the message queues behind those posted
// before it. What this thread left unread of its previous reply is dropped. 0, or -1 when nothing was
// posted (the reply is then complete and empty).
int scpi_msg_cmd_write(const char* buf, int len, int type, uint64_t origin);
// Drops this thread's reply (its link went away, or its reader stopped waiting): later output of its
// command goes nowhere.
void scpi_msg_reply_discard();
// Told, on the thread that closed it and with no lock of the adapter held, of each reply of a posted
// command that its reader closed (it gave up, left or posted again): nobody reads what that command still
// answers. The server drops the command's deferred answers.
using scpi_reply_closed_fn = void (*)(uint64_t seq);
void scpi_msg_on_reply_closed(scpi_reply_closed_fn fn);
// While alive, this thread's posts and reads are those of the reader key (a transport serving several
// clients on one thread names the client), each with a reply of its own.
class scpi_reader_scope {
 public:
  explicit scpi_reader_scope(const void* key);
  ~scpi_reader_scope();
  scpi_reader_scope(const scpi_reader_scope&) = delete;
  scpi_reader_scope& operator=(const scpi_reader_scope&) = delete;

 private:
  const void* prev_;
};
// Called by the dispatch thread after it took a message: from here on it may read the message's text.
void scpi_msg_received();
// Posts one received text and waits for its reply while the server works on it: at least 5 s from the
// post, longer while the commands ahead of it or its own deferred answers are within their bounds
// (scpi_busy_extend). A reply that comes later is dropped. A line feed is appended when the text ends
// in neither a line feed nor a carriage return. dst: with a null src, the text to post as it is (in_len
// bytes); otherwise unused. Returns the reply (out_len bytes, possibly none) in a new block the caller frees, or
// null for an empty text or when memory runs out.
char* scpi_cmd_deal(const char* src, char* dst, long in_len, long& out_len);
// What shows that a watched client is gone.
enum class scpi_gone_t {
  // Any end of its connection, its sending side's too: a protocol whose client never ends only that
  // side while it still reads (a websocket, an RPC link).
  closed,
  // A reset, or a socket that failed: a raw socket's client may end its sending side and still read
  // every answer to what it sent, so that end is no departure.
  reset,
};
// A client of a transport that serves its clients on one thread and watches the one whose command waits.
struct scpi_client_t {
  int fd = -1;  // its stream socket; -1: none to watch
  scpi_gone_t gone_when = scpi_gone_t::reset;
  // Set once it is seen gone: what it still sent runs, in order, but nobody waits for an answer any more
  // (its deferred answers are dropped, a READ costs no measurement).
  bool gone = false;
  // Names the client to the server, which takes file content only from the client that armed it (from
  // scpi_client_id_new); 0: a client its transport does not tell apart from the others.
  uint64_t id = 0;
};
// A client name never given before.
uint64_t scpi_client_id_new();
// As scpi_cmd_deal for a message of client, of kind kind (SCPI_MSG_CONTENT_REFUSED: src and in_len
// unused): the wait for the reply also ends once the client is gone, which closes the reply (its command
// answers nobody, and its deferred answers are dropped); null is returned then and client.gone set. A
// message of a client already gone is posted for nobody: it runs as any other, its output goes nowhere,
// it keeps no deferred answer, and the wait has no bound but lasts until it ran, so that its transport
// judges the client's next line as the server stands after it (file content it armed, or a command).
char* scpi_cmd_deal_client(scpi_client_t& client, const char* src, long in_len, long& out_len,
                           scpi_msg_kind_t kind = SCPI_MSG_COMMAND);
// Where the first message of a received text ends: just after its first line feed that lies outside a
// quoted string and a definite-length block (both may hold line feeds), or len when there is none.
size_t scpi_msg_end(const char* text, size_t len);
// Whether file content of client origin is awaited (armed by a command of the same client, taken whole by
// the server). Content of one client is awaited at a time: another client's arming meanwhile is refused.
bool scpi_msg_content_armed(uint64_t origin);
// The connection of client origin ended (or its transport gave its upload up): content it armed never
// comes and is no longer awaited. Content another client armed stays awaited.
void scpi_msg_content_disarm(uint64_t origin);
int scpi_adpt_init(const char* pName, const char* pSN, int msgid);
int miniCompress_init();
int scpi_tmc_wire_state();

// Start-up hooks of the LAN and USB TMC transports; these defaults stand in while they are not linked.
int adpt_net_init();
int adpt_tmc_init(const char* pName, const char* pSN);
int adpt_tmc_wire_state();

// The dispatch thread will work for up to ms more on what was posted so far (a message started, a
// deferred answer queued): synchronous posters keep waiting for their replies at least that long.
void scpi_busy_extend(int ms);

// ---- response state ----
// The reply of the command this thread answers: pending and emptied / complete.
int scpi_muti_write_flg_set();
int scpi_muti_write_flg_clr();
// This thread's reply (see above): -1 pending, 0 complete.
int scpi_msg_reponse_load_finished();

// ---- response buffer ----
// Writing goes to the reply of the command this thread answers; reading and clearing to this thread's
// reply.
int scpi_msg_tx_write(const char* buf, int len);
int scpi_msg_reponse_write(const char* buf, int len);
// In-place writing: the reply at its write position (*pos); at most SCPI_TXBUF_SIZE - 1 - *pos bytes may be
// written before scpi_msg_tx_write_end commits len of them. The reply lock is held in between.
char* scpi_msg_tx_write_start(int* pos);
int scpi_msg_tx_write_end(int len);
// Reading: the reply at its read position (*pos); scpi_msg_tx_read_end consumes len bytes and releases
// the lock.
char* scpi_msg_tx_read_start(int* pos);
int scpi_msg_tx_read_end(int len);
int scpi_msg_reponse_avail_len();
void scpi_msg_reponse_buf_clear();
// Waits up to timeout_ms for this thread's reply to be complete; whether it is.
bool scpi_msg_reply_wait(int timeout_ms);
// How a wait for a reply ended.
enum class scpi_reply_wait_t { complete, timeout, hangup };
// Waits up to timeout_ms for this thread's reply to be complete, or until the client on the stream socket
// fd hangs up (-1: no socket to watch). Any end of the connection counts (scpi_gone_t::closed): an RPC
// client makes each call whole and never ends only its sending side while it waits for a reply.
scpi_reply_wait_t scpi_msg_reply_wait_client(int timeout_ms, int fd);
// The next piece of this thread's reply, read without holding the reply lock while it is sent: the first
// piece takes the reply's bytes out of the shared buffer whole, so a slow client holds up no writer and
// the bytes are not copied on their way. The piece stays valid and unchanged until this thread's next call
// on its reply (a read, a post, a clear, a discard). Only the default reply's pieces are copied.
struct scpi_reply_piece_t {
  const char* data = nullptr;
  size_t len = 0;     // at most max; 0 when nothing is left
  bool more = false;  // bytes remain after this piece
};
// 0, or -ENOMEM (nothing is consumed).
int scpi_msg_reply_piece(size_t max, scpi_reply_piece_t* piece);

// ---- status byte ----
// The server publishes the IEEE 488.2 status byte after every message it ran, so transports can hand
// it to their host without touching the parser context.
void scpi_status_publish(uint8_t stb);
uint8_t scpi_status_byte();
// Messages run so far, and a wait until more than `after` have run (false after timeout_ms).
uint64_t scpi_status_count();
bool scpi_status_wait(uint64_t after, int timeout_ms);

// ---- device presence ----
int scpi_device_set(int id);
int scpi_device_clr(int id);
int scpi_device_status(int id);

// ---- transactions ----
// While alive, output and completions of this thread belong to command seq (0: to the default reply).
class scpi_writer_scope {
 public:
  explicit scpi_writer_scope(uint64_t seq);
  ~scpi_writer_scope();
  scpi_writer_scope(const scpi_writer_scope&) = delete;
  scpi_writer_scope& operator=(const scpi_writer_scope&) = delete;

 private:
  uint64_t prev_;
};
uint64_t scpi_writer_seq();
// Whether this thread's output still reaches a reader: false once its command's reader gave up or posted
// again.
bool scpi_writer_owns();
