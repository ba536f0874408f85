// The disk list: hot-plug through the watch of the media folder, stale folders, the write probe and the
// lock shared by the polling thread and readers. Disks are "plugged" by making the mount folder and a
// device stand-in under a temporary target root; mounts are faked through the probe seam.
#include "hardware/dev_disk.h"

#include "method/logger.h"
#include "platform/platform.h"
#include "tests/method/fs_test_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace test_dev_disk {
namespace {

namespace stdfs = std::filesystem;
using argv_t = std::vector<std::string>;

class DevDisk : public testing::Test {
 protected:
  void SetUp() override {
    Logger::sys_init();
    Logger::sys_clean();
    plat::set_root(tmp_.root());
    plat::set_runner([this](const argv_t& argv, const plat::run_opts_t&) {
      std::lock_guard<std::mutex> g(lock_);
      runs_.push_back(argv);
      return 0;
    });
    dev_disk_probe_t probe;
    probe.is_mount_point = [this](const std::string& p) {
      std::lock_guard<std::mutex> g(lock_);
      return mounted_.count(p) > 0;
    };
    dev_disk::set_probe(probe);
    stdfs::create_directories(plat::path("/dev"));
    dev_disk::reset();
  }
  void TearDown() override {
    dev_disk::reset();
    dev_disk::set_probe({});
    plat::set_runner({});
  }

  static std::string media(const std::string& name) { return plat::path("/run/media/" + name); }
  // The device stand-in: a sparse file of the disk's size.
  static void device(const std::string& name, uint64_t bytes) {
    const std::string dev = plat::path("/dev/" + name);
    std::ofstream(dev).close();
    ASSERT_EQ(truncate(dev.c_str(), off_t(bytes)), 0);
  }
  static std::string plug(const std::string& name, uint64_t bytes) {
    device(name, bytes);
    stdfs::create_directories(media(name));
    return media(name);
  }
  void mount(const std::string& path, bool on) {
    std::lock_guard<std::mutex> g(lock_);
    if (on)
      mounted_.insert(path);
    else
      mounted_.erase(path);
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < dev_disk::get_disk_num(); ++i) out.push_back(dev_disk::get_disk(i)->label);
    return out;
  }
  static std::string last_log() {
    Logger::log_t* e = Logger::sys_get_latest();
    return e ? e->cont : "";
  }
  size_t umounts_of(const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    size_t n = 0;
    for (const argv_t& a : runs_) n += a == argv_t{"umount", path};
    return n;
  }

  fs_test_dir tmp_;
  std::mutex lock_;
  std::set<std::string> mounted_;
  std::vector<argv_t> runs_;
};

TEST_F(DevDisk, StartWithoutUsbListsOnlyTheLocalDisk) {
  EXPECT_EQ(dev_disk::init(), 0);
  ASSERT_EQ(dev_disk::get_disk_num(), 1u);
  _dev_disk_t local = *dev_disk::get_disk(0);
  EXPECT_EQ(local.label, "LocalDisk");
  EXPECT_EQ(local.path, plat::path("/run/media/mmcblk0p4"));
  EXPECT_EQ(local.flag, DISK_FLAG_WRITE);
  EXPECT_FALSE(dev_disk::get_disk(1));
  EXPECT_EQ(dev_disk::get_udisk_num(), 0u);
  EXPECT_EQ(dev_disk::get_udisk_path(), "");
  EXPECT_FALSE(dev_disk::get_udisk_writeable());
  EXPECT_EQ(Logger::sys_get_latest(), nullptr);
  EXPECT_EQ(dev_disk::check_hotplug_inotify(), -11);  // nothing happened
}

