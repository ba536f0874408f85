// The file manager's operations: new folder, selection, copy and paste, move, delete, rename, eject,
// load, the firmware upgrade, the name rule and the clearing of the local disks.
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <system_error>
#include <thread>
#include <vector>

#include "hardware/fs_task.h"
#include "hardware/upgrade.h"
#include "method/diag.h"
#include "method/disk_writer.h"
#include "method/fs.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_base.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "platform/platform.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/filesystem/wnd_file_list.h"
#include "ui/filesystem/wnd_files.h"
#include "ui/filesystem/wnd_save.h"
#include "ui/language/lg_pack.h"

std::atomic<int> wnd_files::clear_pct{100};

namespace {

std::string msg_title(size_t msg) {
  const lg_item_t& it = lg_get_msg_item(msg);
  return it.name.empty() ? "" : it.name[0];
}

// The confirmation dialog's content: a 400 x h area with one wrapping label.
void confirm_text(dialog_confirm* dlg, lv_coord_t h, const std::string& text) {
  lv_obj_t* cont = dlg->get_cont();
  lv_obj_set_size(cont, 400, h);
  lv_obj_t* l = lv_label_create(cont);
  lv_obj_set_width(l, lv_pct(100));
  lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
  lv_obj_set_style_text_font(l, window::font_second, 0);
  lv_label_set_text(l, text.c_str());
}

void folder_read_only(const std::string& dir) {
  LOG_ERR("folder is read-only \"%s\"\r\n", dir.c_str());
  window::add_lg_msg(MSG_FOLDER_RDONLY, 0);
}

}  // namespace

int wnd_files::filename_insert_rule(const char* txt, const char* insert, char* replace) {
  (void)replace;
  if (txt && std::strlen(txt) >= 32) return TA_RULE_REFUSE;
  static const char refused[] = "/\n\t\b@#$% ^&*.:;()[]{}";
  if (insert && std::strpbrk(insert, refused)) return TA_RULE_REFUSE;
  return TA_RULE_ACCEPT;
}

// ---- new folder, selection ------------------------------------------------------------------------------

void wnd_files::new_btn_clicked_event(menu_item* item, void* data) {
  new dialog_text_edit(item ? item->get_title_str() : "New Folder", "New Folder", &wnd_files::filename_insert_rule,
                       &wnd_files::new_folder_exec, data);
}

void wnd_files::new_folder_exec(void* data, std::string name) {
  auto* self = static_cast<wnd_files*>(data);
  const std::string dir = self->file_list->get_path();
  const std::string target = dir + "/" + name;
  if (fs::name_valid(name.c_str()) != 0) {
    hint_file_name_inv(name.c_str());
    return;
  }
  if (file_exist(target.c_str())) {
    hint_file_exist(name.c_str());
    return;
  }
  if (mkdir(target.c_str(), 0777) != 0) {
    folder_read_only(target);
    return;
  }
  self->file_list->set_path("");
  self->file_list->set_selected(target);
  self->dir_tree->ref_node(dir);
}

void wnd_files::multi_btn_checked_cb(menu_item*, void* data, bool) {
  auto* self = static_cast<wnd_files*>(data);
  const bool on = !self->file_list->get_check_show();
  self->file_list->set_multi_choice(on);
  self->multi_choice = on;
}

// ---- copy, paste, move -----------------------------------------------------------------------------------

void wnd_files::copy_btn_clicked_event(menu_item*, void* data) {
  auto* self = static_cast<wnd_files*>(data);
  const size_t n = self->file_list->get_selected(self->clipboard_vec);
  LOG_DBG("Selected Number: %d, %zu\r\n", static_cast<int>(self->file_list->get_selected_num()), n);
  for (size_t i = 0; i < n; i++) LOG_DBG("    %d, %s\r\n", static_cast<int>(i), self->clipboard_vec[i].c_str());
}

