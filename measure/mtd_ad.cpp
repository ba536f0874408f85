#include "measure/mtd_ad.h"

#include <algorithm>
#include <cmath>

uint32_t mtd_ad::am_demodlutor(const float* i, const float* q, float* out, uint32_t n) {
  if (i == nullptr || q == nullptr || out == nullptr || n == 0) return 0;
  long double sum = 0;
  for (uint32_t k = 0; k < n; ++k) {
    out[k] = std::sqrt(i[k] * i[k] + q[k] * q[k]);
    sum += out[k];
  }
  const float m = float(sum / n);
  if (!(m > 0)) {
    std::fill(out, out + n, 0.0f);
    return n;
  }
  for (uint32_t k = 0; k < n; ++k) out[k] = (out[k] - m) / m;
  return n;
}

uint32_t mtd_ad::fm_demodlutor(const float* i, const float* q, float* out, uint32_t n, int32_t fs) {
  if (i == nullptr || q == nullptr || out == nullptr || n == 0) return 0;
  if (n == 1) {
    out[0] = 0;
    return n;
  }
  const double scale = double(fs) * 0.15915494309189535;  // fs / 2pi: radians per sample to Hz
  for (uint32_t k = 1; k < n; ++k) {
    double mag = double(q[k]) * q[k] + double(i[k]) * i[k];
    double step = double(q[k]) * i[k - 1] - double(q[k - 1]) * i[k];
    out[k - 1] = mag > 0 ? float(step / mag * scale) : 0.0f;
  }
  out[n - 1] = out[n - 2];
  return n;
}
