// PLACEHOLDER for the disk manager: start-up calls only these two.
#include "hardware/dev_disk.h"

#include "platform/platform.h"

#include <sys/stat.h>

int dev_disk::init() {
  mkdir(plat::path("/run").c_str(), 0777);
  mkdir(plat::path("/run/media").c_str(), 0777);
  return -1;  // no hot-plug watch yet
}

void dev_disk::check_hotplug_inotify() {}
