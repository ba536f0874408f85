// The command tables that serve every mode and that the table selection adds itself. Rows are written
// once at start-up (their p is bound to a parameter-object slot) and only read afterwards.
#pragma once

#include "communication/SCPI/scpi_types.h"

extern kra_cmd_t pub_cmd_list[];
extern kra_cmd_t sys_cmd_list[];
extern kra_cmd_t inst_comm_list[];
extern kra_cmd_t sense_comm_list[];
