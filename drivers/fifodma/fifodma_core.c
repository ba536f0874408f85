// SPDX-License-Identifier: GPL-2.0
/*
 * The hardware-free part of the stream-DMA driver (see fifodma_core.h).
 *
 * The positions are 32-bit and wrap: a fill computed as in - out that goes "negative" (the engine
 * behind the user, or an address outside the ring) becomes a large number and so reads as an
 * overrun.
 */
#include "fifodma_core.h"

// Runs a DMA engine over one ring buffer shared with user space, reaching registers, memory, locks
// and user copies solely through the ops table in dkDMA_state. dkDMA_state_init comes first, then
// init_dma_buffer allocates the ring, and a start command programs the engine with its address
// range. While it streams, the user alternates an info call, which reads the engine's position and
// returns spans to process, with a set call, which advances fifo.out by the amount handled. One
// running flag serves both directions. dkDMA_ioctl dispatches the commands, taking the state lock
// around position changes and the ring lock around resizing.
static uint32_t reg_rd(struct dkDMA_state *st, unsigned int off)
{
	return st->ops->reg_read(st->ctx, off);
}

static void reg_wr(struct dkDMA_state *st, unsigned int off, uint32_t val)
{
	st->ops->reg_write(st->ctx, off, val);
}

static void fifo_reset(struct DMA_FIFO *fifo)
{
	fifo->in = 0;
	fifo->out = 0;
}

static void fifo_init(struct DMA_FIFO *fifo, uint64_t buffer, uint32_t size)
{
	fifo->buffer = buffer;
	fifo->size = size;
	fifo_reset(fifo);
}

// Positions are register values minus this base, so the same low 32 bits must be used for
// programming the engine and for reading it back.
static uint32_t ring_start32(const struct dkDMA_state *st)
{
	return (uint32_t)st->buffer_phys_addr;
}

// Looks at the first two characters only, so trailing text such as a newline is accepted. On
// -EINVAL the output is left untouched.
int dkDMA_parse_direction(const char *value, uint32_t *direction)
{
	if (value[0] == 'R' && value[1] == 'X')
		*direction = DKDMA_DIR_RX;
	else if (value[0] == 'T' && value[1] == 'X')
		*direction = DKDMA_DIR_TX;
	else
		return -EINVAL;
	return 0;
}

// The size must exceed the reserve strictly, because the info calls compare the fill with size
// minus reserve in unsigned arithmetic: an equal size would give a limit of 0, a smaller one would
// wrap to a huge limit.
int dkDMA_check_buffer_size(void *log, uint32_t size)
{
	if (size <= DMA_RING_RESERVE) {
		dkdma_err(log, "set buffer size:0x%x is less than Reserve buffer length is 0x%x\n",
			  size, DMA_RING_RESERVE);
		return -EINVAL;
	}
	dkdma_info(log, "buffer_size value is %d.\n", (int)size);
	return 0;
}

// Touches no register and allocates nothing. The size is recorded while the addresses stay null,
// so has_ring is false until init_dma_buffer succeeds.
void dkDMA_state_init(struct dkDMA_state *st, const struct dkDMA_ops *ops, void *ctx, void *log,
		      uint32_t buffer_size, uint32_t direction)
{
	st->ops = ops;
	st->ctx = ctx;
	st->log = log;
	st->status = DMA_STATUS_IDLE;
	st->running = 0;
	st->buffer_size = buffer_size;
	st->buffer_virt_addr = NULL;
	st->buffer_phys_addr = 0;
	fifo_init(&st->fifo, 0, buffer_size);
	st->direction = direction;
}

// Clears just the run bit of both engines by read-modify-write and keeps their other control bits,
// whereas the asyn stop functions write the whole control register to 0.
static void stop_both(struct dkDMA_state *st)
{
	unsigned int s2mm = DKDMA_REG(DKDMA_S2MM, control);
	unsigned int mm2s = DKDMA_REG(DKDMA_MM2S, control);

	reg_wr(st, s2mm, reg_rd(st, s2mm) & ~DKDMA_CONTROL_RUN);
	reg_wr(st, mm2s, reg_rd(st, mm2s) & ~DKDMA_CONTROL_RUN);
	st->status = DMA_STATUS_IDLE;
	st->running = 0;
	fifo_reset(&st->fifo);
}

void reset_dma_channel(struct dkDMA_state *st)
{
	stop_both(st);
}

