// SCPI_Input over arbitrary bytes against the analog demodulation's lists (AM or FM by the first byte), on the mode's real parameter objects.
#include "fuzz/scpi/scpi_mode_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_mode_tables(AD, data, size); }
