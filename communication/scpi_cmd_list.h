// The command tables that serve every mode and that the table selection adds itself. Rows are written
// once at start-up (their p is bound to a parameter-object slot) and only read afterwards.
#pragma once

#include "communication/SCPI/scpi_types.h"

extern kra_cmd_t pub_cmd_list[];
extern kra_cmd_t sys_cmd_list[];
extern kra_cmd_t inst_comm_list[];
extern kra_cmd_t sense_comm_list[];

// Tables that serve several modes (the trigger tables also the EMI receiver).
extern kra_cmd_t trig_common_list[];
extern kra_cmd_t trig_ext_list[];
extern kra_cmd_t tg_cmd_list[];
extern kra_cmd_t yscale_unit_cmd[];
extern kra_cmd_t data_format_cmd[];
extern kra_cmd_t sweep_cont_cmd[];
extern kra_cmd_t sense_tg_cmd[];  // added by the OUTPut selection itself

// Front-panel keys, calibration, mass memory and screen capture (scpi_common_lists.cpp).
extern kra_cmd_t key_cmd_list[];
extern kra_cmd_t calib_cmd_list[];
extern kra_cmd_t calib_ampt_list[];
extern kra_cmd_t calib_freq_list[];
extern kra_cmd_t mem_state_list[];
extern kra_cmd_t mem_cmd_list[];
extern kra_cmd_t mem_emi_list[];
extern kra_cmd_t disp_get_bmp_cmd[];  // added by the DISPlay selection itself
extern kra_cmd_t disp_get_data_cmd[];
