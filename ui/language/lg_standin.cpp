/*
 * Holds the selected language number in one atomic, so setter and getter may run on different
 * threads; the log texts do not depend on it.
 */
#include "ui/language/lg_standin.h"

#include <atomic>

namespace {
std::atomic<uint8_t> g_language{1};
}  // namespace

int lg_select(uint8_t language) {
  // Folds every number but 0 and 2 to 1: 7 is stored as 1, so lg_current() returns only 0, 1 or 2.
  g_language = language == 0 ? 0 : (language == 2 ? 2 : 1);
  return 0;
}

uint8_t lg_current() { return g_language; }

const char* lg_get_log_str(int item, const void*) {
  switch (item) {
    case 4: return "USB flash disk insertion";
    case 5: return "USB flash disk pull out";
    case 6: return "USB flash disk read-only";
    case 8: return "The upgrade is successful and restarting";
    case 9: return "The upgrade file is invalid";
    case 10: return "Upgrade file verification error";
    case 11: return "The upgrade file does not support the current device model";
    case 12: return "The upgrade file does not support the current software version";
    case 13: return "The upgrade file does not support the current IF version";
    case 14: return "The update file does not support the current RF version";
    case 15: return "Preset file loaded";
    case 16: return "Preset file load failed";
    // Item 7 lands here too, as do items below 4 or above 16.
    default: return "Invalid Log";
  }
}
