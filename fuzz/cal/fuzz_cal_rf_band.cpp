// The first-IF band flatness file, read into the IF band records of either RF board (first input byte:
// the 3.6 GHz board's one record or the 8.4 GHz board's three), then the level corrections the front end
// asks for at LO offsets around each band.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/cal/cal_fuzz.h"
#include "hardware/cal_num.h"

namespace {

using band_t = CCalFile::IF_band_table_t;

std::vector<band_t> board_bands(bool big) {
  if (!big) return {band_t{1, 5.413e9, 5.383e9, 2e6, std::vector<float>(30, 0.0f)}};
  return {band_t{1, 2.46e9 + 2.1e9, -50e6, 1e6, std::vector<float>(100, 0.0f)},
          band_t{1, 2.46e9 + 2.9e9, -50e6, 1e6, std::vector<float>(100, 0.0f)},
          band_t{2, 2.46e9, -20e6, 1e6, std::vector<float>(40, 0.0f)}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool big = data[0] & 1;
  cal_fuzz::session s(data + 1, size - 1);
  std::vector<band_t> bands = board_bands(big);
  const std::vector<size_t> sizes = {bands[0].table.size(), bands.size() > 1 ? bands[1].table.size() : 0};
  s.cal->set_IF_band_table(&bands);
  cal_fuzz::expect_rc(s.cal->load_RF_IF1_band_cal_from_file(s.path()));
  // The records keep their number and their table lengths: the file fills them, never resizes them.
  if (bands.size() != (big ? 3u : 1u) || bands[0].table.size() != sizes[0]) std::abort();
  for (const auto& b : bands) {
    for (float v : b.table) {
      if (!std::isfinite(v)) std::abort();
    }
    const int64_t f = cal_num::to_i64(b.IF_freq);
    for (double o : {-1e12, -60e6, -1e6, 0.0, 1e6, 60e6, 1e12}) {
      (void)s.cal->IF_offset_compensate(cal_num::to_i64(o + b.start_offset), f, static_cast<int32_t>(b.IF_index));
    }
  }
  s.cal->set_IF_band_table(nullptr);
  return 0;
}
