// A temporary target root holding the shipped calibration files, with the two measurement queues open
// and empty: what an engine on the simulated instrument needs around it in a test; and the fixture of
// the engine tests built on it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "hardware/cal_file.h"
#include "measure/mtd_meas.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/sync_msg.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/wait_until.h"

namespace model_root {

// Takes every message the engines sent to the GUI queue.
inline void drain_gui() {
  sync_msg_t m;
  while (ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) {
  }
}

// Takes one message of that type the engines sent to the GUI queue, if there is one.
inline bool take_gui_msg(int64_t type, sync_msg_t* out) {
  return ipc_msg_rcv(parm_base::msg_fd[1], out, int(sync_msg_t::TEXT_MAX), int(type), 2) >= 0;
}

// Makes <temp>/<name>_<pid>/target the target root with the assets' calibration; returns the folder.
inline std::filesystem::path open(const std::string& name) {
  const auto dir = std::filesystem::path(testing::TempDir()) / (name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "target");
  plat::set_root((dir / "target").string());
  const auto assets = std::filesystem::path(KRAX_ASSETS);
  std::filesystem::copy(assets / "run", plat::path("/run"), std::filesystem::copy_options::recursive);
  std::filesystem::copy(assets / "home", plat::path("/home"), std::filesystem::copy_options::recursive);
  parm_base::msg_fd[0] = ipc_msg_get(SYNC_MSG_KEY_MTD);
  parm_base::msg_fd[1] = ipc_msg_get(SYNC_MSG_KEY_GUI);
  drain_gui();
  return dir;
}

inline void close(const std::filesystem::path& dir) {
  drain_gui();
  (void)parm_store::drain();  // posted files are written before their folder goes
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

// A control message to the engines' queue; false when it could not be sent.
inline bool post(int64_t type, const void* data, uint32_t size) {
  sync_msg_t m(type);
  m.size = size;
  std::memcpy(m.data, data, size);
  return ipc_msg_snd(parm_base::msg_fd[0], &m, int(m.text_len()), 4) == 0;
}

inline void send(int64_t type, const void* data, uint32_t size) { ASSERT_TRUE(post(type, data, size)); }

// Waits until cond() holds, for at most `seconds` (stretched by the suite's scale); false on time-out.
inline bool wait_for(const std::function<bool()>& cond, int seconds = 20) {
  return test_wait::until(cond, seconds * 1000, 2);
}

// A message of one type from the engines to the GUI thread, waited for; false after 20 s (stretched by
// the suite's scale).
inline bool gui_msg(int64_t type, sync_msg_t* out) {
  return wait_for([&] { return take_gui_msg(type, out); });
}

// The engine's result lock, which a test holds as the GUI thread does while it copies a result, so that the
// engine's publications fail meanwhile. (No engine of a derived class: its constructor would write the
// object's type while the engine's thread, started by the base, already uses it.)
template <class Engine>
struct result_lock_of : Engine {
  static pthread_mutex_t& of(Engine& e) { return e.*(&result_lock_of::mutex); }
};

// Waits until the engine on dev has dealt with every message sent before and gone once more through its
// loop: the touch-lock light, switched on and then off through the queue, shows in the device's light
// word. False after 20 s (stretched by the suite's scale) for either.
inline bool settle(const fpga_dev& dev) {
  for (const uint8_t on : {1, 0}) {
    if (!post(SYNC_MSG_TOUCH_LED, &on, 1)) return false;
    if (!wait_for([&] { return ((dev.led_reg_val.load() & 4u) != 0) == (on != 0); })) return false;
  }
  return true;
}

// The fixture of an engine test: a target root of its own, the simulated instrument on a scene file, its
// calibration, the engine and a result record to copy published results into.
template <class Engine, class Result>
class engine_test : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = open(testing::UnitTest::GetInstance()->current_test_suite()->name());
    scene_ = (dir_ / "scene.json").string();
    result_ = std::make_unique<Result>();
  }
  void TearDown() override {
    stop();
    close(dir_);
  }
  // The engine, its calibration and the instrument gone, in that order (the engine reads the device),
  // so that start builds them anew.
  void stop() {
    engine_.reset();
    cal_.reset();
    dev_.reset();
  }

  // Builds the instrument on the scene and the engine on its mode record.
  template <class Record>
  void start(const std::string& scene, const Record& record) {
    dev_ = device(scene_, scene);
    cal_ = calibration(dev_.get());
    engine_ = std::make_unique<Engine>(record, dev_.get(), cal_.get());
  }
  // Changes the scene while the engine runs.
  void write_scene(const std::string& scene) { std::ofstream(scene_) << scene; }

  // Copies the next published result for which done() holds; false after 20 s (stretched by the suite's
  // scale).
  bool wait_result(const std::function<bool(const Result&)>& done) {
    return wait_for([&] { return engine_->get_result_buff(result_.get(), sizeof(Result)) == 0 && done(*result_); });
  }
  bool settle() { return model_root::settle(*dev_); }
  // Like wait_result, among the results published after the engine has dealt with every message sent
  // before.
  bool settled_result(const std::function<bool(const Result&)>& done) {
    if (!settle()) return false;
    (void)engine_->get_result_buff(result_.get(), sizeof(Result));
    return wait_result(done);
  }
  void send(int64_t type, const void* data, uint32_t size) { model_root::send(type, data, size); }
  void drain_gui() { model_root::drain_gui(); }

  std::filesystem::path dir_;
  std::string scene_;
  std::unique_ptr<sim_model_device> dev_;
  std::unique_ptr<CCalFile> cal_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Result> result_;
};

}  // namespace model_root
