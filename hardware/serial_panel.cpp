/*
 * Turns the byte stream of a key and knob panel into keypad events, and builds the query and LED
 * frames that go the other way. Received bytes collect in a pool that outlives the call: deliver
 * appends them, parse walks the frames and reports how far it got, and only that much is dropped,
 * so a frame split over several reads is finished by a later call. A pool has no capacity until
 * its init succeeds. The port probe in search reuses the same frame builder and parser.
 */
#include "hardware/serial_panel.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hardware/dev_input.h"
#include "method/diag.h"

// ---- misc::pool_t ------------------------------------------------------------------------------------

namespace misc {

// The old buffer is released first, so even a failed call leaves the pool empty with capacity 0.
// Appending to such a pool stores nothing, because no room is left after the clamp.
int pool_t::init(int n) {
  deinit();
  if (n <= 0) return -22;
  buf = (uint8_t*)std::malloc((size_t)n);
  if (!buf) return -12;
  size = n;
  len = 0;
  return 0;
}

void pool_t::deinit() {
  std::free(buf);
  buf = nullptr;
  size = 0;
  len = 0;
}

void pool_t::append(const uint8_t* bytes, int n) {
  if (!bytes || n <= 0) return;
  if (size < len + n) {
    LOG_ERR("Data Buff Size Error, Overflow\r\n");
    // With size 1024, len 1000 and n 100, only the first 24 bytes are kept.
    n = size - len;  // keep what fits: an incomplete frame may still complete
    if (n <= 0) return;
  }
  std::memcpy(buf + len, bytes, (size_t)n);
  len += n;
}

void pool_t::forward(int n) {
  if (n <= 0) return;
  if (n > len) {
    LOG_ERR("Data Buff Size Error, Overflow, %d, %d\r\n", len, n);
    n = len;
  }
  // The remaining bytes overlap their new place at the front, which memmove allows and memcpy does
  // not. When everything is dropped there is nothing to move.
  if (len > n) std::memmove(buf, buf + n, (size_t)(len - n));
  len -= n;
}

}  // namespace misc

// ---- dev::serial -------------------------------------------------------------------------------------

namespace dev {

int serial::init(int port, uint32_t baud_rate) {
  (void)port;
  // The rate is recorded although the call fails; fd stays -1, so a later deinit closes nothing.
  baud = baud_rate;
  return -1;
}

void serial::deinit() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int serial::read(void* buff, int size) {
  (void)buff;
  (void)size;
  return 0;
}

int serial::write(const void* buff, int size) {
  (void)buff;
  (void)size;
  return 0;
}

}  // namespace dev

// ---- protocol ----------------------------------------------------------------------------------------

