/*
 * Takes a sweep request from a configuration to a running stream, and supplies the defaults of a
 * device without hardware. The main path is reset(): it stops the stream, stores the
 * configuration, plans by data format, fetches the amplitude correction, programs the hardware,
 * clears the frame and restarts the stream. Starting, stopping and programming are virtual calls,
 * so a derived class supplies them while their order stays here. Planning works on exe_param,
 * which later steps read for point count, times and FFT bandwidth. The log, instance pointer,
 * board code and temperatures are static, so they are shared rather than held per device.
 */
#include "physics/fpga_dev.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/rf_dev.h"

std::atomic<Logger*> fpga_dev::log{nullptr};
fpga_dev* fpga_dev::instance = nullptr;
uint16_t fpga_dev::rf_mode = 0;
std::atomic<float> fpga_dev::rf_temp[2] = {{-std::numeric_limits<float>::infinity()},
                                           {-std::numeric_limits<float>::infinity()}};
fpga_dev::adc_from_power_t fpga_dev::adc_from_power = nullptr;

namespace {

constexpr double FFT_IF_BW = 10e6;

}  // namespace

fpga_dev::fpga_dev() {
  instance = this;
  // If another thread publishes a log between this load and the exchange, the exchange fails and
  // the spare is deleted, so a pointer that others may already hold is not replaced.
  if (log.load(std::memory_order_acquire) == nullptr) {
    auto* made = new Logger(200);
    Logger* none = nullptr;
    if (!log.compare_exchange_strong(none, made, std::memory_order_acq_rel)) delete made;
  }
  fpga = new fpga_cfg_t();
  exe_param.rbw_compensate = 0;
  rf_temp[0] = -std::numeric_limits<float>::infinity();
  rf_temp[1] = -std::numeric_limits<float>::infinity();
}

fpga_dev::~fpga_dev() {
  delete fpga;
  fpga = nullptr;
  delete log.exchange(nullptr, std::memory_order_acq_rel);
  if (instance == this) instance = nullptr;
}

double fpga_dev::FFTSetToExe(ExeParm_t* e, fpga_cfg_t* cfg) {
  if (e == nullptr || cfg == nullptr) return -22;
  e->swt_req = 0.01;
  e->swt_exe = cfg->set.sweep.swt_auto ? 0.01 : fpga->set.sweep.sw_time;
  return e->swt_exe;
}

// The class-qualified name turns off virtual dispatch: an override of FFTSetToExe in a derived
// class does not change this default.
double fpga_dev::DetectSetToExe(ExeParm_t* e, fpga_cfg_t* cfg) { return fpga_dev::FFTSetToExe(e, cfg); }

fpga_pre_t fpga_dev::IQ_config(ExeParm_t* e, fpga_cfg_t* cfg) {
  fpga_pre_t pre;
  if (cfg == nullptr) return pre;
  pre.IQ.sample_rate = double(cfg->IQ.ifbw);
  // A nonzero acq_len wins over acq_time. With acq_len 0, 0.01 s at an ifbw of 1 MHz gives 10000
  // samples.
  pre.IQ.sample_len = cfg->IQ.acq_len != 0 ? cfg->IQ.acq_len
                                           : uint64_t(std::llround(cfg->IQ.acq_time * double(cfg->IQ.ifbw)));
  return pre;
}

// Collects the bits in a local and stores them once, so get_state() on another thread sees the old
// or the new word, never a half-built one.
fpga_state_t fpga_dev::state_update() {
  uint32_t s = FPGA_STATE_NORMAL;
  if (get_adc_state()) s |= FPGA_STATE_OVERLOAD;
  if (get_ext_state()) s |= FPGA_STATE_EXT_REF;
  if (get_align_state()) s |= FPGA_STATE_ALIGNING;
  fpga_state = s;
  return fpga_state_t(s);
}

fpga_state_t fpga_dev::get_state() {
  return instance != nullptr ? fpga_state_t(instance->fpga_state.load()) : FPGA_STATE_NORMAL;
}

void fpga_dev::set_board_led(bool tg, bool single, bool touch) {
  set_tg_led(tg);
  set_single_led(single);
  set_touch_led(touch);
}

void fpga_dev::reExe() { config_HW_exe(fpga); }

