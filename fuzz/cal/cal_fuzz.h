// Shared by the calibration-file fuzz targets: a private target root and a fresh calibration object per
// input, so what one input loaded never meets the next.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_work.h"
#include "fuzz/misc/fuzz_input.h"
#include "hardware/cal_file.h"
#include "platform/platform.h"

namespace cal_fuzz {

// Board temperature (millidegrees) of the private root: away from the calibration temperature, so the
// temperature compensation runs.
constexpr const char* kBoardTemp = "40000\n";

// A temporary folder as the target root, with the board temperature sensor and empty manufacturer and
// compensation folders; removed when the process ends.
inline void make_root() {
  static std::string dir;
  if (!dir.empty()) return;
  dir = fuzz_work_root();
  plat::set_root(dir + "/target");
  std::filesystem::create_directories(plat::path(CCalFile::manufacturer_dir));
  std::filesystem::create_directories(plat::path(CCalFile::temp_comp_dir));
  std::filesystem::create_directories(plat::path("/sys/class/hwmon/hwmon0"));
  std::ofstream(plat::path("/sys/class/hwmon/hwmon0/temp1_input")) << kBoardTemp;
}

// The input as a file, and an object built as at start-up with no calibration files present.
class session {
 public:
  session(const uint8_t* data, size_t size) {
    make_root();
    input().set(data, size);
    cal = std::make_unique<CCalFile>("SN0001", (plat::path(CCalFile::manufacturer_dir) + "/calfile.cal").c_str());
  }
  const char* path() const { return input().path().c_str(); }

  std::unique_ptr<CCalFile> cal;

 private:
  static fuzz_input::file& input() {
    static fuzz_input::file f;
    return f;
  }
};

// A loader's result is one of the documented codes.
inline void expect_rc(int r) {
  if (r != 0 && r != -2 && r != -5 && r != -22) std::abort();
}

// Points of a table in ascending frequency, every value a number.
inline void expect_table(const std::vector<CCalFile::freqCal_t>& t) {
  for (size_t i = 0; i < t.size(); i++) {
    if (!std::isfinite(t[i].freq) || !std::isfinite(t[i].diff)) std::abort();
    if (i && t[i].freq < t[i - 1].freq) std::abort();
  }
}

inline void expect_set(const CCalFile::calDataT_t& set) {
  if (!std::isfinite(set.temp)) std::abort();
  for (size_t i = 0; i < set.data.size(); i++) {
    if (i && set.data[i].att < set.data[i - 1].att) std::abort();
    expect_table(set.data[i].freCal);
  }
}

// Sweeps over the held tables as the acquisition asks for them: point by point and in FFT segments, over
// the whole range and at one frequency. The output sits in a heap block of exactly its size.
inline void sweep(CCalFile& cal, uint8_t att, bool pre) {
  constexpr uint32_t n = 201;
  std::unique_ptr<float[]> out(new float[n]);
  const struct {
    int64_t start, stop;
    double bw;
  } cases[] = {{9000, 3600000000LL, -1.0}, {100000000, 8400000000LL, 1e6}, {1000000000, 1000000000, -1.0}};
  for (const auto& c : cases) {
    const int32_t gain = cal.refresh_cal_data(c.start, c.stop, n, att, pre, out.get(), n, c.bw);
    if (gain < -4 || gain > 20) std::abort();
  }
}

// A sweep at the setting of each of the first tables of a set.
inline void sweep_tables(CCalFile& cal, const CCalFile::calDataT_t& set) {
  for (size_t i = 0; i < set.data.size() && i < 4; i++) sweep(cal, set.data[i].att, set.data[i].preAmp);
}

}  // namespace cal_fuzz