// Needs the size the ring was allocated with, so it has to run before buffer_size changes.
// Clearing the addresses makes a second call harmless and turns has_ring false.
static void free_ring(struct dkDMA_state *st)
{
	if (st->buffer_virt_addr)
		st->ops->ring_free(st->ctx, st->buffer_virt_addr, st->buffer_phys_addr,
				   st->buffer_size);
	st->buffer_virt_addr = NULL;
	st->buffer_phys_addr = 0;
}

// The engines are stopped before the memory goes, or they could still be writing into freed pages.
// Takes no lock itself.
void dkDMA_release_ring(struct dkDMA_state *st)
{
	if (st->running)
		stop_both(st);
	dkdma_info(st->log, "Free Cur Memory, %p, %#llx, %#x\n", st->buffer_virt_addr,
		   (unsigned long long)st->buffer_phys_addr, st->buffer_size);
	free_ring(st);
	st->buffer_size = 0;
}

// A start while either direction runs is ignored without an error, and the new trans_time is
// dropped. The address range is written before the run bit, so the engine never starts on a stale
// range.
void asyn_read_start(struct dkDMA_state *st, uint32_t trans_time)
{
	if (st->running)
		return;
	fifo_reset(&st->fifo);
	reg_wr(st, DKDMA_REG(DKDMA_S2MM, start_addr), ring_start32(st));
	reg_wr(st, DKDMA_REG(DKDMA_S2MM, end_addr), ring_start32(st) + st->buffer_size);
	reg_wr(st, DKDMA_REG(DKDMA_S2MM, trans_time), trans_time);
	reg_wr(st, DKDMA_REG(DKDMA_S2MM, control), DKDMA_CONTROL_RUN);
	st->running = 1;
}

void asyn_read_stop(struct dkDMA_state *st)
{
	reg_wr(st, DKDMA_REG(DKDMA_S2MM, control), 0);
	st->status = DMA_STATUS_IDLE;
	st->running = 0;
	fifo_reset(&st->fifo);
}

void asyn_write_start(struct dkDMA_state *st, uint32_t trans_time)
{
	if (st->running)
		return;
	fifo_reset(&st->fifo);
	reg_wr(st, DKDMA_REG(DKDMA_MM2S, start_addr), ring_start32(st));
	reg_wr(st, DKDMA_REG(DKDMA_MM2S, end_addr), ring_start32(st) + st->buffer_size);
	reg_wr(st, DKDMA_REG(DKDMA_MM2S, control), DKDMA_CONTROL_RUN);
	reg_wr(st, DKDMA_REG(DKDMA_MM2S, trans_time), trans_time);
	// Holds until the user has supplied one full ring of data; set_asyn_write_info then moves the
	// state to busy.
	st->status = DMA_STATUS_PRE_WRITE;
	st->running = 1;
}

void asyn_write_stop(struct dkDMA_state *st)
{
	reg_wr(st, DKDMA_REG(DKDMA_MM2S, control), 0);
	st->status = DMA_STATUS_IDLE;
	st->running = 0;
	fifo_reset(&st->fifo);
}

// Restarts both positions and pulses the trigger register. The leading 0 guarantees that the
// following 1 is a rising edge whatever the register held before.
void asyn_frame_trig(struct dkDMA_state *st)
{
	unsigned int trig = DKDMA_REG(DKDMA_MM2S, trigREdge);

	fifo_reset(&st->fifo);
	reg_wr(st, trig, 0);
	st->ops->udelay(st->ctx, 1);
	reg_wr(st, trig, 1);
	st->ops->udelay(st->ctx, 1);
	reg_wr(st, trig, 0);
}

// The start address register doubles as the engine's current position once it runs. With size
// 65536, in 5000 and out 2000, the fill is 3000 and the span is offset 2000, length 3000.
void get_asyn_read_info(struct dkDMA_state *st, struct read_info *info)
{
	struct DMA_FIFO *f = &st->fifo;
	uint32_t fill;

	f->in = reg_rd(st, DKDMA_REG(DKDMA_S2MM, start_addr)) - ring_start32(st);
	fill = f->in - f->out;
	if (fill > f->size - DMA_RING_RESERVE)
		info->status = READ_BUFFER_STATUS_OVERRUN;
	else if (fill == 0)
		info->status = READ_BUFFER_STATUS_PENDING;
	else
		info->status = READ_BUFFER_STATUS_OK;
	klogic_rmb();
	/* block_num stays 0: the one span runs from the read position. */
	info->blocks[0].offset = f->out;
	// The span stops at the ring's end even if more data is waiting, since a single block cannot
	// wrap.
	info->blocks[0].length = klogic_min(klogic_min(f->size - f->out, fill), f->size);
	klogic_mb();
}

