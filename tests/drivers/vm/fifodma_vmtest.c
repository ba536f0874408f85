/*
 * Drives /dev/dma_fft with raw ioctls inside the emulated machine, where the engine's register
 * window is the shared-memory BAR given as argv[1] (its sysfs resource file). Writing the window
 * stands in for the engine: the test moves the engine's transfer address and reads back what the
 * driver programmed.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "drivers/fifodma/fifodma_core.h"
#include "vmcheck.h"

/* The size used for both sizing and mapping. INIT_BUFFER is expected to accept exactly this much
   and refuse one byte more. In pages it is 0x400000 / 4096 = 1024. */
#define RING 0x400000u
#define PAGE 4096u

static const char *dev_path = "/dev/dma_fft";
/* Set once by main before any helper uses it. It is volatile so that each read and write really
   reaches the window instead of being cached or merged. */
static volatile uint32_t *regs; /* the engine's register window (device memory) */

static uint32_t reg(unsigned int off)
{
	/* off is a byte offset while regs is indexed in 32-bit words, so offset 0x8C reads element 35.
	   Offsets must be multiples of 4 and lie within the one page main maps. */
	return regs[off / 4];
}

static void set_reg(unsigned int off, uint32_t val)
{
	regs[off / 4] = val;
}

/* The ioctl's result as 0 or a negative errno. */
static int cmd(int fd, unsigned long nr, void *arg)
{
	return ioctl(fd, nr, arg) < 0 ? -errno : 0;
}

/* The ioctl gets the address of this function's own copy, so anything written back through the
   pointer is lost to the caller. */
static int cmd_u32(int fd, unsigned long nr, uint32_t val)
{
	return cmd(fd, nr, &val);
}

static uint32_t phys_of(int fd)
{
	/* The failure value differs from 0, which the checks take to mean "no ring", and its low 12
	   bits are set, so it fails the page alignment check too. */
	uint32_t phys = 0xFFFFFFFF;

	if (cmd(fd, DMA_DUMP_PHYS_REGS, &phys))
		return 0xFFFFFFFF;
	return phys;
}

static struct read_info read_info(int fd, int *rc)
{
	struct read_info info;

	/* A recognisable fill keeps a field the driver left unwritten from passing as a genuine 0,
	   which matters for block_num and for empty spans. */
	memset(&info, 0xA5, sizeof(info));
	*rc = cmd(fd, DMA_GET_ASYN_READ_INFO, &info);
	return info;
}

static void check_span(int fd, const char *name, uint32_t status, uint32_t offset, uint32_t length)
{
	int rc;
	struct read_info info = read_info(fd, &rc);

	vm_check(rc == 0 && info.status == status && info.block_num == 0 &&
			 info.blocks[0].offset == offset && info.blocks[0].length == length,
		 name, "rc %d status %u block_num %u span {%#x, %#x}", rc, info.status,
		 info.block_num, info.blocks[0].offset, info.blocks[0].length);
}

