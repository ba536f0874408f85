// Common, system and mode-selection command tables: see scpi_cmd_list.h.
#include "communication/scpi_cmd_list.h"

#include "communication/SCPI/scpi.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_sa_handlers.h"

namespace {
constexpr kra_cmd_t row(const char* pattern, scpi_command_callback_t set, scpi_command_callback_t get) {
  return kra_cmd_t{pattern, nullptr, nullptr, nullptr, set, get, KRA_PARM_NONE, SCPI_UNIT_NONE,
                   nullptr, nullptr, 0, false};
}
constexpr kra_cmd_t kEnd = row(nullptr, nullptr, nullptr);
}  // namespace

kra_cmd_t pub_cmd_list[] = {
    row("*CLS", SCPI_CoreCls, nullptr),
    row("*ESE", SCPI_CoreEse, SCPI_CoreEseQ),
    row("*ESR", nullptr, SCPI_CoreEsrQ),
    row("*IDN", nullptr, SCPI_CoreIdnQ),
    row("*OPC", SCPI_CoreOpc, SCPI_CoreOpcQ),
    row("*RST", SCPI_CoreRst, nullptr),
    row("*SRE", SCPI_CoreSre, SCPI_CoreSreQ),
    row("*STB", nullptr, SCPI_CoreStbQ),
    row("*WAI", SCPI_CoreWai, nullptr),
    kEnd,
};

kra_cmd_t sys_cmd_list[] = {
    row("SYSTem:ERRor", SCPI_SetError, SCPI_GetError),
    kEnd,
};

kra_cmd_t inst_comm_list[] = {
    row(":INSTrument[:SELect]", SCPI_ModeSwitch, SCPI_GetMode),
    row(":INSTrument:DEFault", SCPI_ModeDefault, nullptr),
    kEnd,
};

// The SENSe rows that every mode shares; headers without a known root land here too.
kra_cmd_t sense_comm_list[] = {
    row(":INPut:MIXer", nullptr, SCPI_GetExtRef),
    kEnd,
};
