// Starting a program as a child of this one (the board's runner; shared so both builds can test it).
#include "platform/platform_impl.h"

#include <signal.h>

extern char** environ;

namespace plat::impl {

int spawn(pid_t& pid, char* const argv[], const posix_spawn_file_actions_t* actions) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The program blocks some signals in its own threads; a child starts with none blocked.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // This program ignores SIGPIPE (a client that leaves mid-answer must not end it), and an ignored signal
  // stays ignored across exec: the web server, frpc and the mount tools get its default back, so a
  // pipeline or a socket whose reader went away ends them as it would any program.
  sigset_t dfl;
  sigemptyset(&dfl);
  sigaddset(&dfl, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &dfl);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int rc = posix_spawn(&pid, argv[0], actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return rc;
}

}  // namespace plat::impl
