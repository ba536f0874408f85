// Common, system and mode-selection command tables: see scpi_cmd_list.h.
#include "communication/scpi_cmd_list.h"

#include "communication/SCPI/scpi.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_row.h"
#include "communication/scpi_sa_handlers.h"
#include "communication/scpi_system.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/parm_trigger.h"

using scpi_row::custom;
using scpi_row::typed;

// A row pairs a header with the handler of its command form, then the handler of its query form. A
// null marks a form the row has no handler for: *IDN can only be asked, *RST only be sent, while
// *ESE has both. New rows go before scpi_row::end(), which closes the list.
kra_cmd_t pub_cmd_list[] = {
    custom("*CLS", SCPI_CoreCls, nullptr),
    custom("*ESE", SCPI_CoreEse, SCPI_CoreEseQ),
    custom("*ESR", nullptr, SCPI_CoreEsrQ),
    custom("*IDN", nullptr, SCPI_CoreIdnQ),
    custom("*OPC", SCPI_CoreOpc, SCPI_OpcQuery),
    custom("*RST", SCPI_CoreRst, nullptr),
    custom("*SRE", SCPI_CoreSre, SCPI_CoreSreQ),
    custom("*STB", nullptr, SCPI_CoreStbQ),
    custom("*TRG", SCPI_Trigger, nullptr),
    custom("*RCL", SCPI_RCLState, nullptr),
    custom("*SAV", SCPI_SAVState, nullptr),
    custom("*TST", nullptr, SCPI_TstQuery),
    custom("*WAI", SCPI_Wai, nullptr),
    scpi_row::end(),
};

// By the SCPI convention the capitals of a keyword are its short form, so SYST:COMM:LAN:IPV4:DHCP
// names the same row as the long spelling. Letter case in a pattern therefore matters: CONFigure
// shortens to CONF, but the CONFIG under IPV4 is all capitals and has no shorter form.
kra_cmd_t sys_cmd_list[] = {
    custom("SYSTem:INFo", nullptr, SCPI_ReadInfo),
    custom("SYSTem:LOCK", SCPI_SetInputLock, SCPI_GetInputLock),
    custom("SYSTem:ERRor", SCPI_SetError, SCPI_GetError),
    custom("SYSTem:CONFigure", SCPI_SetConfig, SCPI_GetConfig),
    custom("SYSTem:DEFault", SCPI_default, nullptr),
    custom("SYSTem:IO", nullptr, SCPI_IOTEST),
    custom("SYSTem:DISPlay:LANGuage", SCPI_SetLANGuage, SCPI_GetLANGuage),
    custom("SYSTem:DISPlay:CFORmat", SCPI_SetTimeFormat, SCPI_GetTimeFormat),
    custom("SYSTem:DISPlay:BACKlight:INTensity", SCPI_SetBRIGhtness, SCPI_GetBRIGhtness),
    custom("SYSTem:VOLume", SCPI_SetVolume, SCPI_GetVolume),
    custom("SYSTem:PON:TYPE", SCPI_SetPowerOn, SCPI_GetPowerOn),
    custom("SYSTem:OUTPut:HDMI", SCPI_SetHDMISw, SCPI_GetHDMISw),
    custom("SYSTem:PICture:FORMat", SCPI_SetPicFormat, SCPI_GetPicFormat),
    custom("SYSTem:COMMunicate:LAN:IPV4:ADAPter", SCPI_SetAdapterSw, SCPI_GetAdapterSw),
    custom("SYSTem:COMMunicate:LAN:IPV4:DHCP", SCPI_SetDhcpSw, SCPI_GetDhcpSw),
    custom("SYSTem:COMMunicate:LAN:IPV4:CONFIG", SCPI_SetIPAddr, SCPI_GetIPAddr),
    custom("SYSTem:COMMunicate:LAN:IPV4:MASK", SCPI_SetIPMask, SCPI_GetIPMask),
    custom("SYSTem:COMMunicate:LAN:IPV4:GATEway", SCPI_SetIPGate, SCPI_GetIPGate),
    custom("SYSTem:COMMunicate:LAN:STATe", nullptr, SCPI_GetLANState),
    custom("SYSTem:COMMunicate:MOUSe:STATe", nullptr, SCPI_GetMouseState),
    custom("SYSTem:COMMunicate:KEYBoard:STATe", nullptr, SCPI_GetKbdState),
    custom("SYSTem:COMMunicate:MAC", nullptr, SCPI_GetMAC),
    custom("SYSTem:COMMunicate:USB:STATe", nullptr, SCPI_GetUSBState),
    custom("SYSTem:TEMPerature", nullptr, SCPI_GetTemperature),
    custom("SYSTem:TIME", SCPI_SetSysTime, SCPI_GetSysTime),
    custom("SYSTem:DATE", SCPI_SetSysDate, SCPI_GetSysDate),
    scpi_row::end(),
};

