// The event record reader and the pointer and key decoders. Input: chunk sizes (first 8 bytes), then the
// bytes an event node delivers. Records taken through the reader in those chunks must be exactly the
// 24-byte slices of the stream; the same bytes read by a touch panel and a keypad must give sane data.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hardware/dev_input.h"
#include "hardware/dev_input_src.h"

namespace {

// A source handing out the read end of a pipe the fuzzer fills.
class pipe_source : public edev_source {
 public:
  int open_dev(const std::string& path, edev_info_t& info) override {
    int p[2];
    if (pipe2(p, O_NONBLOCK) != 0) return -22;
    write_fd = p[1];
    info.fd = p[0];
    info.name = path == "touch" ? "touch" : "tca8418";
    info.ev_bits = {0x0b};
    return 0;
  }
  int write_fd = -1;
};

void check_reader(const uint8_t* chunks, const uint8_t* bytes, size_t n) {
  edev_reader_t r;
  size_t pos = 0, records = 0, k = 0;
  while (pos < n) {
    size_t piece = 1 + chunks[k++ % 8] % 40;
    if (piece > n - pos) piece = n - pos;
    size_t off = 0;
    while (off < piece) {
      size_t used = 0;
      struct input_event ev;
      int got = r.feed(bytes + pos + off, piece - off, &used, ev);
      if (used == 0 && !got) std::abort();
      off += used;
      if (got) {
        if (std::memcmp(&ev, bytes + records * sizeof(ev), sizeof(ev)) != 0) std::abort();
        records++;
      }
    }
    pos += piece;
  }
  if (records != n / sizeof(struct input_event) || r.held() != n % sizeof(struct input_event)) std::abort();
}

void check_device(pipe_source& src, const char* kind, const uint8_t* bytes, size_t n) {
  dev_input_edev d(kind);  // no display: not registered, but its driver reads
  if (d.dev_fd < 0) return;
  if (write(src.write_fd, bytes, n) != (ssize_t)n) std::abort();
  for (int i = 0; i < 1000; i++) {
    lv_indev_data_t data{};
    d.dev_drv.read_cb(&d.dev_drv, &data);
    if (data.mt.cnt > 2) std::abort();
    if (d.dev_drv.type == LV_INDEV_TYPE_POINTER &&
        (data.point.x < 0 || data.point.x > 1279 || data.point.y < 0 || data.point.y > 799))
      std::abort();
    if (!data.continue_reading) break;
  }
  close(src.write_fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 8 + 16384) return 0;
  static pipe_source* src = [] {
    auto s = std::make_unique<pipe_source>();
    pipe_source* raw = s.get();
    edev_source_set(std::move(s));
    return raw;
  }();
  check_reader(data, data + 8, size - 8);
  check_device(*src, "touch", data + 8, size - 8);
  check_device(*src, "keypad", data + 8, size - 8);
  return 0;
}
