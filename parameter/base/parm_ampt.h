// parm_ampt: the amplitude settings of the active mode and the conversions between dBm and the other
// level units.
//
// So far it holds the stored record and the unit conversions the acquisition side needs; the setters,
// texts and correction tables join it with the rest of the amplitude settings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_base.h"

// Reference level and scale.
struct amp_ref_t {
  double ref;  // dBm, the offset included
  double div;  // dB per division
};

struct parm_corr_t {
  bool ena;  // correction table switched on
};

// The stored amplitude record of a mode (part of the persistent block).
struct parm_ampt_t {
  uint8_t unit[2];  // display unit of the logarithmic and the linear scale: 0 dBm .. 4 W
  uint8_t att;      // dB, 0 .. 51
  uint8_t corr_num;
  uint8_t corr_idx;
  bool preAmp;
  bool AutoATT;
  bool load;  // input impedance: false 50 ohm, true 75 ohm
  bool inter_100M;
  amp_ref_t y_attr;
  bool scl_type;  // false logarithmic, true linear
  amp_t ofs;      // dB
  parm_corr_t corr[10];
};

static_assert(sizeof(parm_ampt_t) == 56, "parm_ampt_t is stored in the parameter block");
static_assert(offsetof(parm_ampt_t, y_attr) == 16 && offsetof(parm_ampt_t, scl_type) == 32 &&
                  offsetof(parm_ampt_t, ofs) == 36 && offsetof(parm_ampt_t, corr) == 40,
              "parm_ampt_t layout");

class parm_ampt {
 public:
  // Becomes the active amplitude object over its record (not owned).
  explicit parm_ampt(parm_ampt_t* record);
  virtual ~parm_ampt();
  parm_ampt(const parm_ampt&) = delete;
  parm_ampt& operator=(const parm_ampt&) = delete;

  // The active object, null when none exists.
  static parm_ampt* getInstance() { return pInstance.load(); }

  // Input impedance of the active object: 75 or 50 ohm (50 without one).
  static double loadZ();
  // Volts RMS of a level in dBm at the input impedance; 0 without an active object.
  static float dBmToV_f(float dBm);

  parm_ampt_t* ampt;

 protected:
  static std::atomic<parm_ampt*> pInstance;
};
