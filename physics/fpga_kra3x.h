// fpga_kra3x: the hardware FPGA device over the register window and the stream-DMA device.
//
// The board builds it over the /dev/mem window and the fifodma device; the host build builds the same
// class over the simulated window and ring, so everything above runs unchanged without hardware.
// Register offsets are byte offsets of 32-bit registers: 0x000-0x188 control, 0x1000-0x10FF the RF
// chips (one byte per register), 0x1800-0x1884 status. Some status registers are latched: they are read
// after the latch register has been pulsed (get_rf_reg).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "physics/dma_device.h"
#include "physics/fpga_dev.h"
#include "physics/fpga_stream.h"
#include "physics/sweep_plan.h"

// Register values named by the FPGA.
enum : uint32_t { SW_TYPE_REG_FFT = 0, SW_TYPE_REG_DET = 1, SW_TYPE_REG_EMI = 2 };
enum : uint32_t { IQ_PLACE_MIX = 0, IQ_PLACE_CIC = 1, IQ_PLACE_HB = 2, IQ_PLACE_FIR = 3 };
enum : uint32_t { IQ_POLAR_POS = 0, IQ_POLAR_NEG = 1 };
enum : uint32_t {
  FPGA_IF_COMPEN_GAUSS_FFT = 0,
  FPGA_IF_COMPEN_FLATTOP_FFT = 1,
  FPGA_IF_COMPEN_GAUSS_DET = 2,
  FPGA_IF_COMPEN_FLATTOP_DET = 3,
  FPGA_IF_COMPEN_FFT_HB = 4,
  FPGA_IF_COMPEN_EMI_CISPR_GEN = 5,
  FPGA_IF_COMPEN_EMI_CISPR_QP = 6,
  FPGA_IF_COMPEN_EMI_CISPR_EAVG = 7,
};
// LO numbers, as the lock bits of the status register.
enum : uint8_t { TG_INDEX = 0, LO3_INDEX = 1, LO2_INDEX = 2, LO1_INDEX = 3 };

// Register offsets.
namespace kra3x_reg {
constexpr uint32_t RBW = 0x000, FFT_LEN = 0x004, SW_TYPE = 0x008, VBW = 0x00C, DATA_FMT = 0x010,
                   POINTS = 0x014, RESTART = 0x020, DDS_START = 0x024, DDS_STEP = 0x028, EXTRACT = 0x02C,
                   FFT_SPAN = 0x034, PT_DELAY = 0x038, LAST_BUCKET = 0x03C, ADF4001 = 0x040, IF_GAIN = 0x050,
                   LED = 0x054, EMI_WEIGHT = 0x068, IQ_LEN = 0x098, AVG_TYPE = 0x0A0, TRIG_IN = 0x0A4,
                   TRIG_DELAY = 0x0A8, CNT_GATE = 0x0AC, CNT_RUN = 0x0B0, TG_LEN = 0x0B4, TG_RESTART = 0x0B8,
                   TG_SWEEP = 0x0BC, TG_CAL_ADDR = 0x0C0, RBW_SHAPE = 0x0C4, IQ_PLACE = 0x0CC,
                   COMPEN_SEL = 0x0D0, CFG_D4 = 0x0D4, LATCH = 0x0DC, VTRIG_EN = 0x0E0, VTRIG_LEVEL = 0x0E4,
                   VTRIG_MODE = 0x0E8, IQ_POLAR = 0x0EC, RF_STEP = 0x0F0, CFG_END = 0x0F4, TEST_W = 0x0F8,
                   DET_TIME = 0x100, RF_POINTS = 0x104, BUCKET = 0x108, ZERO_SPAN = 0x110,
                   RF_SEG_CTRL = 0x114, SEG_NUM = 0x118, SEG_WORDS = 0x11C, SEG_TOTAL = 0x120,
                   SEG_LOAD = 0x124, SEG_DATA = 0x128, IFB_LOAD = 0x12C, IFB_DATA = 0x130, IFB_BYPASS = 0x134,
                   IF_COMP = 0x188;
constexpr uint32_t IF_LG = 0x1800, RF_LG = 0x1804, IF_HW = 0x1808, RF_HW = 0x180C, LO_LOCK = 0x1810,
                   ADC_OVER = 0x1814, UUID = 0x1818, RF_CODE_L = 0x1824, RF_CODE_H = 0x1828,
                   CNT_STATUS = 0x182C, CNT_CYCLES = 0x1830, CNT_SUM_L = 0x1834, CNT_SUM_H = 0x1838,
                   EXT_REF = 0x1840, CNT_SIGN = 0x1844, COMPEN = 0x1860, TEST_R = 0x186C, FPGA_STATE = 0x1870,
                   IFB_ORDER = 0x1874, XFER_CNT = 0x1878, RF_TEMP = 0x187C;
}  // namespace kra3x_reg

