// The key/value readers over an open state file: a section line, key lines after it and from the start,
// one-word values, every stored number type. The first input line is the section and a key of its own;
// the rest is the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/misc/fuzz_input.h"
#include "fuzz/parm/number_types.h"
#include "parameter/base/save_format.h"

namespace {

namespace so = save_ops;

// Keys of the state files and of the unit tests.
const char* const keys[] = {"freq_center:", "trace_num:", "a:", "Model:", "rate%s:", "trace[0]_type:"};

template <typename T>
void read_as(FILE* fp, const std::string& key, bool head) {
  T v{};
  const int r = so::load_key_var(fp, key, v, head);
  if (r != 0 && r != -9) std::abort();
}

void read_all_types(FILE* fp, const std::string& key) {
  each_number_type([&](auto zero) { read_as<decltype(zero)>(fp, key, true); });
}

void read_pair(FILE* fp, const std::string& key, bool head) {
  std::string pair = "unchanged";
  const int r = so::load_key_pair_str(fp, key, pair, head);
  // One word of at most 255 bytes, or the string left alone.
  if (r == 0 ? pair.size() > 255 : (r != -9 || pair != "unchanged")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_input::file input;
  const std::string section = fuzz_input::first_line(data, size, 64);
  input.set(data, size);
  FILE* fp = std::fopen(input.path().c_str(), "r");
  if (!fp) std::abort();

  // A section, then the keys that follow it.
  if (so::load_str(fp, section, true) == 0) {
    read_as<double>(fp, "a:", false);
    read_pair(fp, "Model:", false);
    read_as<uint8_t>(fp, section, false);
    (void)so::load_str(fp, section, false);
  }
  read_all_types(fp, section);
  read_pair(fp, section, true);
  for (const char* k : keys) {
    read_as<double>(fp, k, true);
    read_as<uint32_t>(fp, k, false);
    read_pair(fp, k, true);
  }
  read_all_types(fp, "trace_num:");
  std::fclose(fp);
  return 0;
}
