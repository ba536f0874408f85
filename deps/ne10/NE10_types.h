/*
 * Ne10 basic types: the subset of the Ne10 type names that the signal-processing library uses.
 * The layout of every type matches the ARM Ne10 library, so an aarch64 build can link the real
 * library in place of this one without changing any caller.
 */
#ifndef NE10_TYPES_H
#define NE10_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t ne10_int8_t;
typedef uint8_t ne10_uint8_t;
typedef int16_t ne10_int16_t;
typedef uint16_t ne10_uint16_t;
typedef int32_t ne10_int32_t;
typedef uint32_t ne10_uint32_t;
typedef int64_t ne10_int64_t;
typedef uint64_t ne10_uint64_t;
typedef float ne10_float32_t;
typedef double ne10_float64_t;

typedef int ne10_result_t;
#define NE10_OK 0
#define NE10_ERR (-1)

/* One complex sample, real part first (8 bytes, interleaved I/Q arrays). */
typedef struct {
  ne10_float32_t r;
  ne10_float32_t i;
} ne10_fft_cpx_float32_t;

#ifdef __cplusplus
}
#endif

#endif /* NE10_TYPES_H */
