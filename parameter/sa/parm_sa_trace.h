// The SA mode's traces: the common trace object over the SA trace record, and trace math. Each trace may
// be computed by the engine from two other traces (A = operand 1, B = operand 2) with one of four
// functions and an offset in dB; the result then goes through the trace's type like acquired data.
//
// The RTSA trace object derives from this class and uses it on the first 76 bytes of its record.
// Index arguments: -1 (any negative value) means the selected trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/sa/parm_sa_trace_math.h"

class parm_sa_trace : public parm_trace {
 public:
  explicit parm_sa_trace(parm_sa_trace_t* rec);
  ~parm_sa_trace() override = default;

  void variables_init() override;
  void update_str() override;
  void trace_select(uint8_t idx) override;
  // A new detector switches that trace's math off.
  void det_select(uint8_t det, int8_t idx) override;
  // Switching a trace on applies the selected trace's math again.
  bool set_active(bool on, int8_t idx) override;
  // Every trace off and hidden, every trace's math off; no hardware update.
  void close_all() override;

  // A function above 4 or a trace at or above the count is ignored; a function other than off makes the
  // trace active and shown.
  void trace_math_func(uint8_t func, int8_t set_trace);
  // The operand must be another trace than the selected one (also for an explicit target).
  void trace_operand1(uint8_t idx, int8_t set_trace);
  void trace_operand2(uint8_t idx, int8_t set_trace);
  // The selected trace's offset, -100 .. 100 dB. 0, -169 when clamped, -22 for a value that is not a
  // number.
  int set_math_ofs(double db, std::string* out = nullptr);
  static int set_math_ofs(void* obj, double db, std::string* out);
  static int set_math_ofs_dirkey(void* obj, uint32_t key);
  // Points the current trace settings at a measurement's trace (null: back to the selected trace).
  int set_trace_obj(parm_trace_obj* obj);
  const std::string& get_offset_str() const { return str_ofs; }

  static void variable_check(parm_sa_trace_t* rec);
  static void variable_default(parm_sa_trace_t* rec);
  // The common trace keys, then per trace "trace[i]_sa_oper1:", "trace[i]_sa_oper2:", "trace[i]_func:",
  // "trace[i]_ofs:". A stored count above 6 loads six traces. 0, or -5 at the first key not written /
  // not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_sa_trace_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_sa_trace_t* rec);

  // SCPI twins on the current trace settings (defined with the command tables).
  static int sel_amk_det(void* obj, double value);
  static int sel_amk_traceType(void* obj, double value);
  static double get_amk_det(void* obj);
  static double get_amk_traceType(void* obj);

  parm_sa_trace_t* trace_sa_str = nullptr;
  trace_attr_sa_t* trace_sa_list = nullptr;
  trace_attr_sa_t* trace_sa_cur = nullptr;

 private:
  // The trace an index names for math: the selected one for a negative index; -1 at or above the count.
  int math_target(int8_t set_trace) const;
  void trace_operand(uint8_t trace_attr_sa_t::*operand, uint8_t idx, int8_t set_trace);

  std::string str_ofs;
};
