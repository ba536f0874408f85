// Only with the installed Ne10 (KRAX_NE10_REAL): its entry points are set by ne10_init, which must run before
// any caller, so it runs while the program starts. A library that cannot serve this processor ends the
// program at once rather than at the first transform.
#include <NE10.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
int krax_ne10_ready = 0;
}

namespace {
struct ne10_start {
  ne10_start() {
    if (ne10_init() != NE10_OK) {
      std::fprintf(stderr, "Ne10: ne10_init failed\n");
      std::abort();
    }
    krax_ne10_ready = 1;
  }
} const started;
}  // namespace
