// The limit-standard chooser: a dialog with a limit-line selector (Limit1 .. Limit<n>) above a file list
// of limit files; OK hands the chosen file (or the folder shown when none is focused) and the limit line
// (-1 without a selector) to a callback. The chooser lives as long as its dialog. GUI thread only.
#pragma once

#include <string>

#include "hardware/dev_disk.h"
#include "method/fs_tree.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/window.h"
#include "ui/language/lg_def.h"

class wnd_emi_load : public window {
 public:
  typedef void (*load_cb_t)(std::string path, int idx);

  // unit: item 0 the option stem ("Limit"), item 1 the selector's label; null or n = 0: no selector.
  // The file list starts on the disk's folder with the filter; its disk cannot be changed.
  wnd_emi_load(const lg_unit_t* unit, uint8_t n, _dev_disk_t disk, const std::string& folder, load_cb_t cb,
               fs_filter_t filter);
  // Opens a chooser (the form the EMI window's "Load Standard File" item calls).
  static void open(const lg_unit_t* unit, uint8_t n, const _dev_disk_t& disk, const std::string& folder, load_cb_t cb,
                   fs_filter_t filter);

  static void load_enter(dialog_confirm* dlg, void* data);
  static void load_close(dialog_confirm* dlg, void* data);

  load_cb_t load_cb = nullptr;
};
