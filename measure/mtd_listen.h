// Listen demodulation of the swept analyzer: I/Q blocks around the centre frequency become AM or FM audio
// in the audio output queue at 44.1 kHz.
#pragma once

#include <cstdint>

#include "physics/fpga_data.h"

constexpr uint32_t LISTEN_BUF_MAX = 160004;       // samples of one block at most
constexpr uint32_t LISTEN_FIL_TAPS = 101;         // taps of the channel and the audio filter
constexpr double LISTEN_AUDIO_RATE = 44100;       // Hz, the audio output
constexpr double LISTEN_IF_BW = 200000;           // Hz, I/Q acquisition bandwidth
constexpr double LISTEN_TIME_MAX = 0.3;           // s, longest block
constexpr double LISTEN_CH_CUTOFF = 50000;        // Hz, channel low-pass
constexpr double LISTEN_AF_LOW = 400;             // Hz, audio band-pass
constexpr double LISTEN_AF_HIGH = 3000;
constexpr double LISTEN_FM_FULL_SCALE = 50000;    // Hz of deviation that is full scale

enum listen_type_t : uint8_t {
  LISTEN_OFF = 0,
  LISTEN_FM = 1,
  LISTEN_AM = 2,
};

// Designs the channel low-pass and the audio band-pass (LISTEN_FIL_TAPS each) for sample rate fs.
// 0, or -22 when fs is not positive.
[[nodiscard]] int listen_filter_design(double fs, float* ch, float* af);

// One listen block: unpacks the frame's I/Q records, filters the channel, demodulates (type FM or AM),
// filters the audio band, resamples from fs to 44.1 kHz and queues the audio. size: the samples of the
// block (at most LISTEN_BUF_MAX and what the frame holds). The audio samples queued, or a negative code:
// -22 for a bad type, rate, size or filter, or what the audio queue reports.
int32_t listen_demod(const fpga_frame_t& frame, uint8_t type, double fs, uint32_t size, const float* ch,
                     const float* af);
