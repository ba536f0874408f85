// SPDX-License-Identifier: GPL-2.0
/*
 * fifodma: the platform driver "dkDMA" for the FPGA's stream-DMA engine.
 *
 * Each matching node gets its register window mapped and one character device named after the node
 * ("dma_fft" gives /dev/dma_fft). The driver copies no data and takes no interrupt: the engine
 * writes into a coherent ring that the user maps, and everything else travels through ioctl. The
 * commands and their arithmetic live in fifodma_core.c; this file supplies registers, lock, memory
 * and user copies.
 */
#include <linux/cdev.h>
#include <linux/delay.h>
#include <linux/device.h>
#include <linux/dma-mapping.h>
#include <linux/fs.h>
#include <linux/io.h>
#include <linux/ioport.h>
#include <linux/mm.h>
#include <linux/mod_devicetable.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/platform_device.h>
#include <linux/property.h>
#include <linux/semaphore.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/uaccess.h>

#include "../kcompat.h"
#include "fifodma_core.h"

// Binds each matching platform device to a character device and supplies the kernel side of the
// hardware-free logic. Probe maps the registers, fills the channel state and publishes the node;
// open claims the channel and resets it, ioctl goes straight to the core, and mmap exposes the
// ring. The core comes back through the dkDMA_hw table for registers, locks, memory and user
// copies. A per-channel semaphore admits one opener, a per-channel mutex serialises ring sizing
// and mapping, and one spinlock is shared by the channels, as are the class and the device count.
#define DKDMA_NAME "dkDMA"
#define DKDMA_PROP_DIRECTION "dravik,direction"
#define DKDMA_PROP_BUFFER_SIZE "dravik,buffer-size"

// One per bound device, allocated zeroed in probe and freed in remove. The embedded cdev leads
// open from the inode back to the channel, and st carries a pointer to the channel as the context
// of its operations.
struct dkDMA_channel {
	int irq; /* the engine raises none; only printed */
	unsigned long mem_start;
	// Inclusive, as in struct resource: a window of 0x1000 bytes at 0x40000000 ends at 0x40000FFF,
	// hence the + 1 in remove.
	unsigned long mem_end;
	// Base of the whole mapped window; register offsets of either block are added to this pointer,
	// and it is the one handed to iounmap.
	struct dkDMA_reg __iomem *s2mm_regs;
	struct dkDMA_reg __iomem *mm2s_regs;
	struct device *proxy_device_p;
	struct device *dma_device_p;
	dev_t dev_node;
	struct cdev cdev;
	struct class *class_p;
	struct semaphore sem; /* the open lock: one opener at a time */
	struct mutex ring_mutex; /* sizing and mapping of the ring exclude each other */
	atomic_t maps; /* user mappings of the ring */
	char name[32];
	struct dkDMA_state st;
};

// Mode 0444 makes it readable in sysfs but settable only when the module is loaded.
static unsigned int buffer_size;
module_param(buffer_size, uint, 0444);
MODULE_PARM_DESC(buffer_size,
		 "ring size in bytes for every device; 0 takes the node's " DKDMA_PROP_BUFFER_SIZE);

// Probes that ran to the end and were not yet removed; the class lives as long as this is above
// zero.
static int dev_num;
static struct class *dkDMA_class;
// Shared by the channels of every device, so time spent under it in one holds up the others. It is
// taken without disabling interrupts, as the driver installs no handler that could want it.
static DEFINE_SPINLOCK(lock);

void fifodma_logf(void *log, bool err, const char *func, int line, const char *fmt, ...)
{
	// %pV expands the caller's format inside the one print call, so prefix and message form a
	// single record. vaf only points at args, so va_end has to come after the print.
	struct va_format vaf;
	va_list args;

	va_start(args, fmt);
	vaf.fmt = fmt;
	vaf.va = &args;
	if (err)
		dev_err(log, "[err %s():%d]: %pV", func, line, &vaf);
	else
		dev_info(log, "[info %s():%d]: %pV", func, line, &vaf);
	va_end(args);
}

