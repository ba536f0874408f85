// The point-file reader: the input is the file; the loaded list must hold at most 100 points, in
// ascending frequency, with links that agree in both directions.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/misc/fuzz_input.h"
#include "parameter/base/parm_point.h"

namespace {

// The number of points walking from the head, checking the links and the order on the way.
uint32_t checked_length(const mtd_ll_t& ll) {
  std::vector<double> freqs;
  void* prev = nullptr;
  for (void* node = mtd_ll_get_head(&ll); node; node = mtd_ll_get_next(&ll, node)) {
    if (mtd_ll_get_prev(&ll, node) != prev) std::abort();
    freqs.push_back(static_cast<sa_pt_t*>(node)->freq);
    if (freqs.size() > PT_LL_MAX) std::abort();
    prev = node;
  }
  if (mtd_ll_get_tail(&ll) != prev) std::abort();
  if (!std::is_sorted(freqs.begin(), freqs.end())) std::abort();
  return static_cast<uint32_t>(freqs.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_input::file input;
  input.set(data, size);
  mtd_ll_t ll(sizeof(sa_pt_t));
  const int r = pt_file_load(&ll, input.path());
  if (r < 0 || r > static_cast<int>(PT_LL_MAX)) std::abort();
  if (checked_length(ll) != static_cast<uint32_t>(r)) std::abort();
  pt_ll_clear(&ll);
  return 0;
}
