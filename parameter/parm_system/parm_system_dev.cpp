// The system parameter object on the process's FPGA device. Kept apart so that the parameter model
// itself builds and is tested without the acquisition hardware.
#include "measure/mtd_meas.h"
#include "parameter/parm_system/parm_system.h"

namespace {

bool device_ident(parm_fpga_ident_t& ident) {
  fpga_dev* dev = mtd_meas::get_fpga_dev();
  if (!dev) return false;
  ident.attr = dev->get_attribute();
  (void)dev->get_uuid(ident.uuid);
  ident.board = dev;
  return true;
}

int with_device(int default_opt) {
  if (!parm_system::has_fpga_source()) parm_system::set_fpga_source(device_ident);
  return default_opt;
}

}  // namespace

parm_system::parm_system(int default_opt) : parm_system(with_device(default_opt), nullptr) {}
