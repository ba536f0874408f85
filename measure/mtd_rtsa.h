// mtd_rtsa: the engine of the real-time spectrum mode.
//
// The FPGA computes the spectra itself; per read it delivers a hit histogram for the density display, new
// spectrogram lines (dBm) and a power-versus-time record. The engine programs the real-time format from
// its copy of the RTSA record, turns the histograms into a density image with persistence, takes the
// selected spectrogram line into up to six traces (clear write, average, max hold, min hold) and publishes
// mtd_rtsa_result_t about twelve times a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "measure/mtd_meas.h"
#include "parameter/mode_records/mode_records.h"
#include "parameter/mode_records/param_rtsa.h"

class mtd_rtsa : public mtd_meas {
 public:
  // The engine of the process: the live RTSA record of the parameter block, the process's device and
  // calibration object.
  explicit mtd_rtsa(parm_system* parm);
  // The engine on a given device and calibration object, started with the given RTSA record (the
  // simulated instrument in tests and benchmarks).
  mtd_rtsa(const param_RTSA_t& rec, fpga_dev* dev, CCalFile* cal);
  ~mtd_rtsa() override;

  int msg_deal_mode(sync_msg_t* msg) override;
  bool save_result() override;
  void thread_handler() override;
  void fpga_parm_update() override;
  void save_param() override;
  bool mtd_trigger_valid() override;
  using mtd_meas::calculate_trace;
  // Takes the selected spectrogram line into the working traces; every pass, also while stopped. False,
  // with the traces untouched, while the device has delivered no line since the set-up.
  bool calculate_trace(fpga_rtsa_frame_t* f, trace_frame_t* w);
  void reset_result();
  // One histogram frame into the density image.
  void calculate_meas();

  // Histogram frames a hit persists for: persist / acquisition time, rounded, 1 .. RT_TMP_DENSITY_NUM.
  static uint32_t persist_frames(double persist, double acq_time);
  // Folds the histogram at f->density_index into the density image and moves on to the next slot.
  static void density_step(fpga_rtsa_frame_t* f);
  // Marks info as a frame with new real-time data: the time of day and the next frame number.
  static void stamp_frame(mtd_info_t& info);
  // The ring index of the line `curidx` lines back from the newest one.
  static uint32_t spectrogram_line(const spemon_buff_t& sg);

 protected:
  mtd_rtsa_result_t rtsa_result;                  // the published record (about 31 MiB)
  std::unique_ptr<fpga_rtsa_frame_t> fpga_rt_frame;  // the device's real-time frame (about 120 MiB)
  param_RTSA_t* prtsa = nullptr;                  // the engine's private copy of the RTSA record
  uint8_t* meas_type = nullptr;                   // the copy's meas_opt
  double real_swt = 0;
  rtsa_engine_view_t view{};

 private:
  void construct(const param_RTSA_t& rec);
  // Averaging or holding counts sweeps (the view rule aside).
  bool traces_hold() const;
  int32_t trace_avg_update(uint32_t t, trace_frame_t* w, const float* line);
};