void wnd_files::paste_btn_clicked_event(menu_item*, void* data) {
  // File work, which waits on the disk and for its task: not under the model's lock of the dispatch.
  parm_model_unlocked unlocked;
  auto* self = static_cast<wnd_files*>(data);
  const std::string dest = self->file_list->get_path();
  if (!is_dir(dest)) return;
  if (fs::writeable(dest.c_str()) != 0) {
    folder_read_only(dest);
    return;
  }
  if (self->clipboard_vec.empty()) return;
  // Refused (null) when a source vanished or the destination lies in a copied folder: nothing shows.
  std::atomic<int>* pct = fs::copy_task_create(self->clipboard_vec, dest, false);
  if (!pct) return;
  new dialog_progress_bar(msg_title(MSG_STATE_COPYING), pct, &fs::copy_task_cancel, &wnd_files::paste_complete_cb,
                          self);
}

void wnd_files::paste_complete_cb(void* data) {
  auto* self = static_cast<wnd_files*>(data);
  self->multi_choice = false;
  self->file_list->set_multi_choice(false);
  self->file_list->set_path("");
  self->dir_tree->ref_node(self->file_list->get_path());
}

void wnd_files::move_btn_clicked_event(menu_item* item, void* data) {
  auto* self = static_cast<wnd_files*>(data);
  if (self->file_list->get_selected_num() == 0) return;
  new dialog_file_choice(item ? item->get_title_str() : "Move", &wnd_files::move_obj_exec, self,
                         self->file_list->get_disk(), self->file_list->get_path(), FS_PART_DIR);
}

void wnd_files::move_obj_exec(std::string path, void* data) {
  // File work, which waits on the disk and for its task: not under the model's lock of the dispatch.
  parm_model_unlocked unlocked;
  static_cast<wnd_files*>(data)->move_to(path);
}

void wnd_files::move_to(const std::string& dest) {
  if (!is_dir(dest)) {
    LOG_ERR("folder is invalid \"%s\"\r\n", dest.c_str());
    return;
  }
  if (fs::writeable(dest.c_str()) != 0) {
    folder_read_only(dest);
    return;
  }
  std::vector<std::string> src;
  file_list->get_selected(src);
  std::atomic<int>* pct = fs::copy_task_create(src, dest, true);
  if (!pct) return;
  new dialog_progress_bar(msg_title(MSG_STATE_MOVING), pct, &fs::copy_task_cancel, &wnd_files::paste_complete_cb, this);
}

// ---- delete, rename ----------------------------------------------------------------------------------------

void wnd_files::delete_btn_clicked_event(menu_item* item, void* data) {
  auto* self = static_cast<wnd_files*>(data);
  std::vector<std::string> sel;
  if (self->file_list->get_selected(sel) == 0) return;
  std::string text;
  for (const std::string& p : sel) text += "\" " + fs::get_file_name(p) + " \"\n";
  text.pop_back();
  auto* dlg = new dialog_confirm(item ? item->get_title_str() : "Delete", nullptr, &wnd_files::delete_obj_exec, self);
  confirm_text(dlg, 200, text);
}

void wnd_files::delete_obj_exec(dialog_confirm*, void* data) {
  // File work, which waits on the disk and for its task: not under the model's lock of the dispatch.
  parm_model_unlocked unlocked;
  auto* self = static_cast<wnd_files*>(data);
  std::vector<std::string> sel;
  self->file_list->get_selected(sel);
  for (const std::string& p : sel) {
    const int rc = fs::delete_file(p);
    if (rc == -1) {
      LOG_ERR("file is read-only \"%s\"\r\n", p.c_str());
      window::add_lg_msg(MSG_FILE_RDONLY, 0);
    } else if (rc != 0) {
      LOG_ERR("delete falid <%d> \"%s\"\r\n", rc, p.c_str());
    }
  }
  self->multi_choice = false;
  self->file_list->set_multi_choice(false);
  self->file_list->set_path("");
  self->dir_tree->ref_node(self->file_list->get_path());
}

void wnd_files::rename_btn_clicked_event(menu_item* item, void* data) {
  auto* self = static_cast<wnd_files*>(data);
  std::vector<std::string> sel;
  if (self->file_list->get_selected(sel) != 1) return;
  const std::string prefix = fs::get_file_name_prefix(sel[0]);
  auto* dlg = new dialog_text_edit(item ? item->get_title_str() : "Rename", prefix, &wnd_files::filename_insert_rule,
                                   &wnd_files::rename_obj_exec, self);
  dlg->set_text(prefix.c_str());
}

