// The key-file reader and writer. Input: the key up to a line feed, the value to write up to the next, then
// the file. The value found is the rest of one line of the file, so it is never longer than a line piece
// and never holds a line feed. Rewriting the key keeps every other line as it was (a last line without
// its line feed gets one), changes the key's lines to "key value" and appends one when none had it.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The file's lines, each with its line feed (one added to a last line without it).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : text) {
    line += ch;
    if (ch != '\n') continue;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line + "\n");
  return lines;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The writer replaces its file through a temporary file beside it, which a memory file's /proc path
// cannot have: it rewrites a real file in a folder of its own (on tmpfs where there is one, so the
// syncs of each input cost little). The folder goes when the fuzzer ends.
class write_folder {
 public:
  write_folder() {
    const char* tmp = std::getenv("TMPDIR");
    for (std::string base : {std::string("/dev/shm"), std::string(tmp && *tmp ? tmp : "/tmp")}) {
      std::string templ = base + "/krax-fuzz-key.XXXXXX";
      if (::mkdtemp(&templ[0])) {
        dir_ = templ;
        break;
      }
    }
    if (dir_.empty()) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = dir_ + "/keys";
  }
  ~write_folder() {
    (void)::unlink(path_.c_str());
    (void)::rmdir(dir_.c_str());
  }
  write_folder(const write_folder&) = delete;
  write_folder& operator=(const write_folder&) = delete;

  // The file holding the given text, ready for the writer.
  const std::string& with(const std::string& text) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) std::abort();
    return path_;
  }

 private:
  std::string dir_, path_;
};

void modify(const std::string& path, const std::string& key, const std::string& value, const std::string& before) {
  if (misc::file_keyPait_modify(path, key, value, 1) != 0) std::abort();
  const std::vector<std::string> old = lines_of(before), now = lines_of(contents(path));
  const std::string written = key + " " + value + "\n";
  if (now.size() != old.size() && now.size() != old.size() + 1) std::abort();
  bool has = false;
  for (size_t i = 0; i < now.size(); ++i) {
    const bool key_line = now[i] == written;
    has = has || key_line;
    if (i < old.size() ? !key_line && now[i] != old[i] : !key_line) std::abort();
  }
  if (!has) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_input::file input;
  // Keys and values are C strings in the program: never with a zero byte inside.
  std::string key = fuzz_input::first_line(data, size, 32);
  key.resize(std::strlen(key.c_str()));
  std::string value = fuzz_input::first_line(data, size, 64);
  value.resize(std::strlen(value.c_str()));
  input.set(data, size);
  read(input.path(), key);
  for (const char* k : keys) read(input.path(), k);
  static write_folder folder;
  const std::string before(reinterpret_cast<const char*>(data), size);
  const std::string& written = folder.with(before);
  modify(written, key, value, before);
  read(written, key);
  return 0;
}