/* ---- the operations the logic works through -------------------------------------------------- */

static u32 ch_reg_read(void *ctx, unsigned int off)
{
	struct dkDMA_channel *ch = ctx;

	// The offset counts bytes, so the base is cast to u8 first; struct pointer arithmetic would
	// scale it by 0x14. The control register of the second block is at 0x80 + 0x08 = 0x88.
	return readl((u8 __iomem *)ch->s2mm_regs + off);
}

static void ch_reg_write(void *ctx, unsigned int off, u32 val)
{
	struct dkDMA_channel *ch = ctx;

	writel(val, (u8 __iomem *)ch->s2mm_regs + off);
}

static void ch_udelay(void *ctx, unsigned int us)
{
	// Busy-waits instead of sleeping, so it may be called with the spinlock held.
	udelay(us);
}

static void ch_lock(void *ctx)
{
	spin_lock(&lock);
}

static void ch_unlock(void *ctx)
{
	spin_unlock(&lock);
}

static int ch_ring_alloc(void *ctx, u32 size, void **virt, u64 *phys)
{
	struct dkDMA_channel *ch = ctx;
	// The DMA handle is kept as the ring's physical address, from which mmap later derives page
	// frames, so the device must see memory at its physical addresses. GFP_KERNEL may sleep: the
	// ring mutex may be held here, the spinlock may not.
	dma_addr_t handle = 0;

	/*
	 * A refused size is logged by the caller; the allocator's own warning would only repeat it.
	 */
	*virt = dma_alloc_coherent(ch->dma_device_p, size, &handle, GFP_KERNEL | __GFP_NOWARN);
	*phys = handle;
	return *virt ? 0 : -ENOMEM;
}

static void ch_ring_free(void *ctx, void *virt, u64 phys, u32 size)
{
	struct dkDMA_channel *ch = ctx;

	dma_free_coherent(ch->dma_device_p, size, virt, phys);
}

static bool ch_ring_mapped(void *ctx)
{
	struct dkDMA_channel *ch = ctx;

	// With ring_mutex held, a zero stays zero: mmap raises the count under that mutex, and a fork
	// or split can only copy a mapping that is already counted.
	return atomic_read(&ch->maps) > 0;
}

static void ch_ring_lock(void *ctx)
{
	struct dkDMA_channel *ch = ctx;

	mutex_lock(&ch->ring_mutex);
}

static void ch_ring_unlock(void *ctx)
{
	struct dkDMA_channel *ch = ctx;

	mutex_unlock(&ch->ring_mutex);
}

static int ch_copy_from(void *ctx, void *dst, unsigned long arg, size_t len)
{
	// copy_from_user returns the number of bytes left uncopied, so even a partly copied argument
	// becomes -EFAULT.
	return copy_from_user(dst, (const void __user *)arg, len) ? -EFAULT : 0;
}

static int ch_copy_to(void *ctx, unsigned long arg, const void *src, size_t len)
{
	return copy_to_user((void __user *)arg, src, len) ? -EFAULT : 0;
}

static const struct dkDMA_ops dkDMA_hw = {
	.reg_read = ch_reg_read,
	.reg_write = ch_reg_write,
	.udelay = ch_udelay,
	.lock = ch_lock,
	.unlock = ch_unlock,
	.ring_alloc = ch_ring_alloc,
	.ring_free = ch_ring_free,
	.ring_mapped = ch_ring_mapped,
	.ring_lock = ch_ring_lock,
	.ring_unlock = ch_ring_unlock,
	.copy_from = ch_copy_from,
	.copy_to = ch_copy_to,
};

/* ---- file operations ------------------------------------------------------------------------- */