void wnd_files::rename_obj_exec(void* data, std::string name) {
  auto* self = static_cast<wnd_files*>(data);
  std::vector<std::string> sel;
  if (self->file_list->get_selected(sel) != 1) return;
  if (fs::name_valid(name.c_str()) != 0) {
    hint_file_name_inv(name.c_str());
    return;
  }
  const std::string dir = self->file_list->get_path();
  const std::string target = dir + "/" + name + fs::get_file_name_suffix(sel[0]);
  if (file_exist(target.c_str())) {
    hint_file_exist(name.c_str());
    return;
  }
  if (std::rename(sel[0].c_str(), target.c_str()) != 0) {
    LOG_ERR("file is read-only \"%s\"\r\n", sel[0].c_str());
    window::add_lg_msg(MSG_FILE_RDONLY, 0);
    return;
  }
  self->file_list->set_path("");
  self->file_list->set_selected(target);
  self->dir_tree->ref_node(dir);
}

// ---- eject, load, upgrade ---------------------------------------------------------------------------------

void wnd_files::eject_btn_clicked_event(menu_item*, void* data) {
  // File work, which waits on the disk and for its task: not under the model's lock of the dispatch.
  parm_model_unlocked unlocked;
  auto* self = static_cast<wnd_files*>(data);
  const _dev_disk_t d = self->file_list->get_disk();
  if (!dev_disk::is_udisk(d)) return;
  std::atomic<int>* pct = fs::umount_task_create(d.path);
  if (!pct) return;
  new dialog_progress_bar(msg_title(MSG_STATE_SYNCING), pct, nullptr, nullptr);
}

void wnd_files::load_btn_clicked_event(menu_item*, void* data) {
  // File work, which waits on the disk and for its task: not under the model's lock of the dispatch.
  parm_model_unlocked unlocked;
  auto* self = static_cast<wnd_files*>(data);
  fs_node_t* n = self->file_list->get_selected();
  if (!n || !n->path) return;
  switch (n->type) {
    case FILE_TYPE_DIR:
      self->file_list->set_path(n->path);
      break;
    case FILE_TYPE_BMP:
    case FILE_TYPE_PNG:
    case FILE_TYPE_JPG:
      dlg_img_viewer::viewer_open(n, self);
      break;
    case FILE_TYPE_STATE:
    case FILE_TYPE_TRACE:
    case FILE_TYPE_LIMIT:
    case FILE_TYPE_CORR:
    case FILE_TYPE_SCAN:
    case FILE_TYPE_SIG:
      wnd_save::load_dialog_create(n, self);
      break;
    case FILE_TYPE_UPG:
      load_upgrade_file(n, self);
      break;
    default:
      break;
  }
}

void wnd_files::load_upgrade_file(fs_node_t* node, void*) {
  const lg_item_t* it = lg_get_item(LG_MOD_FS, LG_UPG_DLG, 0);
  const std::string title = it && !it->name.empty() ? it->name[0] : "Upgrade";
  // The entry goes with the next re-read of the list: the dialog keeps the path.
  auto* path = new std::string(node && node->path ? node->path : "");
  auto* dlg = new dialog_confirm(
      title, [](dialog_confirm*, void* d) { delete static_cast<std::string*>(d); }, &wnd_files::load_upgrade_file_exec,
      path);
  confirm_text(dlg, 200, it && !it->sub_name.empty() ? it->sub_name[0] : "");
}

void wnd_files::load_upgrade_file_exec(dialog_confirm*, void* data) {
  // File work, which waits on the disk and for its task: not under the model's lock of the dispatch.
  parm_model_unlocked unlocked;
  auto* path = static_cast<std::string*>(data);
  if (!path || path->empty()) return;
  upgrade_start(*path);
}

