// The storage disks the user saves to and loads from: entry 0 is always the local user disk (the SD-card
// partition "/run/media/mmcblk0p4"), then every USB disk that the platform's automounter mounts in a
// folder "/run/media/sd..". The main loop polls the hot-plug watch once a second; any thread queries.
//
// Paths and device files in the records are paths on this machine (plat::path applied), so callers use
// them as they are. The list, the USB count and the flags are guarded by one lock; queries hand out
// copies, never references into the list.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _dev_disk_t {
  std::string path;   // mount folder
  std::string label;  // "LocalDisk" or "UDisk " + capacity text
  std::string dev;    // device file
  uint64_t size = 0;  // capacity in bytes
  uint32_t flag = 0;  // DISK_FLAG_*
  uint32_t remove_cnt = 0;  // consecutive polls with the folder present and the device file gone

  bool operator==(const std::string& p) const { return path == p; }
};

constexpr uint32_t DISK_FLAG_USB = 0x1;
constexpr uint32_t DISK_FLAG_WRITE = 0x2;

// What the disk manager asks of the machine about a disk; tests replace it to plug disks that are not
// there. An empty member keeps the built-in check.
struct dev_disk_probe_t {
  // True when the device file exists.
  std::function<bool(const std::string& dev)> dev_exists;
  // Capacity in bytes; 0 when unknown. Built-in: BLKGETSIZE of a block device; a regular file stands in
  // for a device on the host target tree and gives its length.
  std::function<uint64_t(const std::string& dev)> dev_size;
  // True while a file system is mounted on the folder.
  std::function<bool(const std::string& path)> is_mount_point;
};

class dev_disk {
 public:
  // ---- start-up and hot-plug (main thread) ----
  // Creates "/run/media" when missing, scans it, and adds the inotify watch. 0 when the watch was added.
  static int init();
  // Rebuilds the USB part of the list from the folders under "/run/media".
  static void scan_udisk();
  // One poll: handles the queued folder creations and deletions, then check_udisk. 0, or -11 when no
  // complete event was read.
  static int check_hotplug_inotify();
  // Adds the USB disk mounted at path (folder name `name`); -22 for a name not beginning with "sd" or
  // a folder whose device file is missing (such a stale folder is removed when it is empty and no longer
  // a mount point). log: add the insertion entry to the process log.
  static int add_disk(const std::string& path, const std::string& name, bool log);
  // Erases the first record with that path; -22 when there is none.
  static int del_disk(const std::string& path, bool log);
  // Counts the polls in which a USB disk's folder stays while its device file is gone; past 20 the
  // folder is unmounted and removed (only when it is then empty and no longer a mount point).
  static void check_udisk();

  // ---- queries (any thread) ----
  static size_t get_disk_num();
  static std::optional<_dev_disk_t> get_disk(size_t index);
  static uint32_t get_udisk_num();
  // The first USB disk holding every bit of flag that passes the write test now; a disk that fails it
  // loses its writable bit.
  static std::optional<_dev_disk_t> get_udisk(uint32_t flag);
  // get_udisk(DISK_FLAG_WRITE); logs "USB flash disk read-only" when USB disks exist but none passes.
  static std::optional<_dev_disk_t> get_udisk_writeable();
  static std::string get_udisk_path();
  // The record's USB bit when its path is listed, else 0.
  static int is_udisk(_dev_disk_t disk);
  // Index of the first record with that path, -17 when none.
  static int is_valid(const std::string& path);
  static uint64_t get_disk_size_dev(const std::string& dev);
  // statfs of the file system holding path; each output only when not null. 0, or -1.
  static int get_disk_status(const std::string& path, uint64_t* total, uint64_t* used, uint64_t* free);
  static uint64_t get_disk_size(const char* path);
  static uint64_t get_disk_size(const std::string& path);
  static void disk_print();

  // Removes a mount folder that has been unmounted: only when it is no longer a mount point and is
  // empty, so a busy disk's files are never touched. 0, or -16 (still mounted) / a negative errno.
  static int remove_mount_dir(const std::string& path);

  // Alternative hot-plug listener on the kernel's device-event socket; the program does not use it.
  static int create_hotplug_sk();
  static int check_hotplug_sk();

  // Test seam: replaces the machine checks (empty members restore the built-in ones).
  static void set_probe(dev_disk_probe_t probe);
  // Test seam: the list back to the local disk alone, measured again; the watch is closed.
  static void reset();
};
