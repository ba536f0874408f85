// The one message record between the parameter side, the GUI thread and the measurement thread, and the
// type numbers it carries. The text handed to the queue is `size` followed by the used data bytes.
#pragma once

#include <cstddef>
#include <cstdint>

enum sync_msg_type_e : int64_t {
  // to the measurement thread
  SYNC_MSG_AUTO_TUNE = 1,
  SYNC_MSG_RUN_STATE = 2,     // 1 byte MEAS::STATE, then the request's number (SYNC_REQ_SEQ_OFS)
  SYNC_MSG_TOUCH_LED = 3,     // 1 byte
  SYNC_MSG_PARAM = 4,         // the active mode's record
  SYNC_MSG_LOAD_TRACE = 5,    // 1 byte index, 8 bytes address at offset 1
  SYNC_MSG_TG_SW = 6,         // 1 byte bool
  SYNC_MSG_TG_CAL = 7,
  SYNC_MSG_IF_CAL = 8,
  SYNC_MSG_IF1_BAND_CAL = 9,  // two doubles
  SYNC_MSG_IF_GAIN_CAL = 10,  // one double
  SYNC_MSG_MRK_COUNTER = 11,  // switch, index, double at offset 2
  SYNC_MSG_MARKER = 12,       // a marker record
  SYNC_MSG_EMI_METER = 13,    // 1 byte MEAS::STATE of the meter, then the request's number
  SYNC_MSG_DIAG = 14,
  SYNC_MSG_VSA_DEMOD = 15,
  SYNC_MSG_ALIGN = 16,
  SYNC_MSG_RESTART = 20,      // 1 byte, value 1, then the request's number
  SYNC_MSG_EMI_PEAK_RST = 23, // 1 byte, value 0
  SYNC_MSG_RTSA_SPECTRO = 24, // uint32 row
  SYNC_MSG_RTSA_TRACE = 25,   // signed byte index, byte type
  // to the GUI thread
  SYNC_MSG_SWEEP_TIME = 17,   // double seconds
  SYNC_MSG_AUTO_TUNE_RST = 18,
  SYNC_MSG_UNCAL = 19,        // 1 byte bool
  SYNC_MSG_RESTART_DONE = 21,      // uint32 number of the last request taken (SYNC_DONE_SEQ_OFS)
  SYNC_MSG_EMI_RESUMED = 22,  // 1 byte
  SYNC_MSG_EMI_SCAN_DROPPED = 26,  // the EMI scan traces were dropped for defaults, and published since
  SYNC_MSG_EMI_SIG_FOUND = 27,    // a signal the EMI search found (parm_emi_signal::found_msg)
};

// Queue keys; the queues themselves are private to the process and found by these names.
constexpr int SYNC_MSG_KEY_MTD = 0x1ffffff1;
constexpr int SYNC_MSG_KEY_GUI = 0x1ffffff2;

struct sync_msg_t {
  static constexpr size_t DATA_MAX = 4080;
  static constexpr size_t TEXT_MAX = 8 + DATA_MAX;  // the size field and all data bytes

  int64_t type = 0;   // > 0 when sent
  uint64_t size = 0;  // data bytes used
  uint8_t data[DATA_MAX] = {};  // zero-filled: unused payload bytes are 0

  sync_msg_t() = default;
  explicit sync_msg_t(int64_t t) : type(t) {}
  // the length of the text handed to the queue
  size_t text_len() const { return 8 + size; }
};

static_assert(sizeof(sync_msg_t) == 4096, "sync_msg_t is 4096 bytes");
static_assert(offsetof(sync_msg_t, type) == 0, "type first");
static_assert(offsetof(sync_msg_t, size) == 8, "size behind the type");
static_assert(offsetof(sync_msg_t, data) == 16, "data behind the size");

// Payload offsets the receivers rely on (packed, no padding).
constexpr size_t SYNC_LOAD_TRACE_ADDR_OFS = 1;   // type 5: address behind the index byte
constexpr size_t SYNC_LOAD_TRACE_SIZE = 9;
constexpr size_t SYNC_MRK_COUNTER_FREQ_OFS = 2;  // type 11: double behind switch and index
constexpr size_t SYNC_MRK_COUNTER_SIZE = 10;
constexpr size_t SYNC_IF1_BAND_SIZE = 16;        // type 9: IF1 frequency, then calibration frequency
// Run-state and restart requests (types 2, 13 and 20) carry the number the sender gave them behind their
// byte: numbers rise in the order the requests reach the engine's queue, so an engine that took request n
// has taken every request before it (see meas_ticket and mtd_meas::stamp_result); 0 is no request.
constexpr size_t SYNC_REQ_SEQ_OFS = 1;           // uint32_t
constexpr size_t SYNC_REQ_SIZE = 5;
// The report that the measurement a restart asked for is complete and published (type 21) carries the
// number of the last request the engine had taken when it published that result: a report of an earlier
// restart than the one a query waits for is known as such, however late it arrives.
constexpr size_t SYNC_DONE_SEQ_OFS = 0;          // uint32_t
constexpr size_t SYNC_DONE_SIZE = 4;

// Whether messages of this type are numbered requests.
constexpr bool sync_msg_is_request(int64_t type) {
  return type == SYNC_MSG_RUN_STATE || type == SYNC_MSG_EMI_METER || type == SYNC_MSG_RESTART;
}

// Whether request number `now` is request `asked` or a later one (the numbers wrap).
constexpr bool sync_req_reached(uint32_t now, uint32_t asked) { return static_cast<int32_t>(now - asked) >= 0; }