std::atomic<int>* wnd_files::upgrade_start(const std::string& file) {
  if (!file_exist(file.c_str())) {
    hint_file_not_exist(fs::get_file_name(file).c_str());
    return nullptr;
  }
  const std::string md5 = fs::get_file_folder(file) + "/" + fs::get_file_name_prefix(file) + ".md5";
  if (!file_exist(md5.c_str())) {
    const lg_item_t& it = lg_get_msg_item(MSG_MD5_NOEXIST);
    sys_msg_add_fmt(it.name.empty() ? "" : it.name[0].c_str(), "\"%s\"\n%s", fs::get_file_name(md5).c_str(),
                    it.sub_name.empty() ? "" : it.sub_name[0].c_str());
    return nullptr;
  }
  char buf[34] = {};
  const int64_t n = load_from_file(md5, buf, 33);
  std::string sum(buf, n > 32 ? 32 : (n > 0 ? size_t(n) : 0));
  static const std::regex alnum("^[A-Za-z0-9]+$");
  if (n < 32 || !std::regex_match(sum, alnum)) {
    window::add_lg_msg(MSG_MD5_INVALID, 0);
    return nullptr;
  }
  std::atomic<int>* pct = fs::upgrade_task_create(file, parm_base::model(), parm_base::dev_status.if_hw_ver,
                                                  parm_base::dev_status.rf_hw_ver, sum);
  if (!pct) return nullptr;
  const lg_item_t* it = lg_get_item(LG_MOD_FS, LG_UPG_DLG, 0);
  new dialog_progress_bar(it && !it->name.empty() ? it->name[0] : "Upgrade", pct, nullptr, nullptr);
  return pct;
}

// ---- clearing the local disks ----------------------------------------------------------------------------

namespace {

// What a writing that never ended left beside its file in dir: its hidden temporary file (".<name>.tmp"),
// which the clearing's pattern, like the shell's, does not take.
void remove_temporaries(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0)
      found.push_back(it->path().string());
  }
  for (const std::string& path : found) (void)fs::delete_file(path);
}

}  // namespace

// What has to go before what is posted after the clearing: the folders' contents and the marker.
void wnd_files::clear_local_disk_work() {
  const std::string app = plat::path("/run/media/mmcblk0p1/app_data");
  const std::string user = plat::path("/run/media/mmcblk0p4");
  fs::del_shell(app + "/*");
  fs::del_shell(user + "/*");
  remove_temporaries(app);
  remove_temporaries(user);
  fs::delete_file(plat::path("/run/media/mmcblk0p1/manufacturer") + "/debug.state");
}

// The rest, which holds no later post: the marker deleted once more after a pause, the folders made again,
// the card synced and a last pause before the percentage says the clearing is done.
void wnd_files::clear_local_disk_settle() {
  const std::string app = plat::path("/run/media/mmcblk0p1/app_data");
  const std::string user = plat::path("/run/media/mmcblk0p4");
  const std::string manu = plat::path("/run/media/mmcblk0p1/manufacturer");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  fs::delete_file(manu + "/debug.state");
  fs::dir_check_create({user, manu, app});
  fs::disk_hook_call("clear local disk: sync");
  fs_sync_shell();
  LOG_DBG("%d S\r\n", 1);
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

void wnd_files::clear_local_disk(std::string title, void (*complete)(void*), void* data) {
  // A clearing started while one runs owns the percentage: the earlier one's end does not close the later
  // dialog.
  static std::atomic<unsigned> generation{0};
  const unsigned mine = ++generation;
  clear_pct.store(0);
  auto settle = [mine] {
    clear_local_disk_settle();
    if (generation.load() == mine) clear_pct.store(100);
  };
  // The deletion is a job of the disk writer: what was posted before it (a trace store, a signal list, a
  // point file) is written first and cleared with the rest, so no cleared file comes back, and what is
  // posted after it is written after it. Its pauses and the sync run on a thread of their own, so a store
  // made meanwhile is not held behind them (nor lost when the power-off's wait for the writer gives up).
  // The screen waits for none of it.
  fs::disk_queue(
      "clear local disk",
      [] {
        clear_local_disk_work();
        return 0;
      },
      [settle](int) {
        try {
          std::thread(settle).detach();
        } catch (const std::system_error& e) {
          // No thread to spare: the rest runs here, as the whole clearing once did.
          LOG_ERR("clearing the local disk: no thread of its own (%s)\r\n", e.what());
          settle();
        }
      });
  new dialog_progress_bar(std::move(title), &clear_pct, complete, data);
}