// RF board code of the 8.4 GHz board, and of the 3.6 GHz board that reports it.
constexpr uint16_t RF_BOARD_7484 = 7484;
constexpr uint16_t RF_BOARD_7436 = 7436;

class fpga_kra3x : public fpga_dev {
 public:
  // Builds the device over a register window and a stream device: reads versions and the board, builds
  // the RF front end, measures the filter compensations and sets up the reference PLL. Without a window
  // the program ends with status -1, as nothing can run without the FPGA. ring_len: the DMA ring size.
  fpga_kra3x(std::unique_ptr<reg_window> window, std::shared_ptr<dma_device> dma,
             uint32_t ring_len = SPM_RING_LEN);
  ~fpga_kra3x() override;

  // ---- status and service ----
  bool get_uuid(uint8_t* uuid) override;
  bool get_adc_state() override;
  bool get_RF_temp_state(float& t1, float& t2) override;
  bool get_ext_state() override;
  bool get_LO_state(uint8_t lo) override;
  void set_led_state(uint32_t bits) override;
  void set_tg_led(bool on) override;
  void set_single_led(bool on) override;
  void set_touch_led(bool on) override;
  double counter_meas(counter_meas_t* p, double gate_time) override;

  uint8_t get_PLL_lock_status();
  uint16_t get_RF_mode();
  double read_compensate();
  void read_rbw_compensate();
  void ADF4001_Debug();
  int fpga_test();

  void set_fpga_reg(uint32_t offset, uint32_t value) { set_32_reg(devmPtr32, offset, value); }
  uint32_t get_fpga_reg(uint32_t offset) { return get_32_reg(devmPtr32, offset); }
  int32_t get_fpga_reg_s(uint32_t offset) { return get_32_reg_s(devmPtr32, offset); }
  // A latched status register: the latch is pulsed before the read.
  uint32_t get_rf_reg(uint32_t offset);

  // ---- stream ----
  void stream_start() override;
  void stream_stop() override;
  void stream_trig() override;
  void stream_clear() override;
  size_t stream_read(fpga_frame_t* frame) override;

  // ---- planning ----
  double FFTSetToExe(ExeParm_t* e, fpga_cfg_t* cfg) override;
  double DetectSetToExe(ExeParm_t* e, fpga_cfg_t* cfg) override;
  fpga_pre_t IQ_config(ExeParm_t* e, fpga_cfg_t* cfg) override;
  fpga_pre_t preview(const fpga_cfg_t* cfg) override;
  uint32_t get_emi_meter_pts(double rbw) override { return ::get_emi_meter_pts(rbw); }

