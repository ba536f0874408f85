// The tables of the front-panel keys, calibration, mass memory and screen capture, and the builders of
// their lists.
#include <cstring>

#include "communication/scpi_cmd_list.h"
#include "communication/scpi_row.h"
#include "communication/scpi_sa_handlers.h"
#include "communication/scpi_server.h"
#include "communication/scpi_system.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"

using scpi_row::custom;
using scpi_row::typed;

// Press rows, then lock rows, in the same key order; the tag is the key code.
kra_cmd_t key_cmd_list[] = {
    custom(":KEY:SETup", SCPI_Key, nullptr, nullptr, 136),
    custom(":KEY:MEAS", SCPI_Key, nullptr, nullptr, 135),
    custom(":KEY:MODe", SCPI_Key, nullptr, nullptr, 137),
    custom(":KEY:FREQ", SCPI_Key, nullptr, nullptr, 128),
    custom(":KEY:AMPT", SCPI_Key, nullptr, nullptr, 129),
    custom(":KEY:BW", SCPI_Key, nullptr, nullptr, 130),
    custom(":KEY:SWEEP", SCPI_Key, nullptr, nullptr, 131),
    custom(":KEY:TRACe", SCPI_Key, nullptr, nullptr, 132),
    custom(":KEY:MARKer", SCPI_Key, nullptr, nullptr, 133),
    custom(":KEY:PEAK", SCPI_Key, nullptr, nullptr, 134),
    custom(":KEY:TG", SCPI_Key, nullptr, nullptr, 138),
    custom(":KEY:AUTO", SCPI_Key, nullptr, nullptr, 143),
    custom(":KEY:SAVe", SCPI_Key, nullptr, nullptr, 142),
    custom(":KEY:SYSTem", SCPI_Key, nullptr, nullptr, 140),
    custom(":KEY:DEFAult", SCPI_Key, nullptr, nullptr, 144),
    custom(":KEY:SINGle", SCPI_Key, nullptr, nullptr, 145),
    custom(":KEY:TLOCk", SCPI_Key, nullptr, nullptr, 146),
    custom(":KEY:NUM0", SCPI_Key, nullptr, nullptr, 48),
    custom(":KEY:NUM1", SCPI_Key, nullptr, nullptr, 49),
    custom(":KEY:NUM2", SCPI_Key, nullptr, nullptr, 50),
    custom(":KEY:NUM3", SCPI_Key, nullptr, nullptr, 51),
    custom(":KEY:NUM4", SCPI_Key, nullptr, nullptr, 52),
    custom(":KEY:NUM5", SCPI_Key, nullptr, nullptr, 53),
    custom(":KEY:NUM6", SCPI_Key, nullptr, nullptr, 54),
    custom(":KEY:NUM7", SCPI_Key, nullptr, nullptr, 55),
    custom(":KEY:NUM8", SCPI_Key, nullptr, nullptr, 56),
    custom(":KEY:NUM9", SCPI_Key, nullptr, nullptr, 57),
    custom(":KEY:DOT", SCPI_Key, nullptr, nullptr, 46),
    custom(":KEY:SYMBol", SCPI_Key, nullptr, nullptr, 45),
    custom(":KEY:ESC", SCPI_Key, nullptr, nullptr, 27),
    custom(":KEY:BACKspace", SCPI_Key, nullptr, nullptr, 8),
    custom(":KEY:ENTER", SCPI_Key, nullptr, nullptr, 10),
    custom(":KEY:FKNLeft", SCPI_Key, nullptr, nullptr, 20),
    custom(":KEY:FKNRight", SCPI_Key, nullptr, nullptr, 19),
    custom(":KEY:UP", SCPI_Key, nullptr, nullptr, 17),
    custom(":KEY:DOWN", SCPI_Key, nullptr, nullptr, 18),
    custom(":KEY:LEFT", SCPI_Key, nullptr, nullptr, 20),
    custom(":KEY:RIGHt", SCPI_Key, nullptr, nullptr, 19),
    custom(":KEY:SETup:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 136),
    custom(":KEY:MEAS:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 135),
    custom(":KEY:MODe:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 137),
    custom(":KEY:FREQ:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 128),
    custom(":KEY:AMPT:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 129),
    custom(":KEY:BW:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 130),
    custom(":KEY:SWEEP:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 131),
    custom(":KEY:TRACe:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 132),
    custom(":KEY:MARKer:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 133),
    custom(":KEY:PEAK:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 134),
    custom(":KEY:TG:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 138),
    custom(":KEY:AUTO:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 143),
    custom(":KEY:SAVe:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 142),
    custom(":KEY:SYSTem:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 140),
    custom(":KEY:DEFAult:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 144),
    custom(":KEY:SINGle:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 145),
    custom(":KEY:TLOCk:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 146),
    custom(":KEY:NUM0:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 48),
    custom(":KEY:NUM1:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 49),
    custom(":KEY:NUM2:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 50),
    custom(":KEY:NUM3:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 51),
    custom(":KEY:NUM4:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 52),
    custom(":KEY:NUM5:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 53),
    custom(":KEY:NUM6:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 54),
    custom(":KEY:NUM7:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 55),
    custom(":KEY:NUM8:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 56),
    custom(":KEY:NUM9:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 57),
    custom(":KEY:DOT:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 46),
    custom(":KEY:SYMBol:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 45),
    custom(":KEY:ESC:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 27),
    custom(":KEY:BACKspace:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 8),
    custom(":KEY:ENTER:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 10),
    custom(":KEY:FKNLeft:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 20),
    custom(":KEY:FKNRight:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 19),
    custom(":KEY:UP:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 17),
    custom(":KEY:DOWN:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 18),
    custom(":KEY:LEFT:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 20),
    custom(":KEY:RIGHt:LOCK", SCPI_Lock, SCPI_GetLock, nullptr, 19),
    custom(":KEY:LOCK", nullptr, SCPI_GetAllLock, nullptr, 0),
    custom(":KEY:TG:LED", nullptr, SCPI_SingelLed, nullptr, 138),
    custom(":KEY:SINGle:LED", nullptr, SCPI_SingelLed, nullptr, 145),
    custom(":KEY:TLOCk:LED", nullptr, SCPI_SingelLed, nullptr, 146),
    custom(":KEY:LED", nullptr, SCPI_Led, nullptr, 0),
    scpi_row::end(),
};

// Appended with no parameter object, so the table holds custom rows alone: their handlers cannot
// count on the row for an object. A typed row works on a parameter object and belongs in one of
// the two tables below, which are appended with one. MAXPower can only be queried; the other three
// rows can only be set.
kra_cmd_t calib_cmd_list[] = {
    custom(":CALibration:MAXPower", nullptr, SCPI_calGetMaxPower),
    custom(":CALibration:CLEar", SCPI_calClear, nullptr),
    custom(":CALibration:RESult", SCPI_down_RF_calFile, nullptr),
    custom(":CALibration:RBW", SCPI_SetRBW, nullptr),
    scpi_row::end(),
};

// Typed and custom rows share this table because it is appended with ampt, which the typed rows
// for the reference level and the preamplifier need. IFCal:STATus? and TSCal:STATus? name the same
// handler and carry no tag, so the row does not tell it which of the two was asked.
kra_cmd_t calib_ampt_list[] = {
    typed(":CALibration:REF:LEVEL", parm_ampt::set_ampt_ref, parm_ampt::get_ref, KRA_PARM_DOUBLE, SCPI_UNIT_VDBM),
    custom(":CALibration:STARt", SCPI_calStart, nullptr),
    custom(":CALibration:VERif:STARt", SCPI_verifStart, nullptr),
    typed(":CALibration:AMPLifier", parm_ampt::set_preAmp, parm_ampt::get_preAmp, KRA_PARM_BOOL),
    custom(":CALibration:ATT", SCPI_Set_cal_Att, nullptr),
    custom(":CALibration:FILTer:STARt", SCPI_cal_IF_BAND_Start1, nullptr),
    custom(":CALibration:FILTer:Active", SCPI_cal_IF_BAND_Start2, nullptr),
    custom(":CALibration:FILTer:VERif:STARt", SCPI_cal_IF_BAND_verifStart, nullptr),
    custom(":CALibration:FILTer:RESult", SCPI_down_IF_BAND_filterFile, nullptr),
    custom(":CALibration:IFREQuency", SCPI_cal_RF_IF1_BAND, nullptr),
    custom(":CALibration:IFCal:STATus?", nullptr, SCPI_cal_RF_Status),
    custom(":CALibration:IFGain", SCPI_cal_RF_IF_gain, nullptr),
    custom(":CALibration:TSoUrce:STARt", SCPI_cal_RF_TG_Start, nullptr),
    custom(":CALibration:Tsource?", nullptr, SCPI_cal_RF_TG),
    custom(":CALibration:TSCal:STATus?", nullptr, SCPI_cal_RF_Status),
    scpi_row::end(),
};

// The start and stop rows use the accessors of parm_freq on the freq object, so a calibration
// command changes the same parameters as any other user of that object. The three custom rows have
// no query handler, so a value set through them cannot be read back by the same header.
kra_cmd_t calib_freq_list[] = {
    typed(":CALibration:STARt:FREQuency", parm_freq::set_start, parm_freq::get_start, KRA_PARM_DOUBLE, SCPI_UNIT_HERTZ),
    typed(":CALibration:STOP:FREQuency", parm_freq::set_stop, parm_freq::get_stop, KRA_PARM_DOUBLE, SCPI_UNIT_HERTZ),
    custom(":CALibration:FREQuency", SCPI_Set_cal_freq, nullptr),
    custom(":CALibration:CENTer:FREQuency", SCPI_Set_center_freq, nullptr),
    custom(":CALibration:SPAN", SCPI_Set_cal_Span, nullptr),
    scpi_row::end(),
};

// The one mass memory table that goes into the list of SA, EMI and AD alike; a row added here
// therefore appears in all three modes. Both rows are actions without a query.
kra_cmd_t mem_state_list[] = {
    custom(":MMEMory:LOAD:STATe", SCPI_LoadState, nullptr),
    custom(":MMEMory:STORe:STATe", SCPI_SaveState, nullptr),
    scpi_row::end(),
};

// Added for SA and EMI but not for AD, so a command that AD needs as well does not belong here.
// Its handlers serve both modes and must cope with either one being active.
kra_cmd_t mem_cmd_list[] = {
    custom(":MMEMory:LOAD:CORRection", SCPI_LoadCorr, nullptr),
    custom(":MMEMory:LOAD:LIMit", SCPI_LoadLimit, nullptr),
    custom(":MMEMory:LOAD:TRACe", SCPI_LoadTrace, nullptr),
    custom(":MMEMory:STORe:SCReen", SCPI_SaveScreen, nullptr),
    custom(":MMEMory:STORe:TRACe", SCPI_SaveTrace, nullptr),
    custom(":MMEMory:STORe:CORRection", SCPI_SaveCorr, nullptr),
    custom(":MMEMory:STORe:LIMit", SCPI_SaveLimit, nullptr),
    scpi_row::end(),
};

// Added for EMI alone, after the two tables above. LOAD and STORe come in pairs here, one pair for
// SCAN and one for SLISt.
kra_cmd_t mem_emi_list[] = {
    custom(":MMEMory:LOAD:SCAN", SCPI_LoadScan, nullptr),
    custom(":MMEMory:LOAD:SLISt", SCPI_LoadSList, nullptr),
    custom(":MMEMory:STORe:SCAN", SCPI_SaveScan, nullptr),
    custom(":MMEMory:STORe:SLISt", SCPI_SaveSList, nullptr),
    scpi_row::end(),
};

// Query only, since the set handler is null. The row has a table of its own, apart from DATA
// below, so that either can be added to a list without the other.
kra_cmd_t disp_get_bmp_cmd[] = {
    custom(":DISPlay:ZBmp", nullptr, SCPI_GetVideo),
    scpi_row::end(),
};

// Also query only. The end row must stay last, as in the other tables, because list_append is
// handed no row count.
kra_cmd_t disp_get_data_cmd[] = {
    custom(":DISPlay:DATA", nullptr, SCPI_GetDispData),
    scpi_row::end(),
};

// Builds the calibration list from three tables, each with the object its typed rows work on. It
// starts from an empty list, so calling it again rebuilds the same rows instead of adding them a
// second time.
void scpi_server::init_calib_cmd() {
  // The count has to go back to zero before the first append, since it is handed to each call as
  // the place to go on from.
  calib_cnt = 0;
  // Clears rows left from an earlier build. The sizeof covers the whole list only while
  // kra_calib_cmd_list is an array member; if it became a pointer, just the first few bytes would
  // be cleared.
  std::memset(kra_calib_cmd_list, 0, sizeof kra_calib_cmd_list);
  // The three tables bring 4, 15 and 5 rows, 24 in all without their end rows; the array must have
  // room for them, and for any row added later.
  list_append(kra_calib_cmd_list, calib_cnt, calib_cmd_list, nullptr);
  // The object must fit the class named in the typed rows: set_ampt_ref and set_preAmp belong to
  // parm_ampt, so this table goes with ampt and the next one with freq.
  list_append(kra_calib_cmd_list, calib_cnt, calib_ampt_list, ampt);
  list_append(kra_calib_cmd_list, calib_cnt, calib_freq_list, freq);
}

// Fills the key list from a single table, again from an empty start so that a repeated call adds
// no duplicates.
void scpi_server::init_key_cmd() {
  key_cnt = 0;
  std::memset(kra_key_cmd_list, 0, sizeof kra_key_cmd_list);
  // No object is needed, because a key row tells its handler the key through the tag. The table
  // has 38 press rows, 38 lock rows and 5 for the overall lock state and the LEDs, 81 in all.
  // FKNLeft and LEFT both carry 20, FKNRight and RIGHt both 19, so the tag does not tell these
  // pairs apart.
  list_append(kra_key_cmd_list, key_cnt, key_cmd_list, nullptr);
}

// Builds one mass memory list per mode, with the mode number as index into both the lists and
// their counts. By the tables below SA ends up with 9 rows, EMI with 13 and AD with 2.
void scpi_server::init_mem_cmd() {
  // Both arrays are cleared whole, not just the modes filled below, so a mode that gets no table
  // keeps a count of zero and an empty list.
  std::memset(mem_cnt, 0, sizeof mem_cnt);
  std::memset(kra_mem_list, 0, sizeof kra_mem_list);
  // SA, EMI and AD are used directly as array indexes, so their values must stay below the size of
  // mem_cnt and kra_mem_list. Each mode counts its own rows; one shared counter would leave gaps
  // in the later lists.
  for (int m : {SA, EMI, AD}) list_append(kra_mem_list[m], mem_cnt[m], mem_state_list, nullptr);
  for (int m : {SA, EMI}) list_append(kra_mem_list[m], mem_cnt[m], mem_cmd_list, nullptr);
  // EMI receives all three tables: 2 state rows, 7 common rows and these 4.
  list_append(kra_mem_list[EMI], mem_cnt[EMI], mem_emi_list, nullptr);
}
