// A peak search asked for remotely after a setting changed must not read the trace the engine is still
// replacing: the request is then taken only on a whole sweep of the settings in force, so the position
// and the level the marker answers afterwards come from one trace.
#pragma once

#include "measure/mtd_result.h"

namespace remote_search {

// The dispatch thread marks the pending request as waiting for a whole current sweep (true), or gives up
// waiting (false). The GUI pass clears it when it took the request.
void wait_whole(bool on);
bool waits_whole();
// With the model lock: whether r is a whole sweep of the frequencies in force.
bool result_current(const mtd_result_t& r);

}  // namespace remote_search
