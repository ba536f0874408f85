/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The hardware-free part of the stream-DMA driver: ring positions, the read-info and write-info
 * arithmetic, the ioctl commands with their argument handling, ring sizing and the mapping rules.
 * Registers, locking, ring memory and user copies are reached through struct dkDMA_ops, which the
 * module fills with the kernel's calls and the unit tests with fakes.
 */
#ifndef FIFODMA_CORE_H
#define FIFODMA_CORE_H

#include "../klogic.h"
#include "fifodma_ioctl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One direction's register block (hardware format: 32-bit little-endian registers). */
struct dkDMA_reg {
	uint32_t start_addr; /* write: ring start; read: the engine's current transfer address */
	uint32_t end_addr; /* first address past the ring */
	uint32_t control; /* write bit 0: run; read bit 3: busy */
	uint32_t trigREdge; /* a pulse 0, 1, 0 starts the next frame */
	uint32_t trans_time;
};

FIFODMA_ASSERT(sizeof(struct dkDMA_reg) == 0x14 && offsetof(struct dkDMA_reg, trigREdge) == 0x0C &&
		       offsetof(struct dkDMA_reg, trans_time) == 0x10,
	       "register block layout");

/* Window offsets of the two blocks. */
#define DKDMA_S2MM 0x00u
#define DKDMA_MM2S 0x80u
#define DKDMA_REG(block, field) ((block) + (unsigned int)offsetof(struct dkDMA_reg, field))
/* Bytes of the register window the driver uses. */
#define DKDMA_WINDOW_LEN (DKDMA_MM2S + (unsigned int)sizeof(struct dkDMA_reg))

#define DKDMA_CONTROL_RUN 0x1u
#define DKDMA_CONTROL_BUSY 0x8u

/* Direction read from the "dravik,direction" property. */
#define DKDMA_DIR_TX 1u
#define DKDMA_DIR_RX 2u

/* Ring positions: byte offsets from the ring's start. */
struct DMA_FIFO {
	uint64_t buffer; /* the ring's physical address */
	uint32_t size;
	uint32_t in; /* the engine's position */
	/* the user's position: bytes consumed since the last start, stop or trigger */
	uint32_t out;
};

struct dkDMA_ops {
	/* off: byte offset in the register window */
	uint32_t (*reg_read)(void *ctx, unsigned int off);
	void (*reg_write)(void *ctx, unsigned int off, uint32_t val);
	void (*udelay)(void *ctx, unsigned int us);
	void (*lock)(void *ctx);
	void (*unlock)(void *ctx);
	/* Coherent ring memory: 0 or -ENOMEM. */
	int (*ring_alloc)(void *ctx, uint32_t size, void **virt, uint64_t *phys);
	void (*ring_free)(void *ctx, void *virt, uint64_t phys, uint32_t size);
	/* Whether a user mapping of the ring still exists. */
	bool (*ring_mapped)(void *ctx);
	/*
	 * Sizing and mapping the ring exclude each other. A sleeping lock, taken after the ioctl's
	 * argument is copied, so no user page fault happens while it is held.
	 */
	void (*ring_lock)(void *ctx);
	void (*ring_unlock)(void *ctx);
	/* The ioctl argument at arg: 0, or -EFAULT when it cannot be read or written. */
	int (*copy_from)(void *ctx, void *dst, unsigned long arg, size_t len);
	int (*copy_to)(void *ctx, unsigned long arg, const void *src, size_t len);
};

/* The driver's per-device state that the logic works on. */
struct dkDMA_state {
	const struct dkDMA_ops *ops;
	void *ctx; /* handed to every operation */
	void *log; /* handed to fifodma_logf */
	uint32_t status; /* enum dma_status */
	unsigned char running;
	uint32_t buffer_size;
	void *buffer_virt_addr;
	uint64_t buffer_phys_addr;
	struct DMA_FIFO fifo;
	uint32_t direction;
};

/*
 * The log line sink, provided by the module (the platform device's log) and by the tests. Every
 * line begins "[info %s():%d]: " or "[err %s():%d]: " with the function and line given here.
 */
void fifodma_logf(void *log, bool err, const char *func, int line, const char *fmt, ...)
	__printf(5, 6);

#define dkdma_info(log, fmt, ...) fifodma_logf(log, false, __func__, __LINE__, fmt, ##__VA_ARGS__)
#define dkdma_err(log, fmt, ...) fifodma_logf(log, true, __func__, __LINE__, fmt, ##__VA_ARGS__)

/* "RX..." gives DKDMA_DIR_RX, "TX..." DKDMA_DIR_TX (first two characters only); else -EINVAL. */
int dkDMA_parse_direction(const char *value, uint32_t *direction);

/* The ring size a probe takes: 0, or -EINVAL (logged) for DMA_RING_RESERVE bytes or less. */
int dkDMA_check_buffer_size(void *log, uint32_t size);

/* Sets up the state after probe: no ring, positions 0, ring size as given. */
void dkDMA_state_init(struct dkDMA_state *st, const struct dkDMA_ops *ops, void *ctx, void *log,
		      uint32_t buffer_size, uint32_t direction);

/* What open does to the registers and the state (no lock: the open lock makes the opener alone). */
void reset_dma_channel(struct dkDMA_state *st);

/* What release does: stops a running direction and frees the ring. */
void dkDMA_release_ring(struct dkDMA_state *st);

/* The ioctl handler: 0 or a negative errno. */
long dkDMA_ioctl(struct dkDMA_state *st, unsigned int cmd, unsigned long arg);

/* Commands, each called with the lock held as the ioctl handler does. */
void asyn_read_start(struct dkDMA_state *st, uint32_t trans_time);
void asyn_read_stop(struct dkDMA_state *st);
void asyn_write_start(struct dkDMA_state *st, uint32_t trans_time);
void asyn_write_stop(struct dkDMA_state *st);
void asyn_frame_trig(struct dkDMA_state *st);
void get_asyn_read_info(struct dkDMA_state *st, struct read_info *info);
void set_asyn_read_info(struct dkDMA_state *st, uint32_t count);
void get_asyn_write_info(struct dkDMA_state *st, struct write_info *info);
void set_asyn_write_info(struct dkDMA_state *st, uint32_t count);
void get_dma_status(struct dkDMA_state *st, struct ioctl_dma_status *status);

/*
 * Sizes the ring under the ring lock (and the spin lock only to look at the running flag): 0,
 * -EINVAL, -EBUSY or -ENOMEM.
 */
int init_dma_buffer(struct dkDMA_state *st, uint32_t size);

/*
 * The page frames a user mapping gets: the first frame is the ring's first plus the mapping's page
 * offset; frames stop at the ring's end or when the mapping is full, so a longer mapping keeps its
 * tail unpopulated. -ENXIO when there is no ring to map.
 */
int dkDMA_map_span(const struct dkDMA_state *st, unsigned long pgoff, unsigned long vma_pages,
		   unsigned int page_shift, uint64_t *first_pfn, unsigned long *npages);

#ifdef __cplusplus
}
#endif

#endif /* FIFODMA_CORE_H */
