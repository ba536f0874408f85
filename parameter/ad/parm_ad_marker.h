// The six AD markers, each on one of the six traces. The common object does the marker work; this class
// says, per trace, what differs between the three views: the x axis and its range, the y scale and kind,
// where the trace lies in an AD result, which delta references compare, and how a marker's value reads
// (power on the RF spectrum; dBam or percent for AM, dBHz or Hz for FM on the audio spectrum and the
// waveform).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_marker.h"
#include "parameter/mode_records/mode_layout.h"

constexpr uint8_t AD_MARKER_NUM = 6;

class parm_ad_marker : public parm_marker {
 public:
  // meas_opt: the measurement type byte of the AD measurement record.
  parm_ad_marker(parm_ad_marker_t* marker, uint8_t* meas_opt);
  ~parm_ad_marker() override;

  std::string y_arg_to_str(uint8_t mrk, double v) override;
  // False for a delta marker whose reference lies on a trace of another view.
  bool ref_vaild_check(uint8_t mrk) override;
  void get_meas_x(double* min, double* max, uint32_t* num, uint8_t* typ, uint8_t mrk) override;
  void get_meas_y(double* min, double* max, double* div, uint8_t* typ, uint8_t mrk) override;
  // rst must be an AD result (mtd_ad_result_t): the ranges and counts come from its demodulation block.
  const float* get_result_x(const mtd_result_t* rst, double* min, double* max, uint32_t* num,
                            uint8_t mrk) override;

  // Audio-unit listener: the marker texts follow the new unit. 0.
  static int sync_y_param(void* p, double unit);

  // ---- record ----------------------------------------------------------------------------------------
  // The common marker keys for the six markers. 0, or -5 (the load leaves the record unchecked then).
  [[nodiscard]] static int save_state(FILE* fp, const parm_ad_marker_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_ad_marker_t* rec);
  static void default_variable(parm_ad_marker_t* rec);
  static void check_variable(parm_ad_marker_t* rec);

  uint8_t* meas_opt;

 private:
  uint8_t cur_type() const;
};
