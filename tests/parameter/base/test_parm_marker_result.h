// Result records for the marker, peak and limit tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

struct mtd_result_t;

namespace parm_test {

// Result records as the mode window holds them: one zero-filled block. Made in their own unit, since the
// result records and the sweep object cannot share one.
struct result_free {
  void operator()(mtd_result_t* r) const;
};
using result_ptr = std::unique_ptr<mtd_result_t, result_free>;
using level_fn = std::function<float(uint32_t trace, uint32_t point)>;
constexpr uint32_t RESULT_PTS_MAX = 40001;

// A start .. stop result of pts points whose trace t holds level(t, n) at point n.
result_ptr make_result(uint32_t pts, const level_fn& level, double start = 1e9, double stop = 2e9);
float* result_trace(mtd_result_t* r, uint32_t trace);
void result_set_points(mtd_result_t* r, uint32_t pts);

}  // namespace parm_test
