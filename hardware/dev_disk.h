// Disk list of the local user disk and the USB disks.
// PLACEHOLDER: only what start-up calls; the disk manager replaces this with the full list and hot-plug
// watch of "/run/media".
#pragma once

class dev_disk {
 public:
  // Creates "/run/media" when missing; the full form also scans for USB disks and adds the watch.
  static int init();
  // One supervision-loop poll of the USB-disk hot-plug events.
  static void check_hotplug_inotify();
};
