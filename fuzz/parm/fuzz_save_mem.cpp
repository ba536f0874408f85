// The key/value readers over a state file held in memory: key lines and bracketed binary blocks.
// Input: one byte of record size, one byte of record count, the key/block name up to a line feed, then
// the text. The text sits in a heap block of exactly its size, without a closing zero byte, so
// AddressSanitizer sees any read past it; a block is copied into a heap block of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/misc/fuzz_input.h"
#include "fuzz/parm/number_types.h"
#include "parameter/base/save_format.h"

namespace {

namespace so = save_ops;

const char* const keys[] = {"freq_start:", "start:", "trace_num:", "k:", "u8:", "trace"};

template <typename T>
void read_as(const char* buf, size_t size, const std::string& key) {
  T v{};
  const int r = so::load_key_varx(buf, size, key, v);
  if (r != 0 && r != -9 && r != -22) std::abort();
}

void read_key(const char* buf, size_t size, const std::string& key) {
  each_number_type([&](auto zero) { read_as<decltype(zero)>(buf, size, key); });
}

void match(const char* buf, size_t size, const std::string& name) {
  const uint8_t* p = so::load_match_str(buf, size, name);
  if (!p) return;
  // Just after a whole copy of name, and before the end of the buffer.
  const auto* b = reinterpret_cast<const uint8_t*>(buf);
  if (p < b + name.size() || p >= b + size) std::abort();
  if (std::memcmp(p - name.size(), name.data(), name.size()) != 0) std::abort();
}

void block(const char* buf, size_t size, const std::string& name, size_t len, size_t num) {
  const size_t total = len * num;
  std::unique_ptr<uint8_t[]> des(new uint8_t[total ? total : 1]);
  const int r = so::load_mem(buf, size, name, total ? des.get() : nullptr, len, num);
  if (r != 0 && r != -22) std::abort();
  if (r != 0 || total == 0) return;
  // The copy is what follows the block header.
  const std::string header = "[" + name + "]<" + std::to_string(num) + ">\n";
  const uint8_t* p = so::load_match_str(buf, size, header);
  if (!p || std::memcmp(des.get(), p, total) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t len = 1 + data[0] % 8;
  const size_t num = data[1];
  data += 2;
  size -= 2;
  // Keys and block names are C strings in the program: never with a zero byte inside.
  std::string key = fuzz_input::first_line(data, size, 64);
  key.resize(std::strlen(key.c_str()));
  std::unique_ptr<char[]> text(new char[size ? size : 1]);
  if (size) std::memcpy(text.get(), data, size);
  const char* buf = size ? text.get() : nullptr;

  read_key(buf, size, key);
  match(buf, size, key);
  block(buf, size, key, len, num);
  for (const char* k : keys) {
    read_as<double>(buf, size, k);
    read_as<uint8_t>(buf, size, k);
    match(buf, size, k);
    block(buf, size, k, len, num);
    block(buf, size, k, sizeof(float), 1001);
  }
  return 0;
}