// The start-up scan and then hot-plug: what is listed, what is ignored, what is removed and what stays.
TEST_F(DevDisk, ScanAndHotPlugTable) {
  plug("sda1", 16000000000ull);
  stdfs::create_directories(media("mmcblk0p1"));  // SD-card partition: not a USB disk
  stdfs::create_directories(media("sdb1"));       // stale: no device, not mounted, empty
  stdfs::create_directories(media("sdc1"));       // no device but still mounted: kept with its files
  tmp_.file("run/media/sdc1/keep.txt", "data");
  mount(media("sdc1"), true);

  ASSERT_EQ(dev_disk::init(), 0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"LocalDisk", "UDisk 14.9GB"}));
  _dev_disk_t usb = *dev_disk::get_disk(1);
  EXPECT_EQ(usb.path, media("sda1"));
  EXPECT_EQ(usb.dev, plat::path("/dev/sda1"));
  EXPECT_EQ(usb.size, 16000000000ull);
  EXPECT_EQ(usb.flag, DISK_FLAG_USB | DISK_FLAG_WRITE);
  EXPECT_EQ(dev_disk::get_udisk_num(), 1u);
  EXPECT_TRUE(stdfs::exists(media("mmcblk0p1")));
  EXPECT_FALSE(stdfs::exists(media("sdb1")));
  EXPECT_EQ(tmp_.read(media("sdc1") + "/keep.txt"), "data");
  EXPECT_EQ(Logger::sys_get_latest(), nullptr);  // the scan logs nothing

  // Insertion seen by the watch.
  device("sdd1", 1ull << 30);
  stdfs::create_directories(media("sdd1"));
  EXPECT_EQ(dev_disk::check_hotplug_inotify(), 0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"LocalDisk", "UDisk 14.9GB", "UDisk 1.0GB"}));
  EXPECT_EQ(dev_disk::get_udisk_num(), 2u);
  EXPECT_EQ(last_log(), "USB flash disk insertion");
  EXPECT_EQ(dev_disk::is_valid(media("sdd1")), 2);

  // Removal seen by the watch.
  stdfs::remove(media("sda1"));
  EXPECT_EQ(dev_disk::check_hotplug_inotify(), 0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"LocalDisk", "UDisk 1.0GB"}));
  EXPECT_EQ(dev_disk::get_udisk_num(), 1u);
  EXPECT_EQ(last_log(), "USB flash disk pull out");
  EXPECT_EQ(dev_disk::is_udisk(usb), 0);  // no longer listed

  // A folder that is not a USB disk appearing later is ignored.
  stdfs::create_directories(media("mmcblk0p2"));
  EXPECT_EQ(dev_disk::check_hotplug_inotify(), 0);
  EXPECT_EQ(dev_disk::get_disk_num(), 2u);
}

TEST_F(DevDisk, DeleteUnknownAndLocalRecords) {
  plug("sda1", 1000);
  ASSERT_EQ(dev_disk::init(), 0);
  EXPECT_EQ(dev_disk::del_disk(media("nothing"), true), -22);
  EXPECT_EQ(dev_disk::get_disk_num(), 2u);
  EXPECT_EQ(dev_disk::del_disk(media("sda1"), false), 0);
  EXPECT_EQ(dev_disk::get_udisk_num(), 0u);
  // The local disk's record goes when its folder does; the USB count stays at 0.
  EXPECT_EQ(dev_disk::del_disk(plat::path("/run/media/mmcblk0p4"), true), 0);
  EXPECT_EQ(dev_disk::get_disk_num(), 0u);
  EXPECT_EQ(dev_disk::get_udisk_num(), 0u);
}

// A device that vanished while its folder stays: unmounted after 20 polls, and the folder removed only
// once nothing is mounted there and it is empty; a busy disk keeps every file.
TEST_F(DevDisk, StaleMountFolderKeepsItsFilesWhileMounted) {
  const std::string path = plug("sda1", 1000);
  tmp_.file("run/media/sda1/report.csv", "1,2,3");
  mount(path, true);
  ASSERT_EQ(dev_disk::init(), 0);
  ASSERT_EQ(dev_disk::get_udisk_num(), 1u);
  stdfs::remove(plat::path("/dev/sda1"));

  for (int i = 0; i < 20; ++i) dev_disk::check_udisk();
  EXPECT_EQ(umounts_of(path), 0u);
  for (int i = 0; i < 5; ++i) dev_disk::check_udisk();
  EXPECT_EQ(umounts_of(path), 5u);  // every poll past the 20th tries again
  EXPECT_EQ(tmp_.read(path + "/report.csv"), "1,2,3");

  // Unmounted, but files still there: kept.
  mount(path, false);
  dev_disk::check_udisk();
  EXPECT_EQ(tmp_.read(path + "/report.csv"), "1,2,3");

  // Unmounted and empty: removed, and the watch then drops the record.
  stdfs::remove(path + "/report.csv");
  dev_disk::check_hotplug_inotify();
  EXPECT_FALSE(stdfs::exists(path));
  EXPECT_EQ(dev_disk::check_hotplug_inotify(), 0);
  EXPECT_EQ(dev_disk::get_udisk_num(), 0u);
  EXPECT_EQ(dev_disk::get_disk_num(), 1u);
}

TEST_F(DevDisk, DeviceBackBeforeTheLimitResetsTheCount) {
  const std::string path = plug("sda1", 1000);
  ASSERT_EQ(dev_disk::init(), 0);
  stdfs::remove(plat::path("/dev/sda1"));
  for (int i = 0; i < 15; ++i) dev_disk::check_udisk();
  EXPECT_EQ(dev_disk::get_disk(1)->remove_cnt, 15u);
  device("sda1", 1000);
  dev_disk::check_udisk();
  EXPECT_EQ(dev_disk::get_disk(1)->remove_cnt, 0u);
}

