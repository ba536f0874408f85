// The handlers of the instrument-wide command rows: system settings and the network, state files and
// identity, calibration, front-panel keys and locks, touch, screen capture and the mass-memory commands;
// and the seam through which the state and memory commands start the save and recall tasks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "communication/SCPI/scpi.h"

// ---- save and recall tasks ----
namespace scpi_files {

// Kinds of the save and recall tasks the memory commands start.
enum kind_t : uint8_t {
  SAVE_TYPE_STATE = 0,
  SAVE_TYPE_TRACE_STATE = 1,
  SAVE_TYPE_LIMIT = 3,
  SAVE_TYPE_CORR = 4,
  SAVE_TYPE_SCAN = 5,
  SAVE_TYPE_SIG = 6,
};

// What the commands call: the task starters (path, kind, data, index) and the name pop-ups. The program
// binds the save/recall window's (its starters also have the server hold the next command until the load
// or store has ended, scpi_server::file_task_started); tests and the fuzzer put recorders in their place.
struct hooks_t {
  // Before a store looks whether its file exists: waits, within the unit's hold bound, until no save runs
  // (one may be creating that very file); false when one still does. Empty: no save ever runs.
  std::function<bool()> save_idle;
  // Starts a store at once, right after save_idle held; the program's hook posts -250 when a panel save
  // started meanwhile.
  std::function<void(const std::string& path, uint8_t kind, uint8_t data, uint8_t index)> save_task;
  std::function<void(const std::string& path, uint8_t kind, uint8_t data, uint8_t index)> load_task;
  std::function<void(const char* name)> hint_name_invalid;
  std::function<void(const char* name)> hint_exists;
};
// The hooks in force (the program's unless replaced). Set before the dispatch thread runs a command.
hooks_t& hooks();
// The program's own hooks again.
void bind_default_hooks();

// The folder of a kind ("/state" ...) under <disk 0>/<model>; empty without a first disk.
std::string kind_folder(const char* sub);
// A remote store of name (already checked) into dir: once no save runs (save_idle; past its bound -250 is
// posted and nothing starts) dir is made, a name that exists there is refused with its pop-up and -224,
// and otherwise the store starts (save_task).
scpi_result_t store(scpi_t* context, const std::string& dir, const std::string& name, uint8_t kind, uint8_t index);
// The name rule of remote file names: fs::name_valid and shorter than 32 characters.
bool remote_name_valid(const char* name);

}  // namespace scpi_files

// ---- system settings and the network ----
extern const scpi_choice_def_t ChoiceLanguage[];
extern const scpi_choice_def_t time_format[];
extern const scpi_choice_def_t poweron_sel[];
extern const scpi_choice_def_t pic_format[];
scpi_result_t SCPI_SetLANGuage(scpi_t* context);
scpi_result_t SCPI_GetLANGuage(scpi_t* context);
scpi_result_t SCPI_SetTimeFormat(scpi_t* context);
scpi_result_t SCPI_GetTimeFormat(scpi_t* context);
scpi_result_t SCPI_SetBRIGhtness(scpi_t* context);
scpi_result_t SCPI_GetBRIGhtness(scpi_t* context);
scpi_result_t SCPI_SetVolume(scpi_t* context);
scpi_result_t SCPI_GetVolume(scpi_t* context);
scpi_result_t SCPI_SetPowerOn(scpi_t* context);
scpi_result_t SCPI_GetPowerOn(scpi_t* context);
scpi_result_t SCPI_SetHDMISw(scpi_t* context);
scpi_result_t SCPI_GetHDMISw(scpi_t* context);
scpi_result_t SCPI_SetPicFormat(scpi_t* context);
scpi_result_t SCPI_GetPicFormat(scpi_t* context);
scpi_result_t SCPI_SetAdapterSw(scpi_t* context);
scpi_result_t SCPI_GetAdapterSw(scpi_t* context);
scpi_result_t SCPI_SetDhcpSw(scpi_t* context);
scpi_result_t SCPI_GetDhcpSw(scpi_t* context);
scpi_result_t SCPI_SetIPAddr(scpi_t* context);
scpi_result_t SCPI_GetIPAddr(scpi_t* context);
scpi_result_t SCPI_SetIPMask(scpi_t* context);
scpi_result_t SCPI_GetIPMask(scpi_t* context);
scpi_result_t SCPI_SetIPGate(scpi_t* context);
scpi_result_t SCPI_GetIPGate(scpi_t* context);
scpi_result_t SCPI_GetLANState(scpi_t* context);
scpi_result_t SCPI_GetMAC(scpi_t* context);
scpi_result_t SCPI_GetUSBState(scpi_t* context);
scpi_result_t SCPI_GetMouseState(scpi_t* context);
scpi_result_t SCPI_GetKbdState(scpi_t* context);
scpi_result_t SCPI_GetTemperature(scpi_t* context);
scpi_result_t SCPI_SetSysTime(scpi_t* context);
scpi_result_t SCPI_GetSysTime(scpi_t* context);
scpi_result_t SCPI_SetSysDate(scpi_t* context);
scpi_result_t SCPI_GetSysDate(scpi_t* context);