void set_asyn_read_info(struct dkDMA_state *st, uint32_t count)
{
	st->fifo.out += count;
}

// block_num is both the index of the next free block and the count, so the record must arrive
// zeroed; info_cmd does that.
static void put_span(struct write_info *info, uint32_t offset, uint32_t length)
{
	info->blocks[info->block_num].offset = offset;
	info->blocks[info->block_num].length = length;
	info->block_num++;
}

// Here the engine is the reader, so in minus out is the room the user may fill. A gap above size
// minus reserve means the engine has drained nearly everything (empty); equal positions mean no
// room (full).
void get_asyn_write_info(struct dkDMA_state *st, struct write_info *info)
{
	struct DMA_FIFO *f = &st->fifo;
	uint32_t base = ring_start32(st);
	uint32_t reg = reg_rd(st, DKDMA_REG(DKDMA_MM2S, start_addr));
	uint32_t offset = reg - base;
	uint32_t l, first;

	if (offset >= f->size) {
		dkdma_err(st->log, "error:write offset:%u is out of buffer size:%u\n", offset,
			  f->size);
		dkdma_err(st->log, "error:reg write_addr:0x%x buffer base:0x%x\n", reg, base);
	}
	dkdma_info(st->log, "1fifo info in:%u, out:%u, size:%u\n", f->in, f->out, f->size);
	// An offset below the previous position means the engine has wrapped, so one ring size is
	// added: with size 4096 and in at 4000, an offset of 100 becomes 4196.
	if (f->in > offset)
		offset += f->size;
	f->in = offset;
	dkdma_info(st->log, "2fifo info in:%u, out:%u, size:%u\n", f->in, f->out, f->size);

	if (f->in - f->out > f->size - DMA_RING_RESERVE)
		info->status = WRITE_BUFFER_STATUS_EMPTY;
	else if (f->in == f->out)
		info->status = WRITE_BUFFER_STATUS_FULL;
	else
		info->status = WRITE_BUFFER_STATUS_OK;
	dkdma_info(st->log, "status:%d\n", (int)info->status);

	l = klogic_min(f->in - f->out, f->size);
	klogic_rmb();
	// Room that crosses the ring's end is split in two. With size 4096, out 3000 and in 4196, the
	// room is 1196: 1096 at offset 3000, then 100 at offset 0.
	first = klogic_min(l, f->size - f->out);
	dkdma_info(st->log, "1 offset:%u,len:%u\n", f->out, first);
	put_span(info, f->out, first);
	if (l > f->size - f->out) {
		dkdma_info(st->log, "2 offset:%u,len:%u\n", 0u, l - first);
		put_span(info, 0, l - first);
	}
	klogic_mb();
}

void set_asyn_write_info(struct dkDMA_state *st, uint32_t count)
{
	st->fifo.out += count;
	// Happens once per start, when the total written reaches a ring: with size 4096, two counts of
	// 2048 trigger it on the second.
	if (st->status == DMA_STATUS_PRE_WRITE && st->fifo.out >= st->fifo.size) {
		st->status = DMA_STATUS_BUSY;
		dkdma_info(st->log, "start continuous mode\n");
	}
	dkdma_info(st->log, "fifo.out:%u\n", st->fifo.out);
}

// The caller's dir selects the engine; an unknown one leaves the record as it came. The busy bit
// is consulted only while running is set, and the driver's own st->status plays no part.
void get_dma_status(struct dkDMA_state *st, struct ioctl_dma_status *status)
{
	unsigned int block;

	if (status->dir == DMA_S2MM)
		block = DKDMA_S2MM;
	else if (status->dir == DMA_MM2S)
		block = DKDMA_MM2S;
	else
		return;
	if (st->running && (reg_rd(st, DKDMA_REG(block, control)) & DKDMA_CONTROL_BUSY))
		status->status = DMA_STATUS_BUSY;
	else
		status->status = DMA_STATUS_IDLE;
}

