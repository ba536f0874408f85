// The program's own stream reader (dma_device_fifo) against the driver inside the emulated machine: one
// frame, written into the ring where the engine would put it, reads back through the reader's device.
// argv[1] is the register window's sysfs resource file; writing it moves the engine's address.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "physics/dma_device.h"
#include "tests/drivers/vm/vmcheck.h"

namespace {

constexpr uint32_t RING = 0x400000;
constexpr uint32_t FRAME = 64 * 32;  // 64 point records of 32 bytes

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int bar = open(argv[1], O_RDWR | O_SYNC);
  void* win = bar < 0 ? MAP_FAILED : mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, bar, 0);
  if (!vm_check(win != MAP_FAILED, "frame: the register window", "")) return 1;
  auto* engine_addr = static_cast<volatile uint32_t*>(win);  // the device-to-memory start register

  auto dev = dma_device_fifo_create("/dev/dma_fft");
  if (!vm_check(dev->open() >= 0, "frame: the reader opens the device", "")) return 1;
  uint8_t* ring = nullptr;
  vm_check(dev->init_buffer(RING, &ring) == 0 && ring != nullptr, "frame: the reader sizes and maps the ring", "");
  ioctl_dma_status st{DMA_S2MM, DMA_STATUS_BUSY};
  vm_check(dev->get_status(st) == 0 && st.status == DMA_STATUS_IDLE, "frame: idle before the start", "%u",
           st.status);
  vm_check(dev->read_start(4000) == 0 && dev->trig(4000) == 0, "frame: start and trigger", "");

  std::vector<uint8_t> frame(FRAME);
  for (uint32_t i = 0; i < FRAME; ++i) frame[i] = uint8_t(i * 13 + 7);
  std::memcpy(ring, frame.data(), FRAME);
  const uint32_t phys = dev->phys_start();
  *engine_addr = phys + FRAME;

  read_info info{};
  vm_check(dev->get_read_info(info) == 0 && info.status == READ_BUFFER_STATUS_OK && info.blocks[0].offset == 0 &&
               info.blocks[0].length == FRAME,
           "frame: the reader sees the frame's span", "status %u span {%#x, %#x}", info.status,
           info.blocks[0].offset, info.blocks[0].length);
  vm_check(std::memcmp(ring + info.blocks[0].offset, frame.data(), FRAME) == 0, "frame: its bytes read back", "");
  vm_check(dev->set_read_info(FRAME) == 0 && dev->get_read_info(info) == 0 &&
               info.status == READ_BUFFER_STATUS_PENDING && info.blocks[0].offset == FRAME,
           "frame: consumed, nothing more to read", "status %u offset %#x", info.status, info.blocks[0].offset);
  vm_check(dev->read_stop() == 0 && dev->set_read_info(1) == -EIO, "frame: stopped", "");
  dev->close();
  return vm_failures ? 1 : 0;
}