  // ---- real-time path (fpga_kra3x_rt.cpp) ----
  // Copies the FPGA's new real-time results out of the ring into the engine's frame; false when there
  // is nothing new.
  bool get_RTSA_data(fpga_rtsa_frame_t* frame) override;
  // Real-time set-up of a sweep, called by config_HW_exe for the real-time format.
  void config_RT_exe(fpga_cfg_t* cfg);
  // Real-time planning (the real-time form of FFTSetToExe): the executed time, or -22 for a span
  // without a real-time span row.
  double FFTSetToExe_RT(ExeParm_t* e, fpga_cfg_t* cfg);
  // Loads the real-time FFT window of a length and filter kind; its gain in dB (0 and nothing written
  // for a length outside 16 .. 4096).
  float set_FFT_Window(uint32_t len, uint8_t wnd);
  // The RBW (Hz) and window length of a real-time span, RBW choice and filter kind: 0, or -22 (outputs
  // untouched) for a span above 40 MHz.
  static int get_RT_RBW(double span, uint8_t rbw_idx, uint8_t wnd, double& rbw, uint32_t& samples);
  // The narrowest real-time span row covering a bandwidth; null above 40 MHz.
  static const fft_span_attr_t* get_rt_fft_span_attr(double bw);
  // The FPGA's code of a real-time FFT span (the row index), 0 for a span not in the table.
  static uint32_t get_rt_filter_span_reg_val(double bw);
  // Copies one result of `size` bytes stored as 32-byte packets of `packet` bytes.
  static void get_RTSA_part_data(void* dst, const void* src, size_t size, size_t packet);
  static constexpr uint32_t get_DPX_max_bytes() { return 180032; }
  static constexpr uint32_t get_DET_max_bytes() { return 1800; }
  static constexpr uint32_t get_PVT_max_bytes() { return 1800; }
  // The engine's per-point amplitude correction (mtd_meas::get_calData), handed in by the engine base
  // like adc_from_power; null gives no correction.
  static float* (*cal_data)();

  // ---- sweep programming ----
  void config_HW_exe(fpga_cfg_t* cfg) override;
  bool set_IF_BAND_filter_coe(const std::vector<float>* coe) override;
  void set_trig(fpga_cfg_t* cfg) override;
  void set_emi_cispr_weight(double rbw) override;

  void set_sweep_param(const ExeParm_t* e, const fpga_cfg_t* cfg);
  double set_rf_fix_freq(double freq, double span, bool preamp);
  void set_fpga_parts();
  void setFPGA_BW(double rbw, double vbw, bool shape);
  void setDDSFreqFFt(double start_offset, double rf_span, double fft_span, uint32_t segments, bool reversed,
                     bool realtime);
  void setDDSFreqDetect(double start_offset, uint32_t bucket);
  void setDDSFreqDetect(double start_offset, double step, uint32_t bucket, uint32_t last_bucket);
  void set_sw_time(double point_time, double rate);
  void set_pt_delay(uint32_t count);
  void set_sw_type(uint32_t type);
  void set_data_fmt(uint32_t fmt);
  void set_pt_extract(uint32_t points, uint32_t base_points);
  void set_IF_gain(int32_t gain);
  void setFFT_len_reg(uint32_t len);
  void set_trig_type(uint8_t type, bool falling);
  void set_trig_delay(double seconds);
  void set_counter_time_gate(double seconds);
  void set_tg_param(const fpga_cfg_t* cfg);

  // Register codes of a bandwidth and of an FFT span.
  static uint32_t get_bw_reg_val(double bw);
  static uint32_t get_filter_span_reg_val(double span);
  // A frequency as a DDS word: f x 2^32 / 51.2 MHz, truncated and saturated.
  static uint32_t dds_word(double freq);

  const fpga_conv_t& conversion() const { return conv; }
  double dds_if_freq() const { return DDS_IF_freq; }
  reg_window* window() { return devmPtr32; }

  // Tracking-generator table entries.
  static constexpr uint32_t TG_TABLE_LEN = 1024;

 private:
  // The conversion the stream uses; its factors are the device's adc2vrms_factor.
  fpga_conv_t conv;
  double DDS_IF_freq = 0;
  std::unique_ptr<reg_window> window_;
  reg_window* devmPtr32 = nullptr;
  std::unique_ptr<dev_axidma> axidma;
  std::unique_ptr<fpga_stream> stream;
  uint64_t update_time = 0;
  bool temp_read_once = false;  // no temperature reading yet: the first one is not delayed
  std::vector<float> tgdiff = std::vector<float>(TG_TABLE_LEN, 0.0f);
};