fpga_pre_t fpga_dev::reset(CCalFile* pcal, const fpga_cfg_t* cfg, fpga_frame_t* frame, float* pcalData,
                           uint32_t cal_pts) {
  fpga_pre_t pre;
  dbugCount = 0;
  stream_stop();
  if (prf != nullptr) prf->clear_lo_table();

  // config() hands out the stored object itself, so cfg may already be the target; the copy is
  // then skipped.
  if (cfg != nullptr && cfg != fpga) *fpga = *cfg;
  // The calibration in progress decides, whatever the engine asked for.
  fpga->cal.calflag = CCalFile::cal_class != nullptr ? CCalFile::cal_class->get_calMode() : CAL_NONE;

  const param_set_t& s = fpga->set;
  uint32_t req_pts = s.sweep.points;
  uint32_t hard_pts = req_pts;
  // Seeded with the request because a planner may lower it. The planners of this class leave it
  // alone, and hard_pts then equals req_pts.
  exe_param.base_counts = req_pts;

  if (prf != nullptr) prf->set_RF_IN(false);

  switch (fpga->data_fmt) {
    case FPGA::SW_EMI:
      pre = preview(fpga);
      (void)DetectSetToExe(&exe_param, fpga);
      if (s.BW.cispr) set_emi_cispr_weight(s.BW.rbw);
      hard_pts = std::min(req_pts, exe_param.base_counts);
      pre.SW.act_time = exe_param.swt_exe;
      break;
    case FPGA::SW_SA:
      if (s.sweep.sw_type == SW_TYPE_FFT) {
        (void)FFTSetToExe(&exe_param, fpga);
      } else {
        (void)DetectSetToExe(&exe_param, fpga);
      }
      hard_pts = std::min(req_pts, exe_param.base_counts);
      pre.SW.act_time = exe_param.swt_exe;
      pre.SW.auto_time = exe_param.swt_req;
      break;
    case FPGA::IQ_PAIRS:
      pre = IQ_config(&exe_param, fpga);
      // The planned length is 64-bit and the frame counts are 32-bit, so a longer capture is
      // capped at UINT32_MAX instead of wrapping.
      req_pts = hard_pts = uint32_t(std::min<uint64_t>(pre.IQ.sample_len, UINT32_MAX));
      break;
    case FPGA::RT:
      (void)FFTSetToExe(&exe_param, fpga);
      hard_pts = std::min(req_pts, exe_param.base_counts);
      pre.SW.act_time = pre.SW.auto_time = fpga->rt_acquire_time;
      break;
    default:
      break;
  }

  set_led_state(led_reg_val.load());

  if (pcalData != nullptr) {
    int64_t start = std::llround(s.freq.start);
    int64_t stop = std::llround(s.freq.stop);
    uint8_t att = uint8_t(std::clamp(s.ampt.att, 0.0, 255.0));
    CCalFile* cal = pcal;
    double if_bw = -1;
    if (s.sweep.sw_type == SW_TYPE_FFT) {
      cal = CCalFile::cal_class;
      int64_t span = std::llround(s.freq.stop - s.freq.start);
      // Uses the smaller of span and 10 MHz, except that a span below fft_single_bw takes that
      // bandwidth instead. With fft_single_bw at 5 MHz, a 100 MHz span gives 10 MHz, 8 MHz gives 8
      // MHz and 4 MHz gives 5 MHz. Detector sweeps pass -1.
      if_bw = FFT_IF_BW;
      if (span < int64_t(FFT_IF_BW)) if_bw = double(span);
      if (span < std::llround(exe_param.fft_single_bw)) if_bw = exe_param.fft_single_bw;
    }
    if (cal != nullptr) {
      IF_gain =
          cal->refresh_cal_data(start, stop, s.sweep.points, att, s.ampt.amp, pcalData, cal_pts, if_bw);
    }
    if (pcal != nullptr) cal_IF_gain = pcal->get_IF_gain_cal_data(IF_gain);
  }

  config_HW_exe(fpga);
  (void)state_update();

  if (frame != nullptr) {
    frame->stream.pt_idx = 0;
    frame->stream.pt_num = req_pts;
    frame->stream.completed = false;
    frame->stream.next = true;
    // With 1001 points requested and 501 planned, pt_num is 1001, vaild_pts is 501 and insert is
    // set.
    frame->status.insert = req_pts > hard_pts;
    frame->vaild_pts = hard_pts;
    frame->pt_update_idx = 0;
    frame->dit_insert = 0;
    frame->pt_dit_insert = 0;
    frame->avg_insert = 0;
    frame->pt_avg_insert = 0;
  }

  // Comes last, so that data arrives only after the hardware is programmed and the frame counters
  // are cleared.
  stream_start();
  stream_trig();
  return pre;
}

uint32_t fpga_dev::get_32_reg(reg_window* base, uint32_t offset) {
  return base != nullptr ? base->read(offset) : 0;
}

int32_t fpga_dev::get_32_reg_s(reg_window* base, uint32_t offset) {
  return static_cast<int32_t>(get_32_reg(base, offset));
}

void fpga_dev::set_32_reg(reg_window* base, uint32_t offset, uint32_t value) {
  if (base != nullptr) base->write(offset, value);
}

void fpga_dev::WriteRF32Reg(reg_window* base, uint32_t offset, uint64_t value, uint32_t bytes) {
  reg_window::write_rf(base, offset, value, bytes);
}
