// Board build: target paths are the real ones, programs are started with posix_spawn, the clock is set
// with clock_settime.
#include "platform/platform_impl.h"

#include "platform/fb_device.h"
#include "platform/tmc_device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <set>

namespace plat {

namespace {
std::mutex g_root_mutex;
std::string g_root;  // "/" is the target root
std::mutex g_child_mutex;
std::set<pid_t> g_children;

int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -errno;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -5;
}
}  // namespace

std::string root() {
  std::lock_guard<std::mutex> lock(g_root_mutex);
  return g_root;
}

void set_root(const std::string& r) {
  std::lock_guard<std::mutex> lock(g_root_mutex);
  g_root = r;
  while (!g_root.empty() && g_root.back() == '/') g_root.pop_back();
}

int stop_child(pid_t pid, int sig) {
  {
    std::lock_guard<std::mutex> lock(g_child_mutex);
    if (!g_children.erase(pid)) return -3;
  }
  kill(pid, sig);
  wait_status(pid);
  return 0;
}

std::string device_dir(const std::string& target_path) { return path(target_path); }

bool eeprom_fitted(const std::string& target_path) {
  return !target_path.empty() && access(path(target_path).c_str(), F_OK) == 0;
}

const char* pcm_device() { return "default"; }

fb_device& fb_default() {
  static fb_board board;
  return board;
}

fb_host* fb_host_default() { return nullptr; }

tmc_device& tmc_default() {
  static tmc_board board;
  return board;
}

tmc_host* tmc_host_default() { return nullptr; }

int umount(const std::string& p) { return umount2(p.c_str(), 0) == 0 ? 0 : -errno; }

namespace impl {

int run(const std::vector<std::string>& argv, const run_opts_t& opts) {
  // A program that cannot be started is told apart from one that ran and failed: posix_spawn reports it
  // only where the C library's child can hand the error back (not under a user-mode emulator, where the
  // child exits with 127 instead, as a program that ran may do too).
  if (access(argv[0].c_str(), X_OK) != 0) return -errno;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipe_fd[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  bool capture = opts.wait && opts.out;
  if (capture) {
    if (pipe2(pipe_fd, O_CLOEXEC) < 0) return -errno;
    posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], STDOUT_FILENO);
  }
  pid_t pid = 0;
  int rc = spawn(pid, args.data(), &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (capture) close(pipe_fd[1]);
  if (rc != 0) {
    if (capture) close(pipe_fd[0]);
    return -rc;
  }
  if (capture) {
    opts.out->clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) opts.out->append(buf, static_cast<size_t>(n));
    }
    close(pipe_fd[0]);
  }
  if (!opts.wait) {
    std::lock_guard<std::mutex> lock(g_child_mutex);
    g_children.insert(pid);
    return pid;
  }
  return wait_status(pid);
}

int clock_set(const struct tm& local) {
  struct tm t = local;
  t.tm_isdst = -1;
  time_t secs = mktime(&t);
  if (secs == static_cast<time_t>(-1)) return -22;
  struct timespec ts = {secs, 0};
  return clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : -errno;
}

}  // namespace impl
}  // namespace plat
