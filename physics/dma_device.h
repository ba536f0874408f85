// The stream-DMA device: the ring of measured points that the FPGA fills and the program reads.
//
// The board form (dma_device_fifo_create) speaks to the fifodma driver through "/dev/dma_fft" with ioctl
// and mmap; the host form (physics/sim/sim_dma_device.h) is an in-process ring with the same protocol.
// Both keep the driver's rules:
//   - the ring is sized (init_buffer) and mapped once per open; closing frees it;
//   - read_start begins a transfer from the ring's start, trig starts the next frame at the ring's start;
//     both reset the write and read positions;
//   - get_read_info reports the readable span {offset, length} from the read position, and
//     set_read_info releases bytes that were read; the positions never wrap by themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// ---- records exchanged with the driver (little-endian, natural alignment) ---------------------------

// Command numbers: each is _IOW('k', n, int) whatever its argument.
enum _IOCTL_CMD_ : uint32_t {
  DMA_ASYN_READ_START = 0x40046B01,
  DMA_ASYN_READ_STOP = 0x40046B02,
  DMA_GET_ASYN_READ_INFO = 0x40046B03,
  DMA_SET_ASYN_READ_INFO = 0x40046B04,
  DMA_ASYN_WRITE_START = 0x40046B05,
  DMA_ASYN_WRITE_STOP = 0x40046B06,
  DMA_GET_ASYN_WRITE_INFO = 0x40046B07,
  DMA_SET_ASYN_WRITE_INFO = 0x40046B08,
  DMA_ASYN_WRITE_FLUSH = 0x40046B09,
  DMA_GET_STATUS = 0x40046B0A,
  DMA_INIT_BUFFER = 0x40046B0B,
  DMA_DUMP_PHYS_REGS = 0x40046B0C,
  DMA_TRIG_REGS = 0x40046B0D,
};

enum read_status : uint32_t {
  READ_BUFFER_STATUS_OK = 0,
  READ_BUFFER_STATUS_FAIL = 1,
  READ_BUFFER_STATUS_OVERRUN = 2,
  READ_BUFFER_STATUS_PENDING = 3,
};

enum dma_dire : uint32_t {
  DMA_S2MM = 0,  // device to memory
  DMA_MM2S = 1,  // memory to device
};

enum dma_status : uint32_t {
  DMA_STATUS_IDLE = 0,
  DMA_STATUS_BUSY = 1,
  DMA_STATUS_INITIALIZING = 2,
  DMA_STATUS_PRE_WRITE = 3,
};

struct IOCTL_DMA_START_PARA {
  uint32_t trans_time;
};

struct ioctl_dma_status {
  uint32_t dir;     // dma_dire
  uint32_t status;  // dma_status
};

struct block_info {
  uint32_t offset;  // byte offset into the ring
  uint32_t length;  // bytes
};

struct read_info {
  uint32_t status;  // read_status
  uint8_t block_num;
  uint8_t pad[3];
  block_info blocks[3];
};

static_assert(sizeof(IOCTL_DMA_START_PARA) == 4, "start record");
static_assert(sizeof(ioctl_dma_status) == 8 && offsetof(ioctl_dma_status, status) == 4, "status record");
static_assert(sizeof(block_info) == 8 && offsetof(block_info, length) == 4, "span record");
static_assert(sizeof(read_info) == 32 && offsetof(read_info, block_num) == 4 &&
                  offsetof(read_info, blocks) == 8,
              "read_info is 32 bytes");

// The driver refuses rings of this size or less: the last 2 MiB are the reserve its overrun test keeps.
constexpr uint32_t DMA_RING_RESERVE = 0x200000;

// ---- the device interface -----------------------------------------------------------------------------

class dma_device {
 public:
  virtual ~dma_device() = default;

  // Opens the device (one opener at a time). A descriptor >= 0, or a negative errno (-EBUSY when open).
  [[nodiscard]] virtual int open() = 0;
  // Stops streaming, unmaps and frees the ring, closes.
  virtual void close() = 0;

  // Sizes the ring (bytes, above DMA_RING_RESERVE) and maps it: *ring receives its start. 0 or a negative
  // errno (-EINVAL for a size the driver refuses, -ENOMEM, or the mapping's error).
  [[nodiscard]] virtual int init_buffer(uint32_t size, uint8_t** ring) = 0;

  // Starts the device-to-memory transfer (no change while it runs); trans_time is passed to the engine.
  virtual int read_start(uint32_t trans_time) = 0;
  virtual int read_stop() = 0;
  // Starts the next frame at the ring's start; both positions return to 0.
  virtual int trig(uint32_t trans_time) = 0;

  // Fills info while streaming; leaves it untouched (and returns 0) while stopped.
  virtual int get_read_info(read_info& info) = 0;
  // Releases `consumed` bytes after the read position. -EIO (-5) while stopped.
  virtual int set_read_info(uint64_t consumed) = 0;

  // st.dir selects the direction; st.status receives IDLE or BUSY (another dir leaves it unchanged).
  virtual int get_status(ioctl_dma_status& st) = 0;
  // Low 32 bits of the ring's physical start, 0 while no ring exists.
  virtual uint32_t phys_start() = 0;
};

// The board's device behind the fifodma driver. devname is a target path ("/dev/dma_fft"), mapped through
// plat::path; nothing is opened until open(). Never opened by the host build.
std::shared_ptr<dma_device> dma_device_fifo_create(const std::string& devname);
