/*
 * Ne10 stand-in: the part of the ARM Ne10 API this program uses, built over FFTW3 (single
 * precision) so the program also builds and runs where Ne10 is not available. Callers include
 * "NE10.h" exactly as they would with the real library.
 */
#ifndef NE10_H
#define NE10_H

#include "NE10_types.h"
#include "NE10_dsp.h"

#endif /* NE10_H */
