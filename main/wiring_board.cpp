// Board program: the engines run on the FPGA behind the register window and the stream-DMA device, and
// the hardware layer acts on the board's network, input devices and sound card.
#include "main/wiring.h"

#include <memory>

#include "hardware/dev_input_src.h"
#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"
#include "hardware/dev_snd_mixer.h"
#include "measure/mtd_meas.h"
#include "physics/dma_device.h"
#include "physics/fpga_kra3x.h"
#include "physics/reg_window.h"

namespace {
fpga_dev* board_device() { return new fpga_kra3x(reg_window_mem_open(), dma_device_fifo_create("/dev/dma_fft")); }
}  // namespace

void wire_devices() {
  mtd_meas::set_fpga_dev_factory(&board_device);
  // Installed for the whole run, never destroyed.
  dev_net::set_port(new dev_net_board_port);
  edev_source_set(edev_source_board());
  mixer_set_port(new dev_snd_alsa_mixer);
}