static void *map_ring(int fd, size_t len, off_t offset)
{
	/* The mapping has to be shared, because the tests write through one mapping and expect to see
	   the bytes through another. */
	return mmap(NULL, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
}

/* Whether touching the byte at p kills a child with SIGBUS. */
static int touch_faults(volatile uint8_t *p)
{
	int status;
	/* The write happens in a child so that a fault kills only that process. If it does not fault,
	   the byte is left as 1 in the shared mapping. */
	pid_t pid = fork();

	if (pid == 0) {
		*p = 1;
		_exit(0);
	}
	waitpid(pid, &status, 0);
	return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
}

static void opening_and_sizing(int fd)
{
	int fd2 = open(dev_path, O_RDWR);
	void *m;

	vm_check(fd2 < 0 && errno == EBUSY, "a second open is refused with EBUSY", "fd %d errno %d",
		 fd2, errno);
	if (fd2 >= 0)
		close(fd2);
	/* This and the mapping check below need a freshly opened descriptor on which no size has been
	   accepted yet. */
	vm_check(phys_of(fd) == 0, "no ring before sizing", "phys %#x", phys_of(fd));
	m = map_ring(fd, PAGE, 0);
	vm_check(m == MAP_FAILED && errno == ENXIO, "mapping without a ring is refused", "errno %d",
		 errno);
	vm_check(cmd_u32(fd, DMA_INIT_BUFFER, DMA_RING_RESERVE) == -EINVAL,
		 "INIT_BUFFER of the reserve is refused", "");
	vm_check(cmd_u32(fd, DMA_INIT_BUFFER, RING) == 0, "INIT_BUFFER of 4 MiB", "");
	vm_check(phys_of(fd) != 0 && (phys_of(fd) & (PAGE - 1)) == 0, "the ring's physical start",
		 "%#x", phys_of(fd));
}

static void mapping_rules(int fd, uint8_t *ring)
{
	/* Offset PAGE shifts this view by one page: from_page1[5] is ring[4101] and from_page1[4103]
	   is ring[8199]. Different values and in-page positions expose a wrong or repeated page. */
	uint8_t *from_page1 = map_ring(fd, 2 * PAGE, PAGE);
	uint8_t *longer = map_ring(fd, 2 * RING, 0);

	if (vm_check(from_page1 != MAP_FAILED, "a mapping from page 1", "errno %d", errno)) {
		ring[PAGE + 5] = 0x5A;
		ring[2 * PAGE + 7] = 0xA5;
		vm_check(from_page1[5] == 0x5A && from_page1[PAGE + 7] == 0xA5,
			 "the page offset selects the frame", "%#x %#x", from_page1[5],
			 from_page1[PAGE + 7]);
		munmap(from_page1, 2 * PAGE);
	}
	if (vm_check(longer != MAP_FAILED, "a mapping longer than the ring", "errno %d", errno)) {
		longer[RING - 1] = 0x77;
		/* The comparison must come before the touch, since touch_faults overwrites the 0x77 with
		   1. */
		vm_check(ring[RING - 1] == 0x77 && !touch_faults(longer + RING - 1),
			 "its ring part is the ring", "");
		vm_check(touch_faults(longer + RING), "its tail stays unpopulated", "");
		munmap(longer, 2 * RING);
	}
	/* Both local mappings are gone by now, so the one main still holds is what makes the driver
	   answer EBUSY. */
	vm_check(cmd_u32(fd, DMA_INIT_BUFFER, RING) == -EBUSY,
		 "INIT_BUFFER while the ring is mapped is refused", "");
}

static void streaming(int fd, uint32_t phys)
{
	struct IOCTL_DMA_START_PARA para = { 4000 };
	struct ioctl_dma_status st;

	vm_check(cmd(fd, DMA_ASYN_READ_START, &para) == 0, "READ_START", "");
	/* The end address is exclusive, one past the last ring byte: start plus 0x400000. */
	vm_check(reg(DKDMA_REG(DKDMA_S2MM, start_addr)) == phys &&
			 reg(DKDMA_REG(DKDMA_S2MM, end_addr)) == phys + RING &&
			 reg(DKDMA_REG(DKDMA_S2MM, trans_time)) == 4000 &&
			 reg(DKDMA_REG(DKDMA_S2MM, control)) == 1,
		 "READ_START programs the device-to-memory block",
		 "start %#x end %#x time %u control %#x", reg(DKDMA_REG(DKDMA_S2MM, start_addr)),
		 reg(DKDMA_REG(DKDMA_S2MM, end_addr)), reg(DKDMA_REG(DKDMA_S2MM, trans_time)),
		 reg(DKDMA_REG(DKDMA_S2MM, control)));

	/* The status is preset to the same odd value before the idle and the busy query, so an ioctl
	   that writes nothing cannot pass both. */
	st = (struct ioctl_dma_status){ DMA_S2MM, 9 };
	vm_check(cmd(fd, DMA_GET_STATUS, &st) == 0 && st.status == DMA_STATUS_IDLE,
		 "GET_STATUS: idle engine", "%u", st.status);
	set_reg(DKDMA_REG(DKDMA_S2MM, control), 1 | DKDMA_CONTROL_BUSY);
	st = (struct ioctl_dma_status){ DMA_S2MM, 9 };
	vm_check(cmd(fd, DMA_GET_STATUS, &st) == 0 && st.status == DMA_STATUS_BUSY,
		 "GET_STATUS: busy engine", "%u", st.status);
	st = (struct ioctl_dma_status){ 2, 77 };
	vm_check(cmd(fd, DMA_GET_STATUS, &st) == 0 && st.status == 77,
		 "GET_STATUS: another direction echoes", "%u", st.status);

	check_span(fd, "read info after the start: pending", READ_BUFFER_STATUS_PENDING, 0, 0);
	/* The start register doubles as the engine's current position. Moving it 0x1000 past the
	   ring's start makes that many bytes readable from offset 0. */
	set_reg(DKDMA_REG(DKDMA_S2MM, start_addr), phys + 0x1000);
	check_span(fd, "read info after the engine moved", READ_BUFFER_STATUS_OK, 0, 0x1000);
	/* Consuming 0x800 of the 0x1000 bytes moves the offset to 0x800 and leaves 0x1000 - 0x800 =
	   0x800 to read. */
	vm_check(cmd_u32(fd, DMA_SET_ASYN_READ_INFO, 0x800) == 0, "SET_READ_INFO", "");
	check_span(fd, "read info after consuming", READ_BUFFER_STATUS_OK, 0x800, 0x800);

	vm_check(cmd_u32(fd, DMA_INIT_BUFFER, RING) == -EBUSY && phys_of(fd) == phys,
		 "INIT_BUFFER while streaming is refused and the ring stays", "");

	set_reg(DKDMA_REG(DKDMA_MM2S, trigREdge), 0x55);
	vm_check(cmd(fd, DMA_TRIG_REGS, NULL) == 0 && reg(0x8C) == 0, "TRIG ends its pulse at 0",
		 "%#x", reg(0x8C));
	/* The engine's position is still phys + 0x1000, so a read position back at 0 gives the full
	   0x1000 span again. bad_arguments relies on this state. */
	check_span(fd, "TRIG returns the read position to the ring's start", READ_BUFFER_STATUS_OK,
		   0, 0x1000);
}

static void bad_arguments(int fd, uint32_t phys)
{
	static const struct {
		unsigned long nr;
		const char *name;
	} with_arg[] = {
		{ DMA_ASYN_READ_START, "READ_START" },
		{ DMA_GET_ASYN_READ_INFO, "GET_READ_INFO" },
		{ DMA_SET_ASYN_READ_INFO, "SET_READ_INFO" },
		{ DMA_GET_STATUS, "GET_STATUS" },
		{ DMA_INIT_BUFFER, "INIT_BUFFER" },
		{ DMA_DUMP_PHYS_REGS, "DUMP_PHYS_REGS" },
		{ DMA_GET_ASYN_WRITE_INFO, "GET_WRITE_INFO" },
	};
	/* An address in the lowest page, which is normally unmapped, so copying to or from it fails. */
	void *bad = (void *)8;
	char name[80];
	size_t i;
	int rc;

	for (i = 0; i < sizeof(with_arg) / sizeof(with_arg[0]); i++) {
		rc = cmd(fd, with_arg[i].nr, bad);
		snprintf(name, sizeof(name), "%s with an unreadable argument: EFAULT",
			 with_arg[i].name);
		vm_check(rc == -EFAULT, name, "%d", rc);
	}
	/* Expects the span streaming left behind; a refused SET_READ_INFO that still consumed
	   something would shift the offset or shorten the length. */
	check_span(fd, "bad arguments changed nothing", READ_BUFFER_STATUS_OK, 0, 0x1000);
	vm_check(phys_of(fd) == phys, "bad arguments left the ring", "");

	rc = cmd(fd, 0x40046B0E, NULL);
	vm_check(rc == -ENOTTY, "an unknown number: ENOTTY", "%d", rc);
	/* _IOR encodes a direction and an argument size into the request, so a driver that compared
	   only the type and number would wrongly accept it. */
	rc = cmd(fd, _IOR('k', 1, int), NULL);
	vm_check(rc == -ENOTTY, "the _IOR form of a known number: ENOTTY", "%d", rc);
}

static void stopping(int fd)
{
	/* streaming left the enable and busy bits set here, so reading 0 shows that the stop cleared
	   them. */
	vm_check(cmd(fd, DMA_ASYN_READ_STOP, NULL) == 0 && reg(DKDMA_REG(DKDMA_S2MM, control)) == 0,
		 "READ_STOP clears the control register", "%#x",
		 reg(DKDMA_REG(DKDMA_S2MM, control)));
	vm_check(cmd_u32(fd, DMA_SET_ASYN_READ_INFO, 16) == -EIO,
		 "SET_READ_INFO after the stop: EIO", "");
}

/* Takes a pointer because the descriptor is replaced; main closes the new one. The stream must be
   stopped and the ring unmapped beforehand, or sizing would return EBUSY instead of ENOMEM. */
static void refused_and_freed(int *fd)
{
	/* One byte over the limit. The failed call also gives up the ring that existed before, hence
	   the expected physical address of 0. */
	int rc = cmd_u32(*fd, DMA_INIT_BUFFER, RING + 1);

	vm_check(rc == -ENOMEM && phys_of(*fd) == 0, "INIT_BUFFER above 4 MiB: ENOMEM and no ring",
		 "rc %d phys %#x", rc, phys_of(*fd));
	vm_check(cmd_u32(*fd, DMA_INIT_BUFFER, RING) == 0 && phys_of(*fd) != 0, "a ring again", "");
	/* The old descriptor has to go first, as a second open is refused while it exists. */
	close(*fd);
	*fd = open(dev_path, O_RDWR);
	vm_check(*fd >= 0 && phys_of(*fd) == 0, "closing frees the ring", "fd %d phys %#x", *fd,
		 phys_of(*fd));
}

/* Map, touch, unmap and free many times: the range mapping must leave no page behind. */
static void rounds(void)
{
	/* bad records the failing step: 1 for open or sizing, 2 for mapping, 3 for wrong contents.
	   Since i is incremented before the loop ends, a failure in the first round is reported as
	   round 1. */
	int i, j, bad = 0, fd;
	uint8_t *ring;

	for (i = 0; i < 50 && !bad; i++) {
		fd = open(dev_path, O_RDWR);
		if (fd < 0 || cmd_u32(fd, DMA_INIT_BUFFER, RING)) {
			bad = 1;
		} else {
			ring = map_ring(fd, RING, 0);
			if (ring == MAP_FAILED) {
				bad = 2;
			} else {
				for (j = 0; j < (int)(RING / PAGE); j++)
					ring[j * PAGE] = (uint8_t)(i + j);
				/* Checks the last page, index 1023, where round 0 stored 1023 mod 256 = 255. */
				bad = ring[RING - PAGE] != (uint8_t)(i + RING / PAGE - 1) ? 3 : 0;
				munmap(ring, RING);
			}
		}
		if (fd >= 0)
			close(fd);
	}
	vm_check(!bad, "50 rounds of sizing, mapping, unmapping and freeing",
		 "round %d failed with %d", i, bad);
}

int main(int argc, char **argv)
{
	uint8_t *ring;
	uint32_t phys;
	int fd, bar;

	if (argc != 2) {
		fprintf(stderr, "usage: %s <BAR resource file>\n", argv[0]);
		return 2;
	}
	bar = open(argv[1], O_RDWR | O_SYNC);
	/* A failed open is turned into MAP_FAILED, so the one check below covers both steps. */
	regs = bar < 0 ? MAP_FAILED : mmap(NULL, PAGE, PROT_READ | PROT_WRITE, MAP_SHARED, bar, 0);
	if (!vm_check(regs != MAP_FAILED, "the register window maps while the driver holds it",
		      "errno %d", errno))
		return 1;

	fd = open(dev_path, O_RDWR);
	if (!vm_check(fd >= 0, "open", "errno %d", errno))
		return 1;
	opening_and_sizing(fd);
	phys = phys_of(fd);
	ring = map_ring(fd, RING, 0);
	if (!vm_check(ring != MAP_FAILED, "mapping the ring", "errno %d", errno))
		return 1;
	mapping_rules(fd, ring);
	streaming(fd, phys);
	bad_arguments(fd, phys);
	stopping(fd);
	/* The ring must be unmapped before the next call, which resizes it. */
	munmap(ring, RING);
	refused_and_freed(&fd);
	/* rounds opens the device itself, so this descriptor has to be closed first. */
	close(fd);
	rounds();
	return vm_failures ? 1 : 0;
}
