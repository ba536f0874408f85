// Error queue (16 numbers, the newest kept), error texts and the system-log line of typed-path errors.
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "communication/SCPI/scpi.h"
#include "method/logger.h"

namespace {

// The single queue behind every context that SCPI_ErrorInit sets up, so initialising another
// context empties it for the earlier ones too.
scpi_fifo_t local_error_queue;

constexpr size_t kLogLineMax = 127;

struct err_text_t {
  int16_t err;
  const char* text;
};

const err_text_t kErrorTexts[] = {
    {SCPI_ERROR_NO_ERROR, "No error"},
    {SCPI_ERROR_INVALID_CHARACTER, "Invalid character"},
    {SCPI_ERROR_INVALID_SEPARATOR, "Invalid separator"},
    {SCPI_ERROR_DATA_TYPE_ERROR, "Data type error"},
    {SCPI_ERROR_PARAMETER_NOT_ALLOWED, "Parameter not allowed"},
    {SCPI_ERROR_MISSING_PARAMETER, "Missing parameter"},
    {SCPI_ERROR_UNDEFINED_HEADER, "Undefined header"},
    {SCPI_ERROR_INVALID_SUFFIX, "Invalid suffix"},
    {SCPI_ERROR_SUFFIX_NOT_ALLOWED, "Suffix not allowed"},
    {SCPI_ERROR_INVALID_STRING_DATA, "Invalid string data"},
    {SCPI_ERROR_EXECUTION_ERROR, "Execution error"},
    {SCPI_ERROR_TOO_MUCH_DATA, "Too much data"},
    {SCPI_ERROR_ILLEGAL_PARAMETER_VALUE, "Illegal parameter value"},
    {SCPI_ERROR_MASS_STORAGE_ERROR, "Mass storage error"},
    {SCPI_ERROR_FILE_NAME_NOT_FOUND, "File name not found"},
    {SCPI_ERROR_SYSTEM_ERROR, "System error"},
    {SCPI_ERROR_OUT_OF_RANGE, "Out of range!"},
    {SCPI_ERROR_CHANNEL_OVERLOAD, "Channel overload!"},
    {SCPI_ERROR_IP_FORMAT, "IP format error!"},
    {SCPI_ERROR_MASK_FORMAT, "Mask format error!"},
    {SCPI_ERROR_RENAME, "Rename error!"},
    {SCPI_ERROR_DELETE, "delete error!"},
    {SCPI_ERROR_FILE_SAVE, "file save error!"},
    {SCPI_ERROR_NO_USB, "NO USB disk!"},
    {SCPI_ERROR_NODB_AT_HIGHZ, "No dBm at highZ!"},
    {SCPI_ERROR_IO_CONFILICT, "IO confilict!"},
};

// Standard event status bit of each error range (IEEE 488.2).
struct err_range_t {
  int lo, hi;
  scpi_reg_val_t bit;
};

// The ranges do not overlap, so a number sets at most one bit: -113 gives 32, -224 gives 16, -801
// gives 1. Positive numbers share bit 8 with the -300 range.
const err_range_t kErrorRanges[] = {
    {-199, -100, 32}, {-299, -200, 16}, {-399, -300, 8}, {1, 32767, 8}, {-499, -400, 4},
    {-599, -500, 128}, {-699, -600, 64}, {-799, -700, 2}, {-899, -800, 1},
};

// One slot more than the capacity stays unused when the ring is full, so that wr == rd can only
// mean empty. The data array must therefore hold size + 1 entries.
int fifo_slots(const scpi_fifo_t* q) { return q->size + 1; }
// Adding the slot count before the modulo keeps the difference from going negative after wr has
// wrapped: with 17 slots, wr 2 and rd 15 give (2 - 15 + 17) % 17 = 4.
int fifo_count(const scpi_fifo_t* q) { return (q->wr - q->rd + fifo_slots(q)) % fifo_slots(q); }

void fifo_add(scpi_fifo_t* q, int16_t err) {
  if (fifo_count(q) >= q->size) q->rd = static_cast<int16_t>((q->rd + 1) % fifo_slots(q));  // drop the oldest
  q->data[q->wr] = err;
  q->wr = static_cast<int16_t>((q->wr + 1) % fifo_slots(q));
}

// Errors posted from other threads, until the context's owner takes them.
struct posted_t {
  std::mutex lock;
  std::deque<int16_t> errors;
};
posted_t& posted() {
  static posted_t* p = new posted_t;  // never destroyed: a detached file task may post while the program ends
  return *p;
}

bool is_trim(char c) { return c == '\r' || c == '\t' || c == '\n' || c == ' '; }

}  // namespace

