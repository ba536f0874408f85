// Host form of the USB TMC device seam: the gadget driver's character device in memory, with the USB
// side a test drives. The protocol logic is the driver's own (drivers/tmcfunc/tmc_proto.c).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/tmc_device.h"

namespace plat {

namespace {
using clock_t_ = std::chrono::steady_clock;
// Used in both directions: usb_out cuts incoming transfers into pieces of this size, and write_dev
// fills one buffer of this size over and over.
constexpr size_t kPacket = TMC_REQ_BUF_LEN;
}  // namespace

// The shutdown comes before the join because serve_loop may be blocked in accept4; it makes that
// call fail, so the loop returns. The descriptor is closed only after the join, so the thread
// never calls accept4 on a number that was already given back.
tmc_host::~tmc_host() {
  stop_ = true;
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  if (server_.joinable()) server_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

// Takes no lock: the callers already hold mutex_, and locking it a second time here would
// deadlock.
void tmc_host::add_log(std::string line) { log_.push_back(std::move(line)); }

std::vector<std::string> tmc_host::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

// Needs mutex_ held by the caller. It forgets the received side only; answers waiting in in_ are
// left to the callers, which clear them separately.
void tmc_host::drop_commands() {
  have_current_ = false;
  current_.clear();
  valid_.clear();
}

// One opener at a time: a second open gets -EBUSY until close_dev. A successful open starts from
// WAIT_MSG with a read timeout of 100 ms. A socket that cannot be set up is only reported on
// stderr; the open itself still succeeds.
int tmc_host::open_dev() {
  std::string serve_path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Whatever an earlier opener left unread is gone, also for an opener that is refused.
    drop_commands();
    in_.clear();
    if (open_) return -EBUSY;
    open_ = true;
    timeout_ms_ = 100;
    state_ = WAIT_MSG;
    // The swap empties serve_path_, so the socket is started by the first successful open only. A
    // refused opener returned earlier and leaves the path for later.
    serve_path.swap(serve_path_);
  }
  // Runs after the lock is released, so the socket calls do not hold up the other methods.
  if (!serve_path.empty() && serve(serve_path) != 0)
    std::fprintf(stderr, "usb tmc host side: no socket at %s\n", serve_path.c_str());
  return 0;
}

void tmc_host::serve_when_open(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  serve_path_ = path;
}

// Queued data stays where it is: the USB side can still collect finished answers after the close,
// and the next open_dev is what empties the queues.
void tmc_host::close_dev() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = false;
}

// Reports a received command as readable and a request for an answer as writable. A negative
// timeout does not wait forever as in poll(2); wait_for then returns at once.
int tmc_host::poll_dev(short events, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [&]() -> int {
    if (!configured_) return POLLERR;
    if (state_ == GOT_MSG_REQ_IN) return POLLOUT | POLLWRNORM;
    if (state_ == GOT_MSG_OUT) return POLLIN | POLLRDNORM;
    return 0;
  };
  int r = ready();
  if (r == 0) {
    // Leaving RECVING_MSG matters here: in that state packet_in only queues packets, while in
    // WAIT_MSG it parses the next one as a header and can make ready() nonzero.
    state_ = WAIT_MSG;
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return ready() != 0; });
    r = ready();
  }
  // POLLERR is passed on even if the caller did not ask for it, as poll(2) does. A ready direction
  // that was not asked for gives 0.
  return r & (events | POLLERR);
}

// What the bulk-OUT completion does with a packet that arrived.
void tmc_host::packet_in(packet pkt) {
  // Once a message has begun, further packets are its continuation or follow it, so they are
  // queued unparsed for read_dev to sort out. The caller holds mutex_ and wakes the waiters
  // afterwards.
  if (state_ == GOT_MSG_OUT || state_ == RECVING_MSG) {
    valid_.push_back(std::move(pkt));
    return;
  }
  // A command can still be in hand here if write_dev put the state back to WAIT_MSG before anyone
  // read it. The log gives its size without the header.
  if (have_current_)
    add_log("Data not processed, " + std::to_string(current_.size() - TMC_HEADER_LEN) + ", " +
            std::to_string(state_));
  int r = tmc_header_parse(&transfer_, pkt.data(), pkt.size());
  if (r < 0) {
    // A bad header leaves the state alone, so the next packet is again tried as a header.
    add_log("poll header err, " + std::to_string(r));
  } else if (r == TMC_DEV_DEP_MSG_OUT) {
    state_ = GOT_MSG_OUT;
    current_ = std::move(pkt);
    have_current_ = true;
  } else if (r == TMC_REQUEST_DEV_DEP_MSG_IN) {
    state_ = GOT_MSG_REQ_IN;
  }
}

