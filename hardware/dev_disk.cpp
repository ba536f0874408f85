/*
 * Keeps the list of storage disks: the local partition first, then the USB disks whose folders
 * appear under /run/media. init fills the list with a scan and sets an inotify watch; after that
 * check_hotplug_inotify has to be polled, as it turns folder events into add_disk and del_disk and
 * then sweeps for vanished devices. One mutex guards the list, the USB count and the probe. It is
 * not recursive, so code holding it must not call a function that locks it again, such as probe()
 * or snapshot().
 */
#include "hardware/dev_disk.h"

#include "method/diag.h"
#include "method/fs.h"
#include "method/fs_tree.h"
#include "method/logger.h"
#include "ui/language/lg_pack.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/netlink.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <regex>

namespace {

constexpr const char* media_target = "/run/media";
constexpr const char* local_target = "/run/media/mmcblk0p4";
constexpr const char* local_dev_target = "/dev/mmcblk0p4";
// The test is "greater than", so a device missing for 20 polls in a row is kept and the 21st makes
// it stale.
constexpr uint32_t remove_poll_limit = 20;  // polls a device may be gone before its folder is dropped

struct disk_state_t {
  std::mutex lock;  // guards list, udisk_num and probe
  std::vector<_dev_disk_t> list;
  uint32_t udisk_num = 0;
  dev_disk_probe_t probe;
  // Used by the polling (main) thread only.
  int inotify_fd = -1;
  // Only tested for failure; closing inotify_fd drops the watch with it.
  int inotify_wd = -1;
};

// The size is read once, here, so it stays 0 if the file system cannot be queried at that moment.
// Without DISK_FLAG_USB the record is skipped by check_udisk and get_udisk.
_dev_disk_t local_disk() {
  _dev_disk_t d;
  d.path = plat::path(local_target);
  d.label = "LocalDisk";
  d.dev = plat::path(local_dev_target);
  d.size = dev_disk::get_disk_size(d.path);
  d.flag = DISK_FLAG_WRITE;
  return d;
}

// Built on first use (so the target root is set by then) and kept for the life of the process.
disk_state_t& state() {
  // Never deleted, so it stays usable while other statics are destroyed at exit. local_disk must
  // not call state(), which would re-enter this initialisation.
  static disk_state_t* s = [] {
    auto* st = new disk_state_t;
    st->list.push_back(local_disk());
    return st;
  }();
  return *s;
}

std::string media_dir() { return plat::path(media_target); }

bool builtin_dev_exists(const std::string& dev) { return access(dev.c_str(), F_OK) == 0; }

// A folder is a mount point when it lies on another file system than its parent, or is its own parent.
bool builtin_is_mount_point(const std::string& path) {
  struct stat self, parent;
  // lstat does not follow links, so a symbolic link to a directory is not taken for a mount point.
  if (lstat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
  if (stat((path + "/..").c_str(), &parent) != 0) return false;
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// The probe in force, with the built-in check in every empty member.
dev_disk_probe_t probe() {
  dev_disk_probe_t p;
  {
    // Copied under the lock so that callers can run the checks without holding it.
    std::lock_guard<std::mutex> guard(state().lock);
    p = state().probe;
  }
  if (!p.dev_exists) p.dev_exists = builtin_dev_exists;
  if (!p.dev_size) p.dev_size = [](const std::string& dev) { return dev_disk::get_disk_size_dev(dev); };
  if (!p.is_mount_point) p.is_mount_point = builtin_is_mount_point;
  return p;
}

bool folder_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<_dev_disk_t> snapshot() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().list;
}

void handle_event(const std::string& name, uint32_t mask) {
  const std::string path = media_dir() + "/" + name;
  if (mask & IN_CREATE) {
    usleep(50 * 1000);  // lets the automounter finish mounting
    LOG_DBG("Add disk %s\r\n", path.c_str());
    dev_disk::add_disk(path, name, true);
  } else if (mask & IN_DELETE) {
    LOG_DBG("Del disk %s\r\n", path.c_str());
    dev_disk::del_disk(path, true);
  }
}

}  // namespace

int dev_disk::init() {
  fs::create_dir_force(media_dir().c_str());
  scan_udisk();
  disk_state_t& s = state();
  if (s.inotify_fd >= 0) close(s.inotify_fd);
  s.inotify_wd = -1;
  s.inotify_fd = inotify_init1(IN_CLOEXEC);
  if (s.inotify_fd < 0) {
    LOG_ERR("Create inotify faild\r\n");
    return -1;
  }
  // Non-blocking mode lets the read in check_hotplug_inotify return at once when no event is
  // queued, instead of stalling the polling thread.
  if (fcntl(s.inotify_fd, F_SETFL, O_NONBLOCK | O_ASYNC) != 0) LOG_ERR("fcntl inotify faild\r\n");
  s.inotify_wd = inotify_add_watch(s.inotify_fd, media_dir().c_str(), IN_CREATE | IN_DELETE);
  if (s.inotify_wd < 0) {
    LOG_ERR("watch inotify faild\r\n");
    return -1;
  }
  return 0;
}

void dev_disk::scan_udisk() {
  {
    std::lock_guard<std::mutex> guard(state().lock);
    state().udisk_num = 0;
    // Keeps only the first record, the local disk. The lock is released before the loop below
    // because add_disk takes it itself.
    state().list.resize(1);
  }
  fs::node media(media_dir(), FS_PART_DIR);
  for (const fs::node* child : media.childs) add_disk(child->path, child->name, false);
}

int dev_disk::check_hotplug_inotify() {
  disk_state_t& s = state();
  alignas(struct inotify_event) char buf[1024];
  ssize_t n = s.inotify_fd >= 0 ? read(s.inotify_fd, buf, sizeof buf) : -1;
  // Tells only whether an event was read, not whether add_disk or del_disk succeeded. Events that
  // do not fit in the buffer stay queued for the next call.
  int result = n >= ssize_t(sizeof(struct inotify_event)) ? 0 : -11;
  size_t off = 0;
  while (n > 0 && off + sizeof(struct inotify_event) <= size_t(n)) {
    struct inotify_event ev;
    std::memcpy(&ev, buf + off, sizeof ev);
    // Records vary in length: a 16-byte header with a name field of 16 bytes puts the next record
    // 32 bytes further on.
    const size_t next = off + sizeof ev + ev.len;
    if (next > size_t(n)) break;
    // The name is padded with zero bytes within its length.
    if (ev.len > 0) {
      std::string name(buf + off + sizeof ev, strnlen(buf + off + sizeof ev, ev.len));
      if (!name.empty()) handle_event(name, ev.mask);
    }
    off = next;
  }
  // Runs on every call, with or without events, so remove_cnt counts these polls.
  check_udisk();
  return result;
}

int dev_disk::add_disk(const std::string& path, const std::string& name, bool log) {
  // Judged by prefix alone: "sda1" passes, "mmcblk0p4" is refused.
  if (name.compare(0, 2, "sd") != 0) {
    LOG_WAR("%s isn't usb disk\r\n", name.c_str());
    return -22;
  }
  const dev_disk_probe_t p = probe();
  _dev_disk_t d;
  d.path = path;
  d.dev = plat::path("/dev/" + name);
  if (!p.dev_exists(d.dev)) {
    LOG_WAR("%s does not exsit, delete %s\r\n", d.dev.c_str(), path.c_str());
    // The device is gone, so its folder is only a leftover; remove_mount_dir still keeps it if
    // something is mounted there.
    remove_mount_dir(path);
    fs_sync_shell();
    return -22;
  }
  d.size = p.dev_size(d.dev);
  d.label = "UDisk " + fs::get_size(d.size);
  d.flag = DISK_FLAG_USB;
  if (fs::writeable(path.c_str()) == 0)
    d.flag |= DISK_FLAG_WRITE;
  else
    LOG_WAR("%s is read-only\r\n", path.c_str());
  {
    std::lock_guard<std::mutex> guard(state().lock);
    state().list.push_back(d);
    state().udisk_num++;
  }
  if (log) Logger::sys_add(Logger::Inf, lg_get_log_str(LOG_UDISK_IN));
  return 0;
}

int dev_disk::del_disk(const std::string& path, bool log) {
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    auto& list = state().list;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (!(*it == path)) continue;
      list.erase(it);
      // The count is unsigned; the test stops it from wrapping below zero.
      if (state().udisk_num > 0) state().udisk_num--;
      found = true;
      break;
    }
  }
  if (!found) {
    LOG_ERR("Del disk Not Find\r\n");
    // Must stay outside the locked block above, since disk_print takes the lock through
    // snapshot().
    disk_print();
    return -22;
  }
  if (log) Logger::sys_add(Logger::Inf, lg_get_log_str(LOG_UDISK_OUT));
  return 0;
}

