// Engine-private helpers shared by the engine's source files.
#pragma once

#include "communication/SCPI/scpi_types.h"

// Header matching with the query flag given by the caller (the header's type), so the matcher never
// looks past the header text.
bool scpi_match_command(const char* pattern, const char* cmd, size_t len, bool query, int32_t* numbers,
                        size_t numbers_len);

// Writes through the interface; returns the bytes written.
size_t scpi_write(scpi_t* context, const char* data, size_t len);
