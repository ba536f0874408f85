// Runs /usr/bin/python3 with an argument vector, never through a shell, and collects its standard output.
// The tests use it to read the files krax writes with the tools users read them with (PIL, csv, xml).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/spawn_run.h"

namespace test_python3 {

// The exit status of python3 (0..255, 128 + signal), or -1 when it could not be started. *out, when
// given, receives its standard output.
inline int run(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::vector<std::string> argv{"/usr/bin/python3"};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_spawn::run(std::move(argv), out);
}

// Output only, as a test compares it.
inline std::string output(const std::vector<std::string>& args) {
  std::string out;
  run(args, &out);
  return out;
}

}  // namespace test_python3
