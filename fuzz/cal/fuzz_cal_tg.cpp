// The tracking-generator calibration file, then the TG correction of a sweep from it into a buffer of
// exactly the size the caller gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/cal/cal_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cal_fuzz::session s(data, size);
  cal_fuzz::expect_rc(s.cal->load_TG_cal_from_file(s.path()));
  for (const auto& p : s.cal->get_TG_cal()) {
    if (!std::isfinite(p.freq) || !std::isfinite(p.diff)) std::abort();
  }
  const struct {
    int64_t start;
    double step;
    uint32_t count, cap;
  } sweeps[] = {{0, 1e6, 3601, 1001}, {100000000, 10.0, 2, 2}, {500000000, 0.5, 1, 1}, {9000, 2e9, 5, 64}};
  for (const auto& w : sweeps) {
    std::unique_ptr<float[]> out(new float[w.cap]);
    uint32_t got = w.cap;
    const uint32_t step = s.cal->refresh_TG_cal_data(w.start, w.step, w.count, got, out.get());
    if (got > w.cap || step == 0) std::abort();
  }
  return 0;
}
