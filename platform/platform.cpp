// Parts of the seam shared by both builds: the runner and clock overrides and the argument-vector text.
#include "platform/platform.h"

#include "platform/platform_impl.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace plat {

namespace {
std::mutex g_hook_mutex;
runner_t g_runner;
clock_setter_t g_clock_setter;
}  // namespace

std::string path(const std::string& target_path) {
  if (target_path.empty() || target_path[0] != '/') return target_path;
  // With root /x/target, /dev/input becomes /x/target/dev/input; mapping that result again would
  // prepend the root a second time.
  const std::string r = root();
  if (r.empty()) return target_path;
  return r + target_path;
}

int run(const std::vector<std::string>& argv, const run_opts_t& opts) {
  // After this check a runner may index argv[0], as the host's impl::run does.
  if (argv.empty() || argv[0].empty()) return -22;
  runner_t runner;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    // Copied under the lock and called outside it: a runner may then call run() or set_runner()
    // itself without deadlock, and a replacement during the call does not destroy the function
    // being run.
    runner = g_runner;
  }
  if (runner) return runner(argv, opts);
  return impl::run(argv, opts);
}

void set_runner(runner_t runner) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_runner = std::move(runner);
}

int clock_set(const struct tm& local) {
  clock_setter_t setter;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    setter = g_clock_setter;
  }
  if (setter) return setter(local);
  return impl::clock_set(local);
}

void set_clock_setter(clock_setter_t setter) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_clock_setter = std::move(setter);
}

std::string argv_text(const std::vector<std::string>& argv) {
  std::string text;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i) text += ' ';
    const std::string& a = argv[i];
    // An empty argument is quoted so that it stays visible. Inside the quotes only a double quote
    // and a backslash are escaped: a b\c is written "a b\\c".
    bool quote = a.empty() || a.find_first_of(" \t\"'\\$;&|<>()`\n") != std::string::npos;
    if (!quote) {
      text += a;
      continue;
    }
    text += '"';
    for (char c : a) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}

}  // namespace plat
