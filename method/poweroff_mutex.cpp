#include "method/poweroff_mutex.h"

namespace misc {
pthread_mutex_t poweroff_mutex;
}  // namespace misc