// Collects one message into buf, starting with the packet packet_in kept, if there is one, and
// then with those in valid_. The return value is the number of bytes stored, or a negative errno.
ssize_t tmc_host::read_dev(void* buf, size_t n) {
  if (n == 0) return -EINVAL;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!configured_) return -ENOTCONN;
  packet pkt;
  bool in_hand = have_current_;
  if (in_hand) pkt = std::move(current_);
  have_current_ = false;
  current_.clear();
  // Set before the first wait, which releases the mutex: packets arriving meanwhile must go to
  // valid_, where this loop looks for them.
  state_ = RECVING_MSG;
  rx_size_ = 0;
  tmc_rx rx;
  tmc_rx_start(&rx, n);
  auto* out = static_cast<uint8_t*>(buf);
  for (;;) {
    if (!in_hand) {
      // The deadline is set anew for each packet, so a long message may take longer than
      // timeout_ms_ in total as long as no single gap does.
      auto until = clock_t_::now() + std::chrono::milliseconds(timeout_ms_);
      if (!changed_.wait_until(lock, until, [&] { return !valid_.empty(); })) {
        state_ = WAIT_MSG;
        add_log("Get rx req faild(-112), Header:" + std::to_string(rx.remaining) +
                ", Got: " + std::to_string(rx.done));
        // A message that stops halfway is thrown away with all that is queued, so its remains are
        // not taken for the start of the next one. Bytes already copied to buf are not reported.
        drop_commands();
        return -EHOSTDOWN;
      }
      pkt = std::move(valid_.front());
      valid_.pop_front();
    }
    in_hand = false;
    size_t off = 0, len = 0, cut = 0;
    int hdr = 0;
    // tmc_rx_packet moves rx.done forward, so the place to copy to has to be saved first.
    size_t before = rx.done;
    tmc_rx_result res = tmc_rx_packet(&rx, &transfer_, pkt.data(), pkt.size(), &off, &len, &cut, &hdr);
    if (len > 0) std::memcpy(out + before, pkt.data() + off, len);
    // The message does not fit. With n = 10, 8 bytes done and a packet that yields 2 stored and 3
    // cut, the log says done 8, last 5, need 5, user has 2.
    if (cut > 0)
      add_log("User Buf Not enough, done " + std::to_string(before) + ", last " + std::to_string(cut + len) +
              ", this need " + std::to_string(cut + len) + ", user has " + std::to_string(n - before));
    rx_size_ = static_cast<uint32_t>(rx.done);
    if (res != TMC_RX_MORE) break;
  }
  // What arrived behind the message decides what poll reports next.
  state_ = WAIT_MSG;
  // A request for an answer does not end the search, so a command behind it takes over the state.
  // A command does end it, since the packets after it may be its continuation and must stay in
  // valid_. Packets that are neither are dropped.
  while (!valid_.empty()) {
    packet next = std::move(valid_.front());
    valid_.pop_front();
    // Parsed into a copy, so that a packet with a bad header cannot disturb the transfer_ that
    // write_dev answers from.
    tmc_transfer t = transfer_;
    int r = tmc_header_parse(&t, next.data(), next.size());
    if (r == TMC_REQUEST_DEV_DEP_MSG_IN) {
      transfer_ = t;
      state_ = GOT_MSG_REQ_IN;
    } else if (r == TMC_DEV_DEP_MSG_OUT) {
      transfer_ = t;
      current_ = std::move(next);
      have_current_ = true;
      state_ = GOT_MSG_OUT;
      break;
    }
  }
  changed_.notify_all();
  return static_cast<ssize_t>(rx.done);
}

