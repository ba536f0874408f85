// parm_rtsa_freq: the frequency object of the real-time mode: the common frequency axis with a span of
// 100 Hz .. 10 MHz, and the time axis of the power-versus-time (PvT) chart: reference time, time per
// division (ten divisions), where the reference sits on the axis, and automatic scaling from the
// acquisition time (a tenth of it per division).
//
// Times in seconds. The axis setters take any time; they refuse a value that is not a number with -22.
#pragma once

#include <cstdint>
#include <string>

#include "parameter/base/parm_freq.h"
#include "parameter/mode_records/mode_layout.h"

enum pvt_ref_pos_t : uint8_t {
  PVT_REF_LEFT = 0,
  PVT_REF_CENTER = 1,
  PVT_REF_RIGHT = 2,
};

class parm_rtsa_freq : public parm_freq {
 public:
  explicit parm_rtsa_freq(parm_rtsa_freq_t* p);
  ~parm_rtsa_freq() override;

  void variables_init() override;
  void update_str() override;

  // The shown axis ends: the reference at the left, centre or right, ten divisions wide.
  void get_PVT_start_stop(double& start, double& stop) const;
  // Each switches automatic scaling off and requests a hardware update. 0, or -22.
  int set_PVT_x_axis_ref(double sec, std::string* out = nullptr);
  int set_PVT_x_axis_scale(double sec, std::string* out = nullptr);
  // On: the scale follows the acquisition time at once.
  bool set_PVT_x_axis_Auto_Scale_Ref(bool on);
  // Above 2: 2. With automatic scaling the reference moves so that the axis shows 0 .. ten divisions.
  uint8_t set_PVT_x_ref_pos(uint8_t pos);
  // Sweep-time listener: with automatic scaling a tenth of the acquisition time per division; 0.
  static int sync_Auto_PVT_x_scale(void* obj, double swt);

  // Keypad and knob twins; the scale entry switches automatic scaling off.
  static int set_PVT_x_axis_ref(void* obj, double sec, std::string* out);
  static int set_PVT_x_axis_scale(void* obj, double sec, std::string* out);
  static int set_x_axis_ref_dirkey(void* obj, uint32_t key);
  static int set_x_axis_scale_dirkey(void* obj, uint32_t key);

  const std::string& get_x_ref_scale_str() const { return x_ref_scale_str; }
  const std::string& get_x_ref_str() const { return x_ref_str; }
  const std::string& get_PVT_start_str() const { return PVT_start_str; }
  const std::string& get_PVT_stop_str() const { return PVT_stop_str; }
  bool* get_auto_x_axis_scale() { return &pdata->pvt_x_auto_scale; }
  uint8_t* get_auto_x_axis_pos() { return &pdata->pvt_ref_pos; }

  // The axis ends of the RTSA frequency object last built; 0 without one.
  static double get_PVT_start();
  static double get_PVT_stop();
  static parm_rtsa_freq* getInstance() { return prtInstance; }

  double pvt_start = 0, pvt_stop = 0;  // s
  parm_rtsa_freq_t* pdata;

 private:
  void axis_changed();

  std::string PVT_start_str, PVT_stop_str, x_ref_scale_str, x_ref_str;
  static parm_rtsa_freq* prtInstance;
};
