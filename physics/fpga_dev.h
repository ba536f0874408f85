// fpga_dev: the acquisition device every measurement engine drives: the FPGA that digitises the IF,
// its stream of measured points, the front-panel LEDs, the device status and, through the RF front end
// it owns, the tuning of the analyzer.
//
// One device exists in the process (fpga_dev::instance), built once by the engine base. The base class
// gives the defaults of a device without hardware; fpga_kra3x is the hardware device. The device has no
// thread and no lock of its own: the open mode's measurement thread programs sweeps and reads the
// stream, while the GUI thread may read the status and set LEDs, which are kept in atomics for that.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hardware/cal_file.h"
#include "method/logger.h"
#include "parameter/base/fpga_attribute.h"
#include "physics/fpga_cfg.h"
#include "physics/fpga_data.h"
#include "physics/reg_window.h"

class rf_dev;
struct fpga_rtsa_frame_t;

class fpga_dev : public cal_rf_board {
 public:
  // The ADC-scale value (volts) of a level in dBm for the video trigger: level, attenuation,
  // preamplifier, reference offset, RBW compensation, input impedance (ohm). The engine base supplies it
  // before the device is built, since it knows the correction arrays; without it the trigger level is 0.
  using adc_from_power_t = float (*)(float level, uint8_t att, bool preamp, double ofs, double rbw_comp,
                                     double load_ohm);

  fpga_dev();
  ~fpga_dev() override;
  fpga_dev(const fpga_dev&) = delete;
  fpga_dev& operator=(const fpga_dev&) = delete;

  // The calibration object picks its temperature tables by the RF board.
  uint16_t rf_board_code() const override { return rf_mode; }

  virtual void alignment() {}
  // Writes the 12-byte unique identifier; false when the device has none.
  virtual bool get_uuid(uint8_t* uuid) { return false; }
  virtual bool get_adc_state() { return false; }
  // Updates the two RF-board temperatures (degrees Celsius) when a new reading is due.
  virtual bool get_RF_temp_state(float& t1, float& t2) { return false; }
  virtual bool get_ext_state() { return false; }
  virtual bool get_LO_state(uint8_t lo) { return true; }
  virtual bool get_align_state() { return false; }
  virtual void set_led_state(uint32_t bits) {}
  virtual void set_tg_led(bool on) {}
  virtual void set_single_led(bool on) {}
  virtual void set_touch_led(bool on) {}
  virtual void stream_start() {}
  virtual void stream_stop() {}
  virtual void stream_trig() {}
  virtual void stream_clear() {}
  // Adds the stream's new points to the frame; the number of samples added.
  virtual size_t stream_read(fpga_frame_t* frame) { return 0; }
  virtual void config_HW_exe(fpga_cfg_t* cfg) {}
  virtual fpga_pre_t preview(const fpga_cfg_t* cfg) { return fpga_pre_t(); }
  // The counted frequency at the marker (Hz), or -1 when no count was had.
  virtual double counter_meas(counter_meas_t* p, double gate_time) { return 0; }
  virtual bool set_IF_BAND_filter_coe(const std::vector<float>* coe) { return true; }
  virtual void set_trig(fpga_cfg_t* cfg) {}
  virtual bool get_RTSA_data(fpga_rtsa_frame_t* frame) { return false; }
  virtual double FFTSetToExe(ExeParm_t* e, fpga_cfg_t* cfg);
  virtual double DetectSetToExe(ExeParm_t* e, fpga_cfg_t* cfg);
  virtual fpga_pre_t IQ_config(ExeParm_t* e, fpga_cfg_t* cfg);
  virtual void set_emi_cispr_weight(double rbw) {}
  virtual uint32_t get_emi_meter_pts(double rbw) { return 1; }

  // Applies a configuration before a sweep: plans it, computes the amplitude correction into pcalData
  // (cal_pts entries of room), programs the hardware, prepares the frame and starts the stream. Null cfg
  // re-applies the stored configuration; null frame or pcalData skip their step. pcal: the calibration
  // object for the detector-sweep correction.
  fpga_pre_t reset(CCalFile* pcal, const fpga_cfg_t* cfg, fpga_frame_t* frame, float* pcalData,
                   uint32_t cal_pts = 0);
  // Programs the stored configuration again without planning.
  void reExe();
  fpga_state_t state_update();
  static fpga_state_t get_state();
  void set_board_led(bool tg, bool single, bool touch);
  FPGA::Attribute get_attribute() const { return attribute; }
  const fpga_cfg_t& config() const { return *fpga; }
  uint32_t get_led_bits() const { return led_reg_val.load(); }

  // Register access on a window: writes and reads through the window, which keeps the FPGA's settle
  // times. Null base reads 0 and writes nothing.
  static uint32_t get_32_reg(reg_window* base, uint32_t offset);
  static int32_t get_32_reg_s(reg_window* base, uint32_t offset);
  static void set_32_reg(reg_window* base, uint32_t offset, uint32_t value);
  // The RF front end's register writer: the low `bytes` bytes of value, one byte per register, least
  // significant first.
  static void WriteRF32Reg(reg_window* base, uint32_t offset, uint64_t value, uint32_t bytes);

  // The start-up log: made by the first device, on the hardware start-up thread, while the GUI thread
  // polls it to show the lines.
  static std::atomic<Logger*> log;
  static fpga_dev* instance;
  static uint16_t rf_mode;                 // RF board code read at construction
  static std::atomic<float> rf_temp[2];    // RF-board temperatures, -inf until measured
  static adc_from_power_t adc_from_power;  // set by the engine base

  FPGA::Attribute attribute;
  std::atomic<uint32_t> fpga_state{FPGA_STATE_NORMAL};
  rf_dev* prf = nullptr;                            // owned by the hardware device
  CCalFile::IF_BAND_cal_t* pIF_BAND_coe = nullptr;  // not owned
  int32_t IF_gain = 0;
  float cal_IF_gain = 0;
  fpga_cfg_t* fpga = nullptr;  // the current configuration, owned
  ExeParm_t exe_param;
  std::atomic<uint32_t> led_reg_val{0};  // 1 tracking generator, 2 single sweep, 4 touch lock
  uint32_t dbugCount = 0;                // frames completed since the last reset
};
