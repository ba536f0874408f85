// The message adapter between the remote transports and the SCPI server: the command queue, the one
// response buffer and the response state.
//
// Only one command's reply is ever in the buffer. A post opens a transaction that owns the buffer until
// its reply has been read (or its reader gave up); output and completions of any other command are
// dropped, so a client never receives another client's reply. The server marks which command a thread is
// answering with scpi_writer_scope.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// One command message on the queue: the type, then the text's byte count, the heap text (count bytes and
// a NUL that the count does not include; the dispatch thread frees it) and the transaction it belongs to.
struct scpi_msg_t {
  int64_t mtype;
  int64_t dlen;
  char* mtext;
  uint64_t seq;
};
static_assert(sizeof(scpi_msg_t) == 32, "type and a 24-byte body");
static_assert(offsetof(scpi_msg_t, dlen) == 8 && offsetof(scpi_msg_t, mtext) == 16 &&
                  offsetof(scpi_msg_t, seq) == 24,
              "body layout");
constexpr int SCPI_MSG_BODY = 24;
constexpr int64_t SCPI_MSG_TYPE = 20;

constexpr int SCPI_TXBUF_SIZE = 4097024;

struct SCPI_TX_CFG_t {
  char txBuf[SCPI_TXBUF_SIZE];
  std::atomic<int> txHead{0};  // read position
  std::atomic<int> txTail{0};  // write position; txHead <= txTail <= SCPI_TXBUF_SIZE
};

enum SCPI_DEVICE_STATUS : int { SCPI_LXI_ID = 0, SCPI_TMC_ID = 1, SCPI_RS232_ID = 2, SCPI_GPIB_ID = 3, SCPI_MAX_ID = 4 };

extern int scpi_msgid;
extern SCPI_TX_CFG_t g_scpi_msg;
extern std::atomic<int> scpi_response_load_finished;  // -1 pending, 0 complete
extern std::atomic<int> g_scpi_device_type;           // 0 LAN, 1 USB TMC
extern std::atomic<int> g_scpi_device_status;

// ---- command side ----
// Posts len bytes as one command from a transport that reads its reply later (type 0 LAN, 1 USB TMC).
// Waits up to about one second for an open transaction to end, then takes the buffer over. 0, or -1 when
// nothing was posted.
int scpi_msg_cmd_write(const char* buf, int len, int type);
// Called by the dispatch thread after it took a message: from here on it may read the message's text.
void scpi_msg_received();
// Posts one received text and waits up to 2 s for its reply. A line feed is appended when the text ends
// in neither a line feed nor a carriage return. dst: with a null src, the text to post as it is (in_len
// bytes); otherwise unused. Returns the reply (out_len bytes, possibly none) in a new block the caller frees, or
// null for an empty text or when memory runs out.
char* scpi_cmd_deal(const char* src, char* dst, long in_len, long& out_len);
// Where the first message of a received text ends: just after its first line feed that lies outside a
// quoted string and a definite-length block (both may hold line feeds), or len when there is none.
size_t scpi_msg_end(const char* text, size_t len);
// Whether the next message is awaited as file content (armed by a command, taken whole by the server).
bool scpi_msg_content_armed();
int scpi_adpt_init(const char* pName, const char* pSN, int msgid);
int miniCompress_init();
int scpi_tmc_wire_state();

// Start-up hooks of the LAN and USB TMC transports; these defaults stand in while they are not linked.
int adpt_net_init();
int adpt_tmc_init(const char* pName, const char* pSN);
int adpt_tmc_wire_state();

// ---- response state ----
int scpi_muti_write_flg_set();
// Marks the reply of the command this thread answers as complete.
int scpi_muti_write_flg_clr();
int scpi_msg_reponse_load_finished();

// ---- response buffer ----
int scpi_msg_tx_write(const char* buf, int len);
int scpi_msg_reponse_write(const char* buf, int len);
// In-place writing: the buffer at txTail (its position in *pos); at most SCPI_TXBUF_SIZE - 1 - *pos bytes
// may be written before scpi_msg_tx_write_end commits len of them. The buffer lock is held in between.
char* scpi_msg_tx_write_start(int* pos);
int scpi_msg_tx_write_end(int len);
// Reading: the buffer at txHead (*pos); scpi_msg_tx_read_end consumes len bytes and releases the lock.
char* scpi_msg_tx_read_start(int* pos);
int scpi_msg_tx_read_end(int len);
int scpi_msg_reponse_avail_len();
void scpi_msg_reponse_buf_clear();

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
// While alive, output and completions of this thread belong to command seq (0: to whichever command
// owns the buffer).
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
// Whether this thread's output still reaches a reader: false once its command's reader gave up and the
// buffer went to another command.
bool scpi_writer_owns();