/* The sizing itself; the caller holds the ring lock. */
static int resize_ring(struct dkDMA_state *st, uint32_t size)
{
	bool busy;
	int ret;

	/*
	 * The engine may still write into a ring that streams, and the user's mapping of the ring holds
	 * no reference on its pages: freeing it in either case would hand out memory still in use.
	 */
	st->ops->lock(st->ctx);
	busy = st->running || st->ops->ring_mapped(st->ctx);
	st->ops->unlock(st->ctx);
	if (busy)
		return -EBUSY;

	// The old ring is freed before the new one is requested, so a failed allocation leaves no ring
	// at all. It must also precede the size update, because free_ring passes the old size.
	if (st->buffer_size && st->buffer_phys_addr) {
		dkdma_info(st->log, "Free Old Memory, %p, %#llx, %#x\n", st->buffer_virt_addr,
			   (unsigned long long)st->buffer_phys_addr, st->buffer_size);
		free_ring(st);
	}
	st->buffer_size = size;
	ret = st->ops->ring_alloc(st->ctx, size, &st->buffer_virt_addr, &st->buffer_phys_addr);
	// Null addresses make later starts and mappings fail with -ENXIO, even though buffer_size
	// already holds the new size.
	if (ret) {
		st->buffer_virt_addr = NULL;
		st->buffer_phys_addr = 0;
	}
	dkdma_info(st->log, "Alloc New Memory, %p, %#llx, %#x\n", st->buffer_virt_addr,
		   (unsigned long long)st->buffer_phys_addr, size);
	if (ret) {
		dkdma_err(st->log, "Alloc New Memory Faild\n");
		return -ENOMEM;
	}
	fifo_init(&st->fifo, st->buffer_phys_addr, st->buffer_size);
	return 0;
}

// Takes the ring lock outside the state lock that resize_ring takes briefly; keep that nesting
// order.
int init_dma_buffer(struct dkDMA_state *st, uint32_t size)
{
	int ret;

	if (size <= DMA_RING_RESERVE) {
		dkdma_err(st->log, "invalid size: %#x [MIN: %#x]\n", size, DMA_RING_RESERVE);
		return -EINVAL;
	}
	st->ops->ring_lock(st->ctx);
	ret = resize_ring(st, size);
	st->ops->ring_unlock(st->ctx);
	return ret;
}

static bool has_ring(const struct dkDMA_state *st)
{
	return st->buffer_virt_addr != NULL;
}

// Clips a mapping request to the ring, rounding its size up to whole pages. With 4096-byte pages
// and a 10000-byte ring there are 3 frames, so pgoff 1 with 4 pages yields 2. An offset past the
// end gives 0 pages and still returns 0.
int dkDMA_map_span(const struct dkDMA_state *st, unsigned long pgoff, unsigned long vma_pages,
		   unsigned int page_shift, uint64_t *first_pfn, unsigned long *npages)
{
	uint64_t page = (uint64_t)1 << page_shift;
	uint64_t frames;

	if (!has_ring(st))
		return -ENXIO;
	frames = ((uint64_t)st->buffer_size + page - 1) >> page_shift;
	*first_pfn = (st->buffer_phys_addr >> page_shift) + pgoff;
	*npages =
		pgoff < frames ? (unsigned long)klogic_min(frames - pgoff, (uint64_t)vma_pages) : 0;
	return 0;
}

/* ---- the ioctl handler ----------------------------------------------------------------------- */

static int read_u32_arg(struct dkDMA_state *st, unsigned long arg, uint32_t *val)
{
	return st->ops->copy_from(st->ctx, val, arg, sizeof(*val));
}

// The parameters are copied in before the state lock is taken; the other commands keep their user
// copies outside it too.
static long start_cmd(struct dkDMA_state *st, unsigned int cmd, unsigned long arg)
{
	struct IOCTL_DMA_START_PARA para;

	if (st->ops->copy_from(st->ctx, &para, arg, sizeof(para)))
		return -EFAULT;
	/* Without a ring the engine would write to (or read from) physical address 0 onwards. */
	if (!has_ring(st))
		return -ENXIO;
	if (cmd == DMA_ASYN_WRITE_START)
		dkdma_info(st->log, "DMA_ASYN_WRITE_START\n");
	st->ops->lock(st->ctx);
	if (cmd == DMA_ASYN_READ_START)
		asyn_read_start(st, para.trans_time);
	else
		asyn_write_start(st, para.trans_time);
	st->ops->unlock(st->ctx);
	return 0;
}