// ---- state, identity and status ----
scpi_result_t SCPI_SaveStateFile(scpi_t* context, const char* name);
scpi_result_t SCPI_LoadStateFile(scpi_t* context, const char* name);
scpi_result_t SCPI_SAVState(scpi_t* context);
scpi_result_t SCPI_RCLState(scpi_t* context);
scpi_result_t SCPI_Trigger(scpi_t* context);
scpi_result_t SCPI_TstQuery(scpi_t* context);
scpi_result_t SCPI_PriviteIdnQ(scpi_t* context);
scpi_result_t SCPI_ReadInfo(scpi_t* context);
scpi_result_t SCPI_GetConfig(scpi_t* context);
scpi_result_t SCPI_SetConfig(scpi_t* context);
scpi_result_t SCPI_IOTEST(scpi_t* context);
scpi_result_t SCPI_default(scpi_t* context);
constexpr size_t SCPI_IOTEST_SIZE = 10485760;

// ---- calibration ----
extern const scpi_choice_def_t Cal_status[];
scpi_result_t SCPI_calStart(scpi_t* context);
scpi_result_t SCPI_verifStart(scpi_t* context);
scpi_result_t SCPI_cal_IF_BAND_Start1(scpi_t* context);
scpi_result_t SCPI_cal_IF_BAND_Start2(scpi_t* context);
scpi_result_t SCPI_cal_IF_BAND_verifStart(scpi_t* context);
scpi_result_t SCPI_SetRBW(scpi_t* context);
scpi_result_t SCPI_Set_cal_Att(scpi_t* context);
scpi_result_t SCPI_Set_cal_freq(scpi_t* context);
scpi_result_t SCPI_Set_center_freq(scpi_t* context);
scpi_result_t SCPI_Set_cal_Span(scpi_t* context);
scpi_result_t SCPI_calGetMaxPower(scpi_t* context);
scpi_result_t SCPI_cal_RF_IF1_BAND(scpi_t* context);
scpi_result_t SCPI_cal_RF_IF_gain(scpi_t* context);
scpi_result_t SCPI_cal_RF_TG_Start(scpi_t* context);
scpi_result_t SCPI_cal_RF_Status(scpi_t* context);
scpi_result_t SCPI_cal_RF_TG(scpi_t* context);
scpi_result_t SCPI_calClear(scpi_t* context);
scpi_result_t SCPI_down_RF_calFile(scpi_t* context);
scpi_result_t SCPI_down_IF_BAND_filterFile(scpi_t* context);
// The status query's reads: at most `reads`, `gap_ms` apart (500 and 100 in the program).
void scpi_cal_status_bound(int reads, int gap_ms);
// How long a calibration start waits for the swept mode to be built (10000 ms in the program).
void scpi_cal_swept_bound(int ms);

// ---- keys, locks, LEDs, touch and screen ----
extern const scpi_choice_def_t mouse_action[];
scpi_result_t SCPI_Lock(scpi_t* context);
scpi_result_t SCPI_GetLock(scpi_t* context);
scpi_result_t SCPI_GetAllLock(scpi_t* context);
scpi_result_t SCPI_SetInputLock(scpi_t* context);
scpi_result_t SCPI_GetInputLock(scpi_t* context);
scpi_result_t SCPI_SingelLed(scpi_t* context);
scpi_result_t SCPI_Led(scpi_t* context);
scpi_result_t SCPI_Touch(scpi_t* context);
scpi_result_t SCPI_GetVideo(scpi_t* context);
scpi_result_t SCPI_GetDispData(scpi_t* context);
// The ":DISPlay:ZBmp" answer for a BMP file: "#9", L + 4 in nine digits, the L bytes of its LZO1X-1
// compression, 89 AB CD EF and CRLF, written at out when it fits `room` bytes. Its length, or -1 when
// the compression fails or the answer does not fit (nothing is written past room).
long scpi_zbmp_frame(const uint8_t* bmp, size_t size, char* out, size_t room);

// ---- mass memory ----
scpi_result_t SCPI_LoadState(scpi_t* context);
scpi_result_t SCPI_SaveState(scpi_t* context);
scpi_result_t SCPI_LoadCorr(scpi_t* context);
scpi_result_t SCPI_SaveCorr(scpi_t* context);
scpi_result_t SCPI_LoadLimit(scpi_t* context);
scpi_result_t SCPI_SaveLimit(scpi_t* context);
scpi_result_t SCPI_LoadTrace(scpi_t* context);
scpi_result_t SCPI_SaveTrace(scpi_t* context);
scpi_result_t SCPI_LoadScan(scpi_t* context);
scpi_result_t SCPI_SaveScan(scpi_t* context);
scpi_result_t SCPI_LoadSList(scpi_t* context);
scpi_result_t SCPI_SaveSList(scpi_t* context);
scpi_result_t SCPI_SaveScreen(scpi_t* context);
