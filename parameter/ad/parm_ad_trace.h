// The six AD traces: the RF spectrum, the demodulated waveform with its average, maximum and minimum
// hold, and the audio spectrum. Their kinds are fixed by the defaults; the window offers no trace page.
#pragma once

#include <cstdint>

#include "parameter/base/parm_trace.h"
#include "parameter/mode_records/mode_layout.h"

enum ad_trace_t : uint8_t {
  TRACE_AD_RF = 0,
  TRACE_AD_DW = 1,
  TRACE_AD_DW_AVG = 2,
  TRACE_AD_DW_MAX = 3,
  TRACE_AD_DW_MIN = 4,
  TRACE_AD_AF = 5,
  TRACE_AD_NUM = 6,
};

class parm_ad_trace : public parm_trace {
 public:
  explicit parm_ad_trace(parm_ad_trace_t* trace);
  ~parm_ad_trace() override;

  void variables_init() override;

  static parm_ad_trace* get_instance();

  // Six traces; a selected trace beyond them becomes the last.
  static void variable_check(parm_ad_trace_t* rec);
  static void variable_default(parm_ad_trace_t* rec);

  parm_ad_trace_t* trace_ad = nullptr;

 private:
  static parm_ad_trace* instance;
};