static int dma_open(struct inode *inode, struct file *file)
{
	struct dkDMA_channel *ch = container_of(inode->i_cdev, struct dkDMA_channel, cdev);

	// down_trylock returns nonzero when the semaphore is taken, so a second open fails at once
	// instead of waiting. Unlike a mutex, a semaphore may be released by another task, as happens
	// when a forked child closes the last descriptor.
	if (down_trylock(&ch->sem))
		return -EBUSY;
	reset_dma_channel(&ch->st);
	file->private_data = ch;
	return 0;
}

static int dma_release(struct inode *inode, struct file *file)
{
	struct dkDMA_channel *ch = file->private_data;

	// Runs once the last reference to the open file is gone. A mapping holds such a reference, so
	// none is left when the ring is freed. The semaphore is raised last, so the next opener cannot
	// reset the state halfway through.
	dkDMA_release_ring(&ch->st);
	up(&ch->sem);
	return 0;
}

static ssize_t dma_read(struct file *file, char __user *buf, size_t len, loff_t *off)
{
	struct dkDMA_channel *ch = file->private_data;

	dkdma_info(ch->dma_device_p, "dma_read is not implement\n");
	// A caller sees 0 as end of file.
	return 0;
}

static ssize_t dma_write(struct file *file, const char __user *buf, size_t len, loff_t *off)
{
	struct dkDMA_channel *ch = file->private_data;

	dkdma_info(ch->dma_device_p, "dma_write is not implement\n");
	return 0;
}

/*
 * Counts the mappings (also those a fork or a partial unmap makes), so the ring outlives them all.
 */
static void dkDMA_vm_open(struct vm_area_struct *vma)
{
	struct dkDMA_channel *ch = vma->vm_private_data;

	atomic_inc(&ch->maps);
}

static void dkDMA_vm_close(struct vm_area_struct *vma)
{
	struct dkDMA_channel *ch = vma->vm_private_data;

	atomic_dec(&ch->maps);
}

static const struct vm_operations_struct dkDMA_vm_ops = {
	.open = dkDMA_vm_open,
	.close = dkDMA_vm_close,
};

/*
 * The ring's frames are mapped as one range: without CMA the coherent ring is a single high-order
 * allocation whose pages after the first carry no reference count of their own, which a
 * page-by-page insertion refuses.
 */
static int mmap(struct file *file, struct vm_area_struct *vma)
{
	struct dkDMA_channel *ch = file->private_data;
	unsigned long npages;
	u64 pfn;
	int ret;

	// Held until the mapping is counted, so the ring cannot be resized between reading its address
	// and raising maps.
	mutex_lock(&ch->ring_mutex);
	// A 4 MiB ring has 1024 frames of 4 KiB; a mapping of 1100 pages from offset 0 gets npages =
	// 1024 and keeps 76 pages unpopulated.
	ret = dkDMA_map_span(&ch->st, vma->vm_pgoff, vma_pages(vma), PAGE_SHIFT, &pfn, &npages);
	if (ret)
		goto out;
	vma->vm_page_prot = pgprot_noncached(vma->vm_page_prot);
	// VM_DONTEXPAND stops mremap from growing the mapping beyond what was checked here, and
	// VM_DONTDUMP keeps the ring out of core dumps.
	vma->vm_flags |= VM_IO | VM_DONTEXPAND | VM_DONTDUMP;
	if (npages) {
		ret = remap_pfn_range(vma, vma->vm_start, pfn, npages << PAGE_SHIFT,
				      vma->vm_page_prot);
		if (ret)
			goto out;
	}
	// Set only once the frames are in, so a failed mmap leaves no close callback that would lower
	// a count never raised.
	vma->vm_private_data = ch;
	vma->vm_ops = &dkDMA_vm_ops;
	// The kernel calls the open callback for copies and splits, not for this first mapping.
	atomic_inc(&ch->maps);
out:
	mutex_unlock(&ch->ring_mutex);
	return ret;
}

