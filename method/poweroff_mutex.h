// The one process-wide power-off mutex. Initialised by main before any other thread exists; the
// power-off thread and the firmware upgrade each take it (and never release it) before they end the
// process, so at most one of them does.
#pragma once

#include <pthread.h>

namespace misc {
extern pthread_mutex_t poweroff_mutex;
}  // namespace misc
