// Trace data and format commands of the swept analyzer (reading a trace of the open window's last result,
// loading a trace, the transfer format, trace math) and the remote key press.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "communication/IEEE754/ieee754.h"
#include "communication/scpi_sa_common.h"
#include "communication/scpi_sa_data.h"
#include "communication/scpi_sa_handlers.h"
#include "hardware/dev_input_module.h"
#include "measure/mtd_result.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_trace.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/sa/parm_sa_trace.h"

using sa_remote::object;
using sa_remote::record;

std::atomic<int> sa_data_format{FORMAT_ASCII};
void* (*sa_trace_alloc)(size_t) = &std::malloc;

namespace {

const scpi_choice_def_t data_format_recv[] = {{"ASCii", FORMAT_ASCII}, {"REAL32", FORMAT_REAL32},
                                              {"REAL64", FORMAT_REAL64}, {nullptr, 0}};
const scpi_choice_def_t data_format_send[] = {{"ASC8", FORMAT_ASCII}, {"REAL32", FORMAT_REAL32},
                                              {"REAL64", FORMAT_REAL64}, {nullptr, 0}};
const scpi_choice_def_t trace_idx[] = {{"TRACE1", 0}, {"TRACE2", 1}, {"TRACE3", 2}, {"TRACE4", 3},
                                       {"TRACE5", 4}, {"TRACE6", 5}, {nullptr, 0}};
const scpi_choice_def_t math_type[] = {{"OFF", 0},   {"PDIFference", 1}, {"PSUM", 2}, {"LDIFference", 3},
                                       {"LOFFset", 4}, {nullptr, 0}};

struct free_deleter {
  void operator()(void* p) const { std::free(p); }
};

uint32_t clamp_points(uint32_t n) {
  if (n < 1) return 1;
  return n > MTD_TRACE_PTS_MAX ? MTD_TRACE_PTS_MAX : n;
}

// Points of the active mode's sweep.
uint32_t sweep_points() {
  // Under the lock the GUI thread replaces the mode objects under.
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  parm_sweep* s = object(&parm_system::sw);
  if (!s || !s->sw) return 1;
  return clamp_points(s->sw->points);
}

// Points of the EMI scan over its enabled ranges; *defaulted: the measure setup was defaulted and no scan
// has been shown since (the chart draws no trace then).
uint32_t scan_points(bool* defaulted) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  auto* m = dynamic_cast<parm_emi_measure*>(object(&parm_system::meas));
  *defaulted = m && m->m_meas_t && m->m_meas_t->emi.isDefault;
  if (!m || !m->m_scan) return 1;
  return clamp_points(m->m_scan->sw_info().all_pts);
}

// Eight bit characters, most significant first; -1 for any other character.
int bits_to_byte(const char* bits) {
  int v = 0;
  for (int i = 0; i < 8; ++i) {
    if (bits[i] != '0' && bits[i] != '1') return -1;
    v = (v << 1) | (bits[i] - '0');
  }
  return v;
}

}  // namespace

// ---- coders ----

bool trace_answer_build(const float* values, uint32_t n, int format, std::string* out) {
  // Every form resizes *out to its answer: a string kept from the last answer of the same size is not
  // filled again first.
  switch (format) {
    case FORMAT_ASCII: {
      // "%-13.6e" only pads with blanks, which the answer drops: the plain form gives the same text. A
      // point without a reading (an infinity or not a number) goes out as 9.91e37 with its sign, which
      // every client parses.
      out->resize(static_cast<size_t>(n) * 16);
      char* p = &(*out)[0];
      char* const begin = p;
      for (uint32_t i = 0; i < n; ++i) {
        if (i) *p++ = ',';
        double v = values[i];
        if (!std::isfinite(v)) v = std::copysign(9.91e37, v);
        int len = std::snprintf(p, 16, "%.6e", v);
        p += len > 0 ? (len < 16 ? len : 15) : 0;
      }
      out->resize(static_cast<size_t>(p - begin));
      return true;
    }
    case FORMAT_REAL32:
      out->resize(static_cast<size_t>(n) * 4);
      IEEE754_binary32_encode_array(values, n, reinterpret_cast<uint8_t*>(&(*out)[0]));
      return true;
    case FORMAT_REAL64:
      out->resize(static_cast<size_t>(n) * 8);
      IEEE754_binary64_encode_floats(values, n, reinterpret_cast<uint8_t*>(&(*out)[0]));
      return true;
    default:
      out->clear();
      return false;
  }
}

