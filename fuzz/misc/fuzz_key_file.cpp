// The key-file reader. Input: the key up to a line feed, then the file. The value found is the rest of one
// line of the file, so it is never longer than a line piece and never holds a line feed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/misc/fuzz_input.h"
#include "method/misc.h"

namespace {

// Keys the system keeps in its key files.
const char* const keys[] = {"SN", "TIME", "BANDWIDTH", "DEV_NAME", "MODEL"};
const std::string def = "dflt";

void read(const std::string& path, const std::string& key) {
  const std::string v = misc::file_keyPait_read(path, key, def);
  if (v == def) return;
  if (v.size() > 255 || v.find('\n') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_input::file input;
  // Keys are C strings in the program: never with a zero byte inside.
  std::string key = fuzz_input::first_line(data, size, 32);
  key.resize(std::strlen(key.c_str()));
  input.set(data, size);
  read(input.path(), key);
  for (const char* k : keys) read(input.path(), k);
  return 0;
}
