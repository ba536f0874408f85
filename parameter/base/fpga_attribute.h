// What the fitted acquisition hardware can do. The FPGA device fills one record from its registers and
// hands out copies; the device status keeps one, and the limits of every setting are derived from it.
#pragma once

#include <string>

#include "method/misc.h"

namespace FPGA {

struct Attribute {
  misc::Version IF_HW{0x01010001};  // IF board hardware version
  misc::Version RF_HW{0x01010001};  // RF board hardware version
  misc::Version IF_LG{0x01010001};  // IF (FPGA) logic version
  misc::Version RF_LG{0x01010001};  // RF board logic version
  double IFBW_max = 25e6;           // widest IF bandwidth, Hz
  double IFFS_max = 45e6;           // highest IF sample rate, Hz
  double RF_freq_max = 26.5e9;      // highest RF input frequency, Hz
  double TG_freq_max = 26.5e9;      // highest tracking-generator frequency, Hz
  bool TG_support = false;          // a tracking generator is fitted
  bool RT_support = false;          // real-time mode is available
  std::string descreption = "Platform For Singal Analyzer";

  Attribute() = default;
  Attribute(const Attribute&) = default;
  Attribute& operator=(const Attribute&) = default;
  Attribute(Attribute&&) = default;
  Attribute& operator=(Attribute&&) = default;
};

}  // namespace FPGA
