// Ne10 block FIR and lattice IIR filters (portable C form).
#include "NE10.h"

#include <cstring>

extern "C" {

ne10_result_t ne10_fir_init_float(ne10_fir_instance_f32_t* S, ne10_uint16_t numTaps, ne10_float32_t* pCoeffs,
                                  ne10_float32_t* pState, ne10_uint32_t blockSize) {
  if (!S || !pCoeffs || !pState || numTaps == 0 || blockSize == 0) return NE10_ERR;
  S->numTaps = numTaps;
  S->pCoeffs = pCoeffs;
  S->pState = pState;
  std::memset(pState, 0, (static_cast<size_t>(numTaps) + blockSize - 1) * sizeof(ne10_float32_t));
  return NE10_OK;
}

// The state holds the last numTaps - 1 inputs followed by the new block, so every output is one
// contiguous dot product. Accumulating tap by tap over the whole block keeps the sum order of the
// plain dot product (tap 0 first) while letting the compiler vectorise across outputs.
void ne10_fir_float(const ne10_fir_instance_f32_t* S, ne10_float32_t* pSrc, ne10_float32_t* pDst,
                    ne10_uint32_t blockSize) {
  if (!S || !S->pState || !S->pCoeffs || !pSrc || !pDst || S->numTaps == 0) return;
  const size_t taps = S->numTaps;
  float* state = S->pState;
  const float* coeffs = S->pCoeffs;
  std::memcpy(state + taps - 1, pSrc, blockSize * sizeof(float));
  for (size_t j = 0; j < blockSize; ++j) pDst[j] = 0.0f;
  for (size_t t = 0; t < taps; ++t) {
    const float c = coeffs[t];
    const float* x = state + t;
    for (size_t j = 0; j < blockSize; ++j) pDst[j] += c * x[j];
  }
  std::memmove(state, state + blockSize, (taps - 1) * sizeof(float));
}

ne10_result_t ne10_iir_lattice_init_float(ne10_iir_lattice_instance_f32_t* S, ne10_uint16_t numStages,
                                          ne10_float32_t* pkCoeffs, ne10_float32_t* pvCoeffs,
                                          ne10_float32_t* pState, ne10_uint32_t blockSize) {
  if (!S || !pkCoeffs || !pvCoeffs || !pState || numStages == 0 || blockSize == 0) return NE10_ERR;
  S->numStages = numStages;
  S->pkCoeffs = pkCoeffs;
  S->pvCoeffs = pvCoeffs;
  S->pState = pState;
  std::memset(pState, 0, (static_cast<size_t>(numStages) + blockSize) * sizeof(ne10_float32_t));
  return NE10_OK;
}

// Stage l (0 .. N-1) works on lattice index m = N - l and reads pState[l], g[m-1] of the previous
// sample. Its new g[m] is what stage l - 1 reads next time, and that stage has already read its
// old value, so it can be overwritten at once; f[0] = g[0] goes to the last stage's slot.
void ne10_iir_lattice_float(const ne10_iir_lattice_instance_f32_t* S, ne10_float32_t* pSrc, ne10_float32_t* pDst,
                            ne10_uint32_t blockSize) {
  if (!S || !S->pState || !S->pkCoeffs || !S->pvCoeffs || !pSrc || !pDst || S->numStages == 0) return;
  const size_t stages = S->numStages;
  float* g_prev = S->pState;
  const float* k = S->pkCoeffs;
  const float* v = S->pvCoeffs;
  for (size_t n = 0; n < blockSize; ++n) {
    float f = pSrc[n];
    float acc = 0.0f;
    for (size_t l = 0; l < stages; ++l) {
      const float g_old = g_prev[l];
      const float f_next = f - k[l] * g_old;
      const float g_new = k[l] * f_next + g_old;
      acc += v[l] * g_new;
      if (l > 0) g_prev[l - 1] = g_new;
      f = f_next;
    }
    g_prev[stages - 1] = f;
    acc += v[stages] * f;
    pDst[n] = acc;
  }
}

}  // extern "C"