namespace serial_ut {

namespace {

constexpr uint8_t ID_BYTE = 0x5A;
constexpr int HEAD_LEN = (int)sizeof(DataCommonHead);

// Starts a frame from scratch: frame_len must already count the head, the content and the checksum
// byte, because nothing corrects it later. The final 1 is the content count, the only value parse
// accepts.
void put_head(std::vector<uint8_t>& buf, uint16_t frame_len) {
  buf.clear();
  buf.push_back(ID_BYTE);
  buf.push_back(ID_BYTE);
  buf.push_back((uint8_t)(frame_len & 0xFF));
  buf.push_back((uint8_t)(frame_len >> 8));
  buf.push_back(1);
}

// Must be the last step of a frame. The size is taken before the push, so the sum covers all bytes
// but its own.
void put_sum(std::vector<uint8_t>& buf) { buf.push_back(cal_sum(buf.data(), (uint8_t)buf.size())); }

// Packs the bit fields by shifts, so the bytes sent do not depend on how the compiler lays them
// out: single and touch set with res 0 give 3.
uint16_t led_bits(const cont_led& l) { return (uint16_t)(l.single | (l.touch << 1) | (l.res << 2)); }

// Decodes one content (step 7 of the frame walk); false when it gives nothing.
bool decode(const uint8_t* content, content_t& out) {
  switch (content[0]) {
    case TYPE_KEY: return process_key(content, out) == 0;
    case TYPE_KNOB: return process_knob(content, out) == 0;
    case TYPE_REPORT: return process_info(content, out) == 0;
    default: return false;
  }
}

// Key and knob contents are exactly 4 bytes: type, length, id and state. This check comes before
// the decoders read bytes 2 and 3.
bool length_ok(const uint8_t* content) {
  if (content[1] == 4) return true;
  LOG_ERR("The length of the received segment content does not meet expectations!\r\n");
  return false;
}

}  // namespace

uint8_t cal_sum(const uint8_t* bytes, uint8_t n) {
  if (!bytes) return 0;
  uint8_t s = 0;
  for (unsigned i = 0; i < n; i++) s = (uint8_t)(s + bytes[i]);
  return s;
}

// The length is 5 + 2 + 1 = 8. The seven bytes before the checksum add up to 0x1BD, of which BD is
// kept.
void edit_query(std::vector<uint8_t>& buf) {
  put_head(buf, HEAD_LEN + sizeof(ContentQuery) + 1);
  buf.push_back(TYPE_QUERY);
  buf.push_back(sizeof(ContentQuery));
  put_sum(buf);
}

// The type is checked before buf is touched, so a refused call leaves the old contents. With bits
// 3 the frame is 5A 5A 0A 00 01 02 04 03 00 C8.
int content_t::edit_led(std::vector<uint8_t>& buf) const {
  if (type != TYPE_LED) return -1;
  uint16_t bits = led_bits(data.led);
  put_head(buf, HEAD_LEN + sizeof(ContentLed) + 1);
  buf.push_back(TYPE_LED);
  buf.push_back(sizeof(ContentLed));
  buf.push_back((uint8_t)(bits & 0xFF));
  buf.push_back((uint8_t)(bits >> 8));
  put_sum(buf);
  return 0;
}

uint32_t key_to_lvgl_key(uint8_t id) {
  static const uint8_t table[] = {
      137, 143, 134, 133, 128, 129, 132, 136, 145, 131, 130, 139, 144, 140, 141, 142,  // 0x20..0x2F
      146, 17,  18,  20,  19,  10,                                                     // 0x30..0x35
  };
  // The table has 22 entries, one for each id from 0x20 to 0x35; a change to the range must change
  // both. Id 0x34, for example, is index 20 and gives 19.
  if (id >= 0x20 && id <= 0x35) return table[id - 0x20];
  // Id 0x36 minus 6 is 0x30, the character '0', and 0x3F gives '9'.
  if (id >= 0x36 && id <= 0x3F) return (uint32_t)(id - 6);  // digits '0'..'9'
  switch (id) {
    case 0x40: return '.';
    case 0x41: return 8;
    case 0x42: return '-';
    case 0x43: return 27;
    default: return 0;
  }
}

int process_key(const uint8_t* content, content_t& out) {
  if (!length_ok(content)) return -1;
  out.type = TYPE_KEY;
  out.data.keypad.key = key_to_lvgl_key(content[2]);
  // The wire uses 0 for pressed, while the keypad state uses 1, so the value is inverted here.
  out.data.keypad.state = content[3] == 0 ? 1 : 0;
  return 0;
}

int process_knob(const uint8_t* content, content_t& out) {
  if (!length_ok(content)) return -1;
  out.type = TYPE_KNOB;
  out.data.knob.direction = content[3];
  return 0;
}

int process_info(const uint8_t* content, content_t& out) {
  // The text (content length - 2 bytes) is the panel's self-description; only its arrival matters.
  out.type = TYPE_REPORT;
  return 0;
}

// Never returns more than len, since each skip is covered by a check on the bytes left. Up to four
// trailing bytes always stay unconsumed, because a head needs five.
int parse(const uint8_t* bytes, int len, std::vector<content_t>& out) {
  out.clear();
  if (!bytes || len <= 0) return 0;
  int pos = 0;
  while (len - pos > 4) {
    const uint8_t* p = bytes + pos;
    int rem = len - pos;
    // Moves one byte at a time to find the next 5A 5A after noise.
    if (p[0] != ID_BYTE || p[1] != ID_BYTE) {
      pos += 1;
      continue;
    }
    int flen = p[2] | (p[3] << 8);
    if (flen <= HEAD_LEN || p[4] != 1) {
      pos += HEAD_LEN;
      continue;
    }
    if (rem < 7) break;
    int clen = p[6];
    // The two lengths must agree: 5 head bytes, clen content bytes and 1 checksum byte. A key
    // content with clen 4 needs flen 10.
    if (clen < 2 || flen != clen + 6) {
      pos += 7;
      continue;
    }
    // The whole content must be present before decode reads it. The checksum byte may still be
    // missing; then the next check stops the walk, the decoded value is discarded and the frame is
    // decoded again on a later call.
    if (rem < clen + 5) break;
    content_t c;
    bool decoded = decode(p + HEAD_LEN, c);
    if (rem < clen + 6) break;
    if (cal_sum(p, (uint8_t)((flen - 1) % 256)) == p[flen - 1] && decoded) out.push_back(c);
    // A complete frame is consumed even when its checksum is wrong or its type unknown, so it
    // cannot block the frames behind it.
    pos += flen;
  }
  return pos;
}

int deliver(misc::pool_t& pool, const uint8_t* bytes, int n, dev_input_sim& keypad) {
  pool.append(bytes, n);
  std::vector<content_t> got;
  int used = parse(pool.buf, pool.len, got);
  for (const content_t& c : got) {
    if (c.type == TYPE_KEY) {
      keypad.add_key((int)c.data.keypad.key, c.data.keypad.state);
    } else if (c.type == TYPE_KNOB) {
      // A knob step has no release of its own, so it becomes a press and a release of key 19 or
      // 20. Other directions queue nothing but still count in the result.
      int key = c.data.knob.direction == DIR_RIGHT ? 19 : c.data.knob.direction == DIR_LEFT ? 20 : 0;
      if (!key) continue;
      keypad.add_key(key, 1);
      keypad.add_key(key, 0);
    }
  }
  pool.forward(used);
  return (int)got.size();
}

int search() {
  std::vector<uint8_t> query, frame;
  edit_query(query);
  frame = query;
  frame.insert(frame.end(), query.begin(), query.end());
  int found = -1;
  for (int idx = 1; idx <= 40 && found < 0; idx++) {
    dev::serial port;
    if (port.init(idx, 19200) < 0) continue;
    usleep(200 * 1000);
    if (port.write(frame.data(), (int)frame.size()) != (int)frame.size()) {
      LOG_ERR("Send error\r\n");
    } else {
      usleep(100 * 1000);
      misc::pool_t pool;
      (void)pool.init(1024);
      uint8_t piece[1024];
      int r;
      while ((r = port.read(piece, sizeof(piece))) > 0) pool.append(piece, r);
      std::vector<content_t> got;
      (void)parse(pool.buf, pool.len, got);
      if (pool.len > 0)
        LOG_ERR("Serial %d, Got(%d): %s\r\n", idx, pool.len, std::string((const char*)pool.buf, (size_t)pool.len).c_str());
      else
        LOG_ERR("Serial %d, Got(%d)\r\n", idx, pool.len);
      for (const content_t& c : got)
        if (c.type == TYPE_REPORT) found = idx;
    }
    port.deinit();
  }
  return found >= 0 && found <= 9 ? found : -1;
}

}  // namespace serial_ut