int trace_block_decode(const char* text, size_t len, int format, uint32_t n, float* out) {
  const size_t width = format == FORMAT_REAL32 ? 32 : format == FORMAT_REAL64 ? 64 : 0;
  if (!text || width == 0 || len < 2 || text[0] != '#' || text[1] < '1' || text[1] > '9')
    return SCPI_ERROR_ILLEGAL_PARAMETER_VALUE;
  const size_t digits = static_cast<size_t>(text[1] - '0');
  if (len < 2 + digits) return SCPI_ERROR_ILLEGAL_PARAMETER_VALUE;
  size_t body = 0;
  for (size_t i = 0; i < digits; ++i) {
    const char c = text[2 + i];
    if (c < '0' || c > '9') return SCPI_ERROR_ILLEGAL_PARAMETER_VALUE;
    body = body * 10 + static_cast<size_t>(c - '0');
  }
  if (len != digits + 2 + body || body != static_cast<size_t>(n) * width) return SCPI_ERROR_ILLEGAL_PARAMETER_VALUE;
  const char* data = text + 2 + digits;
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t bytes[8];
    for (size_t b = 0; b < width / 8; ++b) {
      int v = bits_to_byte(data + k * width + b * 8);
      if (v < 0) return SCPI_ERROR_ILLEGAL_PARAMETER_VALUE;
      bytes[b] = static_cast<uint8_t>(v);
    }
    out[k] = width == 32 ? IEEE754_binary32_decode(bytes) : static_cast<float>(IEEE754_binary64_decode(bytes));
  }
  return 0;
}

// ---- format ----

