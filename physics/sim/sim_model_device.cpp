#include "physics/sim/sim_model_device.h"

#include <algorithm>
#include <cmath>

#include "physics/fpga_kra3x_rt.h"
#include "physics/sim/sim_model_cispr.h"
#include "platform/platform.h"

using namespace kra3x_reg;

namespace {

// Bandwidths of the RBW register codes 0-16 (any other code selects the widest filter, as code 0).
constexpr double rbw_codes[] = {3e6, 1e6, 300e3, 120e3, 100e3, 30e3, 10e3, 9e3, 3e3,
                                1e3, 300, 200,   100,   30,    10,   3,    1};

// The counter's phase sum per cycle for an offset of one decimated sample rate.
constexpr double COUNTER_PHASE_UNIT = 1685774664.0;
constexpr uint32_t COUNTER_CYCLES = 1000000;

// The quasi-peak weighting's METER_C register, one per column: which column the FPGA was given.
constexpr uint32_t EMI_METER_C = 0x14;
uint8_t qp_band_of_weighting(uint32_t meter_c) {
  switch (meter_c) {
    case 511:
      return SIM_QP_BAND_A;
    case 12:
      return SIM_QP_BAND_B;
    case 2:
      return SIM_QP_BAND_CD;
    case 1:
      return SIM_QP_BAND_E;
    default:
      return SIM_QP_BY_RBW;  // never written: the column the RBW would select
  }
}

}  // namespace

double sim_rbw_of_code(uint32_t code) {
  return code < sizeof rbw_codes / sizeof rbw_codes[0] ? rbw_codes[code] : rbw_codes[0];
}

uint32_t sim_compensation_word() {
  // Sign in bit 31, whole dB in bits 16-30, no fraction.
  return 0x80000000u | (uint32_t(SIM_ADC_DB) << 16);
}

std::unique_ptr<sim_model_device> sim_model_device::create(const std::string& scene_path, bool pacing,
                                                           uint32_t ring_len, uint16_t board) {
  auto window = std::make_unique<sim_reg_window>(board);
  // The filter compensations are measured while the device is built: report the converter's scale.
  window->set_status(COMPEN, sim_compensation_word());
  auto dma = std::make_shared<sim_model_dma>(std::make_shared<sim_dma_device>());
  sim_reg_window* raw = window.get();
  return std::unique_ptr<sim_model_device>(
      new sim_model_device(raw, std::move(window), std::move(dma), ring_len, scene_path, pacing));
}

std::unique_ptr<sim_model_device> sim_model_device::create() {
  auto dev = create(plat::path("/sim/scene.json"));
  dev->sim_window().set_logging(false);  // the program's instrument: no test reads its writes
  return dev;
}

sim_model_device::sim_model_device(sim_reg_window* window, std::unique_ptr<reg_window> owner,
                                   std::shared_ptr<sim_model_dma> d, uint32_t ring_len,
                                   const std::string& scene_path, bool pacing)
    : fpga_kra3x(std::move(owner), d, ring_len), window_(window), dma_(std::move(d)) {
  // The simulated instrument offers the real-time mode.
  attribute.RT_support = true;
  model_ = std::make_unique<sim_model>(window_, dma_, scene_path, pacing);
}

sim_model_device::~sim_model_device() {
  // The producer writes into the window and ring the base class owns: stop it first.
  model_.reset();
}