// Builds the answer to the request held in transfer_ and queues it as a single entry, so usb_in
// gets the whole transfer at once. The result counts payload, not the bytes sent with it.
ssize_t tmc_host::write_dev(const void* buf, size_t n) {
  if (n == 0) return -EINVAL;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!configured_) return -ENOTCONN;
  tmc_tx tx;
  tmc_tx_start(&tx, &transfer_, n);
  packet transfer;
  packet req(kPacket);
  const auto* src = static_cast<const uint8_t*>(buf);
  for (;;) {
    size_t dst = 0, from = 0, len = 0;
    size_t req_len = tmc_tx_next(&tx, req.data(), &dst, &from, &len);
    if (req_len == 0) break;
    // tmc_tx_next tells where in the packet the data goes (dst) and where in the source it comes
    // from; req is reused, and only its first req_len bytes are sent.
    std::memcpy(req.data() + dst, src + from, len);
    transfer.insert(transfer.end(), req.begin(), req.begin() + static_cast<std::ptrdiff_t>(req_len));
    tx_size_ = tx.queued;
  }
  in_.push_back(std::move(transfer));
  state_ = WAIT_MSG;
  changed_.notify_all();
  return static_cast<ssize_t>(tx.payload);
}

int tmc_host::set_status_byte(uint8_t stb) {
  std::lock_guard<std::mutex> lock(mutex_);
  stb_ = stb;
  return 0;
}

// Unconfiguring discards answers nobody has fetched, but not received commands. The notification
// lets a waiting poll_dev return POLLERR.
void tmc_host::usb_configure(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  configured_ = on;
  if (!on) in_.clear();
  changed_.notify_all();
}

bool tmc_host::usb_configured() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return configured_;
}

// A transfer one byte longer than two packets makes three, the last with one byte. All are handed
// over under one lock, so a reader cannot run between them. An empty transfer delivers nothing and
// still returns 0.
int tmc_host::usb_out(const std::vector<uint8_t>& transfer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!configured_) return -ENOTCONN;
  for (size_t at = 0; at < transfer.size(); at += kPacket) {
    size_t len = std::min(kPacket, transfer.size() - at);
    packet_in(packet(transfer.begin() + static_cast<std::ptrdiff_t>(at),
                     transfer.begin() + static_cast<std::ptrdiff_t>(at + len)));
  }
  changed_.notify_all();
  return 0;
}

// On a timeout it returns false and leaves transfer as it was.
bool tmc_host::usb_in(std::vector<uint8_t>& transfer, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !in_.empty(); })) return false;
  transfer = std::move(in_.front());
  in_.pop_front();
  return true;
}

bool tmc_host::usb_interrupt(std::vector<uint8_t>& packet_out, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !intr_.empty(); }))
    return false;
  packet_out = std::move(intr_.front());
  intr_.pop_front();
  return true;
}

int tmc_host::usb_control(uint8_t request, uint16_t value, std::vector<uint8_t>& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reads and writes run whole under the lock here, so no transfer is ever caught in progress and the
  // abort effects reduce to going back to waiting.
  tmc_ctrl_view view{};
  view.state = static_cast<uint8_t>(state_);
  view.tag = transfer_.tag;
  view.out_queued = !valid_.empty();
  view.in_queued = !in_.empty();
  view.rx_size = rx_size_;
  view.tx_size = tx_size_;
  view.stb = stb_;
  uint8_t out[TMC_CTRL_REPLY_MAX], intr[2];
  unsigned effects = 0;
  int n = tmc_class_reply(&view, request, value, out, intr, &effects);
  // A refused request changes only the log and empties the reply; state, queues and waiters are
  // untouched.
  if (n < 0) {
    char line[80];
    std::snprintf(line, sizeof line, "unknown ctrl req a1.%02x v%04x", request, value);
    add_log(line);
    reply.clear();
    return n;
  }
  reply.assign(out, out + n);
  if (effects & TMC_CTRL_CLEAR) {
    drop_commands();
    in_.clear();
  }
  // Clearing implies going back to waiting: with the commands dropped, a state of GOT_MSG_OUT
  // would have poll_dev announce data that is gone.
  if (effects & (TMC_CTRL_TO_WAIT | TMC_CTRL_CLEAR)) state_ = WAIT_MSG;
  // Copies the two bytes, since intr lives on this stack frame while usb_interrupt fetches them
  // later.
  if (effects & TMC_CTRL_INTR) intr_.emplace_back(intr, intr + 2);
  changed_.notify_all();
  return 0;
}

