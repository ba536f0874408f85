// The parts of the host window that need no display: its setting and its stand-in event devices.
#include "platform/host/host_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/platform.h"

namespace plat {

namespace {
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Whole records per write: at most PIPE_BUF bytes, which a FIFO takes at once or not at all.
constexpr size_t CHUNK = (4096 / sizeof(struct input_event)) * sizeof(struct input_event);
}  // namespace

bool host_window_wanted(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (trim(line.substr(0, colon)) == "open") return trim(line.substr(colon + 1)) == "yes";
  }
  return false;
}

bool host_window_start() {
  std::ifstream in(path(HOST_WINDOW_SETTING));
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  if (!host_window_wanted(text.str())) return false;
  return hostwin::window_start();
}

namespace hostwin {

int node_t::open(const std::string& node, const std::string& name, const std::string& bits) {
  close();
  std::error_code ec;
  std::filesystem::create_directories(path("/dev/input"), ec);
  const std::string desc = path("/dev/input/." + node + ".desc");
  const std::string fifo = path("/dev/input/" + node);
  // The node goes first and comes back after its description, so that hot-plug finds it complete.
  ::unlink(fifo.c_str());
  {
    std::ofstream out(desc, std::ios::trunc);
    out << "name: " << name << "\nevbits: " << bits << "\n";
    if (!out) return -EIO;
  }
  if (mkfifo(fifo.c_str(), 0600) != 0) return -errno;
  // Read-write: the FIFO stays open and buffers records whether or not the device has it open yet.
  fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    int err = -errno;
    ::unlink(fifo.c_str());
    ::unlink(desc.c_str());
    return err;
  }
  node_ = node;
  return 0;
}

void node_t::send(const std::vector<struct input_event>& events) {
  pending_.append(reinterpret_cast<const char*>(events.data()), events.size() * sizeof(struct input_event));
  flush();
}

void node_t::flush() {
  while (fd_ >= 0 && !pending_.empty()) {
    size_t n = std::min(pending_.size(), CHUNK);
    ssize_t w = ::write(fd_, pending_.data(), n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // full: the rest waits for the next flush
    pending_.erase(0, static_cast<size_t>(w));
  }
}

void node_t::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(path("/dev/input/" + node_).c_str());
  ::unlink(path("/dev/input/." + node_ + ".desc").c_str());
  pending_.clear();
}

}  // namespace hostwin
}  // namespace plat
