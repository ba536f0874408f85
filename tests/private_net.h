// A test program that starts krax runs itself again through tests/private_net.sh, in a network namespace of
// its own, so the krax it starts and its clients neither meet nor disturb another program on the same ports.
// Called before main (a static initializer): the program is replaced at once, and KRAX_NET, which the script
// sets, stops the second start from doing it again. Where the machine allows no namespace the script runs
// the program as it is.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_private_net {

// Returns only when the program already runs where the script put it (or could not be run again).
inline bool enter(bool rpc) {
  if (std::getenv("KRAX_NET")) return true;
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::string script = KRAX_SOURCE_DIR "/tests/private_net.sh";
  std::vector<std::string> args{script};
  if (rpc) args.push_back("--rpc");
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  args.push_back(std::string(exe, size_t(n)));
  bool first = true;
  for (size_t pos = 0; pos < cmdline.size();) {
    size_t end = cmdline.find('\0', pos);
    if (end == std::string::npos) end = cmdline.size();
    if (!first) args.push_back(cmdline.substr(pos, end - pos));
    first = false;
    pos = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(script.c_str(), argv.data());
  return false;
}

}  // namespace test_private_net
