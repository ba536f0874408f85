#include "measure/mtd_meas.h"

#include <memory>
#include <mutex>

#include "parameter/base/parm_ampt.h"
#include "physics/fpga_kra3x.h"
#if KRAX_HOST
#include "physics/sim/sim_dma_device.h"
#include "physics/sim/sim_reg_window.h"
#endif

float mtd_meas::corr_data[FPGA_FRAME_MAX_RECORDS] = {};
float* mtd_meas::calData = nullptr;

namespace {

std::mutex dev_lock;
fpga_dev* the_dev = nullptr;  // lives for the whole process

fpga_dev* build_device() {
#if KRAX_HOST
  auto* dev = new fpga_kra3x(std::make_unique<sim_reg_window>(), std::make_shared<sim_dma_device>());
  // The simulated instrument also serves the real-time mode, so that it can be reached on the host.
  dev->attribute.RT_support = true;
  return dev;
#else
  return new fpga_kra3x(reg_window_mem_open(), dma_device_fifo_create("/dev/dma_fft"));
#endif
}

}  // namespace

fpga_dev* mtd_meas::get_fpga_dev() {
  std::lock_guard<std::mutex> g(dev_lock);
  if (the_dev == nullptr) {
    fpga_dev::adc_from_power = &mtd_meas::cal_ADC_from_power;
    fpga_kra3x::cal_data = &mtd_meas::get_calData;
    the_dev = build_device();
  }
  return the_dev;
}

float mtd_meas::cal_ADC_from_power(float level, uint8_t att, bool preamp, double ofs, double rbw_comp) {
  double if_gain = fpga_dev::instance != nullptr ? fpga_dev::instance->cal_IF_gain : 0.0;
  double p = level - (att - if_gain - (preamp ? 20 : 0) + ofs + rbw_comp) - corr_data[0];
  if (get_calData() != nullptr) p += get_calData()[0];
  return parm_ampt::dBmToV_f(float(p));
}
