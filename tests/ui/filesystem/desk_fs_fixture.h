// The desktop fixture for the file windows: English texts, a clean process log and pop-up list, the file
// manager's remembered place forgotten, and helpers for the pop-ups and the local disk.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "method/logger.h"
#include "method/sys_msg.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/filesystem/wnd_file_list.h"
#include "ui/filesystem/wnd_files.h"
#include "ui/filesystem/wnd_save.h"

namespace fst {

namespace stdfs = std::filesystem;

template <class Base>
class desk_fs_base : public Base {
 public:
  using Base::desk;
  using Base::dir;
  using Base::find_label;
  using Base::passes;
  using Base::wait_for;
  void SetUp() override {
    Base::SetUp();
    ASSERT_EQ(wnd_desktop::set_language(LG_ENGLISH), 0);
    Logger::sys_clean();
    sys_msg_clean();
    wnd_files::last_disk = _dev_disk_t{};
    wnd_files::last_path.clear();
    wnd_save::save_type = 0;
    // The disk list outlives a test: its local disk is measured again under this test's folder.
    dev_disk::reset();
    local = dev_disk::get_disk(0)->path;
  }
  void TearDown() override {
    wait_idle();
    if (desk) desk->wnd_misc_close();
    dev_disk::reset();
    Base::TearDown();
  }

  // Passes until no progress dialog is open (a task ended); false after 15 s.
  bool wait_idle() {
    return this->wait_for([] { return dialog_progress_bar::instance == nullptr; }, 15000);
  }
  // The newest pop-up as "title|content" ("" when none), the list emptied.
  static std::string pop() {
    msg_t* m = sys_msg_get_latest();
    std::string s;
    if (m) s = std::string(m->title ? m->title : "") + "|" + (m->cont ? m->cont : "");
    sys_msg_del(m);
    sys_msg_clean();
    return s;
  }
  static std::string last_log() {
    Logger::log_t* e = Logger::sys_get_latest();
    return e && e->cont ? e->cont : "";
  }
  static void file(const std::string& path, const std::string& body = "x") {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path) << body;
  }
  static void folder(const std::string& path) { stdfs::create_directories(path); }
  static std::string read(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // A USB disk of the list.
  static std::string plug(const std::string& name) {
    stdfs::create_directories(plat::path("/dev"));
    std::ofstream(plat::path("/dev/" + name)) << "x";
    const std::string path = plat::path("/run/media/" + name);
    stdfs::create_directories(path);
    EXPECT_EQ(dev_disk::add_disk(path, name, false), 0);
    return path;
  }
  // The folder's write test fails (also as root): a folder takes the probe file's name.
  static void read_only(const std::string& dir) { folder(dir + "/.target_dir_writeable"); }

  wnd_files* open_files(const std::string& disk = "", const std::string& path = "") {
    desk->wnd_files_open(disk, path);
    return dynamic_cast<wnd_files*>(wnd_desktop::get_misc_wnd());
  }
  wnd_save* open_save() {
    desk->wnd_save_open();
    return dynamic_cast<wnd_save*>(wnd_desktop::get_misc_wnd());
  }
  // The text dialog's OK with text in its area.
  static void text_ok(const std::string& text) {
    dialog_text_edit* d = dialog_text_edit::get_instance();
    ASSERT_NE(d, nullptr);
    d->set_text(text.c_str());
    lv_obj_t* ok = find_label(d->get_wnd(), LV_SYMBOL_OK);
    ASSERT_NE(ok, nullptr);
    lv_event_send(lv_obj_get_parent(ok), LV_EVENT_CLICKED, nullptr);
  }
  // The object under o whose background picture is the symbol.
  static lv_obj_t* find_symbol(lv_obj_t* o, const char* symbol) {
    if (!o) return nullptr;
    const void* src = lv_obj_get_style_bg_img_src(o, 0);
    if (src && std::string(static_cast<const char*>(src)) == symbol) return o;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++)
      if (lv_obj_t* f = find_symbol(lv_obj_get_child(o, int32_t(i)), symbol)) return f;
    return nullptr;
  }
  // The confirmation dialog's OK.
  static void confirm_ok() {
    dialog_confirm* d = dialog_confirm::get_instance();
    ASSERT_NE(d, nullptr);
    lv_obj_t* ok = find_symbol(d->get_dialog(), LV_SYMBOL_OK);
    ASSERT_NE(ok, nullptr);
    lv_event_send(ok, LV_EVENT_CLICKED, nullptr);
  }
  static std::vector<std::string> names(wnd_file_list* l) {
    std::vector<std::string> v;
    for (lv_obj_t* r : l->rows()) v.push_back(lv_label_get_text(lv_obj_get_child(r, 2)));
    return v;
  }

  std::string local;
};

using desk_fs_t = desk_fs_base<deskt::desk_t>;

}  // namespace fst
