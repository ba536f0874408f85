// What each build provides behind platform.h.
#pragma once

#include "platform/platform.h"

namespace plat::impl {
int run(const std::vector<std::string>& argv, const run_opts_t& opts);
int clock_set(const struct tm& local);
}  // namespace plat::impl
