// A temporary target root holding the shipped calibration files, with the two measurement queues open
// and empty: what an engine on the simulated instrument needs around it in a test.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "hardware/cal_file.h"
#include "measure/mtd_meas.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/sync_msg.h"
#include "physics/sim/sim_model_device.h"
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

// Writes the scene to scene_path and builds the simulated instrument on it (unpaced). The process's own
// device is made first, so that the model's is the current one.
inline std::unique_ptr<sim_model_device> device(const std::string& scene_path, const std::string& scene) {
  std::ofstream(scene_path) << scene;
  (void)mtd_meas::get_fpga_dev();
  return sim_model_device::create(scene_path, false, 48u << 20);
}

// The calibration object on the shipped (flat) files, for that device's board.
inline std::unique_ptr<CCalFile> calibration(sim_model_device* dev) {
  return std::make_unique<CCalFile>(
      "SN", plat::path(std::string(CCalFile::manufacturer_dir) + "/calfile.cal").c_str(), dev);
}

// A control message to the engines' queue.
inline void send(int64_t type, const void* data, uint32_t size) {
  sync_msg_t m(type);
  m.size = size;
  std::memcpy(m.data, data, size);
  ASSERT_EQ(ipc_msg_snd(parm_base::msg_fd[0], &m, int(m.text_len()), 4), 0);
}

}  // namespace model_root