static long consume_cmd(struct dkDMA_state *st, unsigned int cmd, unsigned long arg)
{
	uint32_t count;

	if (read_u32_arg(st, arg, &count))
		return -EFAULT;
	// A stopped stream gives -EIO here, while info_cmd returns 0 in the same situation.
	if (!st->running)
		return -EIO;
	st->ops->lock(st->ctx);
	if (cmd == DMA_SET_ASYN_READ_INFO)
		set_asyn_read_info(st, count);
	else
		set_asyn_write_info(st, count);
	st->ops->unlock(st->ctx);
	return 0;
}

/*
 * Read and write info share one record layout. The caller's record is first overwritten with the
 * zeroed record, so an unwritable one is refused before any position moves.
 */
static long info_cmd(struct dkDMA_state *st, unsigned int cmd, unsigned long arg)
{
	union {
		struct read_info rd;
		struct write_info wr;
	} rec;

	// A union is as large as its largest member, so this also fails if write_info outgrows
	// read_info.
	FIFODMA_ASSERT(sizeof(rec) == sizeof(struct read_info), "one record size");
	// Success without a running stream leaves the caller's record unwritten.
	if (!st->running)
		return 0;
	// Gives put_span its starting index of 0 and keeps stack bytes from reaching user space.
	memset(&rec, 0, sizeof(rec));
	if (st->ops->copy_to(st->ctx, arg, &rec, sizeof(rec)))
		return -EFAULT;
	st->ops->lock(st->ctx);
	if (cmd == DMA_GET_ASYN_READ_INFO)
		get_asyn_read_info(st, &rec.rd);
	else
		get_asyn_write_info(st, &rec.wr);
	st->ops->unlock(st->ctx);
	return st->ops->copy_to(st->ctx, arg, &rec, sizeof(rec)) ? -EFAULT : 0;
}

static long simple_cmd(struct dkDMA_state *st, unsigned int cmd)
{
	if (cmd == DMA_ASYN_WRITE_STOP)
		dkdma_info(st->log, "DMA_ASYN_WRITE_STOP\n");
	// Flush has no effect on the engine or the positions, so it returns before locking.
	if (cmd == DMA_ASYN_WRITE_FLUSH) {
		dkdma_info(st->log, "DMA_ASYN_WRITE_FLUSH\n");
		return 0;
	}
	st->ops->lock(st->ctx);
	if (cmd == DMA_ASYN_READ_STOP)
		asyn_read_stop(st);
	else if (cmd == DMA_ASYN_WRITE_STOP)
		asyn_write_stop(st);
	else
		asyn_frame_trig(st);
	st->ops->unlock(st->ctx);
	return 0;
}

long dkDMA_ioctl(struct dkDMA_state *st, unsigned int cmd, unsigned long arg)
{
	struct ioctl_dma_status status;
	uint32_t val;

	switch (cmd) {
	case DMA_ASYN_READ_START:
	case DMA_ASYN_WRITE_START:
		return start_cmd(st, cmd, arg);
	case DMA_ASYN_READ_STOP:
	case DMA_ASYN_WRITE_STOP:
	case DMA_ASYN_WRITE_FLUSH:
	case DMA_TRIG_REGS:
		return simple_cmd(st, cmd);
	case DMA_GET_ASYN_READ_INFO:
	case DMA_GET_ASYN_WRITE_INFO:
		return info_cmd(st, cmd, arg);
	case DMA_SET_ASYN_READ_INFO:
	case DMA_SET_ASYN_WRITE_INFO:
		return consume_cmd(st, cmd, arg);
	case DMA_GET_STATUS:
		// The record is read first because its dir field is an input; the same record then carries
		// the answer back.
		if (st->ops->copy_from(st->ctx, &status, arg, sizeof(status)))
			return -EFAULT;
		st->ops->lock(st->ctx);
		get_dma_status(st, &status);
		st->ops->unlock(st->ctx);
		return st->ops->copy_to(st->ctx, arg, &status, sizeof(status)) ? -EFAULT : 0;
	case DMA_INIT_BUFFER:
		if (read_u32_arg(st, arg, &val))
			return -EFAULT;
		return init_dma_buffer(st, val);
	case DMA_DUMP_PHYS_REGS:
		// Reports the low 32 bits of the ring's physical address, or 0 when there is no ring.
		val = ring_start32(st);
		return st->ops->copy_to(st->ctx, arg, &val, sizeof(val)) ? -EFAULT : 0;
	default:
		return -ENOTTY;
	}
}
