// The peak table of one trace: what the engines' peak search found, read by the peak-search parameters
// and the charts. A plain record, copied whole; kept apart from the result records so that the parameter
// side can hold one without the engine's sweep settings.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MTD_PEAK_NUM = 20;  // entries of one peak table

// One entry of a peak table.
struct mtd_peak_point {
  float power = 0;       // dBm
  double frequency = 0;  // Hz, the frequency offset included
  double time = 0;       // s
  int32_t pt_id = -1;    // trace point index, -1 = empty
  float pk_excurion = 0;  // dB, the peak's excursion
};

static_assert(sizeof(mtd_peak_point) == 32 && offsetof(mtd_peak_point, frequency) == 8 &&
                  offsetof(mtd_peak_point, time) == 16 && offsetof(mtd_peak_point, pt_id) == 24 &&
                  offsetof(mtd_peak_point, pk_excurion) == 28,
              "mtd_peak_point layout");

// The peak table of one trace.
struct mtd_peak_t {
  float pkThreshold = 0;  // dBm, the threshold the search applied
  float pkExcurion = 0;   // dB, the excursion the search applied
  double start = 0;       // x range of the searched data (frequency or time)
  double stop = 0;
  double f_ofs = 0;  // Hz, frequency offset of the data
  double time = 0;   // s, span in time (zero span)
  int64_t pts = 0;   // points searched
  mtd_peak_point table[MTD_PEAK_NUM];  // strongest first
  mtd_peak_point min;                  // lowest point of the searched range
  mtd_peak_point max;                  // highest point of the searched range
};

static_assert(offsetof(mtd_peak_t, start) == 8 && offsetof(mtd_peak_t, pts) == 40 &&
                  offsetof(mtd_peak_t, table) == 48 && offsetof(mtd_peak_t, min) == 688 &&
                  offsetof(mtd_peak_t, max) == 720 && sizeof(mtd_peak_t) == 752,
              "mtd_peak_t layout");
