// Texts of the EMI receiver mode window: its menu pages, sub-pages, top bar, scan-table editor, limit-file
// chooser and messages.
//
// Menu entries read an item by their kind: switches take exactly two sub-texts (off/manual, on/auto), a
// numbered list one (the list shows it with the numbers 1 to N), and a list by stored value one sub-text
// per value. The EMI trace files take the English texts of the trace type, detector and average type.
#pragma once

#include "ui/language/lg_def.h"

enum {
  LG_EMI_FREQ = 0,         // menu pages 0 to 8, in page order
  LG_EMI_AMP = 1,
  LG_EMI_BW = 2,
  LG_EMI_SW = 3,
  LG_EMI_TRACE = 4,
  LG_EMI_MRK = 5,
  LG_EMI_PEAK = 6,
  LG_EMI_MEAS = 7,
  LG_EMI_MEAS_SET = 8,
  LG_EMI_METER = 9,        // sub-pages of the measurement set-up and signal list
  LG_EMI_AVG = 10,
  LG_EMI_SIG = 11,
  LG_EMI_SIG_SORT = 12,
  LG_EMI_SIG_SRCH = 13,
  LG_EMI_SCAN = 14,        // scan-range sub-menu
  LG_EMI_RE_MEAS = 15,     // final-detector sub-menu
  LG_EMI_SCAN_TOP = 16,    // top bar: scan parameter captions
  LG_EMI_METER_TOP = 17,   // top bar: meter parameter captions
  LG_EMI_SCAN_TITLE = 18,  // scan-table editor title and column headings
  LG_EMI_LIMIT_LOAD = 19,  // limit-line choice of the limit-file chooser
  LG_EMI_MSG = 20          // confirmation dialogs and messages
};

// Items of LG_EMI_FREQ.
enum { EMI_FREQ_METER, EMI_FREQ_CENT, EMI_FREQ_SPAN, EMI_FREQ_START, EMI_FREQ_STOP, EMI_FREQ_SCALE };

// Items of LG_EMI_AMP.
enum {
  EMI_AMPT_REF,
  EMI_AMPT_ATT,
  EMI_AMPT_PRE,
  EMI_AMPT_UNT,
  EMI_AMPT_IMP,
  EMI_AMPT_DIV,
  EMI_AMPT_OFFSET,
  EMI_AMPT_CORR
};

// Items of LG_EMI_BW.
enum { EMI_RBW_METER };

// Items of LG_EMI_SW.
enum {
  EMI_SW_TYPE,
  EMI_SW_START,
  EMI_SW_PAUSE,
  EMI_SW_CLEAR,
  EMI_SW_MET_TYPE,
  EMI_SW_MET_SING,
  EMI_TRI_TYPE,  // sub-text k: trigger type k (0 to 2)
  EMI_TRI_LEVEL,
  EMI_TRI_EDGE,
  EMI_TRI_DELAY
};

// Items of LG_EMI_TRACE.
enum {
  EMI_TRACE_SEL,
  EMI_TRACE_TYPE,  // sub-text k: trace type k (0 to 3)
  EMI_TRACE_DET,   // sub-text k: EMI detector k (0 to 4)
  EMI_TRACE_DET_AUTO,
  EMI_TRACE_UPDATE,
  EMI_TRACE_DIS
};

// Items of LG_EMI_METER.
enum {
  EMI_MET_SEL,
  EMI_MET_SW,
  EMI_MET_DET,
  EMI_MET_LIM,
  EMI_MET_LIM_SW,
  EMI_MET_CLOSE,
  EMI_MET_DWELL,
  EMI_MET_PH_TYPE,
  EMI_MET_PH_TIME,
  EMI_MET_PH_RESET,
  EMI_MET_COUP_TO_SIG,
  EMI_MET_COUP_TO_MRK
};

// Items of LG_EMI_AVG.
enum {
  EMI_AVG_COUNT,
  EMI_AVG_TYPE  // sub-text k: average type k (0 to 2)
};

// Items of LG_EMI_SIG.
enum {
  EMI_MEAS_SIG_HEAD,
  EMI_MEAS_SIG_MOVE,
  EMI_MEAS_SIG_TO_MET,
  EMI_MEAS_SIG_MRK,
  EMI_MEAS_SIG_DEL,
  EMI_MEAS_SIG_ZOOM,
  EMI_MEAS_SIG_ZOOM_OUT,
  EMI_MEAS_SIG_MEAS,
  EMI_MEAS_SIG_SORT,
  EMI_MEAS_SIG_SEARCH
};

// Items of LG_EMI_SIG_SORT.
enum { EMI_MEAS_SIG_SORT_TYPE, EMI_MEAS_SIG_SORT_ORDER };

// Items of LG_EMI_SIG_SRCH.
enum { EMI_MEAS_SIG_SEAR_TYPE, EMI_MEAS_SIG_SEAR_PK_NUM, EMI_MEAS_SIG_SEAR_SUB_NUM };

// Items of LG_EMI_SCAN.
enum {
  EMI_MEAS_SCAN_RANGE_SEL,
  EMI_MEAS_SCAN_RANGE_SW,
  EMI_MEAS_SCAN_START_FREQ,
  EMI_MEAS_SCAN_STOP_FREQ,
  EMI_MEAS_SCAN_RBW,
  EMI_MEAS_SCAN_TIMES,
  EMI_MEAS_SCAN_PTS,
  EMI_MEAS_SCAN_ATT,
  EMI_MEAS_SCAN_PREAMP,
  EMI_MEAS_SCAN_PRESET  // sub-text k: band preset k; the menu shows a copy with the last band's top edited
};

// Items of LG_EMI_RE_MEAS.
enum { EMI_MEAS_DET_SEL, EMI_MEAS_DET_DWELL, EMI_MEAS_DET_DET_TYPE, EMI_MEAS_DET_DELTA };

// Items of LG_EMI_SCAN_TOP: name 0 is a caption that the value text follows directly.
enum {
  EMI_SCAN_TOP_TYPE,
  EMI_SCAN_TOP_AVG_T,
  EMI_SCAN_TOP_TRIG,
  EMI_SCAN_TOP_AVG_H,
  EMI_SCAN_TOP_CORR,
  EMI_SCAN_TOP_FREQ_REF
};

// Items of LG_EMI_SCAN_TITLE: 0 the editor's title, 1 to 7 the headings of columns 1 to 7.
enum {
  EMI_SCAN_TAB_T,
  EMI_SCAN_TAB_START,
  EMI_SCAN_TAB_STOP,
  EMI_SCAN_TAB_RBW,
  EMI_SCAN_TAB_TIME,
  EMI_SCAN_TAB_PTS,  // sub-text 0: the too-many-points message
  EMI_SCAN_TAB_ATT,
  EMI_SCAN_TAB_PREAMP
};

// Items of LG_EMI_MSG: name 0 the title, sub-text 0 the body. The dialog titles hold one "%hhu", the
// detector number 1 to 3, and fit a 32-byte buffer once formatted.
enum { EMI_MEAS_DET_TYPE_SEL, EMI_MEAS_LIMIT_SEL, EMI_MSG_SIG_DEL };

extern const lg_module_t& lg_mod_emi_en;
extern const lg_module_t& lg_mod_emi_ch;
extern const lg_module_t& lg_mod_emi_ger;
