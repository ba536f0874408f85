// The IF gain calibration file, then the gain lookups of every IF gain setting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/cal/cal_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cal_fuzz::session s(data, size);
  cal_fuzz::expect_rc(s.cal->load_RF_IF_gain_cal_from_file(s.path()));
  for (const auto& g : s.cal->get_IF_gain_table()) {
    if (!std::isfinite(g.real_gain)) std::abort();
  }
  for (int set = -4; set <= 20; set++) {
    if (!std::isfinite(s.cal->get_IF_gain_cal_data(set))) std::abort();
  }
  return 0;
}
