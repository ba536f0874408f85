// The board's runner starts a program with the signal state a freshly started one has, whatever this
// program ignores or blocks (run on the host: the spawn is the board's, only the runner around it is not).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "platform/platform_impl.h"

namespace test_spawn {
namespace {

// The child's /proc/self/status line named field (a hexadecimal signal set), read from its output.
uint64_t sig_set(const std::string& status, const std::string& field) {
  std::istringstream in(status);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  ADD_FAILURE() << "no " << field << " in\n" << status;
  return ~0ull;
}

TEST(Spawn, AChildStartsWithSigpipeAtItsDefaultAndNothingBlocked) {
  struct sigaction ign {}, old_pipe {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &ign, &old_pipe), 0);
  ASSERT_EQ(sigaction(SIGURG, &ign, nullptr), 0);  // an ignore the runner does not touch
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old_mask), 0);

  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char cat[] = "/bin/cat", status_file[] = "/proc/self/status";
  char* argv[] = {cat, status_file, nullptr};
  pid_t pid = 0;
  const int rc = plat::impl::spawn(pid, argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  signal(SIGURG, SIG_DFL);
  std::string status;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) status.append(buf, static_cast<size_t>(n));
    waitpid(pid, nullptr, 0);
  }
  close(out[0]);
  ASSERT_EQ(rc, 0);

  const uint64_t ignored = sig_set(status, "SigIgn");
  EXPECT_FALSE(ignored & (1ull << (SIGPIPE - 1))) << "SIGPIPE inherited as ignored: " << std::hex << ignored;
  EXPECT_TRUE(ignored & (1ull << (SIGURG - 1))) << "the child's state is the one it inherited: " << std::hex
                                                << ignored;
  EXPECT_EQ(sig_set(status, "SigBlk"), 0u) << "no signal blocked";
}

}  // namespace
}  // namespace test_spawn
