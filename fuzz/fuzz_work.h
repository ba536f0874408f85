// The folder a fuzz target writes its files under: its own, in the build tree (krax_fuzzer names it), so
// that no run leaves anything in the system's temporary folder and two targets never share a file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// The path of name inside the target's folder.
inline std::string fuzz_work(const std::string& name) { return std::string(KRAX_FUZZ_WORK) + "/" + name; }

// A fresh folder inside the target's folder (from the mkdtemp pattern `pattern`), removed with everything in
// it when the process ends. One per process: later calls return the same folder.
inline const std::string& fuzz_work_root(const char* pattern = "root-XXXXXX") {
  static const std::string dir = [pattern] {
    std::string d = fuzz_work(pattern);
    if (!mkdtemp(d.data())) std::abort();
    return d;
  }();
  static const bool cleaned = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  (void)cleaned;
  return dir;
}
