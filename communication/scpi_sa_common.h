// What the swept-analyzer data handlers share: the active mode's parameter objects, the error record,
// the raw list text of a command and the guarded read of the open SA window.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "communication/SCPI/scpi.h"
#include "communication/scpi_handlers.h"
#include "parameter/param_storager/parm_app.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace sa_remote {

// The active mode's object of a member of the system-parameter object; null without one. The GUI thread
// replaces them on a mode change.
template <class T>
T* object(T* parm_system::*member) {
  parm_system* s = parm_system::getInstance();
  return s ? __atomic_load_n(&(s->*member), __ATOMIC_ACQUIRE) : nullptr;
}

// Records an error the handler found itself (the instrument's error list only).
inline void record(scpi_t* context, int err) { SCPI_Error(context, err); }

// The text of the running command's parameters, from the first to the end of this command (up to ";" or
// the line end), all marked read. False without a parameter (-109 recorded, "illegel parameters." logged).
bool take_list_text(scpi_t* context, const char* func, int line, std::string* text);

// Marks the running command's parameters read: a refused list or load leaves nothing over for the engine
// to report as an unexpected parameter.
inline void skip_params(scpi_t* context) {
  lex_state_t* lex = &context->param_list.lex_state;
  if (lex->buffer) lex->pos = lex->buffer + lex->len;
}

// A query that takes no parameter was sent with one: -108 for the command, which answers nothing (the
// parameter may name another item than the one the answer would be about). True when refused.
inline bool refuse_stray_parameter(scpi_t* context) {
  if (!SCPI_ParamRemaining(context)) return false;
  SCPI_ErrorPush(context, SCPI_ERROR_PARAMETER_NOT_ALLOWED);
  return true;
}

// The mode of the parameter objects the rows reach (SA without a system object). The GUI thread sets it
// under the model lock when it rebuilds them.
inline MODE open_mode() {
  parm_system* s = parm_system::getInstance();
  if (!s) return SA;
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  return s->class_type <= RTSA ? s->class_type : SA;
}

// Runs f(window, result) under the mode-window guard while a window of `mode` with a result buffer of at
// least `size` bytes is open; false otherwise (f not run). Another mode's window holds another record, so
// it is never read as this one.
template <class F>
bool with_result(MODE mode, size_t size, F&& f) {
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  if (!w || !w->mtd_rst_data || w->mtd_rst_size < size || w->wnd_mode_type != mode) return false;
  f(w, w->mtd_rst_data);
  return true;
}

template <class F>
bool with_sa_result(size_t size, F&& f) {
  return with_result(SA, size, std::forward<F>(f));
}

}  // namespace sa_remote

#ifndef SCPI_ERRO
#define SCPI_ERRO(fmt, ...) std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d," fmt, __func__, __LINE__, ##__VA_ARGS__)
#endif
