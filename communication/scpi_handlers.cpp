// Interface callbacks, error list, mode commands and trimmers: see scpi_handlers.h.
#include "communication/scpi_handlers.h"

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "parameter/base/parm_base.h"
#include "parameter/parm_system/parm_system.h"

#include <cstdio>
#include <cstring>

scpi_interface_t scpi_interface = {SCPI_Error, SCPI_Write, SCPI_Control, SCPI_Flush, SCPI_Reset};

int16_t gSCPI_Err[SCPI_ERR_LIST_SIZE] = {};
int16_t gSCPI_ErrIndex = 0;
std::string snapshot_file;

namespace {
bool is_trim(char c) { return c == '\r' || c == '\t' || c == '\n' || c == ' '; }

parm_system* server_system(scpi_t* context) {
  auto* server = context ? static_cast<scpi_server*>(context->parent) : nullptr;
  return server ? server->parm_sys : nullptr;
}
}  // namespace

// ---- interface callbacks ----

size_t SCPI_Write(scpi_t*, const char* data, size_t len) {
  // Anything longer than the buffer is cut there by the buffer itself, which logs the overflow.
  if (len > static_cast<size_t>(SCPI_TXBUF_SIZE) + 1) len = static_cast<size_t>(SCPI_TXBUF_SIZE) + 1;
  return scpi_msg_reponse_write(data, static_cast<int>(len)) == 0 ? len : 0;
}

scpi_result_t SCPI_Flush(scpi_t*) { return SCPI_RES_OK; }

namespace {
constexpr scpi_reg_val_t kStbErrorQueue = 4;

// The status byte's error bit says whether the list ":SYST:ERR?" reads holds an entry.
void error_bit_follow_list(scpi_t* context) {
  if (!context) return;
  if (gSCPI_ErrIndex > 0)
    SCPI_RegSetBits(context, SCPI_REG_STB, kStbErrorQueue);
  else
    SCPI_RegClearBits(context, SCPI_REG_STB, kStbErrorQueue);
}
}  // namespace

int SCPI_Error(scpi_t* context, int_fast16_t err) {
  // 0: the engine emptied its queue ("*CLS"), which empties the list as well; it is no entry of its own.
  if (err == 0)
    gSCPI_ErrIndex = 0;
  else
    Sys_Error(static_cast<int>(err));
  error_bit_follow_list(context);
  return SCPI_RES_OK;
}

scpi_result_t SCPI_Control(scpi_t*, scpi_ctrl_name_t ctrl, scpi_reg_val_t val) {
  if (ctrl == SCPI_CTRL_SRQ)
    std::fprintf(stderr, "**SRQ: 0x%X (%d)\r\n", val, val);
  else
    std::fprintf(stderr, "**CTRL %02x: 0x%X (%d)\r\n", ctrl, val, val);
  return SCPI_RES_OK;
}

namespace {
// The preset of the mode open for the client when its command runs.
void preset_open_mode(scpi_t* context) {
  parm_system* sys = server_system(context);
  if (sys && sys->app_parm)
    sys->preset_mode(static_cast<MODE>(__atomic_load_n(&sys->app_parm->mode, __ATOMIC_ACQUIRE)));
  else
    parm_base::event_add(PARM_EVENT_MODE_PRESET);
}
}  // namespace

scpi_result_t SCPI_Reset(scpi_t* context) {
  preset_open_mode(context);
  return SCPI_RES_OK;
}

// ---- error list ----

void Sys_Error(int err) {
  if (gSCPI_ErrIndex >= SCPI_ERR_LIST_SIZE) {
    std::memmove(gSCPI_Err, gSCPI_Err + 1, (SCPI_ERR_LIST_SIZE - 1) * sizeof gSCPI_Err[0]);
    gSCPI_ErrIndex = SCPI_ERR_LIST_SIZE - 1;
  }
  gSCPI_Err[gSCPI_ErrIndex++] = static_cast<int16_t>(err);
}

scpi_result_t SCPI_GetError(scpi_t* context) {
  int16_t err = 0;
  if (gSCPI_ErrIndex > 0) err = gSCPI_Err[--gSCPI_ErrIndex];
  error_bit_follow_list(context);
  char text[100];
  int n = std::snprintf(text, sizeof text, "%d,\"%s\"", err, SCPI_ErrorTranslate(err));
  if (n < 0) n = 0;
  if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
  SCPI_ResultCharacters(context, text, static_cast<size_t>(n));
  return SCPI_RES_OK;
}

scpi_result_t SCPI_SetError(scpi_t* context) {
  gSCPI_ErrIndex = 0;
  error_bit_follow_list(context);
  return SCPI_RES_OK;
}

// ---- mode commands ----

const scpi_choice_def_t meas_mode[] = {{"SA", SA}, {"VSA", VSA}, {"EMI", EMI}, {"AD", AD}, {nullptr, 0}};

scpi_result_t SCPI_ModeSwitch(scpi_t* context) {
  int32_t mode = 0;
  if (!SCPI_ParamChoice(context, meas_mode, &mode, true)) {
    SCPI_Error(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  parm_system* sys = server_system(context);
  // The next unit waits until the GUI thread has built the mode's objects (scpi_server::begin_unit).
  if (sys && sys->app_parm) sys->mode_switch(static_cast<MODE>(mode));
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetMode(scpi_t* context) {
  parm_system* sys = server_system(context);
  int mode = sys && sys->app_parm ? __atomic_load_n(&sys->app_parm->mode, __ATOMIC_ACQUIRE) : SA;
  if (mode > RTSA) mode = SA;
  // The real-time mode cannot be chosen remotely and has no name in the list.
  const char* name = mode == RTSA ? "RTSA" : "SA";
  for (const scpi_choice_def_t* c = meas_mode; c->name; ++c) {
    if (c->tag == mode) name = c->name;
  }
  SCPI_ResultCharacters(context, name, std::strlen(name));
  return SCPI_RES_OK;
}

scpi_result_t SCPI_ModeDefault(scpi_t* context) {
  preset_open_mode(context);
  return SCPI_RES_OK;
}

// ---- text ----

void scpi_trim(char* text) {
  if (!text || !*text) return;
  size_t len = std::strlen(text);
  size_t start = 0;
  while (start < len && is_trim(text[start])) ++start;
  while (len > start && is_trim(text[len - 1])) --len;
  std::memmove(text, text + start, len - start);
  text[len - start] = '\0';
}

std::string string_trim(std::string& s) {
  size_t start = 0;
  size_t end = s.size();
  while (start < end && is_trim(s[start])) ++start;
  while (end > start && is_trim(s[end - 1])) --end;
  s = s.substr(start, end - start);
  return s;
}

// ---- file content ----

void SetConfig(scpi_t*, const char* content, int size) {
  std::fprintf(stderr, "[scpi-INFO] f:%s,l:%d,set system config:%s, %d\r\n", __func__, __LINE__,
               content ? content : "", size);
}
