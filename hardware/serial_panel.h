// The serial front panel: a key and knob controller on a serial line at 19200 baud speaking a small
// framed byte protocol (query, key and knob reports, LED states), its byte pool and the port wrapper.
//
// Frame: head (identifier 5A 5A, 16-bit frame length, content count), contents, and one checksum byte,
// the sum modulo 256 of every byte before it. Multi-byte fields are little-endian.
//
// This system never opens the port (dev::serial::init always fails), so the keypad task finds nothing;
// the protocol itself is complete and tested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class dev_input_sim;

namespace misc {

// Byte accumulator of fixed capacity.
struct pool_t {
  uint8_t* buf = nullptr;
  int size = 0;  // capacity
  int len = 0;   // bytes held

  pool_t() = default;
  ~pool_t() { deinit(); }
  pool_t(const pool_t&) = delete;
  pool_t& operator=(const pool_t&) = delete;

  // n bytes of capacity, empty; -12 when no memory.
  int init(int n);
  void deinit();
  // Adds at the end; what does not fit is dropped after the overflow message (never written past size).
  void append(const uint8_t* bytes, int n);
  // Drops n bytes from the front (at most len, with a message when n is larger).
  void forward(int n);
};

}  // namespace misc

namespace dev {

// The serial port; this system never opens one.
struct serial {
  int fd = -1;
  uint32_t baud = 0;

  int init(int port, uint32_t baud_rate);  // -1 in this system
  void deinit();
  int read(void* buff, int size);         // bytes transferred: 0 in this system
  int write(const void* buff, int size);  // bytes transferred: 0 in this system
};

}  // namespace dev

namespace serial_ut {

constexpr uint16_t MACRO_DATA_IDENTIFY = 23130;  // bytes 5A 5A

enum EV_TYPE : uint8_t {
  TYPE_INVALID = 0,
  TYPE_KEY = 1,
  TYPE_LED = 2,
  TYPE_KNOB = 3,
  TYPE_MOUSE = 4,
  TYPE_TOUCH = 5,
  TYPE_FAN = 6,
  TYPE_QUERY = 254,
  TYPE_REPORT = 255,
};

enum KNOB_DIR : uint8_t { DIR_RIGHT = 0, DIR_LEFT = 1 };

#pragma pack(push, 1)
struct DataCommonHead {
  uint16_t identifier;
  uint16_t lenth;  // bytes of the whole frame
  uint8_t content_num;
};
struct ContentCommonHead {
  uint8_t type;
  uint8_t lenth;  // bytes of the content including this head
};
struct cont_led {
  uint16_t single : 1;  // single-sweep LED
  uint16_t touch : 1;   // touch-lock LED
  uint16_t res : 14;
};
struct ContentKey {
  ContentCommonHead head;
  uint8_t id;
  uint8_t state;  // 0 pressed, anything else released
};
struct ContentKnob {
  ContentCommonHead head;
  uint8_t id;
  uint8_t state;  // KNOB_DIR
};
struct ContentLed {
  ContentCommonHead head;
  cont_led led;
};
struct ContentQuery {
  ContentCommonHead head;
};
struct ContentReport {
  ContentCommonHead head;
  uint8_t content[512];
};
#pragma pack(pop)
static_assert(sizeof(DataCommonHead) == 5, "frame head");
static_assert(sizeof(ContentCommonHead) == 2, "content head");
static_assert(sizeof(ContentKey) == 4 && sizeof(ContentKnob) == 4 && sizeof(ContentLed) == 4, "contents");
static_assert(sizeof(ContentQuery) == 2 && sizeof(ContentReport) == 514, "contents");

// One decoded or outgoing content.
struct content_t {
  EV_TYPE type = TYPE_INVALID;
  union {
    struct {
      uint32_t key;  // graphics-library key code
      int state;     // 1 pressed, 0 released
    } keypad;
    struct {
      uint8_t direction;  // KNOB_DIR
    } knob;
    cont_led led;
  } data{};

  // Replaces buf with an LED frame of this content; -1 when the type is not TYPE_LED.
  int edit_led(std::vector<uint8_t>& buf) const;
};

// 8-bit sum of n bytes; 0 for null bytes.
uint8_t cal_sum(const uint8_t* bytes, uint8_t n);
// Replaces buf with the query frame 5A 5A 08 00 01 FE 02 BD.
void edit_query(std::vector<uint8_t>& buf);
// Decodes the whole frames at the front of bytes into out (emptied first); bad bytes and frames are
// skipped, an incomplete frame at the end is left. The number of bytes consumed.
int parse(const uint8_t* bytes, int len, std::vector<content_t>& out);
// Content decoders: content points at the content head, whose declared length bytes must be readable.
// 0, or -1 when the content does not decode.
int process_key(const uint8_t* content, content_t& out);
int process_knob(const uint8_t* content, content_t& out);
int process_info(const uint8_t* content, content_t& out);
// Key identifier of the panel to the graphics-library key code; 0 for an unknown identifier.
uint32_t key_to_lvgl_key(uint8_t id);
// Finds the port (index 1..40) on which the panel answers a query: its index when 9 or less, else -1.
int search();
// Appends received bytes to the pool, decodes its whole frames, queues their keys and knob steps on the
// keypad and drops the consumed bytes (an incomplete frame stays). The number of contents decoded.
int deliver(misc::pool_t& pool, const uint8_t* bytes, int n, dev_input_sim& keypad);

}  // namespace serial_ut