// Finds USB disks whose folder outlived their device. The record is not erased here: removing the
// folder raises a delete event, and the next poll passes it to del_disk.
void dev_disk::check_udisk() {
  const dev_disk_probe_t p = probe();
  std::vector<_dev_disk_t> stale;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    for (_dev_disk_t& d : state().list) {
      if (!(d.flag & DISK_FLAG_USB)) continue;
      // Only an unbroken run of misses counts; one poll that finds the device, or no folder,
      // starts again from 0.
      if (folder_exists(d.path) && !p.dev_exists(d.dev))
        d.remove_cnt++;
      else
        d.remove_cnt = 0;
      if (d.remove_cnt > remove_poll_limit) stale.push_back(d);
    }
  }
  for (const _dev_disk_t& d : stale) {
    LOG_ERR("disk <%s: %s> is invalid\r\n", d.dev.c_str(), d.path.c_str());
    // Unmounting comes first because remove_mount_dir refuses a mount point. If the folder stays,
    // the counter stays above the limit and the next poll tries again.
    fs_umount_shell(d.path.c_str());
    remove_mount_dir(d.path);
  }
}

size_t dev_disk::get_disk_num() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().list.size();
}

// Returns a copy, so the result outlives later changes to the list, but an index may mean another
// disk after a removal.
std::optional<_dev_disk_t> dev_disk::get_disk(size_t index) {
  std::lock_guard<std::mutex> guard(state().lock);
  if (index >= state().list.size()) return std::nullopt;
  return state().list[index];
}

