/*
 * Ne10 DSP subset: single-precision FFT plans and transforms, block FIR and lattice IIR filters.
 *
 * FFT conventions (as the library is configured for this program):
 *   forward transforms are unscaled:   X[k] = sum_m x[m] e^(-j 2 pi k m / n)
 *   inverse transforms divide by n:    x[m] = 1/n sum_k X[k] e^(+j 2 pi k m / n)
 *   the real forward transform writes the n/2 + 1 bins from 0 Hz to Nyquist; the complex-to-real
 *   inverse reads those n/2 + 1 bins and writes n samples.
 *
 * A plan ("cfg") is one block obtained with malloc: it may be released with free() or with the
 * ne10_fft_destroy_* functions. Plans are cheap to make and to release because the transform
 * machinery behind them is shared per length and kept for the life of the process; allocating,
 * running and releasing plans is safe from several threads at once, and one plan may be run by
 * several threads at once. Inputs are never written. In-place transforms (fin == fout) are
 * supported; partly overlapping buffers are not.
 *
 * Lengths: any nfft >= 1 is accepted (the instrument only uses powers of two); nfft < 1 gives a
 * null plan. Running a null plan or passing null buffers does nothing.
 */
#ifndef NE10_DSP_H
#define NE10_DSP_H

#include "NE10_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Plan records of the complex and the real transforms (distinct types, as in Ne10); callers only
 * read nfft. */
typedef struct {
  ne10_int32_t nfft;
  ne10_int32_t is_forward_scaled;  /* 0: forward transforms are unscaled */
  ne10_int32_t is_backward_scaled; /* 1: inverse transforms divide by nfft */
  void* impl;                      /* private: the shared transforms of this length */
} ne10_fft_state_float32_t;
typedef ne10_fft_state_float32_t* ne10_fft_cfg_float32_t;

typedef struct {
  ne10_int32_t nfft;
  ne10_int32_t is_forward_scaled;
  ne10_int32_t is_backward_scaled;
  void* impl;
} ne10_fft_r2c_state_float32_t;
typedef ne10_fft_r2c_state_float32_t* ne10_fft_r2c_cfg_float32_t;

ne10_result_t ne10_init(void);

ne10_fft_cfg_float32_t ne10_fft_alloc_c2c_float32(ne10_int32_t nfft);
/* inverse_fft 0: forward, otherwise inverse (divided by nfft). fin and fout hold nfft samples. */
void ne10_fft_c2c_1d_float32(ne10_fft_cpx_float32_t* fout, ne10_fft_cpx_float32_t* fin,
                             ne10_fft_cfg_float32_t cfg, ne10_int32_t inverse_fft);
void ne10_fft_destroy_c2c_float32(ne10_fft_cfg_float32_t cfg);

ne10_fft_r2c_cfg_float32_t ne10_fft_alloc_r2c_float32(ne10_int32_t nfft);
/* fin: nfft samples; fout: nfft/2 + 1 bins. */
void ne10_fft_r2c_1d_float32(ne10_fft_cpx_float32_t* fout, ne10_float32_t* fin,
                             ne10_fft_r2c_cfg_float32_t cfg);
/* fin: nfft/2 + 1 bins; fout: nfft samples, divided by nfft. */
void ne10_fft_c2r_1d_float32(ne10_float32_t* fout, ne10_fft_cpx_float32_t* fin,
                             ne10_fft_r2c_cfg_float32_t cfg);
void ne10_fft_destroy_r2c_float32(ne10_fft_r2c_cfg_float32_t cfg);

/*
 * Block FIR filter. pCoeffs holds numTaps coefficients in time-reversed order
 * {b[numTaps-1], ..., b[1], b[0]}, so y[n] = sum_t pCoeffs[t] * x[n - numTaps + 1 + t].
 * pState holds numTaps + blockSize - 1 floats; ne10_fir_init_float clears it.
 */
typedef struct {
  ne10_uint16_t numTaps;
  ne10_float32_t* pState;
  ne10_float32_t* pCoeffs;
} ne10_fir_instance_f32_t;

ne10_result_t ne10_fir_init_float(ne10_fir_instance_f32_t* S, ne10_uint16_t numTaps,
                                  ne10_float32_t* pCoeffs, ne10_float32_t* pState,
                                  ne10_uint32_t blockSize);
void ne10_fir_float(const ne10_fir_instance_f32_t* S, ne10_float32_t* pSrc, ne10_float32_t* pDst,
                    ne10_uint32_t blockSize);

/*
 * Lattice-ladder IIR filter of numStages stages. pkCoeffs: numStages reflection coefficients
 * {k[N], ..., k[1]}; pvCoeffs: numStages + 1 ladder coefficients {v[N], ..., v[0]} (both in
 * time-reversed order). pState holds numStages + blockSize floats; ne10_iir_lattice_init_float
 * clears it. Per sample, with f[N] = x:
 *   f[m-1] = f[m] - k[m] g[m-1](n-1),  g[m] = k[m] f[m-1] + g[m-1](n-1)   (m = N .. 1)
 *   g[0] = f[0],  y = sum_m v[m] g[m]
 */
typedef struct {
  ne10_uint16_t numStages;
  ne10_float32_t* pState;
  ne10_float32_t* pkCoeffs;
  ne10_float32_t* pvCoeffs;
} ne10_iir_lattice_instance_f32_t;

ne10_result_t ne10_iir_lattice_init_float(ne10_iir_lattice_instance_f32_t* S,
                                          ne10_uint16_t numStages, ne10_float32_t* pkCoeffs,
                                          ne10_float32_t* pvCoeffs, ne10_float32_t* pState,
                                          ne10_uint32_t blockSize);
void ne10_iir_lattice_float(const ne10_iir_lattice_instance_f32_t* S, ne10_float32_t* pSrc,
                            ne10_float32_t* pDst, ne10_uint32_t blockSize);

#ifdef __cplusplus
}
#endif

#endif /* NE10_DSP_H */
