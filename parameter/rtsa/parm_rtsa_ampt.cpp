/*
 * Keeps the real-time mode's amplitude settings: the PvT chart's reference and scale are stored
 * and formatted here, while the spectrum's go through the inherited setters. The entries taking a
 * void pointer return -1 for null and otherwise forward to the object. Key handlers compute a
 * stepped value from the stored one and pass it to a setter, so limits apply to keys as well.
 */
#include "parameter/rtsa/parm_rtsa_ampt.h"

#include <cmath>

#include "parameter/base/parm_freq_clamp.h"

namespace {

constexpr double level_min = -627.6, level_max = 457.6;  // dBm
constexpr double div_min = 0.1, div_max = 20;            // dB

parm_rtsa_ampt* obj_of(void* obj) { return static_cast<parm_rtsa_ampt*>(obj); }

}  // namespace

parm_rtsa_ampt::parm_rtsa_ampt(parm_rtsa_ampt_t* p) : parm_sa_ampt(&p->sa), pdata(p) {
  // Both texts are built at once so that the getters are valid before the first setter call.
  pvt_ref_str = power_to_string(pdata->pvt_y_attr.ref, -1);
  pvt_YScale_str = log_to_str(pdata->pvt_y_attr.div, "dB", 2);
}

parm_rtsa_ampt::~parm_rtsa_ampt() = default;

int parm_rtsa_ampt::set_pvt_ref(double dbm, std::string* out) {
  if (std::isnan(dbm)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  pdata->pvt_y_attr.ref = parm_clamp::bound(dbm, level_min, level_max, ret);
  // The text is rebuilt from the stored value before report, which hands it to the caller after a
  // clamp.
  pvt_ref_str = power_to_string(pdata->pvt_y_attr.ref, -1);
  parm_clamp::report(ret, out, pvt_ref_str);
  return ret;
}

int parm_rtsa_ampt::set_pvt_YScale(double db, std::string* out) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  double v = parm_clamp::bound(db, div_min, div_max, ret);
  // Rounding follows the clamp and cannot leave the range: 7.9 becomes 7, 0.26 becomes 0.3 and
  // 0.97 becomes 1.
  v = v >= 1 ? std::trunc(v) : std::round(v * 10) / 10;
  pdata->pvt_y_attr.div = v;
  pvt_YScale_str = log_to_str(v, "dB", 2);
  update_fpga();
  parm_clamp::report(ret, out, pvt_YScale_str);
  return ret;
}

void parm_rtsa_ampt::default_variable(parm_rtsa_ampt_t* p) {
  p->pvt_y_attr.ref = 0;
  p->pvt_y_attr.div = 10;
  parm_sa_ampt::default_variable(&p->sa);
}

int parm_rtsa_ampt::set_pvt_ref(void* obj, double dbm, std::string* out) {
  return obj ? obj_of(obj)->set_pvt_ref(dbm, out) : -1;
}

int parm_rtsa_ampt::set_pvt_YScale(void* obj, double db, std::string* out) {
  return obj ? obj_of(obj)->set_pvt_YScale(db, out) : -1;
}

int parm_rtsa_ampt::set_rt_ref(void* obj, double dbm, std::string* out) {
  if (!obj) return -1;
  const int ret = obj_of(obj)->set_ref(dbm, out);
  // The update runs whatever the setter returned, since a clamped entry also changes the stored
  // reference.
  update_fpga();
  return ret;
}

int parm_rtsa_ampt::set_rt_YScale(void* obj, double db, std::string* out) {
  if (!obj) return -1;
  const int ret = obj_of(obj)->set_YScale(db, out);
  update_fpga();
  return ret;
}

int parm_rtsa_ampt::set_rt_pvt_ref_dirkey(void* obj, uint32_t key) {
  auto* a = obj_of(obj);
  // A null obj stays null through the cast, so testing a is enough. Steps past a limit are clamped
  // by the setter.
  return a ? a->set_pvt_ref(dbm_dirkey_rule(a->pdata->pvt_y_attr.ref, key)) : -1;
}

int parm_rtsa_ampt::set_rt_pvt_div_dirkey(void* obj, uint32_t key) {
  auto* a = obj_of(obj);
  if (!a) return -1;
  const int ret = a->set_pvt_YScale(div_dirkey(a->pdata->pvt_y_attr.div, key));
  update_fpga();
  return ret;
}

int parm_rtsa_ampt::set_rt_ref_dirkey(void* obj, uint32_t key) {
  if (!obj) return -1;
  const int ret = parm_ampt::set_ref_dirkey(obj, key);
  update_fpga();
  return ret;
}

int parm_rtsa_ampt::set_rt_div_dirkey(void* obj, uint32_t key) {
  if (!obj) return -1;
  const int ret = parm_ampt::set_div_dirkey(obj, key);
  update_fpga();
  return ret;
}
