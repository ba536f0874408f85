// Start-up steps run in the test process against a temporary target root.
#include "main/startup.h"

#include "method/diag.h"
#include "parameter/base/parm_base.h"
#include "platform/platform.h"
#include "tests/wait_until.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace test_startup {
namespace {

namespace stdfs = std::filesystem;

int parse(std::vector<std::string> args) {
  args.insert(args.begin(), "krax");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argument_parse(static_cast<int>(args.size()), argv.data());
}

TEST(ArgumentParse, OnlyDashEResets) {
  struct {
    std::vector<std::string> args;
    int reset;
    int reset_lines;
  } cases[] = {
      {{}, 0, 0},
      {{"-e"}, 1, 1},
      {{"-e", "-e"}, 1, 2},
      {{"-x"}, 0, 0},
      {{"-x", "-e"}, 1, 1},
      {{"operand", "-e"}, 1, 1},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse(c.args), c.reset);
    std::string err = testing::internal::GetCapturedStderr();
    int lines = 0;
    for (size_t p = 0; (p = err.find("Startup arg -e: reset meas paramater\r\n", p)) != std::string::npos; ++p)
      ++lines;
    EXPECT_EQ(lines, c.reset_lines) << err;
    if (!c.args.empty() && c.args[0] == "-x") {
      EXPECT_NE(err.find("invalid option"), std::string::npos);
    }
  }
}

// A second parse must not resume inside the first call's (by then freed) arguments: whatever reuses that
// memory, here a log line and strings of 'e', would otherwise be read as options.
TEST(ArgumentParse, SecondCallReadsOnlyItsOwnArguments) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse({"-e"}), 1);
  LOG_INF("between the calls: %s\r\n", std::string(64, 'e').c_str());
  std::vector<std::string> reuse(64, std::string(2, 'e'));
  EXPECT_EQ(parse({"operand"}), 0);
  EXPECT_EQ(parse({}), 0);
  EXPECT_EQ(parse({"-e"}), 1);
  testing::internal::GetCapturedStderr();
}

// Once a large block was freed, the next one of 1 MiB or more is still a mapping of its own (which goes back
// to the system when freed), not a piece of a thread's arena that stays resident after it.
TEST(MemoryInit, LargeBlocksStayMappedApartAfterOneWasFreed) {
#if defined(KRAX_SANITIZED_ADDRESS) || defined(KRAX_SANITIZED_THREAD)
  GTEST_SKIP() << "a sanitizer's allocator replaces the one set up here";
#else
  memory_init();
  for (size_t mib : {8, 2, 1}) {
    void* big = std::malloc(mib << 20);
    ASSERT_NE(big, nullptr);
    const size_t mapped = mallinfo2().hblkhd;
    std::free(big);
    EXPECT_LT(mallinfo2().hblkhd, mapped) << mib << " MiB";
  }
  void* small = std::malloc(512 << 10);
  ASSERT_NE(small, nullptr);
  const size_t mapped = mallinfo2().hblkhd;
  std::free(small);
  EXPECT_EQ(mallinfo2().hblkhd, mapped);  // a block under 1 MiB comes from the arena
#endif
}

class StartupRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krax-start-XXXXXX";
    dir_ = mkdtemp(tmpl);
    plat::set_root(dir_ + "/target");
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(StartupRoot, ServiceModeFlagFollowsTheMarkerFileWithinASecond) {
  stdfs::create_directories(dir_ + "/target/run/media/mmcblk0p1/manufacturer");
  const std::string marker = dir_ + "/target/run/media/mmcblk0p1/manufacturer/debug.state";
  std::atomic<bool> stop{false};
  // The same one-second cadence as the supervision loop.
  std::thread loop([&] {
    while (!stop) {
      supervise_pass();
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  auto flips_to = [&](uint8_t want) {
    auto until = test_wait::deadline(std::chrono::milliseconds(1500));
    while (std::chrono::steady_clock::now() < until) {
      if (parm_base::dev_status.debug == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  EXPECT_TRUE(flips_to(0));
  std::ofstream(marker).put('1');
  EXPECT_TRUE(flips_to(1));
  stdfs::remove(marker);
  EXPECT_TRUE(flips_to(0));
  stop = true;
  loop.join();
}

}  // namespace
}  // namespace test_startup
