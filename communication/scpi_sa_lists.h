// The swept-analyzer command tables: markers, peak search, limit lines, settings, corrections, traces and
// display (scpi_sa_lists.cpp), and the measurement settings, selection and results
// (scpi_sa_meas_lists.cpp). The server's builders bind each table's rows to a parameter-object slot and
// gather them into the lists of every measurement.
#pragma once

#include "communication/SCPI/scpi.h"

// Choice names that the settings and the measurement tables share.
extern const scpi_choice_def_t detector_kinds[];
extern const scpi_choice_def_t average_kinds[];
extern const scpi_choice_def_t trace_kinds[];

// ---- CALCulate ----
extern kra_cmd_t mkr_cmd_list[];
extern kra_cmd_t mkr_trace_cmd[];
extern kra_cmd_t mkr_readout_cmd_list[];
extern kra_cmd_t peak_sa_cmd_list[];
extern kra_cmd_t mkr_line_cmd[];
extern kra_cmd_t mkr_sa_cmd_list[];
extern kra_cmd_t mkr_counter_list[];
extern kra_cmd_t mkr_to_list[];
extern kra_cmd_t ndb_sw_list[];
extern kra_cmd_t limit_cmd_list[];
extern kra_cmd_t calcu_trace_math_cmd[];
extern kra_cmd_t tg_nomalize_cmd[];

// ---- SENSe and INPut ----
extern kra_cmd_t ampt_comm_list[];
extern kra_cmd_t bw_comm_list[];
extern kra_cmd_t calibrator_sw_cmd[];
extern kra_cmd_t sweep_sa_comm_list[];
extern kra_cmd_t freq_comm_list[];
extern kra_cmd_t freq_center_cmd[];
extern kra_cmd_t freq_ofs_cmd[];
extern kra_cmd_t freq_step_list[];
extern kra_cmd_t bw_sa_comm_list[];
extern kra_cmd_t sweep_sa_list[];
extern kra_cmd_t freq_span_cmd[];
extern kra_cmd_t freq_sa_list[];
extern kra_cmd_t corr_cmd_list[];
extern kra_cmd_t trace_det_cmd[];
extern kra_cmd_t sweep_demod_cmd[];
extern kra_cmd_t meas_set_list[];

// ---- TRACe ----
extern kra_cmd_t trace_sel_cmd[];
extern kra_cmd_t trace_type_cmd[];
extern kra_cmd_t trace_update_list[];
extern kra_cmd_t trace_data_cmd[];
extern kra_cmd_t peak_tab_en_cmd[];

// ---- DISPlay ----
extern kra_cmd_t disp_ampt_sa_list[];
extern kra_cmd_t disp_y_type_cmd[];
extern kra_cmd_t disp_dline_sa_list[];
extern kra_cmd_t tg_ref_cmd[];

// ---- measurements ----
extern kra_cmd_t trace_det_meas_cmd[];
extern kra_cmd_t amk_meas_trace_type_cmd[];
extern kra_cmd_t meas_set_chpwr_list[];
extern kra_cmd_t meas_set_tpwr_list[];
extern kra_cmd_t meas_set_obw_list[];
extern kra_cmd_t meas_set_toi_list[];
extern kra_cmd_t meas_set_acp_list[];
extern kra_cmd_t meas_set_spec_list[];
extern kra_cmd_t meas_set_cnr_list[];
extern kra_cmd_t meas_set_harmon_list[];
extern kra_cmd_t conf_default_list[];
extern kra_cmd_t conf_nodefault_list[];
// One row per measurement (swept analyzer first): its ":NDEFault" pattern again, bound to the
// measurement preset. The row above it matches first, so it is never reached.
extern kra_cmd_t conf_preset_rows[9][2];

// ---- results ----
extern kra_cmd_t ptable_fetch_cmd[];
extern kra_cmd_t chpwr_fetch_list[];
extern kra_cmd_t tpwr_fetch_cmd[];
extern kra_cmd_t obw_fetch_list[];
extern kra_cmd_t toi_fetch_list[];
extern kra_cmd_t acp_fetch_list[];
extern kra_cmd_t cnr_fetch_list[];
extern kra_cmd_t harmon_fetch_list[];
extern kra_cmd_t chpwr_read_list[];
extern kra_cmd_t tpwr_read_cmd[];
extern kra_cmd_t obw_read_list[];
extern kra_cmd_t toi_read_list[];
extern kra_cmd_t acp_read_list[];
extern kra_cmd_t cnr_read_list[];
extern kra_cmd_t harmon_read_list[];