// The first disk fails the write probe (its folder went before the poll saw it): it is skipped, loses
// its writable bit and stays an ejectable USB disk.
TEST_F(DevDisk, WriteProbeSkipsADiskThatCannotBeWritten) {
  plug("sda1", 1000);
  plug("sdb1", 2000);
  ASSERT_EQ(dev_disk::init(), 0);
  ASSERT_EQ(dev_disk::get_disk_num(), 3u);
  stdfs::remove(media("sda1"));

  std::optional<_dev_disk_t> d = dev_disk::get_udisk(DISK_FLAG_WRITE);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->path, media("sdb1"));
  _dev_disk_t first = *dev_disk::get_disk(1);
  EXPECT_EQ(first.flag, DISK_FLAG_USB);
  EXPECT_EQ(dev_disk::is_udisk(first), 1);
  EXPECT_EQ(dev_disk::get_udisk_path(), media("sdb1"));

  stdfs::remove(media("sdb1"));
  EXPECT_FALSE(dev_disk::get_udisk_writeable());
  EXPECT_EQ(last_log(), "USB flash disk read-only");
}

// Folder names are only names: nothing of them is run or expanded.
TEST_F(DevDisk, ShellMetacharactersInFolderNamesAreHarmless) {
  const std::string name = "sda1;touch pwned $(touch pwned2)";
  const std::string path = plug(name, 1000);
  ASSERT_EQ(dev_disk::init(), 0);
  ASSERT_EQ(dev_disk::get_disk_num(), 2u);
  EXPECT_EQ(dev_disk::get_disk(1)->dev, plat::path("/dev/" + name));
  stdfs::remove(plat::path("/dev/" + name));
  for (int i = 0; i < 21; ++i) dev_disk::check_udisk();
  EXPECT_EQ(umounts_of(path), 1u);  // one argument, exactly the folder
  EXPECT_FALSE(stdfs::exists(path));
  EXPECT_FALSE(stdfs::exists("pwned"));
  EXPECT_FALSE(stdfs::exists(tmp_.at("pwned")));
}

// A stale entry that is a link to another tree: the link stays an entry of its own, and nothing of the
// tree it points to is touched.
TEST_F(DevDisk, StaleLinkToAnotherTreeLeavesThatTreeAlone) {
  tmp_.file("elsewhere/precious.txt", "p");
  stdfs::create_directories(plat::path("/run/media"));
  stdfs::create_directory_symlink(tmp_.at("elsewhere"), media("sdb1"));
  ASSERT_EQ(dev_disk::init(), 0);
  EXPECT_EQ(dev_disk::get_disk_num(), 1u);
  EXPECT_EQ(tmp_.read(tmp_.at("elsewhere/precious.txt")), "p");
}

TEST_F(DevDisk, DiskStatusOfAMissingPathFails) {
  uint64_t total = 1, used = 1, free = 1;
  EXPECT_EQ(dev_disk::get_disk_status(tmp_.at("missing"), &total, &used, &free), -1);
  EXPECT_EQ(dev_disk::get_disk_status(tmp_.root(), &total, &used, &free), 0);
  EXPECT_EQ(used + free, total);
  EXPECT_EQ(dev_disk::get_disk_size(tmp_.root()), total);
  EXPECT_EQ(dev_disk::get_disk_size_dev(tmp_.at("missing")), 0u);
}

// Readers on other threads while the poll changes the list (run under ThreadSanitizer as well).
TEST_F(DevDisk, QueriesWhileThePollChangesTheList) {
  ASSERT_EQ(dev_disk::init(), 0);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      for (size_t i = 0; i < dev_disk::get_disk_num(); ++i) (void)dev_disk::get_disk(i);
      (void)dev_disk::get_udisk_writeable();
      (void)dev_disk::get_udisk_num();
    }
  });
  for (int i = 0; i < 5; ++i) {
    plug("sda1", 1000);
    dev_disk::check_hotplug_inotify();
    // The reader's write probe may have its probe file in the folder for a moment.
    std::error_code ec;
    while (stdfs::exists(media("sda1"))) stdfs::remove_all(media("sda1"), ec);
    dev_disk::check_hotplug_inotify();
  }
  stop = true;
  reader.join();
  EXPECT_EQ(dev_disk::get_disk_num(), 1u);
}

}  // namespace
}  // namespace test_dev_disk
