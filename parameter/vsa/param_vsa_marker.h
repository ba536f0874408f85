// The six markers of the VSA mode. Each marker sits on one of the four trace windows and takes its x
// axis from the data kind that window shows (the demodulation sizes of the measurement object), its Y
// unit and scale from the window's format.
#pragma once

#include <cstdint>
#include <string>

#include "parameter/base/parm_marker.h"
#include "parameter/mode_records/mode_layout.h"

class param_vsa_trace;
class param_vsa_meas;

constexpr uint8_t VSA_MARKER_NUM = 6;

class param_vsa_marker : public parm_marker {
 public:
  // tr, meas: the mode's trace and measurement objects, which outlive the marker object's use of them.
  param_vsa_marker(param_vsa_marker_t* rec, param_vsa_trace* tr, param_vsa_meas* meas);
  ~param_vsa_marker() override;

  std::string x_arg_to_str(uint8_t mrk) override;
  std::string y_arg_to_str(uint8_t mrk, double y) override;
  // A delta marker is valid only when its reference's window has the same x and Y kinds as its own.
  bool ref_vaild_check(uint8_t mrk) override;
  // The x range and point count of the data kind of the marker's window; x kind 0.
  void get_meas_x(double* min, double* max, uint32_t* num, uint8_t* type, uint8_t mrk) override;
  // min and max 0, the window's Y scale and Y kind.
  void get_meas_y(double* min, double* max, double* div, uint8_t* type, uint8_t mrk) override;
  // The data array of the marker's window in a VSA result (an mtd_vsa_result_t), null when it has none.
  const float* get_result_x(const mtd_result_t* r, double* min, double* max, uint32_t* num, uint8_t mrk) override;
  // Snaps x to the window's point grid; outside the window's range it takes the nearer end (-169). A
  // value that is not a number gives -22 and stays.
  int set_x_process(double& x, uint8_t mrk);

  // Closes every marker that sits on the trace window.
  void set_close(uint8_t trace);

  static void default_variable(param_vsa_marker_t* rec);

  param_vsa_marker_t* vsa_mrk;
  param_vsa_trace* trace_cls;
  param_vsa_meas* meas_cls;

 protected:
  int set_x_process(double* x) override;

 private:
  uint8_t window_of(uint8_t mrk) const;
};
