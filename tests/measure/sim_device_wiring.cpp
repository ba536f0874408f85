// The engine test programs are wired like the host program: the process's one FPGA device is the
// simulated instrument, built on first use.
#include "measure/mtd_meas.h"
#include "physics/sim/sim_model_device.h"

namespace {
fpga_dev* simulated_device() { return sim_model_device::create().release(); }
const bool wired = (mtd_meas::set_fpga_dev_factory(&simulated_device), true);
}  // namespace
