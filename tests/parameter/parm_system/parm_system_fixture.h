// The system parameter object on a temporary target root, a parameter file of its own, the simulated
// network, the mixer stand-in and a recording command runner.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hardware/cal_file.h"
#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"
#include "hardware/dev_snd.h"
#include "hardware/dev_snd_mixer.h"
#include "parameter/base/parm_store.h"
#include "parameter/param_storager/param_storager.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "ui/language/lg_pack.h"

namespace stdfs = std::filesystem;

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_all(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Counts the writes that reach the parameter file.
class counting_io : public eeprom::store_io {
 public:
  std::vector<std::pair<off_t, size_t>> writes;
  ssize_t pwrite(int fd, const void* buf, size_t size, off_t offset) override {
    writes.emplace_back(offset, size);
    return eeprom::store_io::pwrite(fd, buf, size, offset);
  }
};

class ParmSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krax-parm-XXXXXX";
    dir_ = mkdtemp(tmpl);
    plat::set_root(dir_ + "/target");
    stdfs::create_directories(dir_ + "/target/run/media/mmcblk0p1/manufacturer");
    stdfs::create_directories(dir_ + "/target/run/media/mmcblk0p1/app_data");
    plat::set_runner([this](const std::vector<std::string>& argv, const plat::run_opts_t& opts) {
      commands_.push_back(plat::argv_text(argv));
      if (opts.out) opts.out->clear();
      return opts.wait ? 0 : 4242;
    });
    dev_net::set_port(&net_);
    dev_net::init();
    mixer_set_port(&mixer_);
    attr_.RF_freq_max = 3.6e9;
    attr_.TG_freq_max = 3.6e9;
    parm_system::set_fpga_source([this](parm_fpga_ident_t& id) {
      id.attr = attr_;
      std::memcpy(id.uuid, uuid_, sizeof uuid_);
      return true;
    });
  }

  void TearDown() override {
    for (parm_system* s : made_) {
      s->parameter_deinit_mode();  // the objects store their files from the block as they go
      std::free(s->app_parm);
      delete s->storager;
      delete s->pCal;
      delete s;
    }
    parm_system::set_fpga_source(nullptr);
    mixer_set_port(nullptr);
    dev_net::set_port(nullptr);
    plat::set_runner(nullptr);
    EXPECT_TRUE(parm_store::drain());  // the files the objects posted are written before their folder goes
    stdfs::remove_all(dir_);
    lg_select(LG_ENGLISH);  // each object selected its stored language; later tests read English texts
  }

  void config(const std::string& text) {
    std::ofstream(dir_ + "/target/run/media/mmcblk0p1/manufacturer/config.ini") << text;
  }

  parm_system* make(int default_opt = 0) {
    io_.writes.clear();
    auto* store = new param_storager(file(), O_RDWR | O_CREAT, io_);
    made_.push_back(new parm_system(default_opt, store));
    return made_.back();
  }

  std::string file() const { return dir_ + "/krax.param"; }

  parm_app_t stored() {
    parm_app_t b;
    std::memset(&b, 0, sizeof b);
    std::ifstream in(file(), std::ios::binary);
    in.read(reinterpret_cast<char*>(&b), sizeof b);
    EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(sizeof b));
    return b;
  }

  void store(const parm_app_t& b) {
    std::ofstream(file(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(&b), sizeof b);
  }

  // A block this build accepts for the model "KRAX-SIM", with the given changes.
  parm_app_t valid_block() {
    config("DEV_NAME KRAX-SIM\n");
    parm_system* s = make();
    parm_app_t b;
    std::memcpy(&b, s->app_parm, sizeof b);
    return b;
  }

  std::string dir_;
  std::vector<std::string> commands_;
  dev_net_sim_port net_;
  dev_snd_mixer_standin mixer_;
  counting_io io_;
  FPGA::Attribute attr_;
  uint8_t uuid_[12] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  std::vector<parm_system*> made_;
};

