// Host build: the instrument's file system lives under <start-up directory>/target, external programs are
// recorded in target/var/log/commands.log and never run, and the clock is never changed.
#include "platform/platform_impl.h"

#include "platform/fb_device.h"
#include "platform/tmc_device.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace plat {

namespace {
std::mutex g_root_mutex;
std::string g_root;
bool g_root_set = false;
std::mutex g_log_mutex;
std::atomic<pid_t> g_next_pid{40000};
std::mutex g_child_mutex;
std::set<pid_t> g_children;

// Makes each folder above the file: /a/b/c.log gives /a, then /a/b. The search starts at 1 to skip
// a leading slash, and mkdir's failure on an existing folder is ignored.
void make_parents(const std::string& file) {
  for (size_t pos = 1; (pos = file.find('/', pos)) != std::string::npos; ++pos) {
    std::string dir = file.substr(0, pos);
    mkdir(dir.c_str(), 0777);
  }
}

void record(const std::string& line) {
  // Held from opening to closing the file, so lines of different threads do not mix. path() takes
  // g_root_mutex inside this lock, so code that holds g_root_mutex must not call record().
  std::lock_guard<std::mutex> lock(g_log_mutex);
  std::string file = path("/var/log/commands.log");
  make_parents(file);
  FILE* f = std::fopen(file.c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}
}  // namespace

std::string root() {
  std::lock_guard<std::mutex> lock(g_root_mutex);
  if (!g_root_set) {
    char buf[4096];
    g_root = getcwd(buf, sizeof buf) ? std::string(buf) + "/target" : std::string("target");
    g_root_set = true;
  }
  return g_root;
}

void set_root(const std::string& r) {
  std::lock_guard<std::mutex> lock(g_root_mutex);
  // Trailing slashes are cut because path() appends a text that starts with one: /tmp/x/ becomes
  // /tmp/x. A lone / stays.
  g_root = r;
  while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
  g_root_set = true;
}

int stop_child(pid_t pid, int sig) {
  std::lock_guard<std::mutex> lock(g_child_mutex);
  // Erasing is also the check: a second stop of the same PID returns -3 and records nothing.
  if (!g_children.erase(pid)) return -3;
  record("kill -" + std::to_string(sig) + " " + std::to_string(pid));
  return 0;
}

std::string device_dir(const std::string& target_path) {
  std::string p = path(target_path);
  std::error_code ec;
  std::filesystem::create_directories(p, ec);
  return p;
}

bool eeprom_fitted(const std::string&) { return false; }

fb_device& fb_default() { return *fb_host_default(); }

fb_host* fb_host_default() {
  static fb_host host;
  return &host;
}

tmc_device& tmc_default() { return *tmc_host_default(); }

tmc_host* tmc_host_default() {
  // Never destroyed: the transport's thread and the socket's thread outlive the static objects.
  static tmc_host* host = [] {
    auto* h = new tmc_host;
    // Mapped once, at the first call; a later set_root() does not move the socket.
    std::string sock = path("/dev/gtmc0") + ".usb";
    std::error_code ec;
    std::filesystem::create_directories(sock.substr(0, sock.rfind('/')), ec);
    h->serve_when_open(sock);
    return h;
  }();
  return host;
}

const char* pcm_device() { return "null"; }

// This goes through plat::run, not impl::run, so an injected runner sees it too.
int umount(const std::string& p) { return run({"umount", p}); }

namespace impl {

int run(const std::vector<std::string>& argv, const run_opts_t& opts) {
  record(argv_text(argv));
  if (argv[0] == "/sbin/poweroff" || argv[0] == "/sbin/reboot") {
    // _Exit skips static destructors and exit handlers and need not flush stdio, hence the flush
    // first; the command is already in the log.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (opts.out) opts.out->clear();
  if (opts.wait) return 0;
  pid_t pid = g_next_pid++;
  std::lock_guard<std::mutex> lock(g_child_mutex);
  g_children.insert(pid);
  return pid;
}

int clock_set(const struct tm& t) {
  char text[64];
  // struct tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 2 give 2024-03.
  std::snprintf(text, sizeof text, "date %04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  record(text);
  return 0;
}

}  // namespace impl
}  // namespace plat
