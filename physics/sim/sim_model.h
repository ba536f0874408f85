// The signal model of the simulated instrument: what the FPGA would write for a scene of input
// signals, given the sweep it was programmed with.
//
// Levels follow one relation: the model scales the input by the front end (attenuation, preamplifier,
// IF gain) and by the converter's full scale (the compensation the simulated FPGA reports, -SIM_ADC_DB),
// so that the device's own conversion (adc2vrms_factor and the flat calibration) reads a tone of L dBm
// as L dBm plus the reference offset, for every attenuation, preamplifier, RBW and detector. The noise
// density is integrated over the RBW, so the floor rises 10 dB per decade of RBW.
//
// sim_model_sweep and sim_model_iq are pure functions of their inputs (and a seed); sim_model (in
// sim_model_device.h) runs them on a producer thread for the host build's device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "physics/fpga_data.h"
#include "physics/sim/sim_scene.h"

// Converter full scale relative to volts at the input of the IF chain, in dB: a sample of 1 V reads
// 10^(SIM_ADC_DB / 20) converter units. The simulated FPGA reports -SIM_ADC_DB as every filter's
// compensation, so the device's conversion factors undo exactly this scale.
constexpr double SIM_ADC_DB = 170.0;
// Frequency and level of the internal calibration reference.
constexpr double SIM_REF_FREQ = 100e6;
// The converter clips at 7.07 V (+20 dBm into 50 ohm at its input): larger values are held there and
// reported as an ADC overload.
constexpr double SIM_ADC_MAX_COUNTS = 7.0710678e8;
constexpr double SIM_REF_DBM = -20.0;

// The sweep as the hardware was programmed for it.
struct sim_sweep_t {
  uint8_t fmt = 0;            // FPGA::DAT: SW_SA, SW_EMI or IQ_PAIRS
  double start = 0;           // Hz, first point
  double stop = 0;            // Hz, last point (start for zero span)
  uint32_t records = 0;       // records per frame (points; I/Q: samples / 4)
  double rbw = 3e6;           // Hz, the filter the RBW code selects
  double sweep_time = 0.01;   // s, one frame
  uint8_t avg_type = 0;       // fpga_avg::AVG_*
  double att = 0;             // dB input attenuation
  bool preamp = false;        // +20 dB
  double if_gain = 0;         // dB, the IF gain register's setting
  bool internal_ref = false;  // the internal 100 MHz reference is switched in
  double iq_centre = 0;       // Hz, I/Q capture centre
  double iq_rate = 1e6;       // samples per second
  bool iq_negative = false;   // I/Q polarity register: negative rotation
  double load = 50;           // ohm, input impedance
  bool cispr = false;         // SW_EMI: CISPR bandwidths (the RBW is the filter's 6 dB bandwidth)
  uint8_t qp_band = 0xFF;     // SW_EMI: quasi-peak weighting column (sim_qp_band; 0xFF: the RBW's)
};

// Converter units per volt at the input for the sweep's front-end setting.
double sim_model_scale(const sim_sweep_t& sw);

// Writes one swept frame (SW_SA or SW_EMI layout) of sw.records records into out. t0: time of the
// frame's first point (s, for pulsed carriers). Returns true when a value exceeded the converter's range
// (ADC overload); such values are clipped.
bool sim_model_sweep(const sim_sweep_t& sw, const sim_scene_t& scene, double t0, uint64_t seed,
                     fpga_data_t* out);

// Writes one I/Q capture of sw.records records (4 samples each) at sw.iq_rate around sw.iq_centre.
// t0: time of the first sample (s). Returns true on overload, as above.
bool sim_model_iq(const sim_sweep_t& sw, const sim_scene_t& scene, double t0, uint64_t seed, fpga_data_t* out);
