// The file-window fixture: the window fixture over a target root whose local disk exists, with USB disks
// plugged as the disk manager sees them (a device file and a mount folder) and a clean process log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardware/dev_disk.h"
#include "lvgl.h"
#include "method/logger.h"
#include "platform/platform.h"
#include "ui/filesystem/wnd_file_list.h"
#include "wnd_fixture.h"

namespace fst {

namespace stdfs = std::filesystem;

class fs_t : public uit::wnd_t {
 public:
  void SetUp() override {
    uit::wnd_t::SetUp();
    Logger::sys_init();
    Logger::sys_clean();
    stdfs::create_directories(plat::path("/dev"));
    stdfs::create_directories(plat::path("/run/media/mmcblk0p4"));
    dev_disk::set_probe({});
    dev_disk::reset();
    local = dev_disk::get_disk(0)->path;
  }
  void TearDown() override {
    dev_disk::reset();
    uit::wnd_t::TearDown();
  }

  // A USB disk of the list: its device stand-in, its mount folder and its record.
  static std::string plug(const std::string& name) {
    const std::string dev = plat::path("/dev/" + name);
    std::ofstream(dev) << "x";
    const std::string path = plat::path("/run/media/" + name);
    stdfs::create_directories(path);
    EXPECT_EQ(dev_disk::add_disk(path, name, false), 0);
    return path;
  }
  static void unplug(const std::string& path) {
    dev_disk::del_disk(path, false);
    std::error_code ec;
    stdfs::remove_all(path, ec);
  }
  static void file(const std::string& path, const std::string& body = "x") {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path) << body;
  }
  static void folder(const std::string& path) { stdfs::create_directories(path); }

  // The name labels of the rows with an entry, in list order.
  static std::vector<std::string> names(wnd_file_list* l) {
    std::vector<std::string> v;
    for (lv_obj_t* r : l->rows()) v.push_back(lv_label_get_text(lv_obj_get_child(r, 2)));
    return v;
  }
  static lv_obj_t* row_of(wnd_file_list* l, const std::string& name) {
    for (lv_obj_t* r : l->rows())
      if (name == lv_label_get_text(lv_obj_get_child(r, 2))) return r;
    return nullptr;
  }
  static void click(lv_obj_t* o) { lv_event_send(o, LV_EVENT_CLICKED, nullptr); }
  // The address bar's label texts from left to right (the bar lays out right to left).
  static std::vector<std::string> addr(wnd_file_list* l) {
    std::vector<std::string> v;
    lv_obj_t* bar = l->get_addr_obj();
    for (uint32_t i = lv_obj_get_child_cnt(bar); i > 0; i--)
      v.push_back(lv_label_get_text(lv_obj_get_child(lv_obj_get_child(bar, int32_t(i - 1)), 0)));
    return v;
  }

  // The object under o whose background picture is the symbol (the dialogs' OK button).
  static lv_obj_t* find_symbol(lv_obj_t* o, const char* symbol) {
    if (!o) return nullptr;
    const void* src = lv_obj_get_style_bg_img_src(o, 0);
    if (src && std::string(static_cast<const char*>(src)) == symbol) return o;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++)
      if (lv_obj_t* f = find_symbol(lv_obj_get_child(o, int32_t(i)), symbol)) return f;
    return nullptr;
  }

  std::string local;
};

}  // namespace fst
