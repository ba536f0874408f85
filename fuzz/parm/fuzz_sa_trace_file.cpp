// The SA trace file reader's parsing steps over any text: the points, unit and "DATA" lines, then the
// values behind them into a heap block of exactly one trace, so AddressSanitizer sees any write past it.
// Input: one byte that picks the live sweep points (the file's own count, or 11, 1001 or 40001), then
// the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "measure/mtd_result.h"
#include "ui/spectrum/spec_result_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0] % 4;
  data++;
  size--;
  FILE* fp = fmemopen(const_cast<uint8_t*>(size ? data : reinterpret_cast<const uint8_t*>("")), size ? size : 1, "rb");
  if (!fp) return 0;
  uint32_t points = 0;
  const int head = spec_file::load_trace_head(fp, &points);
  if (head != 0 && head != -22 && head != -13) std::abort();
  if (head == 0) {
    const uint32_t live[4] = {points, 11, 1001, MTD_TRACE_PTS_MAX};
    std::unique_ptr<float[]> vals(new float[MTD_TRACE_PTS_MAX]);
    uint32_t count = 0;
    const int r = spec_file::load_trace_values(fp, points, live[pick], vals.get(), &count);
    if (r != 0 && r != -34) std::abort();
    if (count > MTD_TRACE_PTS_MAX) std::abort();
    if (r == 0 && (count != points || count != live[pick])) std::abort();
  }
  std::fclose(fp);
  return 0;
}
