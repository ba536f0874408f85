// The folder a fuzz target writes its files under: its own, in the build tree (krax_fuzzer names it), so
// that no run leaves anything in the system's temporary folder and two targets never share a file.
#pragma once

#include <string>

// The path of name inside the target's folder.
inline std::string fuzz_work(const std::string& name) { return std::string(KRAX_FUZZ_WORK) + "/" + name; }
