// A card that fills up: while a full_card lives, a file of the process may grow to `bytes` only, and a
// write past it fails as on a full card (the signal the kernel sends for it is ignored meanwhile). It holds
// for every thread of the process, the disk writer's too.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace test_full_card {

class full_card {
 public:
  explicit full_card(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~full_card() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }
  full_card(const full_card&) = delete;
  full_card& operator=(const full_card&) = delete;

 private:
  struct rlimit old_ {};
  void (*handler_)(int) = SIG_DFL;
};

}  // namespace test_full_card
