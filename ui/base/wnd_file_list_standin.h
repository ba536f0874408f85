// STAND-IN for the browsable file list, until the file manager's own list replaces it: the interface the
// file chooser uses, over a plain listing of one folder (no selection, no disk drop-down).
#pragma once

#include <cstdint>
#include <string>

#include "hardware/dev_disk.h"
#include "lvgl.h"
#include "method/fs_tree.h"
#include "ui/base/window.h"

typedef uint32_t list_prop_t;

class wnd_file_list : public window {
 public:
  // A list of the disk's folder path in parent, with a title row when title is true. The disk is copied.
  wnd_file_list(lv_obj_t* parent, _dev_disk_t* disk, std::string path, bool title, list_prop_t prop);

  // Lists the folder again with the file-kind filter.
  void set_filter(fs_filter_t filter);
  void set_disk_ena(bool ena);
  // The focused entry's record, or null (the stand-in selects nothing).
  fs_node_t* get_selected();
  std::string get_path() const { return path; }

 private:
  void list_fill();

  _dev_disk_t disk;
  std::string path;
  fs_filter_t filter = 0;
  bool disk_ena = true;
  lv_obj_t* list = nullptr;
};
