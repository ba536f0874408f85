// parm_emi_ampt: the EMI amplitude settings. The common amplitude class, whose attenuation and
// preamplifier are those of the meter and marker run modes (each scan range has its own), with dBuV as
// the default unit and the ten EMI correction tables "corr_emi".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_ampt.h"

class parm_emi_ampt : public parm_ampt {
 public:
  explicit parm_emi_ampt(parm_ampt_t* rec);
  ~parm_emi_ampt() override;

  // The EMI correction tables: lists 0 .. corr_num - 1 from "corr_emi_<n>.csv".
  void variables_init() override;

  // Limit deltas in V/V and W/W: x dB taken as a level in dBm, in volts at the input, and as a power ratio.
  static std::string relativeVolt_to_string(float db, uint8_t dec);
  static std::string relativeWatt_to_string(float db, uint8_t dec);

  static void default_variable(parm_ampt_t* rec);
  // The common amplitude keys, then "ampt_unit:", "ampt_att(meter):", "ampt_preamp(meter):".
  [[nodiscard]] static int save_state(FILE* fp, const parm_ampt_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_ampt_t* rec);
};
