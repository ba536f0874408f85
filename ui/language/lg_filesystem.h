// Texts of the file manager, the firmware-upgrade confirmation and the save/recall window.
#pragma once

#include "ui/language/lg_def.h"

enum {
  LG_FS_PAGE = 0,  // file-manager page
  LG_FS_MENU = 1,  // file-manager soft keys
  LG_UPG_DLG = 2,  // firmware-upgrade dialog
  LG_SV_PAGE = 3,  // save/recall page
  LG_SV_MENU = 4,  // save/recall soft keys; item 0 names the save kinds
  LG_ERR_DLG = 5   // wrong-mode dialog
};

extern const lg_module_t& lg_mod_fs_en;
extern const lg_module_t& lg_mod_fs_ch;
extern const lg_module_t& lg_mod_fs_ger;
