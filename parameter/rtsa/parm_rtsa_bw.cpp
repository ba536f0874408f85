#include "parameter/rtsa/parm_rtsa_bw.h"

mat::window::type_t parm_rtsa_bw::wnd_type_conver(uint8_t w) {
  switch (w) {
    case 0:
      return mat::window::GAUSSION;
    case 2:
      return mat::window::BLACKMAN_HARRIS;
    case 3:
      return mat::window::RECT;
    case 4:
      return mat::window::HANN;
    case 5:
      return mat::window::KAISER;
    default:
      return mat::window::FLATTOP;
  }
}
