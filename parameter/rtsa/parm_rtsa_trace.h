// parm_rtsa_trace: the traces of the real-time mode: the six SA traces with trace math, one detector for
// all of them (the real-time path has one), every trace-type change told to the engine at once, and the
// power-versus-time (PvT) trace.
//
// Index arguments: -1 (any negative value) means the selected trace.
#pragma once

#include <cstdint>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/sa/parm_sa_trace.h"

constexpr uint8_t RTSA_DET_NUM = 4;  // detector choices
// Detector choice (sample, positive peak, negative peak, average) to detector.
extern const det_type_t rtsa_det[RTSA_DET_NUM];

class parm_rtsa_trace : public parm_sa_trace {
 public:
  explicit parm_rtsa_trace(parm_rtsa_trace_t* p);
  ~parm_rtsa_trace() override;

  // The common selection, then the type goes to the engine.
  void type_select(uint8_t type, int8_t idx) override;
  // Detector choice det & 3 for every trace; the addressed trace loses its math and is updated and shown.
  void det_select(uint8_t det, int8_t idx) override;
  // Sends the type of the addressed trace to the engine (index and type, one byte each).
  void mtd_trace_type_update(uint8_t type, int8_t idx);

  // The PvT trace: detector choice det & 3, then updated and shown.
  void det_pvt_select(uint8_t det);
  bool set_pvt_display(bool on);
  bool set_pvt_active(bool on);
  const parm_trace_obj& get_pvt_trace() const { return prttrace->pvt_trace; }

  parm_rtsa_trace_t* prttrace;
};
