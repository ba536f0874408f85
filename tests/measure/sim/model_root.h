// A temporary target root holding the shipped calibration files, with the two measurement queues open
// and empty: what an engine on the simulated instrument needs around it in a test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/sync_msg.h"
#include "platform/platform.h"

namespace model_root {

// Takes every message the engines sent to the GUI queue.
inline void drain_gui() {
  sync_msg_t m;
  while (ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) {
  }
}

// Makes <temp>/<name>_<pid>/target the target root with the assets' calibration; returns the folder.
inline std::filesystem::path open(const std::string& name) {
  const auto dir = std::filesystem::path(testing::TempDir()) / (name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "target");
  plat::set_root((dir / "target").string());
  const auto assets =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "assets";
  std::filesystem::copy(assets / "run", plat::path("/run"), std::filesystem::copy_options::recursive);
  std::filesystem::copy(assets / "home", plat::path("/home"), std::filesystem::copy_options::recursive);
  parm_base::msg_fd[0] = ipc_msg_get(SYNC_MSG_KEY_MTD);
  parm_base::msg_fd[1] = ipc_msg_get(SYNC_MSG_KEY_GUI);
  drain_gui();
  return dir;
}

inline void close(const std::filesystem::path& dir) {
  drain_gui();
  std::filesystem::remove_all(dir);
}

}  // namespace model_root