static long ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct dkDMA_channel *ch = file->private_data;

	return dkDMA_ioctl(&ch->st, cmd, arg);
}

static const struct file_operations dkDMA_fops = {
	.owner = THIS_MODULE,
	.open = dma_open,
	.release = dma_release,
	.read = dma_read,
	.write = dma_write,
	.mmap = mmap,
	.unlocked_ioctl = ioctl,
};

/* ---- probe and remove ------------------------------------------------------------------------ */

static void destroy_class_if_unused(void)
{
	// Serves a probe that fails after the class exists: a count of 0 then means no other device
	// uses it.
	if (dkDMA_class && dev_num == 0) {
		class_destroy(dkDMA_class);
		dkDMA_class = NULL;
	}
}

static int create_channel(struct dkDMA_channel *ch)
{
	struct device *dev = ch->dma_device_p;
	int ret;

	ret = alloc_chrdev_region(&ch->dev_node, 0, 1, DKDMA_NAME);
	if (ret) {
		dkdma_err(dev, "unable to get a char device number\n");
		return ret;
	}
	cdev_init(&ch->cdev, &dkDMA_fops);
	ch->cdev.owner = THIS_MODULE;
	ret = cdev_add(&ch->cdev, ch->dev_node, 1);
	if (ret) {
		dkdma_err(dev, "unable to add char device\n");
		goto err_region;
	}
	if (!dkDMA_class) {
		// Checked in a local variable first, so dkDMA_class holds either NULL or a usable class.
		struct class *cls = class_create(THIS_MODULE, DKDMA_NAME);

		if (IS_ERR(cls)) {
			dkdma_err(dev, "unable to create class\n");
			ret = -EIO;
			goto err_cdev;
		}
		dkDMA_class = cls;
	}
	ch->class_p = dkDMA_class;
	ch->proxy_device_p = device_create(ch->class_p, dev, ch->dev_node, ch, "%s", ch->name);
	if (IS_ERR(ch->proxy_device_p)) {
		dkdma_err(dev, "unable to create the device\n");
		ret = PTR_ERR(ch->proxy_device_p);
		// remove takes a non-NULL pointer as proof that the node exists, so an error pointer must
		// not stay here.
		ch->proxy_device_p = NULL;
		goto err_class;
	}
	return 0;

err_class:
	destroy_class_if_unused();
err_cdev:
	cdev_del(&ch->cdev);
err_region:
	unregister_chrdev_region(ch->dev_node, 1);
	return ret;
}

static int read_ring_size(struct device *dev, u32 *size)
{
	*size = buffer_size;
	// A nonzero parameter skips the property, so the node may then lack it.
	if (!*size && device_property_read_u32(dev, DKDMA_PROP_BUFFER_SIZE, size)) {
		dkdma_err(dev, "invalid device tree property:%s\n", DKDMA_PROP_BUFFER_SIZE);
		return -EINVAL;
	}
	// Applies to both sources: 0x200000 bytes, exactly the reserve, is refused, while 0x400000
	// passes.
	return dkDMA_check_buffer_size(dev, *size);
}