// A bracketed node may be left out: :INST and :INST:SEL both reach the mode switch, while
// :INST:DEF has a row of its own.
kra_cmd_t inst_comm_list[] = {
    custom(":INSTrument[:SELect]", SCPI_ModeSwitch, SCPI_GetMode),
    custom(":INSTrument:DEFault", SCPI_ModeDefault, nullptr),
    scpi_row::end(),
};

// The SENSe rows that every mode shares; headers without a known root land here too.
kra_cmd_t sense_comm_list[] = {
    custom("IDN", nullptr, SCPI_PriviteIdnQ),
    custom("MOUSE", SCPI_Touch, nullptr),
    custom(":INPut:MIXer", nullptr, SCPI_GetExtRef),
    scpi_row::end(),
};

namespace {
// Each name stands for the number beside it, so EXT becomes 1. The numbers must stay in step with
// what the parm_trigger setter and getter use; the null name ends the list.
const scpi_choice_def_t trig_source_choices[] = {{"IMMediate", 0}, {"EXTernal", 1}, {"VIDeo", 2}, {nullptr, 0}};
const scpi_choice_def_t trig_slope_choices[] = {{"POSitive", 0}, {"NEGative", 1}, {nullptr, 0}};
// These names are all capitals and so have no short form, which keeps DBM (0) distinct from DBMV
// (1).
const scpi_choice_def_t power_unit_choices[] = {{"DBM", 0}, {"DBMV", 1}, {"DBUV", 2}, {"V", 3}, {"W", 4}, {nullptr, 0}};
}  // namespace

// Typed rows name the parameter's setter and getter directly, with no handler written for the
// command. The kind tells how the value is read: a choice row also needs its list of names, a
// number row its unit instead.
kra_cmd_t trig_common_list[] = {
    typed(":TRIGger[:SEQuence]:SOURce", parm_trigger::set_trig_type, parm_trigger::get_trig_type, KRA_PARM_CHOICE,
          SCPI_UNIT_NONE, trig_source_choices),
    typed(":TRIGger[:SEQuence]:VIDeo:LEVel", parm_trigger::set_trig_level, parm_trigger::get_trig_level,
          KRA_PARM_DOUBLE, SCPI_UNIT_VDBM),
    scpi_row::end(),
};

// The delay is a number in seconds, so 5 ms stands for 0.005.
kra_cmd_t trig_ext_list[] = {
    typed(":TRIGger[:SEQuence]:EXTernal:SLOPe", parm_trigger::set_trig_edge, parm_trigger::get_trig_edge,
          KRA_PARM_CHOICE, SCPI_UNIT_NONE, trig_slope_choices),
    typed(":TRIGger[:SEQuence]:EXTernal:DELay", parm_trigger::set_trig_delay, parm_trigger::get_trig_delay,
          KRA_PARM_DOUBLE, SCPI_UNIT_SECONDS),
    scpi_row::end(),
};

// Four nodes of the power header are optional, so :SOUR:POW is enough. The power is an absolute
// level and the offset a ratio, hence the different units.
kra_cmd_t tg_cmd_list[] = {
    typed(":SOURce[:EXTernal]:POWer[:LEVel][:IMMediate][:AMPLitude]", parm_tg::set_power, parm_tg::get_power,
          KRA_PARM_DOUBLE, SCPI_UNIT_VDBM),
    typed(":SOURce:CORRection:OFFSet", parm_tg::set_offset, parm_tg::get_offset, KRA_PARM_DOUBLE, SCPI_UNIT_DB),
    typed(":SOURce:TRACe:REFerence:STATe", parm_tg::set_ref_traceEn, parm_tg::get_ref_traceEn, KRA_PARM_BOOL),
    scpi_row::end(),
};

// The one choice list serves both directions: DBUV is set as 2, and 2 is answered as DBUV.
kra_cmd_t yscale_unit_cmd[] = {
    typed(":UNIT:POWer", parm_ampt::set_Yunit, parm_ampt::get_Yunit, KRA_PARM_CHOICE, SCPI_UNIT_NONE,
          power_unit_choices),
    scpi_row::end(),
};

// Both nodes after the root are optional, so :FORM, :FORM:TRAC and :FORM:DATA reach the same pair
// of handlers.
kra_cmd_t data_format_cmd[] = {
    custom(":FORMat[:TRACe][:DATA]", SCPI_SetDataFormat, SCPI_GetDataFormat),
    scpi_row::end(),
};

kra_cmd_t sweep_cont_cmd[] = {
    typed(":INITiate:CONTinuous", parm_sweep::set_continue, parm_sweep::get_continue, KRA_PARM_BOOL),
    scpi_row::end(),
};

// This is the on/off switch of parm_tg; its level and offset are in tg_cmd_list. The shortest
// header is :OUTP.
kra_cmd_t sense_tg_cmd[] = {
    typed(":OUTPut[:EXTernal][:STATe]", parm_tg::set_tgEn, parm_tg::get_tgEn, KRA_PARM_BOOL),
    scpi_row::end(),
};
