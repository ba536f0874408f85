// A 1280x800 test display, a temporary target root whose /dev/input holds stand-in event devices
// (description file plus FIFO or regular file), and helpers to write event records into them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hardware/dev_input.h"
#include "hardware/dev_input_module.h"
#include "hardware/dev_input_src.h"
#include "lvgl.h"
#include "platform/platform.h"

namespace input_test {

namespace stdfs = std::filesystem;

inline struct input_event ev(uint16_t type, uint16_t code, int32_t value) {
  struct input_event e {};
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}

// Event-type bitmaps of the device kinds (first byte: EV_SYN plus the kind's types).
constexpr const char* BITS_MOUSE = "07";     // SYN KEY REL
constexpr const char* BITS_TOUCH = "0b";     // SYN KEY ABS
constexpr const char* BITS_KEYBD = "13 00";  // SYN KEY MSC
constexpr const char* BITS_SYN_ONLY = "01";

class InputEnv : public testing::Test {
 protected:
  static constexpr lv_coord_t W = 1280;
  static constexpr lv_coord_t H = 800;

  void SetUp() override {
    char tmpl[] = "/tmp/krax-input-XXXXXX";
    const char* made = mkdtemp(tmpl);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    plat::set_root(dir_ + "/target");
    stdfs::create_directories(plat::path("/dev/input"));
    edev_source_set(edev_source_host());
    lv_init();
    buf_.resize((size_t)W * 8);
    lv_disp_draw_buf_init(&db_, buf_.data(), nullptr, (uint32_t)buf_.size());
    lv_disp_drv_init(&drv_);
    drv_.hor_res = W;
    drv_.ver_res = H;
    drv_.draw_buf = &db_;
    drv_.flush_cb = [](lv_disp_drv_t* d, const lv_area_t*, lv_color_t*) { lv_disp_flush_ready(d); };
    disp_ = lv_disp_drv_register(&drv_);
    lv_disp_set_default(disp_);
  }

  void TearDown() override {
    dev_input_module::deinit();
    for (auto& w : writers_) ::close(w.second);
    lv_disp_remove(disp_);
    if (lv_group_t* g = lv_group_get_default()) {
      lv_group_set_default(nullptr);
      lv_group_del(g);
    }
    edev_source_set(nullptr);
    stdfs::remove_all(dir_);
  }

  // Describes "/dev/input/<node>" and creates it as a FIFO (or an empty regular file).
  void make_dev(const std::string& node, const std::string& name, const std::string& bits, bool fifo = true) {
    std::ofstream(plat::path("/dev/input/." + node + ".desc")) << "name: " << name << "\nevbits: " << bits << "\n";
    std::string p = plat::path("/dev/input/" + node);
    if (fifo) ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    else std::ofstream(p).flush();
  }
  // Writes raw bytes into a FIFO node opened by a device (the writer end stays open).
  void write_bytes(const std::string& node, const void* bytes, size_t n) {
    int& fd = writers_[node];
    if (fd <= 0) fd = ::open(plat::path("/dev/input/" + node).c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes, n), (ssize_t)n);
  }
  void write_events(const std::string& node, const std::vector<struct input_event>& evs) {
    write_bytes(node, evs.data(), evs.size() * sizeof(struct input_event));
  }

  static lv_indev_data_t read(dev_input& d) {
    lv_indev_data_t data{};
    d.dev_drv.read_cb(&d.dev_drv, &data);
    return data;
  }

  std::string dir_;
  std::map<std::string, int> writers_;

 private:
  lv_disp_draw_buf_t db_{};
  lv_disp_drv_t drv_{};
  std::vector<lv_color_t> buf_;
  lv_disp_t* disp_ = nullptr;
};

}  // namespace input_test
