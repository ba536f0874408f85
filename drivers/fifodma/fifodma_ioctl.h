/* SPDX-License-Identifier: GPL-2.0 WITH Linux-syscall-note */
/*
 * The interface of the stream-DMA character device: command numbers, enumerations and the records
 * exchanged through ioctl. The driver and the program's reader both include this file, so the two
 * cannot drift apart. Records are little-endian with natural alignment.
 */
#ifndef FIFODMA_IOCTL_H
#define FIFODMA_IOCTL_H

#include <linux/ioctl.h>
#include <linux/types.h>

#ifdef __KERNEL__
#include <linux/stddef.h>
#else
#include <stddef.h>
#endif

#ifdef __cplusplus
#define FIFODMA_ASSERT(expr, msg) static_assert(expr, msg)
#else
#define FIFODMA_ASSERT(expr, msg) _Static_assert(expr, msg)
#endif

/*
 * Every command is numbered _IOW('k', n, int) whatever its argument; the driver compares the whole
 * 32-bit number, so the _IOR or _IOWR form of the same n is a different (unknown) command.
 */
enum _IOCTL_CMD_ {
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

enum read_status {
	READ_BUFFER_STATUS_OK = 0,
	READ_BUFFER_STATUS_FAIL = 1, /* never produced by the driver */
	READ_BUFFER_STATUS_OVERRUN = 2,
	READ_BUFFER_STATUS_PENDING = 3,
};

enum write_status {
	WRITE_BUFFER_STATUS_OK = 0,
	WRITE_BUFFER_STATUS_FAIL = 1,
	WRITE_BUFFER_STATUS_EMPTY = 2,
	WRITE_BUFFER_STATUS_FULL = 3,
};

enum dma_dire {
	DMA_S2MM = 0, /* device to memory */
	DMA_MM2S = 1, /* memory to device */
};

enum dma_status {
	DMA_STATUS_IDLE = 0,
	DMA_STATUS_BUSY = 1,
	DMA_STATUS_INITIALIZING = 2, /* never set */
	DMA_STATUS_PRE_WRITE = 3,
};

/* A ring must be larger than this: its last 2 MiB are the reserve the overrun test keeps free. */
#define DMA_RING_RESERVE 0x200000u

struct IOCTL_DMA_START_PARA {
	__u32 trans_time; /* passed to the engine unchanged */
};

struct ioctl_dma_status {
	__u32 dir; /* enum dma_dire */
	__u32 status; /* enum dma_status */
};

struct block_info {
	__u32 offset; /* byte offset into the ring */
	__u32 length; /* bytes */
};

struct read_info {
	__u32 status; /* enum read_status */
	__u8 block_num;
	__u8 pad[3];
	struct block_info blocks[3];
};

struct write_info {
	__u32 status; /* enum write_status */
	__u8 block_num;
	__u8 pad[3];
	struct block_info blocks[3];
};

FIFODMA_ASSERT(sizeof(struct IOCTL_DMA_START_PARA) == 4, "start record");
FIFODMA_ASSERT(sizeof(struct ioctl_dma_status) == 8 &&
		       offsetof(struct ioctl_dma_status, status) == 4,
	       "status record");
FIFODMA_ASSERT(sizeof(struct block_info) == 8 && offsetof(struct block_info, length) == 4,
	       "span record");
FIFODMA_ASSERT(sizeof(struct read_info) == 32 && offsetof(struct read_info, block_num) == 4 &&
		       offsetof(struct read_info, blocks) == 8,
	       "read_info is 32 bytes");
FIFODMA_ASSERT(sizeof(struct write_info) == 32 && offsetof(struct write_info, block_num) == 4 &&
		       offsetof(struct write_info, blocks) == 8,
	       "write_info is 32 bytes");
FIFODMA_ASSERT(DMA_ASYN_READ_START == _IOC(_IOC_WRITE, 'k', 1, sizeof(int)) &&
		       DMA_TRIG_REGS == _IOC(_IOC_WRITE, 'k', 13, sizeof(int)),
	       "command numbers are _IOW('k', n, int)");

#endif /* FIFODMA_IOCTL_H */