uint32_t dev_disk::get_udisk_num() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().udisk_num;
}

// Returns the first USB disk that has all bits of flag and passes the write probe. With flag 0 the
// bits do not matter, but the probe still does.
std::optional<_dev_disk_t> dev_disk::get_udisk(uint32_t flag) {
  // The write probe runs outside the lock; a failure clears the bit of the record that still has the path.
  for (const _dev_disk_t& d : snapshot()) {
    if (!(d.flag & DISK_FLAG_USB) || (d.flag & flag) != flag) continue;
    if (fs::writeable(d.path.c_str()) == 0) return d;
    LOG_DBG("CLEAR %s write flag\r\n", d.dev.c_str());
    std::lock_guard<std::mutex> guard(state().lock);
    for (_dev_disk_t& rec : state().list)
      if (rec == d.path) {
        // Later calls asking for DISK_FLAG_WRITE skip this record without probing; nothing here
        // sets the bit again until the disk is added anew.
        rec.flag &= ~DISK_FLAG_WRITE;
        break;
      }
  }
  return std::nullopt;
}

// Returns nothing when no disk is writeable; falling back to the local disk is left to the caller.
std::optional<_dev_disk_t> dev_disk::get_udisk_writeable() {
  std::optional<_dev_disk_t> d = get_udisk(DISK_FLAG_WRITE);
  if (!d && get_udisk_num() != 0) {
    Logger::sys_add(Logger::War, lg_get_log_str(LOG_UDISK_RDONLY));
    LOG_ERR("all udisk is read only, use local disk\r\n");
  }
  return d;
}

// Empty when no USB disk passes the write probe, even if read-only ones are present.
std::string dev_disk::get_udisk_path() {
  std::optional<_dev_disk_t> d = get_udisk(0);
  return d ? d->path : std::string();
}

// Only the path is looked up in the list; the flag comes from the caller's copy.
int dev_disk::is_udisk(_dev_disk_t disk) {
  if (is_valid(disk.path) < 0) return 0;
  return int(disk.flag & DISK_FLAG_USB);
}

int dev_disk::is_valid(const std::string& path) {
  std::lock_guard<std::mutex> guard(state().lock);
  const auto& list = state().list;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == path) return int(i);
  return -17;
}

uint64_t dev_disk::get_disk_size_dev(const std::string& dev) {
  int fd = open(dev.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  uint64_t size = 0;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    unsigned long sectors = 0;
    // BLKGETSIZE counts 512-byte units whatever the device's own sector size: 2048 units give
    // 1048576 bytes. Widening before the multiplication keeps large disks from overflowing a
    // 32-bit long.
    if (S_ISBLK(st.st_mode) && ioctl(fd, BLKGETSIZE, &sectors) == 0)
      size = uint64_t(sectors) * 512;
    else if (S_ISREG(st.st_mode))
      size = uint64_t(st.st_size);  // the host target tree's stand-in for a device
  }
  close(fd);
  return size;
}

