// Common, system and mode-selection command tables: see scpi_cmd_list.h.
#include "communication/scpi_cmd_list.h"

#include "communication/SCPI/scpi.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_row.h"
#include "communication/scpi_sa_handlers.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/parm_trigger.h"

using scpi_row::custom;
using scpi_row::typed;

kra_cmd_t pub_cmd_list[] = {
    custom("*CLS", SCPI_CoreCls, nullptr),
    custom("*ESE", SCPI_CoreEse, SCPI_CoreEseQ),
    custom("*ESR", nullptr, SCPI_CoreEsrQ),
    custom("*IDN", nullptr, SCPI_CoreIdnQ),
    custom("*OPC", SCPI_CoreOpc, SCPI_OpcQuery),
    custom("*RST", SCPI_CoreRst, nullptr),
    custom("*SRE", SCPI_CoreSre, SCPI_CoreSreQ),
    custom("*STB", nullptr, SCPI_CoreStbQ),
    custom("*WAI", SCPI_CoreWai, nullptr),
    scpi_row::end(),
};

kra_cmd_t sys_cmd_list[] = {
    custom("SYSTem:ERRor", SCPI_SetError, SCPI_GetError),
    scpi_row::end(),
};

kra_cmd_t inst_comm_list[] = {
    custom(":INSTrument[:SELect]", SCPI_ModeSwitch, SCPI_GetMode),
    custom(":INSTrument:DEFault", SCPI_ModeDefault, nullptr),
    scpi_row::end(),
};

// The SENSe rows that every mode shares; headers without a known root land here too.
kra_cmd_t sense_comm_list[] = {
    custom(":INPut:MIXer", nullptr, SCPI_GetExtRef),
    scpi_row::end(),
};

namespace {
const scpi_choice_def_t trig_source_choices[] = {{"IMMediate", 0}, {"EXTernal", 1}, {"VIDeo", 2}, {nullptr, 0}};
const scpi_choice_def_t trig_slope_choices[] = {{"POSitive", 0}, {"NEGative", 1}, {nullptr, 0}};
const scpi_choice_def_t power_unit_choices[] = {{"DBM", 0}, {"DBMV", 1}, {"DBUV", 2}, {"V", 3}, {"W", 4}, {nullptr, 0}};
}  // namespace

kra_cmd_t trig_common_list[] = {
    typed(":TRIGger[:SEQuence]:SOURce", parm_trigger::set_trig_type, parm_trigger::get_trig_type, KRA_PARM_CHOICE,
          SCPI_UNIT_NONE, trig_source_choices),
    typed(":TRIGger[:SEQuence]:VIDeo:LEVel", parm_trigger::set_trig_level, parm_trigger::get_trig_level,
          KRA_PARM_DOUBLE, SCPI_UNIT_VDBM),
    scpi_row::end(),
};

kra_cmd_t trig_ext_list[] = {
    typed(":TRIGger[:SEQuence]:EXTernal:SLOPe", parm_trigger::set_trig_edge, parm_trigger::get_trig_edge,
          KRA_PARM_CHOICE, SCPI_UNIT_NONE, trig_slope_choices),
    typed(":TRIGger[:SEQuence]:EXTernal:DELay", parm_trigger::set_trig_delay, parm_trigger::get_trig_delay,
          KRA_PARM_DOUBLE, SCPI_UNIT_SECONDS),
    scpi_row::end(),
};

kra_cmd_t tg_cmd_list[] = {
    typed(":SOURce[:EXTernal]:POWer[:LEVel][:IMMediate][:AMPLitude]", parm_tg::set_power, parm_tg::get_power,
          KRA_PARM_DOUBLE, SCPI_UNIT_VDBM),
    typed(":SOURce:CORRection:OFFSet", parm_tg::set_offset, parm_tg::get_offset, KRA_PARM_DOUBLE, SCPI_UNIT_DB),
    typed(":SOURce:TRACe:REFerence:STATe", parm_tg::set_ref_traceEn, parm_tg::get_ref_traceEn, KRA_PARM_BOOL),
    scpi_row::end(),
};

kra_cmd_t yscale_unit_cmd[] = {
    typed(":UNIT:POWer", parm_ampt::set_Yunit, parm_ampt::get_Yunit, KRA_PARM_CHOICE, SCPI_UNIT_NONE,
          power_unit_choices),
    scpi_row::end(),
};

kra_cmd_t data_format_cmd[] = {
    custom(":FORMat[:TRACe][:DATA]", SCPI_SetDataFormat, SCPI_GetDataFormat),
    scpi_row::end(),
};

kra_cmd_t sweep_cont_cmd[] = {
    typed(":INITiate:CONTinuous", parm_sweep::set_continue, parm_sweep::get_continue, KRA_PARM_BOOL),
    scpi_row::end(),
};

kra_cmd_t sense_tg_cmd[] = {
    typed(":OUTPut[:EXTernal][:STATe]", parm_tg::set_tgEn, parm_tg::get_tgEn, KRA_PARM_BOOL),
    scpi_row::end(),
};
