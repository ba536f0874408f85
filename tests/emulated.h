// Checks that only the host stage can make. The board stage runs the aarch64 test programs under
// qemu-aarch64 (ctest sets KRAX_TEST_EMULATED there): a death test in the threadsafe style re-executes the
// program, which this machine's kernel cannot start without a binfmt handler, and the resident size includes
// the emulator's own translation buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

inline bool krax_test_emulated() { return std::getenv("KRAX_TEST_EMULATED") != nullptr; }

#define KRAX_HOST_STAGE_ONLY(why)                                          \
  do {                                                                     \
    if (krax_test_emulated()) GTEST_SKIP() << "host stage only: " << why;  \
  } while (0)
