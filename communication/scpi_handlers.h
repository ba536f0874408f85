// The parser context's interface callbacks, the instrument's error list that "SYSTem:ERRor" reads, the
// mode commands and the text trimmers shared by the command handlers.
#pragma once

#include <cstdint>
#include <string>

#include "communication/SCPI/scpi.h"

extern scpi_interface_t scpi_interface;

// ---- interface callbacks ----
size_t SCPI_Write(scpi_t* context, const char* data, size_t len);
scpi_result_t SCPI_Flush(scpi_t* context);
int SCPI_Error(scpi_t* context, int_fast16_t err);
scpi_result_t SCPI_Control(scpi_t* context, scpi_ctrl_name_t ctrl, scpi_reg_val_t val);
scpi_result_t SCPI_Reset(scpi_t* context);

// ---- error list: 100 numbers, newest last; the oldest is dropped when full ----
constexpr int SCPI_ERR_LIST_SIZE = 100;
extern int16_t gSCPI_Err[SCPI_ERR_LIST_SIZE];
extern int16_t gSCPI_ErrIndex;
void Sys_Error(int err);
scpi_result_t SCPI_GetError(scpi_t* context);
scpi_result_t SCPI_SetError(scpi_t* context);

// ---- operation complete ----
// "*OPC?": every unit before it has completed by the time it runs, so it answers 1 at once, unless a
// single sweep is still to be published: then the answer waits for that sweep.
scpi_result_t SCPI_OpcQuery(scpi_t* context);
// "*WAI": while the single sweep "*OPC?" would wait for is still to be published, the commands its client
// sends after it, in the same message or later ones, run only once that sweep is published (or its wait
// is given up as a stalled "*OPC?" is); other clients' commands run meanwhile. Nothing pending: nothing
// is held.
scpi_result_t SCPI_Wai(scpi_t* context);

// ---- mode commands ----
extern const scpi_choice_def_t meas_mode[];
scpi_result_t SCPI_ModeSwitch(scpi_t* context);
scpi_result_t SCPI_GetMode(scpi_t* context);
scpi_result_t SCPI_ModeDefault(scpi_t* context);

// ---- screenshots ----
// The file name (without extension) a remote screenshot command asks for; empty for a local one. Written
// by the SCPI thread before it raises the screenshot event, read and emptied by the GUI thread.
extern std::string snapshot_file;

// ---- file content ----
// Configuration content armed by "SYSTem:CONFigure": only logged.
void SetConfig(scpi_t* context, const char* content, int size);

// ---- text ----
// Trims blanks, tabs, carriage returns and line feeds from both ends, in place.
void scpi_trim(char* text);
std::string string_trim(std::string& s);
