// The board forms of the device seams on files under a test root: what they do with a node that is missing,
// one that is a plain file where a device belongs, and, where a file can stand in, that they reach it.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "hardware/dev_input_src.h"
#include "hardware/dev_net_port.h"
#include "physics/dma_device.h"
#include "physics/reg_window.h"
#include "platform/fb_device.h"
#include "platform/platform.h"
#include "platform/tmc_device.h"
#include "tests/emulated.h"
#include "tests/method/fs_test_dir.h"

namespace test_board_devices {
namespace {

namespace stdfs = std::filesystem;

long open_fds() {
  return std::distance(stdfs::directory_iterator("/proc/self/fd"), stdfs::directory_iterator());
}

// Each test gets its own target root, restored when it ends.
class BoardForm : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = plat::root();
    plat::set_root(dir.root());
  }
  void TearDown() override { plat::set_root(saved_); }
  fs_test_dir dir;

 private:
  std::string saved_;
};

TEST_F(BoardForm, StreamDeviceOpensThePathUnderTheTargetRoot) {
  auto dev = dma_device_fifo_create("/dev/dma_fft");
  EXPECT_EQ(dev->open(), -ENOENT) << "the machine's own /dev/dma_fft is never reached";
  uint8_t* ring = nullptr;
  EXPECT_LT(dev->init_buffer(0x300000, &ring), 0);
  EXPECT_EQ(ring, nullptr);
  read_info info{};
  EXPECT_EQ(dev->get_read_info(info), -EBADF);
}

// The board form asks the kernel; anything that is no event device (here a plain file) is refused with
// nothing left open.
TEST_F(BoardForm, EventSourceRefusesWhatIsNoEventDevice) {
  dir.file("dev/input/event1", "not an event device");
  const long before = open_fds();
  edev_info_t info;
  EXPECT_EQ(edev_source_board()->open_dev("/dev/input/event1", info), -22);
  EXPECT_EQ(info.fd, -1);
  EXPECT_EQ(edev_source_board()->open_dev("/dev/input/event9", info), -22);
  EXPECT_EQ(open_fds(), before);
}

// A sparse file as long as the register window's end stands in for /dev/mem: the window maps the page at
// its physical address, so offset 0x10 is file offset 0x82000010.
class RegWindowMem : public BoardForm {
 protected:
  void SetUp() override {
    BoardForm::SetUp();
    mem_ = dir.file("dev/mem");
    ASSERT_EQ(truncate(mem_.c_str(), static_cast<off_t>(reg_window::phys_addr + reg_window::size)), 0);
  }
  uint32_t at(uint64_t file_offset) const {
    uint32_t v = 0;
    int fd = ::open(mem_.c_str(), O_RDONLY);
    EXPECT_EQ(pread(fd, &v, sizeof v, static_cast<off_t>(file_offset)), 4);
    ::close(fd);
    return v;
  }
  void put(uint64_t file_offset, uint32_t v) const {
    int fd = ::open(mem_.c_str(), O_WRONLY);
    EXPECT_EQ(pwrite(fd, &v, sizeof v, static_cast<off_t>(file_offset)), 4);
    ::close(fd);
  }
  std::string mem_;
};

TEST_F(RegWindowMem, WritesLandAtThePhysicalAddressAndReadBack) {
  auto w = reg_window_mem_open();
  ASSERT_NE(w, nullptr);
  w->write(0x10, 0xA5C3F00Du);
  EXPECT_EQ(at(reg_window::phys_addr + 0x10), 0xA5C3F00Du);
  EXPECT_EQ(w->read(0x10), 0xA5C3F00Du);
  put(reg_window::phys_addr + reg_window::size - 4, 0x80000001u);
  EXPECT_EQ(w->read(reg_window::size - 4), 0x80000001u) << "the window's last register";
}

TEST_F(RegWindowMem, OffsetsOutsideTheWindowOrUnalignedNeitherReadNorWrite) {
  put(reg_window::phys_addr + 0x10, 0x11223344u);
  put(reg_window::phys_addr + 0x14, 0x55667788u);
  auto w = reg_window_mem_open();
  ASSERT_NE(w, nullptr);
  for (uint32_t offset : {uint32_t(reg_window::size), uint32_t(reg_window::size + 4), 0xFFFFFFFCu, 0x12u, 0x11u}) {
    w->write(offset, 0xDEADBEEFu);
    EXPECT_EQ(w->read(offset), 0u) << offset;
  }
  EXPECT_EQ(at(reg_window::phys_addr + 0x10), 0x11223344u);
  EXPECT_EQ(at(reg_window::phys_addr + 0x14), 0x55667788u);
}

TEST_F(BoardForm, RegWindowWithoutDevMemIsNull) {
  const long before = open_fds();
  EXPECT_EQ(reg_window_mem_open(), nullptr);
  EXPECT_EQ(open_fds(), before);
}

TEST_F(BoardForm, FramebufferRefusesAMissingNodeAndAPlainFile) {
  plat::fb_board missing("/dev/fb0");
  EXPECT_LT(missing.open_dev(), 0);
  dir.file("dev/fb1", std::string(4096, '\0'));
  plat::fb_board plain("/dev/fb1");
  ASSERT_EQ(plain.open_dev(), 0) << "a plain file opens";
  fb_fix_screeninfo fix{};
  EXPECT_LT(plain.get_fix(&fix), 0) << "but has no fixed screen information";
  fb_var_screeninfo var{};
  EXPECT_LT(plain.get_var(&var), 0);
  plain.close_dev();
}

TEST_F(BoardForm, TmcDeviceMissingPlainAndFifo) {
  plat::tmc_board missing("/dev/gtmc0");
  EXPECT_EQ(missing.open_dev(), -ENOENT);

  dir.file("dev/gtmc1", "");
  plat::tmc_board plain("/dev/gtmc1");
  ASSERT_EQ(plain.open_dev(), 0);
  // qemu-user passes on only the ioctls it knows and answers the others itself with ENOSYS.
  EXPECT_EQ(plain.set_status_byte(0x40), krax_test_emulated() ? -ENOSYS : -ENOTTY) << "the status byte needs the driver";
  plain.close_dev();

  // A FIFO passes read, write and poll straight through.
  dir.dir("dev");
  ASSERT_EQ(mkfifo(dir.at("dev/gtmc2").c_str(), 0600), 0);
  plat::tmc_board fifo("/dev/gtmc2");
  ASSERT_EQ(fifo.open_dev(), 0);
  EXPECT_EQ(fifo.open_dev(), 0) << "a second open keeps the first";
  EXPECT_EQ(fifo.poll_dev(POLLIN, 0), 0) << "nothing to read yet";
  const char msg[] = "*IDN?\n";
  EXPECT_EQ(fifo.write_dev(msg, sizeof msg - 1), ssize_t(sizeof msg - 1));
  EXPECT_NE(fifo.poll_dev(POLLIN, 5000) & POLLIN, 0);
  char buf[32] = {};
  EXPECT_EQ(fifo.read_dev(buf, sizeof buf), ssize_t(sizeof msg - 1));
  EXPECT_STREQ(buf, msg);
  fifo.close_dev();
}

TEST_F(BoardForm, NetworkPortReadsOperstateUnderTheRoot) {
  dir.file("sys/class/net/eth0/operstate", "up\n");
  dev_net_board_port port;
  std::string text;
  EXPECT_TRUE(port.read_file("/sys/class/net/eth0/operstate", text));
  EXPECT_EQ(text, "up\n");
  EXPECT_FALSE(port.read_file("/sys/class/net/eth1/operstate", text));
}

}  // namespace
}  // namespace test_board_devices