// Any output pointer may be null. For 1000 blocks of 4096 bytes with 250 free, total is 4096000,
// free 1024000 and used 3072000. Free includes blocks reserved for root.
int dev_disk::get_disk_status(const std::string& path, uint64_t* total, uint64_t* used, uint64_t* free) {
  struct statfs sf;
  if (statfs(path.c_str(), &sf) != 0) return -1;
  const uint64_t t = uint64_t(sf.f_blocks) * uint64_t(sf.f_bsize);
  const uint64_t f = uint64_t(sf.f_bfree) * uint64_t(sf.f_bsize);
  if (total) *total = t;
  if (free) *free = f;
  if (used) *used = t - f;
  return 0;
}

uint64_t dev_disk::get_disk_size(const char* path) {
  uint64_t total = 0;
  return path && get_disk_status(path, &total, nullptr, nullptr) == 0 ? total : 0;
}

uint64_t dev_disk::get_disk_size(const std::string& path) { return get_disk_size(path.c_str()); }

void dev_disk::disk_print() {
  const std::vector<_dev_disk_t> list = snapshot();
  LOG_INF("Disk Cnt: %zu\r\n", list.size());
  for (size_t i = 0; i < list.size(); ++i)
    LOG_INF("\tDisk%d, %s, %s\r\n", int(i), list[i].label.c_str(), list[i].path.c_str());
}

int dev_disk::remove_mount_dir(const std::string& path) {
  if (probe().is_mount_point(path)) {
    LOG_WAR("%s is still mounted, kept\r\n", path.c_str());
    return -16;
  }
  // rmdir removes only an empty folder, so files left in it survive. A folder already gone counts
  // as success.
  if (rmdir(path.c_str()) == 0 || errno == ENOENT) return 0;
  // Saved first, because logging may change errno.
  int err = errno;
  LOG_WAR("%s kept: %s\r\n", path.c_str(), std::strerror(err));
  return -err;
}

int dev_disk::create_hotplug_sk() {
  int sk = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (sk < 0) {
    LOG_ERR("error getting socket: %s\r\n", std::strerror(errno));
    return -1;
  }
  int rcvbuf = 16 * 1024 * 1024;
  // Going past the system limit needs privilege; the result is ignored, so a refusal just leaves
  // the default buffer size.
  setsockopt(sk, SOL_SOCKET, SO_RCVBUFFORCE, &rcvbuf, sizeof rcvbuf);
  struct sockaddr_nl addr;
  std::memset(&addr, 0, sizeof addr);
  addr.nl_family = AF_NETLINK;
  // A netlink address must be unique, so a second socket bound with the same process id would
  // fail; check_hotplug_sk therefore keeps one.
  addr.nl_pid = uint32_t(getpid());
  addr.nl_groups = 1;
  if (bind(sk, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    LOG_ERR("bind failed: %s\r\n", std::strerror(errno));
    close(sk);
    return -1;
  }
  return sk;
}

int dev_disk::check_hotplug_sk() {
  static int sk = -1;
  // A failed attempt leaves sk negative, so the next call tries again.
  if (sk < 0) sk = create_hotplug_sk();
  if (sk < 0) return -1;
  char buf[4096];
  ssize_t n = recv(sk, buf, sizeof buf, 0);
  if (n <= 0) return 0;
  static const std::regex block_event("(\\w+)@.*?/block/(s\\w{2})");
  std::cmatch m;
  std::string event;
  if (std::regex_match(static_cast<const char*>(buf), static_cast<const char*>(buf) + n, m, block_event))
    for (size_t i = 1; i < m.size(); ++i)
      if (m[i].length() > 0) event += m[i].str();
  return 0;
}

void dev_disk::set_probe(dev_disk_probe_t p) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().probe = std::move(p);
}

// Returns to the local disk alone, measured afresh, and keeps the probe. Polls read no events
// until init runs again.
void dev_disk::reset() {
  disk_state_t& s = state();
  if (s.inotify_fd >= 0) close(s.inotify_fd);
  s.inotify_fd = s.inotify_wd = -1;
  _dev_disk_t local = local_disk();
  std::lock_guard<std::mutex> guard(s.lock);
  s.list.assign(1, local);
  s.udisk_num = 0;
}
