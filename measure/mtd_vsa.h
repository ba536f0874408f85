// The vector signal analysis engine: each pass takes one I/Q capture through the demodulation chain
// (vsa_demod_chain) and publishes the capture, measured, reference and error traces, the symbol
// decisions and the error figures. The window extracts display traces with get_comp_data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "measure/mtd_meas.h"
#include "measure/mtd_result.h"
#include "measure/vsa_demod.h"
#include "parameter/mode_records/mode_records.h"
#include "parameter/mode_records/param_vsa.h"

struct mtd_vsa_result_t {
  mtd_result_t data;  // only info is filled
  vsa_data_t vsa;
};

class mtd_vsa : public mtd_meas, public vsa_demod_chain {
 public:
  // The engine on the live VSA record of the system object (a default record without one).
  explicit mtd_vsa(parm_system* parm);
  // The engine on a given record, device and calibration object (the simulated instrument).
  mtd_vsa(const param_VSA_t& rec, fpga_dev* dev, CCalFile* cal);
  ~mtd_vsa() override;

  void thread_handler() override;
  void iq_capture() override;
  void fpga_parm_update() override;
  bool save_result() override;
  // The fetch of a whole record (size sizeof(mtd_vsa_result_t)) copies the header and the used part of
  // each trace array (copy_used), not the 11 MB record; any other size is copied as it is.
  int get_result_buff(void* dst, size_t size) override;
  void save_param() override;
  // 14 writes the diagnostic files, 15 demodulates the last capture again; always 0.
  int msg_deal_mode(sync_msg_t* msg) override;
  void reset_result();
  // One pass over a complete capture; the base frame counting's result.
  bool vsa_demod(fpga_frame_t* f, trace_frame_t* tf);

  // The complex trace of data kind 0..9 inside r (null otherwise) with its length in *size; with out,
  // also its real form in the format fmt (see complex_to_real).
  static cf32_t* get_comp_data(uint8_t kind, uint8_t fmt, uint32_t* size, float* out, uint32_t cap,
                               mtd_vsa_result_t* r);
  // fmt 0 log magnitude (dBm into 50 ohm for the capture spectrum, kind 1), 1 linear magnitude, 2/6
  // real part, 3/7 imaginary part. Spectrum kinds (1, 3, 5, 7) deliver only the central 0.78125 of the
  // bins. The values written; 0 for an empty source, another format, or a capacity below the count.
  static uint32_t complex_to_real(uint8_t kind, uint8_t fmt, const cf32_t* src, uint32_t n, float* out, uint32_t cap);
  static void reset_result(mtd_vsa_result_t*) {}
  // Copies src's counts, figures and pointers and each trace array up to its count (the capture's
  // arrays to theirs, the demodulated time arrays and the symbols to the time count, the spectra to the
  // spectrum count) into dst, and clears what dst's own counts covered past the new ones: dst then
  // reads as a whole copy of src wherever either record's counts reach.
  static void copy_used(vsa_data_t* dst, const vsa_data_t& src);

  double sample_rate() const { return fpga_sample_rate; }

 protected:
  param_VSA_t* vsa = nullptr;       // the engine's own copy of the VSA record
  uint8_t* meas_opt = nullptr;
  parm_freq_t* param_freq = nullptr;
  mod_fmt* mod = nullptr;           // inside the copy; the chain reads it through mod_attr
  std::unique_ptr<mtd_vsa_result_t> vsa_result;
  double fpga_sample_time = 0.0;
  double pwr_corr_db = 0.0;
  std::vector<float> i_dat, q_dat;
  // A symbol synchronizer's slot, left empty: the chain recovers each capture's timing feed-forward
  // over the whole capture (vsa_demod_chain::block_timing), where a loop would first have to settle.
  std::unique_ptr<comm_object> recovery_timing;
  bool first_pass = true;  // the stage times are logged once per settings change

 private:
  void construct(const param_VSA_t& rec);
  // The last capture at each stage of the chain into four CSV files (message 14).
  void save_diag_files();
};
