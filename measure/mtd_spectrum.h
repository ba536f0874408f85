// mtdSpectrum: the swept spectrum engine of the SA mode.
//
// It keeps a private copy of the SA mode record, turns it into an FPGA configuration, reads swept point
// records from the stream, builds up to six traces with their detectors and trace types, applies trace
// math and the video trigger, runs the selected measurement of the SA measurement kit and the marker
// counter, and publishes mtd_spec_result_t records. The measurement kit, auto-tune and listen
// demodulation are routines of their own (mtd_sa_meas.h, mtd_listen.h) that the engine calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "measure/mtd_meas.h"
#include "parameter/mode_records/mode_records.h"
#include "measure/mtd_sa_meas.h"
#include "parameter/mode_records/param_sa.h"

class mtdSpectrum : public mtd_meas {
 public:
  // The engine of the process: the live SA record of the parameter block, the process's device and
  // calibration object.
  explicit mtdSpectrum(parm_system* parm);
  // The engine on a given device and calibration object, started with the given SA record (the
  // simulated instrument in tests and benchmarks).
  mtdSpectrum(const param_SA_t& rec, fpga_dev* dev, CCalFile* cal);
  ~mtdSpectrum() override;

  int msg_deal_mode(sync_msg_t* msg) override;
  // Searches the whole range for the strongest signal and zooms in on it (message 1); the found settings
  // go to the GUI thread as message 18. True when a signal was found.
  bool AutoTune() override;
  // As the base, but copies by parts: the result head, the counter record, and the kit results only
  // while a measurement is active. dst must be a whole mtd_spec_result_t.
  int get_result_buff(void* dst, size_t size) override;
  bool save_result() override;
  void thread_handler() override;
  void fpga_parm_update() override;
  void save_param() override;
  bool calculate_trace(fpga_frame_t* f, trace_frame_t* w, size_t n) override;
  bool mtd_trigger_valid() override;

  void reset_result();
  void calculate_counter();
  void fpga_reset_by_harmo();

  // The getter of detector det (0 sample .. 4 average); null for any other value.
  static sample_getter_t fpga_data_get_func(uint8_t det);
  static float get_sam(const sample_data_t& s);
  static float get_pos(const sample_data_t& s);
  static float get_neg(const sample_data_t& s);
  static float get_nor(const sample_data_t& s);
  static float get_avg(const sample_data_t& s);

  // ---- the measurement kit and listen demodulation (defined with the kit) ------------------------
  // Runs the selected measurement of the kit on the working frame into r (measurement thread).
  void cal_amk(amk_result_t* r, trace_frame_t* w);
  // One listen block: demodulates the I/Q frame into the audio queue.
  void analog_demod();

  // Read access for the kit and for tests.
  // The named settings of the private record, refreshed whenever the record changes.
  const sa_engine_view_t& sa() const { return view; }
  uint8_t measure() const { return *meas_type; }

 protected:
  mtd_spec_result_t sa_result;  // the published record (about 47 MiB: the engine lives on the heap)
  param_SA_t* psa = nullptr;     // the engine's private copy of the SA record
  uint8_t* meas_type = nullptr;  // the copy's meas_opt
  double real_swt = 0;
  uint64_t ext_trig_cnt[2] = {};
  amk_result_t amk_result;  // working kit results
  counter_meas_t count_meas{};
  bool demod_enable = false;
  double sample_rate = 0;
  size_t sample_size = 0;
  double sample_time = 0;
  float ch_fil_coeff[101] = {};
  float af_fil_coeff[101] = {};
  sa_engine_view_t view{};
  uint8_t published_meas = 0;  // the measurement of the published record; guarded by mutex

 private:
  void construct(const param_SA_t& rec);
  uint8_t& rec_meas_opt();
  // Re-maps the displayed traces onto a changed frequency range (same point count); another point count
  // clears them.
  void carry_over_traces();
  // The FPGA configuration of the current harmonics sub-frame: zero span at its harmonic.
  void harmo_subframe_cfg();
  // Whether the engine judges the trigger itself, on a whole sweep's traces: a video trigger over a span.
  // In zero span the FPGA applies it, as it does an external trigger, and hands over nothing before it.
  bool trigger_judged_at_sweep_end() const;
  bool trace_updated_ = false;
};
