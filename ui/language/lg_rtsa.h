// Texts of the real-time spectrum mode window: its menu pages, marker pop-ups, top bar and the density
// and spectrogram settings panels.
//
// Three units hold no items; they keep their places so the units after them keep their numbers.
#pragma once

#include "ui/language/lg_def.h"

enum {
  LG_RTSA_FREQ = 0,                   // menu pages 0 to 6, in page order
  LG_RTSA_AMP = 1,
  LG_RTSA_BW = 2,
  LG_RTSA_SW = 3,
  LG_RTSA_TRACE = 4,
  LG_RTSA_MRK = 5,
  LG_RTSA_PK = 6,
  LG_RTSA_TG = 7,                     // tracking-generator page: empty, the page is never offered
  LG_RTSA_MEAS = 8,                   // measurement page; sub-text k names measurement k (0 to 6)
  LG_RTSA_MEAS_SET = 9,               // measurement set-up page
  LG_RTSA_MRK_ATTR = 10,              // marker-attribute pop-up
  LG_RTSA_MRK_FUNC = 11,              // marker-function pop-up
  LG_RTSA_DENSITY = 12,               // empty
  LG_RTSA_SPECTROGRAM = 13,           // empty
  LG_RTSA_TOP = 14,                   // top bar captions: three columns of three, cell (c, r) is item 3c + r
  LG_RTSA_MEAS_SET_DENSITY = 15,      // density settings panel
  LG_RTSA_MEAS_SET_SPECTROGRAM = 16   // spectrogram settings panel
};

// Items of LG_RTSA_MEAS_SET_DENSITY (the last item, an empty caption, is not read).
enum {
  LG_RTSA_DENSITY_PERSISTENCE = 0,
  LG_RTSA_DENSITY_PERSISTENCE_INF = 1,
  LG_RTSA_DENSITY_COLOR_PALETTES = 2,
  LG_RTSA_DENSITY_HIGHEST_HUE = 3,
  LG_RTSA_DENSITY_LOWEST_HUE = 4,
  LG_RTSA_DENSITY_CURVE_NONLINEARITY = 5,
  LG_RTSA_DENSITY_AUTO_ADJUST_COLOR = 6,
  LG_RTSA_DENSITY_HUE_TRUNCATE = 7
};

// Items of LG_RTSA_MEAS_SET_SPECTROGRAM (the last item, an empty caption, is not read).
enum {
  LG_RTSA_SPECTROGRAM_TRACE = 0,
  LG_RTSA_SPECTROGRAM_TRACE_UNIT = 1,
  LG_RTSA_SPECTROGRAM_COUPLE_MARKER_TRACE = 2,
  LG_RTSA_SPECTROGRAM_REF_HUE = 3,
  LG_RTSA_SPECTROGRAM_REF_HUE_POS = 4,
  LG_RTSA_SPECTROGRAM_BOTTOM_HUE_POS = 5,
  LG_RTSA_SPECTROGRAM_AUTO_ADJUST_COLOR = 6
};

extern const lg_module_t& lg_mod_rtsa_en;
extern const lg_module_t& lg_mod_rtsa_ch;
extern const lg_module_t& lg_mod_rtsa_ger;
