// The analog demodulation command tables (scpi_ad_lists.cpp): markers and peak search, settings and
// display scales per measurement (AM and FM), measurement selection, restart and the result queries.
// The server's AD builders bind each table's rows to a parameter-object slot.
#pragma once

#include "communication/SCPI/scpi.h"

// ---- CALCulate ----
extern kra_cmd_t marker_am_list[];
extern kra_cmd_t peak_am_list[];
extern kra_cmd_t marker_fm_list[];
extern kra_cmd_t peak_fm_list[];

// ---- SENSe ----
extern kra_cmd_t freq_am_list[];
extern kra_cmd_t bw_am_list[];
extern kra_cmd_t sweep_am_list[];
extern kra_cmd_t measset_am_list[];
extern kra_cmd_t freq_fm_list[];
extern kra_cmd_t bw_fm_list[];
extern kra_cmd_t sweep_fm_list[];
extern kra_cmd_t measset_fm_list[];
extern kra_cmd_t ena_audio_cmd[];

// ---- DISPlay ----
extern kra_cmd_t ampt_am_list[];
extern kra_cmd_t ampt_fm_list[];

// ---- CONFigure, INITiate, FETCh and READ ----
extern kra_cmd_t conf_ad_cmd_list[];
extern kra_cmd_t meas_restart_list[];
extern kra_cmd_t fetch_am_cmd[];
extern kra_cmd_t fetch_fm_cmd[];
extern kra_cmd_t read_am_cmd[];
extern kra_cmd_t read_fm_cmd[];
