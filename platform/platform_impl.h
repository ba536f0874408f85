// What each build provides behind platform.h.
#pragma once

#include "platform/platform.h"

#include <spawn.h>
#include <sys/types.h>

namespace plat::impl {
int run(const std::vector<std::string>& argv, const run_opts_t& opts);
int clock_set(const struct tm& local);
// posix_spawn of argv[0] (a full path; argv ends with a null) with the signal state a freshly started
// program has: nothing blocked and SIGPIPE at its default action. 0, or the error number.
int spawn(pid_t& pid, char* const argv[], const posix_spawn_file_actions_t* actions);
}  // namespace plat::impl
