// The IF band filter coefficient file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/cal/cal_fuzz.h"

// Loads the input as a coefficient file, then aborts on an unexpected result code or a coefficient
// that is not finite.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cal_fuzz::session s(data, size);
  cal_fuzz::expect_rc(s.cal->load_IF_BAND_coe_form_file(s.path()));
  for (float c : s.cal->get_IF_BAND_coe().data) {
    if (!std::isfinite(c)) std::abort();
  }
  return 0;
}
