// The EMI receiver's command tables (scpi_emi_lists.cpp): scan markers and their transfers, peak search,
// signal list, meters, frequencies, detectors, standard, sequences, scan ranges, final measurement,
// traces, display, configuration, scan control and results. The server's EMI builders bind each table's
// rows to a parameter-object slot and gather them, with shared swept-analyzer tables, into the lists of
// index 1.
#pragma once

#include "communication/SCPI/scpi.h"

extern kra_cmd_t cal_mkr_emi_list[];
extern kra_cmd_t cal_peak_emi_list[];
extern kra_cmd_t cal_sig_cmd_list[];
extern kra_cmd_t cal_meter_cmd_list[];
extern kra_cmd_t sense_freq_emi_list[];
extern kra_cmd_t sense_trace_emi_list[];
extern kra_cmd_t emi_standard_cmd[];
extern kra_cmd_t scan_type_cmd[];
extern kra_cmd_t meas_type_cmd[];
extern kra_cmd_t sense_meter_cmd_list[];
extern kra_cmd_t sense_sig_cmd_list[];
extern kra_cmd_t senes_scan_cmd_list[];
extern kra_cmd_t measdet_emi_list[];
extern kra_cmd_t trace_emi_list[];
extern kra_cmd_t disp_ampt_emi_list[];
extern kra_cmd_t emi_x_type_cmd[];
extern kra_cmd_t mkr_meas_win_cmd[];
extern kra_cmd_t meter_state_cmd[];
extern kra_cmd_t conf_emi_cmd_list[];
extern kra_cmd_t sweep_emi_list[];
extern kra_cmd_t fetch_emi_list[];