scpi_result_t SCPI_SetDataFormat(scpi_t* context) {
  int32_t format = 0;
  if (!SCPI_ParamChoice(context, data_format_recv, &format, true)) {
    record(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  sa_data_format = format;
  return SCPI_RES_OK;
}

scpi_result_t SCPI_GetDataFormat(scpi_t* context) {
  int format = sa_data_format;
  if (format < 0) sa_data_format = format = FORMAT_ASCII;
  const char* name = data_format_send[0].name;
  for (const scpi_choice_def_t* c = data_format_send; c->name; ++c) {
    if (c->tag == format) name = c->name;
  }
  SCPI_ResultCharacters(context, name, std::strlen(name));
  return SCPI_RES_OK;
}

// ---- trace query ----

scpi_result_t SCPI_GetTraceData(scpi_t* context) {
  if (sa_remote::refuse_stray_parameter(context)) return SCPI_RES_ERR;
  // The open window of the rows' own mode: an EMI result is larger than the common record it starts with.
  const MODE mode = sa_remote::open_mode();
  const size_t size = mode == EMI ? sizeof(mtd_emi_result) : sizeof(mtd_result_t);
  if (!sa_remote::with_result(mode, size, [](wnd_mode*, mtd_result_t*) {})) {
    record(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  int32_t t = 0;
  if (getTrace(context, &t) != SCPI_RES_OK) return SCPI_RES_ERR;  // its -108 is the only effect
  if (t < 0 || t >= static_cast<int32_t>(MTD_TRACE_NUM)) {
    record(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  bool defaulted = false;
  const uint32_t n = mode == EMI ? scan_points(&defaulted) : sweep_points();
  // Kept from answer to answer: a trace is up to 160 kB as values and 320 kB as its answer, and blocks
  // of that size would be mapped and unmapped for every query.
  thread_local std::vector<float> values;
  thread_local std::string body;
  values.resize(n);
  // The window may have closed or changed mode since the check above. Only the copy runs under the
  // window's guard; the answer is built after it.
  if (!sa_remote::with_result(mode, size, [&](wnd_mode*, mtd_result_t* r) {
        // What the window holds may still be the scan from before the defaults: like the chart, the
        // answer holds no reading then. A sweep of another point count than the one in force (its first
        // points, or its points and the tail of an older, longer sweep behind them) is no measurement of
        // this trace: every point reads as not measured until a sweep of the current count is published.
        if (mode == EMI ? defaulted : r->info.set.sweep.points != n)
          std::fill(values.begin(), values.end(),
                    mode == EMI ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN());
        else
          std::memcpy(values.data(), r->trace[t].buff, n * sizeof(float));
      })) {
    record(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  if (!trace_answer_build(values.data(), n, sa_data_format, &body)) return SCPI_RES_OK;
  SCPI_ResultArbitraryBlock(context, body.data(), body.size());
  return SCPI_RES_OK;
}

// ---- trace load ----

namespace {

// The text of a binary load's parameter as sent: a quoted string without its quotes, an arbitrary block
// with its header.
void block_text(const scpi_token_t& t, const lex_state_t& lex, const char** text, size_t* len) {
  *text = t.ptr;
  *len = static_cast<size_t>(t.len);
  if (t.type != SCPI_TOKEN_ARBITRARY_BLOCK_PROGRAM_DATA) return;
  // The header: "#", one digit and at most nine length digits before the data.
  const ptrdiff_t room = t.ptr - lex.buffer;
  for (ptrdiff_t back = 1; back <= 11 && back <= room; ++back) {
    if (t.ptr[-back] == '#') {
      *len += static_cast<size_t>(back);
      *text = t.ptr - back;
      return;
    }
  }
}

// Converts the ASCII list of the running command, from its first parameter to the end of the command
// (all marked read), into exactly n values. 0, or the error to record.
int ascii_values(scpi_t* context, const scpi_token_t& first, uint32_t n, float* out) {
  lex_state_t* lex = &context->param_list.lex_state;
  char* end = lex->buffer + lex->len;
  std::string text(first.ptr, static_cast<size_t>(end - first.ptr));
  sa_remote::skip_params(context);
  uint32_t count = 0;
  size_t pos = 0;
  for (;;) {
    size_t comma = text.find(',', pos);
    if (count < n) {
      std::string field = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      out[count] = static_cast<float>(std::strtod(field.c_str(), nullptr));
    }
    ++count;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return count == n ? 0 : SCPI_ERROR_ILLEGAL_PARAMETER_VALUE;
}

}  // namespace

scpi_result_t SCPI_SetTraceData(scpi_t* context) {
  int32_t t = 0;
  if (getTrace(context, &t) != SCPI_RES_OK) {  // its -108 is the only effect
    sa_remote::skip_params(context);
    return SCPI_RES_ERR;
  }
  if (t < 0 || t >= static_cast<int32_t>(TRACE_MAX)) {
    record(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    sa_remote::skip_params(context);
    return SCPI_RES_ERR;
  }
  scpi_token_t first;
  if (!SCPI_Parameter(context, &first, true)) {
    record(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  parm_system* sys = parm_system::getInstance();
  if (!sys || !sys->app_parm) {
    record(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  uint32_t n;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    n = clamp_points(rec(sys->app_parm->parm_SA).sw.base.points);
  }
  std::vector<float> values(n);
  const int format = sa_data_format;
  int err;
  if (format == FORMAT_ASCII) {
    err = ascii_values(context, first, n, values.data());
  } else if (format == FORMAT_REAL32 || format == FORMAT_REAL64) {
    const char* text = nullptr;
    size_t len = 0;
    block_text(first, context->param_list.lex_state, &text, &len);
    err = trace_block_decode(text, len, format, n, values.data());
  } else {
    err = SCPI_ERROR_EXECUTION_ERROR;
  }
  if (err) {
    record(context, err);
    return SCPI_RES_ERR;
  }

  // From the C heap: the engine that finally receives it releases it with free.
  std::unique_ptr<mtd_trace_t, free_deleter> staged(static_cast<mtd_trace_t*>(sa_trace_alloc(sizeof(mtd_trace_t))));
  if (!staged) {
    record(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  std::memset(static_cast<void*>(staged.get()), 0, sizeof(mtd_trace_t));
  std::memcpy(staged->buff, values.data(), n * sizeof(float));
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    parm_sa_trace_t& tr = rec(sys->app_parm->parm_SA).trace;
    tr.base.trace_idx = static_cast<uint8_t>(t);
    tr.trace[t].display = true;
    tr.trace[t].update = false;
  }
  wnd_mode::load_idx = static_cast<int8_t>(t);
  // A load staged before and not yet handed to the engine is replaced, not lost.
  std::free(wnd_mode::load_trace.exchange(staged.release()));
  parm_system::post_load_state();
  return SCPI_RES_OK;
}

// ---- trace math ----

scpi_result_t SCPI_TraceMathOpt(scpi_t* context) {
  int32_t dest = 0, func = 0, op1 = 0, op2 = 0;
  if (!SCPI_ParamChoice(context, trace_idx, &dest, true) || !SCPI_ParamChoice(context, math_type, &func, true) ||
      !SCPI_ParamChoice(context, trace_idx, &op1, true) || !SCPI_ParamChoice(context, trace_idx, &op2, true))
    return SCPI_RES_ERR;
  scpi_number_parameter_t ofs{};
  if (!SCPI_ParamNumber(context, nullptr, &ofs, true)) {
    record(context, SCPI_ERROR_EXECUTION_ERROR);
    return SCPI_RES_ERR;
  }
  if (std::isnan(ofs.value)) {
    record(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  // Fetched and used under the lock the GUI thread replaces the mode objects under.
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  auto* t = dynamic_cast<parm_sa_trace*>(object(&parm_system::trace));
  if (!t) return SCPI_RES_OK;
  t->trace_math_func(static_cast<uint8_t>(func), static_cast<int8_t>(dest));
  t->trace_operand1(static_cast<uint8_t>(op1), static_cast<int8_t>(dest));
  t->trace_operand2(static_cast<uint8_t>(op2), static_cast<int8_t>(dest));
  t->set_math_ofs(ofs.value);
  return SCPI_RES_OK;
}

// ---- keys ----

scpi_result_t SCPI_Key(scpi_t* context) {
  const int code = SCPI_CmdTag(context);
  dev_input_module::write_sim_keybd(code, 1);
  std::this_thread::sleep_for(std::chrono::microseconds(100));
  dev_input_module::write_sim_keybd(code, 0);
  return SCPI_RES_OK;
}