// ---- the USB side on a socket ----

namespace {

// Loops because a stream socket may hand over fewer bytes than asked for. A closed peer and an
// error both give false, and buf may then be partly filled.
bool read_all(int fd, void* buf, size_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// A frame is the kind byte, the data length in four bytes with the lowest first, then the data.
// 300 bytes of data give the length bytes 2C 01 00 00.
bool send_frame(int fd, char kind, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  out.reserve(5 + data.size());
  out.push_back(static_cast<uint8_t>(kind));
  uint32_t n = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
  size_t at = 0;
  while (at < out.size()) {
    // MSG_NOSIGNAL turns a vanished client into an error return; otherwise SIGPIPE could end the
    // whole process.
    ssize_t r = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
    if (r <= 0) return false;
    at += static_cast<size_t>(r);
  }
  return true;
}

// Data too short for the field gives 0, which makes an 'I' or 'T' frame without a timeout look
// once and not wait. The bytes 64 00 00 00 mean 100 ms.
uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  if (d.size() < at + 4) return 0;
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

std::vector<uint8_t> int32_bytes(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

// A frame's data is at most one maximal response (header and 20 MiB) and a little more.
constexpr uint32_t kFrameMax = (20u << 20) + 4096;

}  // namespace

// Once the server thread exists, a further call returns 0 and changes nothing, even for another
// path.
int tmc_host::serve(const std::string& path) {
  if (server_.joinable()) return 0;
  sockaddr_un addr{};
  // The terminating zero has to fit as well, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof addr.sun_path) return -ENAMETOOLONG;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    // errno is saved before close, which may overwrite it.
    int err = -errno;
    ::close(fd);
    return err;
  }
  // Set before the thread starts, because serve_loop reads it at once.
  listen_fd_ = fd;
  server_ = std::thread([this] { serve_loop(); });
  return 0;
}

// Serves one client at a time; another one waits in the listen backlog until the present
// connection ends.
void tmc_host::serve_loop() {
  while (!stop_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    serve_client(fd);
    ::close(fd);
  }
}

// Answers each frame with one of the same kind before reading the next, so a waiting 'I' or 'T'
// holds up this client's later frames. An unknown kind, a short 'R' or an oversized length ends
// the connection.
void tmc_host::serve_client(int fd) {
  for (;;) {
    uint8_t head[5];
    if (!read_all(fd, head, sizeof head)) return;
    uint32_t n = head[1] | head[2] << 8 | head[3] << 16 | static_cast<uint32_t>(head[4]) << 24;
    // Checked before the allocation, so a wrong length cannot ask for up to 4 GiB.
    if (n > kFrameMax) return;
    std::vector<uint8_t> data(n);
    if (n > 0 && !read_all(fd, data.data(), n)) return;
    std::vector<uint8_t> answer;
    switch (head[0]) {
      case 'C':
        usb_configure(!data.empty() && data[0] != 0);
        answer = {0};
        break;
      case 'O':
        answer = int32_bytes(usb_out(data));
        break;
      case 'I':
        // A timeout is answered with an empty frame, so the client gets one answer per request
        // either way.
        if (!usb_in(answer, static_cast<int>(le32(data, 0)))) answer.clear();
        break;
      case 'R': {
        if (data.size() < 3) return;
        std::vector<uint8_t> reply;
        // The value comes lowest byte first: 05 02 is 0x0205. The answer is the four-byte result
        // followed by the reply, which is empty on an error.
        int r = usb_control(data[0], static_cast<uint16_t>(data[1] | data[2] << 8), reply);
        answer = int32_bytes(r);
        answer.insert(answer.end(), reply.begin(), reply.end());
        break;
      }
      case 'T':
        if (!usb_interrupt(answer, static_cast<int>(le32(data, 0)))) answer.clear();
        break;
      default:
        return;
    }
    if (!send_frame(fd, static_cast<char>(head[0]), answer)) return;
  }
}

}  // namespace plat
