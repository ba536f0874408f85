// The host window in a build without SDL2: nothing opens.
#include <cstdio>

#include "platform/host/host_window.h"

namespace plat::hostwin {

bool window_start() {
  std::fprintf(stderr, "krax: no host window (built without SDL2)\n");
  return false;
}

}  // namespace plat::hostwin
