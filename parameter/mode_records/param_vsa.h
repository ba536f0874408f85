// The VSA engine's reading of the VSA mode record: the modulation settings inside the measurement record
// (mod_fmt, declared with the record's typed view in mode_layout.h), and the sizes derived from them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/mode_records/mode_layout.h"

// Capture and demodulation sizes derived from the modulation settings (in memory only).
struct vsa_demod_size_t {
  uint32_t cap_time_size;
  double cap_time_range[2];
  uint32_t cap_freq_size;
  double cap_freq_range[2];
  uint32_t cap_fft_len, cap_fft_act;
  uint32_t dmd_time_size;
  double dmd_time_range[2];
  uint32_t dmd_freq_size;
  double dmd_freq_range[2];
  uint32_t dmd_fft_len, dmd_fft_act;
  double sample_time;
  uint32_t nsym, sps;
  double cap_fs, dmd_fs, cap_freq_rbw, dmd_freq_rbw;
};

// The modulation settings inside a VSA record.
inline mod_fmt* vsa_mod(vsa_record_t& r) { return &r.meas.mod; }
inline const mod_fmt* vsa_mod(const vsa_record_t& r) { return &r.meas.mod; }
