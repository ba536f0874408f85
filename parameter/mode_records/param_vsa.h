// The VSA engine's named reading of the VSA mode record: the modulation settings inside the measurement
// record, and the sizes derived from them (the record's typed view is mode_layout.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/mode_records/mode_layout.h"

// Demodulation set-up, stored inside the VSA measurement record.
struct mod_fmt {
  uint8_t window;   // 0 Hann, otherwise flat top
  uint8_t type;     // 0 FSK, 1 PSK, 2 QAM
  uint8_t order;    // constellation size M: 2, 4, 8, 16
  uint8_t sps;      // points per symbol of the demodulated signal: 4, 8, 16, 20
  uint32_t nsym;    // symbols analysed, 10 .. 2048
  double rb;        // symbol rate, symbols/s
  uint8_t fil_meas; // 0 none, 1 root raised cosine, 2 gaussian
  uint8_t fil_ref;  // 0 raised cosine, 1 root raised cosine, 2 gaussian
  uint8_t pad[6];
  double alpha_bt;  // filter roll-off or BT
};
static_assert(sizeof(mod_fmt) == 32, "stored size of the modulation settings");
static_assert(offsetof(mod_fmt, nsym) == 4 && offsetof(mod_fmt, rb) == 8 && offsetof(mod_fmt, fil_meas) == 16 &&
                  offsetof(mod_fmt, fil_ref) == 17 && offsetof(mod_fmt, alpha_bt) == 24,
              "modulation settings layout");
static_assert(sizeof(param_vsa_meas_t::mod) == sizeof(mod_fmt), "the record holds one modulation block");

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
inline mod_fmt* vsa_mod(vsa_record_t& r) { return reinterpret_cast<mod_fmt*>(r.meas.mod); }
inline const mod_fmt* vsa_mod(const vsa_record_t& r) { return reinterpret_cast<const mod_fmt*>(r.meas.mod); }