// Attaches the queue and sets its size. Until this has run the size is 0, and a context with no
// queue attached records no numbers.
void SCPI_ErrorInit(scpi_t* context) {
  if (!context) return;
  context->error_queue = &local_error_queue;
  local_error_queue.wr = 0;
  local_error_queue.rd = 0;
  local_error_queue.size = SCPI_ERROR_QUEUE_SIZE;
}

// Must run on the context's owner, since neither the queue nor the registers are locked here;
// other threads go through SCPI_ErrorPost. Registers, callback and cmd_error are updated even when
// no queue is attached.
void SCPI_ErrorPush(scpi_t* context, int16_t err) {
  if (!context) return;
  if (context->error_queue) fifo_add(context->error_queue, err);
  scpi_reg_val_t bits = 0;
  for (const err_range_t& r : kErrorRanges) {
    if (err >= r.lo && err <= r.hi) bits |= r.bit;
  }
  if (bits) SCPI_RegSetBits(context, SCPI_REG_ESR, bits);
  SCPI_RegSetBits(context, SCPI_REG_STB, 4);  // error queue not empty
  if (context->ops && context->ops->error) context->ops->error(context, err);
  // processCommand checks this flag so that a command which already failed does not also get a
  // "parameter not allowed" error for its unread text.
  context->cmd_error = true;
}

void SCPI_ErrorClear(scpi_t* context) {
  if (!context) return;
  // Moving rd up to wr empties the ring; the old numbers stay in the array until overwritten.
  if (context->error_queue) context->error_queue->rd = context->error_queue->wr;
  // The callback hears 0 only when the bit was set, so clearing an already clear state sends no
  // notification.
  if (SCPI_RegGet(context, SCPI_REG_STB) & 4) {
    SCPI_RegClearBits(context, SCPI_REG_STB, 4);
    if (context->ops && context->ops->error) context->ops->error(context, 0);
  }
}

int32_t SCPI_ErrorCount(scpi_t* context) {
  if (!context || !context->error_queue) return 0;
  return fifo_count(context->error_queue);
}

void SCPI_ErrorPost(int16_t err) {
  posted_t& p = posted();
  std::lock_guard<std::mutex> g(p.lock);
  // Uses the same limit as the error queue, so one take can never push more numbers than the queue
  // holds.
  if (p.errors.size() >= static_cast<size_t>(SCPI_ERROR_QUEUE_SIZE)) p.errors.pop_front();
  p.errors.push_back(err);
}

bool SCPI_ErrorAnyPosted() {
  posted_t& p = posted();
  std::lock_guard<std::mutex> g(p.lock);
  return !p.errors.empty();
}

int SCPI_ErrorTakePosted(scpi_t* context) {
  std::deque<int16_t> taken;
  {
    posted_t& p = posted();
    std::lock_guard<std::mutex> g(p.lock);
    if (p.errors.empty()) return 0;
    // Swapping the list out keeps the lock short. SCPI_ErrorPush runs after the release because it
    // calls the error callback, and a callback that posted an error would otherwise block on this
    // non-recursive mutex.
    taken.swap(p.errors);
  }
  for (int16_t err : taken) SCPI_ErrorPush(context, err);
  return static_cast<int>(taken.size());
}

const char* SCPI_ErrorTranslate(int16_t err) {
  for (const err_text_t& e : kErrorTexts) {
    if (e.err == err) return e.text;
  }
  return "Unknown error";
}

void SCPI_UNIT_KRA_AddErrInfo(const char* msg, const char* err_info) {
  if (!msg) return;
  // The range is half-open, with end one past the last kept character. A message of nothing but
  // blanks and line ends collapses to begin == end and writes no log line.
  size_t begin = 0, end = std::strlen(msg);
  while (begin < end && is_trim(msg[begin])) ++begin;
  while (end > begin && is_trim(msg[end - 1])) --end;
  if (begin == end) return;
  char line[kLogLineMax + 1];
  // The precision argument stops the copy at end, since the trimmed text has no terminator of its
  // own there. Whatever exceeds the line is cut from the tail, where the error text stands.
  std::snprintf(line, sizeof line, "[%.*s]: %s", static_cast<int>(end - begin), msg + begin,
                err_info ? err_info : "");
  Logger::sys_add(Logger::Err, line);
}
