// The serial panel's frame walk. Input: one byte giving a cut point, then the received bytes. The bytes
// are delivered whole and in two pieces at the cut; both must queue the same keys, consume everything but
// an incomplete frame, and only ever produce keys of the panel's table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hardware/dev_input.h"
#include "hardware/serial_panel.h"

namespace {

std::vector<in_dat_t> drain(dev_input_sim& k) {
  std::vector<in_dat_t> v;
  while (void* n = mtd_ll_get_head(&k.in_event_ll)) {
    v.push_back(*(in_dat_t*)n);
    mtd_ll_remove(&k.in_event_ll, n);
    std::free(n);
  }
  return v;
}

bool same(const std::vector<in_dat_t>& a, const std::vector<in_dat_t>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].types.keypad.key != b[i].types.keypad.key || a[i].state != b[i].state) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static dev_input_sim keypad("serial_keypad", dev_input::INPUT_DEV_KEYBD_PANEL);
  const size_t cut = data[0] % size;
  const uint8_t* bytes = data + 1;
  const int n = (int)(size - 1);

  std::vector<serial_ut::content_t> out;
  int used = serial_ut::parse(bytes, n, out);
  if (used < 0 || used > n) std::abort();
  for (const auto& c : out) {
    if (c.type != serial_ut::TYPE_KEY && c.type != serial_ut::TYPE_KNOB && c.type != serial_ut::TYPE_REPORT) std::abort();
    if (c.type == serial_ut::TYPE_KEY && c.data.keypad.key > 146) std::abort();
  }
  // Whatever is left is at most the start of one frame.
  if (n - used > 261) std::abort();

  misc::pool_t whole, split;
  if (whole.init(n + 1) != 0 || split.init(n + 1) != 0) return 0;
  serial_ut::deliver(whole, bytes, n, keypad);
  std::vector<in_dat_t> a = drain(keypad);
  serial_ut::deliver(split, bytes, (int)cut, keypad);
  serial_ut::deliver(split, bytes + cut, n - (int)cut, keypad);
  std::vector<in_dat_t> b = drain(keypad);
  if (!same(a, b) || whole.len != split.len || whole.len != n - used) std::abort();
  return 0;
}
