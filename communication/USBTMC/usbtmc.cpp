// The USB TMC transport: see usbtmc.h.
#include "communication/USBTMC/usbtmc.h"

#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "communication/scpi_adapter.h"
#include "platform/platform.h"
#include "platform/tmc_device.h"

#define TMC_LOG(fmt, ...) std::fprintf(stderr, "[ %s ][ %s() l: %d ]: " fmt, "usbtmc.cpp", __func__, __LINE__, ##__VA_ARGS__)

namespace {

std::atomic<bool> usb_tmc_connected{false};
std::mutex g_opts_mutex;
usbtmc::options g_opts;
std::once_flag g_missing_logged;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Reads one command transfer of the host (client host) and posts it whole, as one message: file content the
// host armed is this one transfer. Returns once the server published the command's status byte (or gave
// up waiting), which the device then answers a status-byte request with. A transfer the host aborted (or
// that broke off) ends the arming it made: its content does not come.
void take_command(plat::tmc_device& dev, char* buf, const usbtmc::options& o, uint64_t host) {
  ssize_t n = dev.read_dev(buf, usbtmc::kRxBufSize);
  if (n < 0) scpi_msg_content_disarm(host);
  if (n <= 0) return;
  size_t count = static_cast<size_t>(n);
  char last = buf[count - 1];
  if (count <= usbtmc::kRxBufSize - 1 && last != '\n' && last != '\r') {
    buf[count++] = '\n';
    buf[count] = '\0';
  }
  uint64_t before = scpi_status_count();
  if (scpi_msg_cmd_write(buf, static_cast<int>(count), 1, host) != 0) return;
  scpi_status_wait(before, o.status_wait_ms);
}

// Whether the host still waits for the reply it asked for: its read timed out once it withdrew the
// request (it aborts it, or sends a new command instead), and a host that went away asks for nothing. A
// device that cannot be looked at is taken to be unchanged.
bool request_pending(plat::tmc_device& dev) {
  const int ev = dev.poll_dev(usbtmc::kPollMask, 0);
  return ev < 0 || ((ev & POLLWRNORM) && !(ev & POLLERR));
}

// Waits for the reply while the host's request for it is pending (the device keeps no time of its own:
// the host's read decides how long), then sends what the host asked for. A reply the host stopped waiting
// for is dropped: its command answers nobody, and no later request gets it.
void answer_request(plat::tmc_device& dev) {
  while (!scpi_msg_reply_wait(usbtmc::kRequestLookMs)) {
    if (!request_pending(dev)) {
      scpi_msg_reply_discard();
      return;
    }
  }
  int n = scpi_msg_reponse_avail_len();
  if (n <= 0) return;
  int pos = 0;
  char* at = scpi_msg_tx_read_start(&pos);
  ssize_t took = dev.write_dev(at, static_cast<size_t>(n));
  // The host aborted this response (or cleared the device) while it went out: what the reply still
  // holds is void, and the host's next request must not get it.
  if (took == -ECONNABORTED) took = n;
  scpi_msg_tx_read_end(took > 0 ? static_cast<int>(took) : 0);
}

}  // namespace

void* usbtmcThread(void*) {
  pthread_setname_np(pthread_self(), "usbtmcThread");
  usbtmc::options o;
  {
    std::lock_guard<std::mutex> lock(g_opts_mutex);
    o = g_opts;
  }
  plat::tmc_device& dev = o.device ? *o.device : plat::tmc_default();
  sleep_ms(o.start_ms);
  char* buf = static_cast<char*>(std::malloc(usbtmc::kRxBufSize + 2));
  if (!buf) {
    TMC_LOG("malloc buff faild\r\n");
    return nullptr;
  }
  bool opened = dev.open_dev() == 0;
  int stb_set = -1;
  // The host's connection, a client of its own from its configuration of the interface until it goes.
  uint64_t host = scpi_client_id_new();
  const auto host_gone = [&host] {
    if (!usb_tmc_connected.exchange(false)) return;
    scpi_msg_content_disarm(host);  // content it armed never comes
    host = scpi_client_id_new();
  };
  for (;;) {
    while (!opened) {
      host_gone();
      sleep_ms(o.retry_ms);
      opened = dev.open_dev() == 0;
    }
    int ev = dev.poll_dev(usbtmc::kPollMask, o.poll_ms);
    if (ev < 0) {
      TMC_LOG("poll error\r\n");
      continue;
    }
    if (ev & POLLERR) {
      host_gone();
      sleep_ms(o.no_host_ms);
      continue;
    }
    usb_tmc_connected = true;
    if (ev & POLLRDNORM)
      take_command(dev, buf, o, host);
    else if (ev & POLLWRNORM)
      answer_request(dev);
    // A status byte that changed since the device last got one (also through another transport).
    int stb = scpi_status_byte();
    if (stb != stb_set && dev.set_status_byte(static_cast<uint8_t>(stb)) == 0) stb_set = stb;
  }
}

int adpt_tmc_init(const char* pName, const char* pSN) {
  usbtmc::configure_gadget(pName ? pName : "", pSN ? pSN : "");
  pthread_t th;
  int ret = pthread_create(&th, nullptr, usbtmcThread, nullptr);
  if (ret != 0) {
    TMC_LOG("usbtmcThread create error,retValue=%d\r\n", ret);
    return ret;
  }
  pthread_detach(th);
  return ret;
}

int adpt_tmc_wire_state() { return usb_tmc_connected.load() ? 1 : 0; }

namespace usbtmc {

void set_options(const options& opts) {
  std::lock_guard<std::mutex> lock(g_opts_mutex);
  g_opts = opts;
}

int configure_gadget(const std::string& model, const std::string& serial) {
  const char* script = "/usr/sbin/cfg_tmc.sh";
  std::error_code ec;
  if (!std::filesystem::exists(plat::path(script), ec)) {
    std::call_once(g_missing_logged,
                   [&] { TMC_LOG("tmc configuration shell is not exist: \"%s\"\r\n", script); });
    return -2;
  }
  return plat::run({script, "-r", "-p", model, "-s", serial});
}

}  // namespace usbtmc
