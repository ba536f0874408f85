// The system parameter object on the process's FPGA device. Kept apart so that the parameter model
// itself builds and is tested without the acquisition hardware.
#include "parameter/parm_system/parm_device_preview.h"

#include "measure/mtd_meas.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/rtsa/parm_rtsa_bw.h"

namespace {

// Connects the parameter model to the acquisition device through replaceable functions for the
// identity, the real-time bandwidth and the shortest EMI sweep time. Each looks the device up when
// called and answers false or 0 without one. The constructor installs them, keeping any source set
// earlier.
bool device_ident(parm_fpga_ident_t& ident) {
  fpga_dev* dev = mtd_meas::get_fpga_dev();
  if (!dev) return false;
  ident.attr = dev->get_attribute();
  (void)dev->get_uuid(ident.uuid);
  ident.board = dev;
  return true;
}

// Hands its argument back unchanged so that it can run inside the constructor's delegation.
int with_device(int default_opt) {
  if (!parm_system::has_fpga_source()) parm_system::set_fpga_source(device_ident);
  if (!parm_rtsa_bw::has_rt_rbw_source())
    parm_rtsa_bw::set_rt_rbw_source([](double start, double stop, uint8_t rbw_idx, uint8_t wnd) {
      return parm_rt_rbw_preview(mtd_meas::get_fpga_dev(), start, stop, rbw_idx, wnd);
    });
  if (!parm_emi_scan::has_min_swt_source())
    parm_emi_scan::set_min_swt_source(
        [](const emi_swt_query_t& q) { return parm_emi_min_swt(mtd_meas::get_fpga_dev(), q); });
  return default_opt;
}

}  // namespace

double parm_rt_rbw_preview(fpga_dev* dev, double start, double stop, uint8_t rbw_idx, uint8_t wnd) {
  if (!dev) return 0;
  fpga_cfg_t cfg;
  cfg.data_fmt = FPGA::RT;
  cfg.set.freq.start = start;
  cfg.set.freq.stop = stop;
  cfg.rt_rbw_idx = rbw_idx;
  cfg.rt_filter_type = wnd;
  return dev->preview(&cfg).RT.rt_rbw;
}

double parm_emi_min_swt(fpga_dev* dev, const emi_swt_query_t& q) {
  if (!dev) return 0;
  fpga_cfg_t cfg;
  cfg.data_fmt = FPGA::SW_EMI;
  cfg.set.det.state = q.det;
  cfg.set.freq.start = q.start;
  cfg.set.freq.stop = q.stop;
  cfg.set.BW.rbw = q.rbw;
  // The query carries no video bandwidth, so the resolution bandwidth serves for both.
  cfg.set.BW.vbw = q.rbw;
  cfg.set.BW.cispr = q.cispr;
  cfg.set.sweep.swt_auto = true;
  cfg.set.sweep.points = q.points;
  return dev->preview(&cfg).EMI.auto_time;
}

// The argument is evaluated before the delegated constructor starts, so the sources are in place
// when that one needs the identity.
parm_system::parm_system(int default_opt) : parm_system(with_device(default_opt), nullptr) {}