static int dkDMA_probe(struct platform_device *pdev)
{
	struct device *dev = &pdev->dev;
	struct dkDMA_channel *ch;
	struct resource *res;
	const char *value;
	char name[sizeof(ch->name)];
	u32 direction, size;
	int ret;

	dkdma_info(dev, "Device Tree Probing\n");
	if (kc_node_name(dev, name, sizeof(name)))
		return -EINVAL;
	dkdma_info(dev, "%s Driver Probe\n", name);

	if (device_property_read_string(dev, DKDMA_PROP_DIRECTION, &value)) {
		dkdma_err(dev, "not found device tree property:%s\n", DKDMA_PROP_DIRECTION);
		return -EINVAL;
	}
	if (dkDMA_parse_direction(value, &direction)) {
		dkdma_err(dev, "invalid device tree property: %p\n", value);
		return -EINVAL;
	}
	res = platform_get_resource(pdev, IORESOURCE_MEM, 0);
	if (!res) {
		dkdma_err(dev, "invalid address\n");
		return -ENODEV;
	}

	ch = kzalloc(sizeof(*ch), GFP_KERNEL);
	if (!ch) {
		dkdma_err(dev, "Cound not allocate dkDMA device\n");
		return -ENOMEM;
	}
	platform_set_drvdata(pdev, ch);
	ch->mem_start = res->start;
	ch->mem_end = res->end;
	sema_init(&ch->sem, 1);
	mutex_init(&ch->ring_mutex);
	atomic_set(&ch->maps, 0);
	strscpy(ch->name, name, sizeof(ch->name));

	ret = read_ring_size(dev, &size);
	if (ret)
		goto err_free;
	if (!request_mem_region(ch->mem_start, resource_size(res), DKDMA_NAME)) {
		dkdma_err(dev, "Couldn't lock memory region at %p\n", (void *)ch->mem_start);
		ret = -EBUSY;
		goto err_free;
	}
	ch->s2mm_regs = ioremap(ch->mem_start, resource_size(res));
	if (!ch->s2mm_regs) {
		dkdma_err(dev, "dkDMA: Could not allocate iomem\n");
		ret = -EIO;
		goto err_region;
	}
	ch->mm2s_regs = (struct dkDMA_reg __iomem *)((u8 __iomem *)ch->s2mm_regs + DKDMA_MM2S);
	ch->dma_device_p = dev;
	// Has to come before create_channel: an open can arrive as soon as the character device is
	// added, and it works through the operations stored here.
	dkDMA_state_init(&ch->st, &dkDMA_hw, ch, dev, size, 0);

	ret = create_channel(ch);
	if (ret) {
		dkdma_err(dev, "dkDMA: Could not create channel\n");
		goto err_unmap;
	}
	ch->st.direction = direction;
	dkdma_info(dev, "dkDMA at 0x%08x mapped to 0x%08x, irq=%d\n", (u32)ch->mem_start,
		   (u32)(uintptr_t)ch->s2mm_regs, ch->irq);
	dev_num++;
	return 0;

// The labels undo the steps above in reverse order, each falling through to the next.
err_unmap:
	iounmap(ch->s2mm_regs);
err_region:
	release_mem_region(ch->mem_start, resource_size(res));
err_free:
	kfree(ch);
	platform_set_drvdata(pdev, NULL);
	return ret;
}

static int dkDMA_remove(struct platform_device *pdev)
{
	struct dkDMA_channel *ch = platform_get_drvdata(pdev);

	dkdma_info(&pdev->dev, "%s Unregister\n", ch->name);
	iounmap(ch->s2mm_regs);
	release_mem_region(ch->mem_start, ch->mem_end - ch->mem_start + 1);
	if (ch->proxy_device_p) {
		device_destroy(ch->class_p, ch->dev_node);
		cdev_del(&ch->cdev);
		unregister_chrdev_region(ch->dev_node, 1);
		// The count still includes this device, so 1 means it is the last.
		if (dev_num == 1) {
			class_destroy(dkDMA_class);
			dkDMA_class = NULL;
		}
	}
	kfree(ch);
	dev_num--;
	return 0;
}

static const struct of_device_id dkDMA_of_match[] = {
	{ .compatible = "dravik,dkDMA" },
	{},
};
MODULE_DEVICE_TABLE(of, dkDMA_of_match);

static struct platform_driver dkDMA_driver = {
	.probe = dkDMA_probe,
	.remove = dkDMA_remove,
	.driver = {
		.name = DKDMA_NAME,
		.of_match_table = dkDMA_of_match,
	},
};
module_platform_driver(dkDMA_driver);

MODULE_DESCRIPTION("FPGA stream-DMA engine: ring mapping and ioctl control");
MODULE_LICENSE("GPL");
