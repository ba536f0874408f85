// Host program: the engines run on the simulated instrument. The hardware layer's own stand-ins (the
// simulated network, the host input sources, the mixer stand-in) already serve; the window on the PC's
// display opens when scripts/run asked for it.
#include "main/wiring.h"

#include "measure/mtd_meas.h"
#include "physics/sim/sim_model_device.h"
#include "platform/host/host_window.h"

namespace {
// The hardware device over the simulated window and ring, fed by the signal model from the scene file;
// it also serves the real-time mode, so that mode can be reached here.
fpga_dev* simulated_device() { return sim_model_device::create().release(); }
}  // namespace

void wire_devices() {
  mtd_meas::set_fpga_dev_factory(&simulated_device);
  (void)plat::host_window_start();
}