sim_sweep_t sim_model_device::programmed_sweep(const fpga_cfg_t& c) {
  const param_set_t& s = c.set;
  sim_sweep_t sw;
  sw.fmt = uint8_t(window_->read(DATA_FMT));
  sw.start = s.freq.start;
  sw.stop = s.freq.stop;
  sw.rbw = sim_rbw_of_code(window_->read(RBW));
  sw.sweep_time = exe_param.swt_exe > 0 ? exe_param.swt_exe : 0.01;
  sw.avg_type = uint8_t(window_->read(AVG_TYPE));
  sw.att = s.ampt.att;
  sw.preamp = s.ampt.amp;
  // An EMI receiver's detectors weigh the input voltage; its impedance setting enters only the engine's
  // conversion to power, so EMI frames see the scene as at 50 ohm.
  sw.load = s.ampt.load > 0 && sw.fmt != FPGA::SW_EMI ? s.ampt.load : 50;
  sw.if_gain = 20.0 - double(int32_t(window_->read(IF_GAIN)));
  sw.internal_ref = c.inter_100M;
  sw.iq_centre = double(c.IQ.rf_freq);
  sw.iq_rate = double(get_match_fs_IQ(2.0 * double(c.IQ.ifbw)));
  sw.iq_negative = window_->read(IQ_POLAR) == IQ_POLAR_NEG;
  sw.cispr = s.BW.cispr;
  sw.qp_band = qp_band_of_weighting(window_->read(EMI_WEIGHT + EMI_METER_C));
  if (sw.fmt == FPGA::IQ_PAIRS) {
    sw.records = window_->read(IQ_LEN);
  } else {
    // As many records as the frame takes: the requested points, or fewer when the plan has fewer.
    const uint32_t pts = std::min(s.sweep.points, exe_param.base_counts);
    sw.records = std::min(std::max(pts, 1u), FPGA_FRAME_MAX_RECORDS);
  }
  return sw;
}

void sim_model_device::config_HW_exe(fpga_cfg_t* cfg) {
  fpga_kra3x::config_HW_exe(cfg);
  const fpga_cfg_t& c = cfg != nullptr ? *cfg : *fpga;
  const sim_sweep_t sw = programmed_sweep(c);
  sim_rt_t rt;
  rt.sw = sw;
  rt.sw.records = RT_POINTS;
  double rbw = 0;
  uint32_t samples = 0;
  if (sw.fmt == FPGA::RT &&
      get_RT_RBW(c.set.freq.stop - c.set.freq.start, c.rt_rbw_idx, c.rt_filter_type, rbw, samples) == 0 && rbw > 0)
    rt.sw.rbw = rbw;
  rt.ofs = c.set.ampt.ofs;
  rt.ref = c.set.ampt.ref;
  rt.div = c.set.ampt.div;
  rt.acq_time = c.rt_acquire_time > 0 ? c.rt_acquire_time : 0.01;
  rt.det = c.rt_det_type;
  model_->program(sw, rt);
}

double sim_model_device::counter_meas(counter_meas_t* p, double gate_time) {
  if (p != nullptr) {
    // The counter finds the strongest carrier the RBW filter passes at the marker.
    const double rbw = std::max(fpga->set.BW.rbw, 1000.0);
    const double ext = double(get_sa_det_rbw_attr(uint32_t(rbw)).ext);
    const auto scene = model_->scene();
    const sim_signal_t* best = nullptr;
    for (const auto& s : scene->signals) {
      const bool carrier = s.kind == sim_sig_kind::cw || s.kind == sim_sig_kind::am ||
                           s.kind == sim_sig_kind::fm || s.kind == sim_sig_kind::pulse;
      if (carrier && std::fabs(s.freq - p->mk_freq) <= rbw && (best == nullptr || s.level > best->level)) best = &s;
    }
    uint64_t sum = 0;
    double offset = 0;
    if (best != nullptr) {
      offset = best->freq - p->mk_freq;
      sum = uint64_t(std::llround(std::fabs(offset) * ext / FPGA_CLK_HZ * COUNTER_PHASE_UNIT * COUNTER_CYCLES));
      // Exactly on the marker the phase still moves by one count: the counter never reads an empty sum.
      sum = std::max<uint64_t>(sum, 1);
    }
    window_->set_status(CNT_STATUS, 2);
    window_->set_status(CNT_CYCLES, COUNTER_CYCLES);
    window_->set_status(CNT_SUM_L, uint32_t(sum));
    window_->set_status(CNT_SUM_H, uint32_t(sum >> 32) & 0xFFFFFFu);
    window_->set_status(CNT_SIGN, offset >= 0 ? 1 : 0);
  }
  return fpga_kra3x::counter_meas(p, gate_time);
}
