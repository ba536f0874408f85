/*
 * Holds the active amplitude object's pointer and converts dBm to volts at its impedance.
 */
#include "parameter/base/parm_ampt.h"

#include <cmath>

std::atomic<parm_ampt*> parm_ampt::pInstance{nullptr};

double parm_ampt::loadZ() {
  parm_ampt* p = getInstance();
  return p != nullptr && p->ampt != nullptr && p->ampt->load ? 75.0 : 50.0;
}

float parm_ampt::dBmToV_f(float dBm) {
  if (getInstance() == nullptr) return 0;
  return dbm_to_volts(dBm, loadZ());
}

float parm_ampt::dbm_to_volts(double dBm, double ohm) {
  // For 0 dBm: 1 mW across 50 ohm gives sqrt(0.001 * 50) = 0.224 V.
  return float(std::sqrt(std::pow(10.0, dBm / 10.0) / 1000.0 * ohm));
}
