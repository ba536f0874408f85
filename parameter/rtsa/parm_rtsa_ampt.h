// parm_rtsa_ampt: the amplitude object of the real-time mode: the SA amplitude settings of the spectrum
// views, and the reference level and scale of the power-versus-time (PvT) chart, with the entries the
// chart gestures use on either chart.
//
// Levels in dBm, scales in dB per division. Setters return 0, -169 when the value was clamped (the output
// text, when given, then receives the text of the value stored) or -22 for a value that is not a number
// (nothing changes).
#pragma once

#include <string>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/sa/parm_sa_ampt.h"

class parm_rtsa_ampt : public parm_sa_ampt {
 public:
  explicit parm_rtsa_ampt(parm_rtsa_ampt_t* p);
  ~parm_rtsa_ampt() override;

  // -627.6 .. 457.6 dBm, taken as entered: the reference-level offset is not applied to the PvT
  // reference, as for the spectrum reference. Display only: no hardware update.
  int set_pvt_ref(double dbm, std::string* out = nullptr);
  // 0.1 .. 20 dB; from 1 dB whole decibels, below it tenths.
  int set_pvt_YScale(double db, std::string* out = nullptr);
  const std::string& get_pvt_ref_str() const { return pvt_ref_str; }
  const std::string& get_pvt_YScale_str() const { return pvt_YScale_str; }

  // PvT reference 0 dBm and 10 dB per division, then the SA defaults.
  static void default_variable(parm_rtsa_ampt_t* p);

  // Keypad twins.
  static int set_pvt_ref(void* obj, double dbm, std::string* out);
  static int set_pvt_YScale(void* obj, double db, std::string* out);
  // The spectrum reference and scale through the common setters, each followed by a hardware update
  // (the chart gestures).
  static int set_rt_ref(void* obj, double dbm, std::string* out);
  static int set_rt_YScale(void* obj, double db, std::string* out);
  // Knob and arrow keys.
  static int set_rt_pvt_ref_dirkey(void* obj, uint32_t key);
  static int set_rt_pvt_div_dirkey(void* obj, uint32_t key);
  static int set_rt_ref_dirkey(void* obj, uint32_t key);
  static int set_rt_div_dirkey(void* obj, uint32_t key);

  parm_rtsa_ampt_t* pdata;

 private:
  std::string pvt_YScale_str, pvt_ref_str;
};
