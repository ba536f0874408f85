// parm_rtsa_bw: the RTSA bandwidth settings.
//
// So far it holds the mapping of the real-time RBW filter kinds to the signal-processing windows, which
// the FPGA device uses when it plans the real-time FFT and shows the resulting RBW.
#pragma once

#include <cstdint>

#include "method/math/window.h"

class parm_rtsa_bw {
 public:
  // The window of a filter kind: 0 Gauss, 1 flat-top, 2 Blackman-Harris, 3 rectangular, 4 Hann,
  // 5 Kaiser; any other kind is the flat-top window.
  static mat::window::type_t wnd_type_conver(uint8_t w);
};
