// The EMI receiver's weighted detectors of the signal model: the quasi-peak detector (a diode charging a
// capacitor from the carrier's crests, discharged through a resistor, followed by a critically damped
// meter) and the CISPR average (the envelope's linear
// mean through the same meter), each read as the meter's settled maximum, as after a long enough dwell.
//
// Steady envelopes (lines, noise) have closed forms; a pulsed carrier's envelope is the pulse train seen
// through the RBW filter's time response, and its settled readings come from one period integrated on a
// fine grid, with the detector's state at the period's start solved so that the period repeats.
#pragma once

#include <cstdint>

// Bands of the quasi-peak weighting: the weighting register's columns (200 Hz, 9 kHz, 120 kHz, 1 MHz).
enum sim_qp_band : uint8_t {
  SIM_QP_BAND_A = 0,
  SIM_QP_BAND_B = 1,
  SIM_QP_BAND_CD = 2,
  SIM_QP_BAND_E = 3,
  SIM_QP_BY_RBW = 0xFF,  // no column known: the one the RBW selects
};

// Time constants of a band, s: detector charge (to 63 % under a steady carrier) and discharge, meter
// (critically damped, two equal lags).
struct sim_qp_times_t {
  double charge = 1e-3;
  double discharge = 0.55;
  double meter = 0.1;
};

// The column the weighting register takes for an RBW: 9 kHz, 120 kHz and 1 MHz their own, any other the
// first (200 Hz).
sim_qp_band sim_qp_band_of_rbw(double rbw);
// The band's time constants; the 1 MHz column takes those of 120 kHz.
sim_qp_times_t sim_qp_times(uint8_t band);

// Settled quasi-peak of Gaussian noise, in units of the noise's sigma (each of I and Q): the charge the
// detector takes from the envelope's excursions above its level equals what it loses in discharge; read
// against a steady carrier, as the pulses are.
double sim_noise_qp_ratio(const sim_qp_times_t& q);

// What the detectors see of a pulsed carrier of unit RMS on-voltage at its own frequency, through a
// Gaussian filter whose impulse response has the standard deviation sigma (s).
struct sim_pulse_resp_t {
  double peak = 0;   // largest envelope value
  double least = 0;  // smallest envelope value
  double mean = 0;   // linear mean of the envelope
  double power = 0;  // mean of the envelope's square
  double qp = 0;     // settled quasi-peak
  double cav = 0;    // settled CISPR average
};
sim_pulse_resp_t sim_pulse_response(double period, double width, double sigma, const sim_qp_times_t& q);

// Amplitude of the filtered pulse at an offset df (Hz) between the carrier and the filter, relative to the
// pulse at its own frequency: the filter's response for pulses longer than its response, the pulse's own
// sin(x)/x spectrum for shorter ones.
double sim_pulse_offset_gain(double df, double width, double sigma);
