/*
 * Opens event devices by path and hands back a descriptor with the name and event-type bits,
 * either from kernel queries on the node or from a description file beside it. Both ways share
 * open_node and leave nothing open on failure, so the caller owns a descriptor only after a 0
 * result. The current source is one mutex-guarded pointer, filled on first use. Record reading is
 * independent of the source: it gathers bytes from the descriptor until a whole event is held.
 */
#include "hardware/dev_input_src.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/platform.h"

namespace {

// Read-write without becoming the controlling terminal and non-blocking, then non-blocking plus
// asynchronous notification, as the board's event nodes are used.
int open_node(const std::string& target_path) {
  std::string p = plat::path(target_path);
  // Read-write also suits a FIFO: Linux opens it at once without a peer, and as this descriptor
  // counts as a writer, an idle pipe reports EAGAIN rather than end of file.
  int fd = ::open(p.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  (void)fcntl(fd, F_SETFL, O_NONBLOCK | O_ASYNC);
  return fd;
}

class board_source : public edev_source {
 public:
  int open_dev(const std::string& path, edev_info_t& info) override {
    int fd = open_node(path);
    if (fd < 0) return -22;
    char name[64] = {};
    int n = ioctl(fd, EVIOCGNAME(63), name);
    if (n <= 0) return fail(fd);
    name[63] = '\0';
    uint8_t bits[256] = {};
    int m = ioctl(fd, EVIOCGBIT(0, sizeof(bits)), bits);
    if (m <= 0) return fail(fd);
    info.fd = fd;
    info.name = name;
    // The ioctl returns how many bitmap bytes it wrote, so ev_bits gets that length, not 256.
    info.ev_bits.assign(bits, bits + m);
    return 0;
  }

 private:
  static int fail(int fd) {
    ::close(fd);
    return -22;
  }
};

class host_source : public edev_source {
 public:
  int open_dev(const std::string& path, edev_info_t& info) override {
    // "/dev/input/event3" becomes "/dev/input/.event3.desc". Without a slash, npos + 1 wraps to 0
    // and the whole path is the file name.
    size_t slash = path.rfind('/');
    std::string desc = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".desc";
    std::ifstream in(plat::path(desc));
    if (!in) return -22;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string name;
    std::vector<uint8_t> bits;
    if (edev_desc_parse(ss.str(), name, bits) != 0) return -22;
    int fd = open_node(path);
    if (fd < 0) return -22;
    info.fd = fd;
    info.name = name.substr(0, 62);
    info.ev_bits = std::move(bits);
    return 0;
  }
};

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace((unsigned char)s[a])) a++;
  while (b > a && std::isspace((unsigned char)s[b - 1])) b--;
  return s.substr(a, b - a);
}

// "07 0x1F" gives {0x07, 0x1F}; "123" and a bare "0x" fail, as does a 257th byte. The digit check
// keeps stoul from throwing.
int parse_bits(const std::string& text, std::vector<uint8_t>& bits) {
  std::istringstream is(text);
  std::string tok;
  while (is >> tok) {
    if (tok.size() > 2 && tok[0] == '0' && (tok[1] == 'x' || tok[1] == 'X')) tok = tok.substr(2);
    if (tok.empty() || tok.size() > 2) return -22;
    for (char c : tok)
      if (!std::isxdigit((unsigned char)c)) return -22;
    bits.push_back((uint8_t)std::stoul(tok, nullptr, 16));
    if (bits.size() > 256) return -22;
  }
  return bits.empty() ? -22 : 0;
}

std::mutex src_mutex;
std::unique_ptr<edev_source> src_current;

}  // namespace

// Only the first colon splits a line, so a name may contain colons. A repeated key replaces the
// earlier value.
int edev_desc_parse(const std::string& text, std::string& name, std::vector<uint8_t>& bits) {
  name.clear();
  bits.clear();
  bool have_bits = false;
  std::istringstream is(text);
  std::string line;
  while (std::getline(is, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = trim(line.substr(0, colon));
    std::string val = trim(line.substr(colon + 1));
    if (key == "name") {
      name = val;
    } else if (key == "evbits") {
      bits.clear();
      if (parse_bits(val, bits) != 0) return -22;
      have_bits = true;
    }
  }
  return (!name.empty() && have_bits) ? 0 : -22;
}

std::unique_ptr<edev_source> edev_source_board() { return std::make_unique<board_source>(); }
std::unique_ptr<edev_source> edev_source_host() { return std::make_unique<host_source>(); }

// The lock covers the pointer only; the reference stays valid until edev_source_set destroys that
// source.
edev_source& edev_source_get() {
  std::lock_guard<std::mutex> lk(src_mutex);
  if (!src_current) src_current = edev_source_host();
  return *src_current;
}

void edev_source_set(std::unique_ptr<edev_source> src) {
  std::lock_guard<std::mutex> lk(src_mutex);
  src_current = std::move(src);
}

// With 10 bytes held and 20 offered, 14 are taken and complete the record; the other 6 stay with
// the caller, who learns this from *used.
int edev_reader_t::feed(const uint8_t* bytes, size_t n, size_t* used, struct input_event& ev) {
  size_t take = sizeof(part_) - held_;
  if (take > n) take = n;
  if (take) std::memcpy(part_ + held_, bytes, take);
  held_ += take;
  if (used) *used = take;
  if (held_ < sizeof(part_)) return 0;
  std::memcpy(&ev, part_, sizeof(ev));
  held_ = 0;
  return 1;
}

int edev_reader_t::next(int fd, struct input_event& ev) {
  if (fd < 0) return 0;
  uint8_t buf[sizeof(struct input_event)];
  ssize_t r;
  do {
    // Asks for no more than the missing bytes, so feed takes all of them and its count can be
    // ignored.
    r = ::read(fd, buf, sizeof(part_) - held_);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return 0;
  return feed(buf, (size_t)r, nullptr, ev);
}
