// Log window captions, hint messages and the fixed lines of the system log.
#pragma once

#include "ui/language/lg_def.h"

enum {
  LG_LOG_PAGE = 0,  // log window page header
  LG_LOG_MENU = 1,  // log window menu
  LG_HINT_MSG = 2,  // hint messages: name 0 is the title, sub-text k the k-th content
  LG_HINT_LOG = 3   // log lines: sub-text 0 is the line
};

// Hint messages, items of LG_HINT_MSG.
enum {
  MSG_STATE_LOADING = 0,  // progress titles, no content
  MSG_STATE_SAVING = 1,
  MSG_STATE_COPYING = 2,
  MSG_STATE_MOVING = 3,
  MSG_STATE_SYNCING = 4,
  MSG_SET_CLIPPED = 5,
  MSG_SET_INV = 6,
  MSG_PK_INV = 7,
  MSG_IP_INV = 8,
  MSG_NETMSK_INV = 9,
  MSG_GW_INV = 10,
  MSG_SNP_IN = 11,
  MSG_AUTO_FAILD = 12,
  MSG_FILE_RDONLY = 13,
  MSG_FOLDER_RDONLY = 14,
  MSG_FILE_INVNAME = 15,
  MSG_FILE_EXIST = 16,
  MSG_FILE_NOEXIST = 17,
  MSG_MD5_NOEXIST = 18,
  MSG_MD5_INVALID = 19,
  MSG_LOAD_RST = 22,  // sub-text 0 success, 1 failure
  MSG_SAVE_RST = 23,
  MSG_FFT_LIMIT = 24,
  MSG_SWT_LIMIT = 25
};

// Log lines, items of LG_HINT_LOG.
enum {
  LOG_ADC_OVR = 0,
  LOG_ADC_CLR = 1,
  LOG_EXTREF_IN = 2,
  LOG_EXTREF_OUT = 3,
  LOG_UDISK_IN = 4,
  LOG_UDISK_OUT = 5,
  LOG_UDISK_RDONLY = 6,
  LOG_SNP_FAILD = 7,
  LOG_UPGRADE_SUC = 8,
  LOG_UPGRADE_FILE_INVALID = 9,
  LOG_UPGRADE_FAILD_CHECK = 10,
  LOG_UPGRADE_MODEL_MISMATCH = 11,
  LOG_UPGRADE_SW_MISMATCH = 12,
  LOG_UPGRADE_IF_MISMATCH = 13,
  LOG_UPGRADE_RF_MISMATCH = 14,
  LOG_LOAD_SUC = 15,
  LOG_LOAD_FAILD = 16
};

extern const lg_module_t& lg_mod_log_en;
extern const lg_module_t& lg_mod_log_ch;
extern const lg_module_t& lg_mod_log_ger;
