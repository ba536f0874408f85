// A temporary target root with the application-data folder, the two measurement queues open and empty,
// and readers of the messages the RTSA objects send to the engine.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "method/ipc.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/sync_msg.h"
#include "platform/platform.h"

namespace rtsa_test {

class Root : public ::testing::Test {
 protected:
  // The queues live in the kernel: remove the ones this suite made.
  static void TearDownTestSuite() {
    for (int& fd : parm_base::msg_fd) {
      if (fd >= 0) ipc_msg_del(fd);
      fd = -1;
    }
  }
  void SetUp() override {
    char tmpl[] = "/tmp/krax-rtsa-XXXXXX";
    dir_ = mkdtemp(tmpl);
    plat::set_root(dir_ + "/target");
    std::filesystem::create_directories(plat::path(PT_FILE_DIR));
    parm_base::msg_queue_init();
    parm_base::msg_queue_clear();
    parm_ampt::default_variable(&ampt_rec_);
    ampt_ = std::make_unique<parm_ampt>(&ampt_rec_);  // level texts are in its unit
  }
  void TearDown() override {
    ampt_.reset();
    parm_base::msg_queue_clear();
    EXPECT_TRUE(parm_store::drain());  // posted files are written before their folder goes
    std::filesystem::remove_all(dir_);
  }

  // The payload of the next message of a type sent to the engine; empty when there is none.
  static std::vector<uint8_t> next_msg(long type) {
    sync_msg_t m;
    if (ipc_msg_rcv(parm_base::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), static_cast<int>(type), 2) < 0)
      return {};
    return std::vector<uint8_t>(m.data, m.data + m.size);
  }
  static bool no_msg(long type) { return next_msg(type).empty(); }

  std::string dir_;
  parm_ampt_t ampt_rec_{};
  std::unique_ptr<parm_ampt> ampt_;
};

}  // namespace rtsa_test
