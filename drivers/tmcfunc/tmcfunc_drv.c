// SPDX-License-Identifier: GPL-2.0
/*
 * tmcfunc: the USB gadget function "tmc", one USBTMC/USB488 interface per function instance, served
 * to user space as the character device /dev/gtmcN (N = the instance's minor, 0..3).
 *
 * The user reads the host's commands without their bulk header and writes responses, to which the
 * function adds the header; class control requests are answered here. The list, state and byte
 * logic lives in tmcfunc_core.c and tmc_proto.c; this file supplies endpoints, requests, the lock,
 * wait queues, user copies, the character device and the configfs instance.
 */
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/fs.h>
#include <linux/idr.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/poll.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/uaccess.h>
#include <linux/usb/composite.h>
#include <linux/usb/gadget.h>
#include <linux/wait.h>

#include "tmcfunc_core.h"

// Three kinds of caller meet in one tmc_dev: the composite layer (bind, set_alt, setup, disable),
// the endpoint completions and the file operations. They pass work to the embedded tmc_core, which
// reaches back through tmc_core_ops for locking, sleeping, user copies and endpoint calls.
// Creating a configfs instance reserves a minor and, for the first instance, the class and device
// region; a function made from it gets its endpoints, requests and device node in bind. Teardown
// runs the other way: unbind, then free of the function, then free of the instance, which has to
// outlive the function.
#define TMC_VERSION_LINE "USB TMC device Driver Version:1.1.0002\n"
#define TMC_MINORS 4
#define TMC_REGION_NAME "USB_tmc_gadget"
#define TMC_CLASS_NAME "usb_tmc_gadget"

typedef struct tmc_func_opts {
	struct usb_function_instance func_inst;
	// Taken from tmc_ida when the instance is created and given back when it is freed, so the node
	// number stays the same across bind and unbind.
	int minor;
	struct mutex lock; /* refcnt, and connected for configfs readers */
	int refcnt; /* functions made from this instance */
	int connected; /* written from the controller's context without the mutex */
} tmc_func_opts_t;

// One per allocated function. function, cdev and core are embedded, so container_of leads from a
// usb_function or an inode's cdev back to this structure, and one kfree releases it all.
typedef struct tmc_dev {
	struct usb_function function;
	struct usb_gadget *gadget;
	struct mutex lock_io; /* serialises read, write and poll */
	int minor;
	struct cdev cdev;
	bool cdev_added;
	struct fasync_struct *fasync;
	spinlock_t lock;
	unsigned long lock_flags; /* saved by the lock holder */
	struct usb_ep *in_ep, *out_ep, *int_in_ep;
	// Selected by enum tmc_wq through dev_wq(); a new queue needs a case there and an
	// init_waitqueue_head() in tmc_gadget_func_alloc().
	wait_queue_head_t rx_wait, tx_wait, tx_flush_wait, poll_wait;
	struct tmc_req rx_reqs[TMC_RX_REQS];
	struct tmc_req tx_reqs[TMC_TX_REQS];
	struct tmc_req int_req;
	// Still needed after this structure is freed, to drop refcnt; dev_func_free() therefore copies
	// the pointer first.
	tmc_func_opts_t *opts;
	struct tmc_core core;
} tmc_dev_t;

// major and minors are 0 while no instance exists; tmc_region_get() fills them and
// tmc_region_put() clears them.
static int major;
static int minors;
static struct class *usb_tmc_gadget_class;
static DEFINE_IDA(tmc_ida);
// Covers tmc_ida together with the class and region, so the test for the first or last instance
// and the action that follows it cannot interleave with another instance's.
static DEFINE_MUTEX(tmc_ida_lock);

// Wraps the caller's format and arguments in a va_format, so that %pV prints prefix and message in
// a single printk call and other output cannot split them. args must stay open until that call
// returns. A null log falls back to pr_err.
void tmcfunc_logf(void *log, const char *func, int line, const char *fmt, ...)
{
	struct va_format vaf;
	va_list args;

	va_start(args, fmt);
	vaf.fmt = fmt;
	vaf.va = &args;
	if (log)
		dev_err(log, "[err %s():%d]: %pV", func, line, &vaf);
	else
		pr_err("[err %s():%d]: %pV", func, line, &vaf);
	va_end(args);
}

// A macro rather than a function, so that __func__ and __LINE__ name the place that reports the
// error.
#define dev_log(dev, fmt, ...) tmcfunc_logf((dev)->core.log, __func__, __LINE__, fmt, ##__VA_ARGS__)

static inline tmc_dev_t *func_to_tmc(struct usb_function *f)
{
	return container_of(f, tmc_dev_t, function);
}

/* ---- descriptors -------------------------------------------------------------------------- */

static struct usb_interface_descriptor tmc_intf_desc = {
	.bLength = USB_DT_INTERFACE_SIZE,
	.bDescriptorType = USB_DT_INTERFACE,
	.bAlternateSetting = 0,
	.bNumEndpoints = 3,
	.bInterfaceClass = USB_CLASS_APP_SPEC,
	.bInterfaceSubClass = 0x03, /* USBTMC */
	.bInterfaceProtocol = 0x01, /* USB488 */
	.iInterface = 5,
};

// Only the direction is given here: usb_ep_autoconfig() fills in the endpoint number and the
// full-speed bulk packet size, at most 64 bytes.
static struct usb_endpoint_descriptor fs_out_desc = {
	.bLength = USB_DT_ENDPOINT_SIZE,
	.bDescriptorType = USB_DT_ENDPOINT,
	.bEndpointAddress = USB_DIR_OUT,
	.bmAttributes = USB_ENDPOINT_XFER_BULK,
};

static struct usb_endpoint_descriptor fs_in_desc = {
	.bLength = USB_DT_ENDPOINT_SIZE,
	.bDescriptorType = USB_DT_ENDPOINT,
	.bEndpointAddress = USB_DIR_IN,
	.bmAttributes = USB_ENDPOINT_XFER_BULK,
};

/* The host polls for status-byte packets every millisecond at every speed. */
static struct usb_endpoint_descriptor fs_int_desc = {
	.bLength = USB_DT_ENDPOINT_SIZE,
	.bDescriptorType = USB_DT_ENDPOINT,
	.bEndpointAddress = USB_DIR_IN,
	.bmAttributes = USB_ENDPOINT_XFER_INT,
	.wMaxPacketSize = cpu_to_le16(64),
	.bInterval = 1,
};

static struct usb_descriptor_header *fs_function[] = {
	(struct usb_descriptor_header *)&tmc_intf_desc,
	(struct usb_descriptor_header *)&fs_out_desc,
	(struct usb_descriptor_header *)&fs_in_desc,
	(struct usb_descriptor_header *)&fs_int_desc,
	NULL,
};

// The high-speed and SuperSpeed endpoint descriptors carry no address; dev_func_bind() copies it
// from the full-speed ones once autoconfiguration has chosen the endpoints.
static struct usb_endpoint_descriptor hs_out_desc = {
	.bLength = USB_DT_ENDPOINT_SIZE,
	.bDescriptorType = USB_DT_ENDPOINT,
	.bmAttributes = USB_ENDPOINT_XFER_BULK,
	.wMaxPacketSize = cpu_to_le16(512),
};

static struct usb_endpoint_descriptor hs_in_desc = {
	.bLength = USB_DT_ENDPOINT_SIZE,
	.bDescriptorType = USB_DT_ENDPOINT,
	.bmAttributes = USB_ENDPOINT_XFER_BULK,
	.wMaxPacketSize = cpu_to_le16(512),
};

// A microframe lasts 125 us, so bInterval 4 gives 8 * 125 us = 1 ms, the same period as the
// full-speed value of 1 frame.
static struct usb_endpoint_descriptor hs_int_desc = {
	.bLength = USB_DT_ENDPOINT_SIZE,
	.bDescriptorType = USB_DT_ENDPOINT,
	.bmAttributes = USB_ENDPOINT_XFER_INT,
	.wMaxPacketSize = cpu_to_le16(2),
	.bInterval = 4, /* 2^(4-1) microframes */
};

static struct usb_descriptor_header *hs_function[] = {
	(struct usb_descriptor_header *)&tmc_intf_desc,
	(struct usb_descriptor_header *)&hs_out_desc,
	(struct usb_descriptor_header *)&hs_in_desc,
	(struct usb_descriptor_header *)&hs_int_desc,
	NULL,
};

static struct usb_endpoint_descriptor ss_out_desc = {
	.bLength = USB_DT_ENDPOINT_SIZE,
	.bDescriptorType = USB_DT_ENDPOINT,
	.bmAttributes = USB_ENDPOINT_XFER_BULK,
	.wMaxPacketSize = cpu_to_le16(1024),
};

static struct usb_endpoint_descriptor ss_in_desc = {
	.bLength = USB_DT_ENDPOINT_SIZE,
	.bDescriptorType = USB_DT_ENDPOINT,
	.bmAttributes = USB_ENDPOINT_XFER_BULK,
	.wMaxPacketSize = cpu_to_le16(1024),
};

// Zero bMaxBurst means one packet per burst. Both bulk endpoints use this one descriptor.
static struct usb_ss_ep_comp_descriptor ss_bulk_comp_desc = {
	.bLength = USB_DT_SS_EP_COMP_SIZE,
	.bDescriptorType = USB_DT_SS_ENDPOINT_COMP,
};

static struct usb_endpoint_descriptor ss_int_desc = {
	.bLength = USB_DT_ENDPOINT_SIZE,
	.bDescriptorType = USB_DT_ENDPOINT,
	.bmAttributes = USB_ENDPOINT_XFER_INT,
	.wMaxPacketSize = cpu_to_le16(2),
	.bInterval = 4,
};

static struct usb_ss_ep_comp_descriptor ss_int_comp_desc = {
	.bLength = USB_DT_SS_EP_COMP_SIZE,
	.bDescriptorType = USB_DT_SS_ENDPOINT_COMP,
	.wBytesPerInterval = cpu_to_le16(2),
};

// At SuperSpeed each endpoint descriptor must be followed directly by its companion, because the
// companion is matched to its endpoint by position alone.
static struct usb_descriptor_header *ss_function[] = {
	(struct usb_descriptor_header *)&tmc_intf_desc,
	(struct usb_descriptor_header *)&ss_out_desc,
	(struct usb_descriptor_header *)&ss_bulk_comp_desc,
	(struct usb_descriptor_header *)&ss_in_desc,
	(struct usb_descriptor_header *)&ss_bulk_comp_desc,
	(struct usb_descriptor_header *)&ss_int_desc,
	(struct usb_descriptor_header *)&ss_int_comp_desc,
	NULL,
};

/* ---- what the core works through ------------------------------------------------------------ */

static void op_lock(void *ctx)
{
	tmc_dev_t *dev = ctx;
	unsigned long flags;

	// The flags go into a local first and reach dev->lock_flags only once the lock is held. Saving
	// straight into the shared field would let a waiting CPU overwrite the flags that the current
	// holder still has to restore.
	spin_lock_irqsave(&dev->lock, flags);
	dev->lock_flags = flags;
}

static void op_unlock(void *ctx)
{
	tmc_dev_t *dev = ctx;

	spin_unlock_irqrestore(&dev->lock, dev->lock_flags);
}

static struct usb_ep *dev_ep(tmc_dev_t *dev, enum tmc_ep ep)
{
	return ep == TMC_EP_OUT ? dev->out_ep : ep == TMC_EP_IN ? dev->in_ep : dev->int_in_ep;
}

// Copies the length and zero-packet flag chosen by the core into the usb_request just before
// queueing. GFP_ATOMIC keeps the allocation from sleeping, as requests may be queued from
// completion or set_alt context.
static int op_ep_queue(void *ctx, enum tmc_ep ep, struct tmc_req *r)
{
	struct usb_request *req = r->usb;

	req->length = r->length;
	req->zero = r->zero;
	return usb_ep_queue(dev_ep(ctx, ep), req, GFP_ATOMIC);
}

// Dequeueing only starts the cancellation; the request comes back through its completion handler
// with an error status.
static int op_ep_dequeue(void *ctx, enum tmc_ep ep, struct tmc_req *r)
{
	return usb_ep_dequeue(dev_ep(ctx, ep), r->usb);
}

static int op_ep_enable(void *ctx, enum tmc_ep ep)
{
	tmc_dev_t *dev = ctx;
	struct usb_ep *e = dev_ep(dev, ep);
	int rc;

	// Picks the descriptor that matches the current bus speed and stores it in e->desc, which
	// usb_ep_enable() requires; it therefore has to run first.
	rc = config_ep_by_speed(dev->gadget, &dev->function, e);
	if (rc)
		return rc;
	// The completion handlers find the tmc_dev through this pointer, so it must be set before a
	// request is queued.
	e->driver_data = dev;
	return usb_ep_enable(e);
}

static void op_ep_disable(void *ctx, enum tmc_ep ep)
{
	struct usb_ep *e = dev_ep(ctx, ep);

	usb_ep_disable(e);
	// Drops the descriptor of the old connection; the next enable selects one again, possibly for
	// another speed.
	e->desc = NULL;
}

static const char *op_ep_name(void *ctx, enum tmc_ep ep)
{
	return dev_ep(ctx, ep)->name;
}

static wait_queue_head_t *dev_wq(tmc_dev_t *dev, enum tmc_wq q)
{
	switch (q) {
	case TMC_WQ_RX:
		return &dev->rx_wait;
	case TMC_WQ_TX:
		return &dev->tx_wait;
	case TMC_WQ_TX_FLUSH:
		return &dev->tx_flush_wait;
	default:
		return &dev->poll_wait;
	}
}

// Returns the remaining jiffies (at least 1) when cond held, 0 on timeout, and -ERESTARTSYS on a
// signal. wait_event is a macro, so cond is evaluated again after each wakeup. It may sleep, so
// the spinlock must not be held.
static long op_wait(void *ctx, enum tmc_wq q, bool (*cond)(struct tmc_core *core), unsigned int ms)
{
	tmc_dev_t *dev = ctx;

	return wait_event_interruptible_timeout(*dev_wq(dev, q), cond(&dev->core), msecs_to_jiffies(ms));
}

static void op_wake(void *ctx, enum tmc_wq q)
{
	wake_up(dev_wq(ctx, q));
}

static int op_copy_to(void *ctx, void *ubuf, const void *src, size_t n)
{
	// copy_to_user() returns the number of bytes left uncopied, so even a partly successful copy
	// is reported as -EFAULT. It can fault and sleep, so it must run outside the spinlock.
	return copy_to_user((void __user *)ubuf, src, n) ? -EFAULT : 0;
}

static int op_copy_from(void *ctx, void *dst, const void *ubuf, size_t n)
{
	return copy_from_user(dst, (const void __user *)ubuf, n) ? -EFAULT : 0;
}

static void op_set_connected(void *ctx, int on)
{
	tmc_dev_t *dev = ctx;

	/* set_alt and disable run in the controller's atomic context: no mutex here. */
	WRITE_ONCE(dev->opts->connected, on);
}

static void op_notify(void *ctx)
{
	tmc_dev_t *dev = ctx;

	kill_fasync(&dev->fasync, SIGIO, POLL_OUT);
}

static const struct tmc_ops tmc_core_ops = {
	.lock = op_lock,
	.unlock = op_unlock,
	.ep_queue = op_ep_queue,
	.ep_dequeue = op_ep_dequeue,
	.ep_enable = op_ep_enable,
	.ep_disable = op_ep_disable,
	.ep_name = op_ep_name,
	.wait = op_wait,
	.wake = op_wake,
	.copy_to = op_copy_to,
	.copy_from = op_copy_from,
	.set_connected = op_set_connected,
	.notify = op_notify,
};

/* ---- completions ---------------------------------------------------------------------------- */

static void tmc_req_done(struct usb_request *req)
{
	struct tmc_req *r = req->context;

	r->status = req->status;
	r->actual = req->actual;
}

static void rx_done(struct usb_ep *ep, struct usb_request *req)
{
	tmc_req_done(req);
	rx_complete(&((tmc_dev_t *)ep->driver_data)->core, req->context);
}

static void tx_done(struct usb_ep *ep, struct usb_request *req)
{
	tmc_req_done(req);
	tx_complete(&((tmc_dev_t *)ep->driver_data)->core, req->context);
}

static void int_done(struct usb_ep *ep, struct usb_request *req)
{
	int_complete(&((tmc_dev_t *)ep->driver_data)->core, req->context);
}

/* ---- character device ----------------------------------------------------------------------- */

static int tmc_file_open(struct inode *inode, struct file *fp)
{
	tmc_dev_t *dev = container_of(inode->i_cdev, tmc_dev_t, cdev);
	int rc;

	// When this fails the open fails as a whole and the kernel does not call release, so
	// tmc_realse() runs only for opens that tmc_open() accepted.
	rc = tmc_open(&dev->core);
	if (rc)
		return rc;
	fp->private_data = dev;
	return nonseekable_open(inode, fp);
}

static int tmc_file_release(struct inode *inode, struct file *fp)
{
	tmc_dev_t *dev = fp->private_data;

	tmc_realse(&dev->core);
	return 0;
}

static ssize_t tmc_file_read(struct file *fp, char __user *buf, size_t len, loff_t *ppos)
{
	tmc_dev_t *dev = fp->private_data;
	long rc;

	if (len == 0)
		return -EINVAL;
	if (!access_ok(buf, len))
		return -EFAULT;
	// Tested before taking lock_io, so that a caller on an unconfigured interface gets -ENOTCONN
	// at once instead of queueing behind another reader or writer.
	if (READ_ONCE(dev->core.interface) < 0)
		return -ENOTCONN;
	// A signal can end the wait for the mutex; -ERESTARTSYS lets the kernel restart the call or
	// turn it into -EINTR.
	if (mutex_lock_interruptible(&dev->lock_io))
		return -ERESTARTSYS;
	// The cast removes the __user mark because the core deals in plain pointers; op_copy_to() puts
	// it back for the actual copy.
	rc = tmc_read(&dev->core, (void __force *)buf, len);
	mutex_unlock(&dev->lock_io);
	return rc;
}

static ssize_t tmc_file_write(struct file *fp, const char __user *buf, size_t count, loff_t *ppos)
{
	tmc_dev_t *dev = fp->private_data;
	long rc;

	if (count == 0)
		return -EINVAL;
	if (!access_ok(buf, count))
		return -EFAULT;
	if (READ_ONCE(dev->core.interface) < 0)
		return -ENOTCONN;
	if (mutex_lock_interruptible(&dev->lock_io))
		return -ERESTARTSYS;
	rc = tmc_write(&dev->core, (const void __force *)buf, count);
	mutex_unlock(&dev->lock_io);
	return rc;
}

// Translates the core's poll bits into the kernel's EPOLL values, keeping the core free of kernel
// constants. Bits can combine: IN with OUT yields both pairs.
static __poll_t poll_bits(unsigned int mask)
{
	__poll_t m = 0;

	if (mask & TMC_POLL_IN)
		m |= EPOLLIN | EPOLLRDNORM;
	if (mask & TMC_POLL_OUT)
		m |= EPOLLOUT | EPOLLWRNORM;
	if (mask & TMC_POLL_ERR)
		m |= EPOLLERR;
	return m;
}

static __poll_t tmc_file_poll(struct file *fp, poll_table *wait)
{
	tmc_dev_t *dev = fp->private_data;
	unsigned int mask;

	if (READ_ONCE(dev->core.interface) < 0)
		return EPOLLERR;
	mutex_lock(&dev->lock_io);
	mask = tmc_poll(&dev->core);
	if (!mask) {
		poll_wait(fp, &dev->poll_wait, wait);
		// The mask is computed again after registering on the queue. An event that arrived between
		// the first check and poll_wait() would otherwise have woken nobody, and the caller could
		// sleep on data that is already there.
		mask = tmc_poll_mask(&dev->core);
	}
	mutex_unlock(&dev->lock_io);
	return poll_bits(mask);
}

static long tmc_file_ioctl(struct file *fp, unsigned int cmd, unsigned long arg)
{
	tmc_dev_t *dev = fp->private_data;

	// Runs without lock_io, so an ioctl can proceed while another thread holds that mutex for a
	// read or write.
	return tmc_ioctl(&dev->core, cmd, (void __force *)(void __user *)arg);
}

static int tmc_fasync(int fd, struct file *fp, int on)
{
	tmc_dev_t *dev = fp->private_data;

	// Closing a file that has FASYNC set makes the kernel call this with on = 0, which removes it
	// from the list before the file goes away.
	return fasync_helper(fd, fp, on, &dev->fasync);
}

static const struct file_operations tmc_fops = {
	.owner = THIS_MODULE,
	.open = tmc_file_open,
	.release = tmc_file_release,
	.read = tmc_file_read,
	.write = tmc_file_write,
	.poll = tmc_file_poll,
	.unlocked_ioctl = tmc_file_ioctl,
	.fasync = tmc_fasync,
	.llseek = no_llseek,
};

/* ---- the function ----------------------------------------------------------------------------- */

static int req_response_USB_REQ_CLEAR_FEATURE(u16 w_value)
{
	return w_value == 0 ? 0 : -EOPNOTSUPP;
}

// Answers control requests from the composite device's shared ep0 request. value holds the reply
// length, 0 meaning an empty reply, or stays negative for an unhandled request; a negative return
// makes the composite layer stall ep0.
static int dev_func_setup(struct usb_function *f, const struct usb_ctrlrequest *ctrl)
{
	tmc_dev_t *dev = func_to_tmc(f);
	struct usb_composite_dev *cdev = f->config->cdev;
	struct usb_request *req = cdev->req;
	u16 w_value = le16_to_cpu(ctrl->wValue);
	u16 w_index = le16_to_cpu(ctrl->wIndex);
	u16 w_length = le16_to_cpu(ctrl->wLength);
	bool notify = false;
	int value = -EOPNOTSUPP;
	int rc;

	switch (ctrl->bRequestType & USB_TYPE_MASK) {
	case USB_TYPE_STANDARD:
		if (ctrl->bRequest == USB_REQ_CLEAR_FEATURE)
			value = req_response_USB_REQ_CLEAR_FEATURE(w_value);
		break;
	case USB_TYPE_CLASS:
		value = tmc_class_setup(&dev->core, ctrl->bRequest, w_value, req->buf, &notify);
		break;
	default:
		break;
	}
	if (value < 0) {
		dev_log(dev, "unknown ctrl req %02x.%02x v%04x i%04x l%d\n", ctrl->bRequestType,
			ctrl->bRequest, w_value, w_index, w_length);
		return -EOPNOTSUPP;
	}
	// Never sends more than the host asked for. A 24-byte reply to a wLength of 2 sends 2 bytes;
	// with a wLength of 64 it sends 24 and sets zero, so that a short reply filling whole packets
	// is still terminated.
	req->length = min_t(unsigned int, value, w_length);
	req->zero = value < w_length;
	rc = usb_ep_queue(cdev->gadget->ep0, req, GFP_ATOMIC);
	if (rc < 0) {
		dev_log(dev, "Error!\n");
		return rc;
	}
	// Signalled only after the reply has been queued, so a failed queue raises no SIGIO.
	if (notify)
		kill_fasync(&dev->fasync, SIGIO, POLL_OUT);
	return value;
}

static int dev_func_set_alt(struct usb_function *f, unsigned int intf, unsigned int alt)
{
	return tmc_set_alt(&func_to_tmc(f)->core, intf, alt);
}

static void dev_func_disable(struct usb_function *f)
{
	tmc_disable(&func_to_tmc(f)->core);
}

// Callback for tmc_core_take_reqs(). The buffer is freed first, as the pointer to it lives in the
// request.
static void put_req(void *ctx, enum tmc_ep ep, struct tmc_req *r)
{
	struct usb_request *req = r->usb;

	kfree(req->buf);
	usb_ep_free_request(dev_ep(ctx, ep), req);
	r->usb = NULL;
}

// On failure the request in progress is freed here, while earlier ones are already registered with
// the core; the caller must release those through tmc_core_take_reqs().
static int alloc_reqs(tmc_dev_t *dev, enum tmc_ep ep, struct tmc_req *reqs, int n,
		      void (*done)(struct usb_ep *, struct usb_request *))
{
	struct usb_ep *e = dev_ep(dev, ep);
	struct usb_request *req;
	int i;

	for (i = 0; i < n; i++) {
		req = usb_ep_alloc_request(e, GFP_KERNEL);
		if (!req)
			return -ENOMEM;
		req->buf = kmalloc(TMC_REQ_BUF_LEN, GFP_KERNEL);
		if (!req->buf) {
			usb_ep_free_request(e, req);
			return -ENOMEM;
		}
		req->complete = done;
		// Lets the completion handler get from the usb_request back to its tmc_req.
		req->context = &reqs[i];
		reqs[i].usb = req;
		reqs[i].buf = req->buf;
		tmc_core_add_req(&dev->core, ep, &reqs[i]);
	}
	return 0;
}

static int dev_func_bind(struct usb_configuration *c, struct usb_function *f)
{
	struct usb_composite_dev *cdev = c->cdev;
	tmc_dev_t *dev = func_to_tmc(f);
	dev_t devt = MKDEV(major, dev->minor);
	struct device *node;
	int id;
	int rc;

	dev->gadget = cdev->gadget;
	dev->core.log = &cdev->gadget->dev;
	id = usb_interface_id(c, f);
	if (id < 0)
		return id;
	// The descriptors are static and shared by all functions. usb_assign_descriptors() makes this
	// function's own copy, so interface number and endpoint addresses must be written before that
	// call.
	tmc_intf_desc.bInterfaceNumber = id;

	dev->in_ep = usb_ep_autoconfig(cdev->gadget, &fs_in_desc);
	// Each search runs only if the previous one succeeded, so a non-null int_in_ep proves that all
	// three endpoints were found.
	dev->out_ep = dev->in_ep ? usb_ep_autoconfig(cdev->gadget, &fs_out_desc) : NULL;
	dev->int_in_ep = dev->out_ep ? usb_ep_autoconfig(cdev->gadget, &fs_int_desc) : NULL;
	if (!dev->int_in_ep) {
		dev_log(dev, "can't autoconfigure on %s\n", cdev->gadget->name);
		return -ENODEV;
	}
	dev->in_ep->driver_data = dev;
	dev->out_ep->driver_data = dev;
	dev->int_in_ep->driver_data = dev;
	hs_in_desc.bEndpointAddress = fs_in_desc.bEndpointAddress;
	hs_out_desc.bEndpointAddress = fs_out_desc.bEndpointAddress;
	hs_int_desc.bEndpointAddress = fs_int_desc.bEndpointAddress;
	ss_in_desc.bEndpointAddress = fs_in_desc.bEndpointAddress;
	ss_out_desc.bEndpointAddress = fs_out_desc.bEndpointAddress;
	ss_int_desc.bEndpointAddress = fs_int_desc.bEndpointAddress;
	// The SuperSpeed table is passed twice, the second time for SuperSpeedPlus.
	rc = usb_assign_descriptors(f, fs_function, hs_function, ss_function, ss_function);
	if (rc)
		return rc;

	rc = alloc_reqs(dev, TMC_EP_OUT, dev->rx_reqs, TMC_RX_REQS, rx_done);
	if (rc) {
		dev_log(dev, "Failed to alloc requeue from out_ep\n");
		goto fail_reqs;
	}
	rc = alloc_reqs(dev, TMC_EP_IN, dev->tx_reqs, TMC_TX_REQS, tx_done);
	if (rc) {
		dev_log(dev, "Failed to alloc requeue from in_ep\n");
		goto fail_reqs;
	}
	rc = alloc_reqs(dev, TMC_EP_INT, &dev->int_req, 1, int_done);
	if (rc) {
		dev_log(dev, "Failed to alloc requeue from int_in_ep\n");
		goto fail_reqs;
	}

	/* The node appears only once opening it works. */
	cdev_init(&dev->cdev, &tmc_fops);
	dev->cdev.owner = THIS_MODULE;
	rc = cdev_add(&dev->cdev, devt, 1);
	if (rc) {
		dev_log(dev, "Failed to open char device\n");
		goto fail_reqs;
	}
	node = device_create(usb_tmc_gadget_class, NULL, devt, NULL, "gtmc%d", dev->minor);
	if (IS_ERR(node)) {
		dev_log(dev, "Failed to create device: gtmc\n");
		rc = PTR_ERR(node);
		cdev_del(&dev->cdev);
		goto fail_reqs;
	}
	return 0;

fail_reqs:
	// Serves every failure after the descriptors were assigned: it frees whatever requests the
	// core has received so far, be it none or all.
	tmc_core_take_reqs(&dev->core, put_req);
	usb_free_all_descriptors(f);
	return rc;
}

// Undoes bind in reverse: the node and cdev go first so that no new open can begin, then the
// requests and the descriptors.
static void dev_func_unbind(struct usb_configuration *c, struct usb_function *f)
{
	tmc_dev_t *dev = func_to_tmc(f);

	device_destroy(usb_tmc_gadget_class, MKDEV(major, dev->minor));
	cdev_del(&dev->cdev);
	if (tmc_core_take_reqs(&dev->core, put_req))
		dev_warn(&dev->gadget->dev, "bulk requests were still queued at unbind\n");
	usb_free_all_descriptors(f);
}

static void dev_func_free(struct usb_function *f)
{
	tmc_dev_t *dev = func_to_tmc(f);
	tmc_func_opts_t *opts = dev->opts;

	kfree(dev);
	mutex_lock(&opts->lock);
	opts->refcnt--;
	mutex_unlock(&opts->lock);
}

static struct usb_function *tmc_gadget_func_alloc(struct usb_function_instance *fi)
{
	tmc_func_opts_t *opts = container_of(fi, tmc_func_opts_t, func_inst);
	tmc_dev_t *dev;

	mutex_lock(&opts->lock);
	// minors is 4 while the region exists, so the valid minors are 0 to 3.
	if (opts->minor >= minors) {
		mutex_unlock(&opts->lock);
		return ERR_PTR(-ENOENT);
	}
	dev = kzalloc(sizeof(*dev), GFP_KERNEL);
	if (!dev) {
		mutex_unlock(&opts->lock);
		return ERR_PTR(-ENOMEM);
	}
	opts->refcnt++;
	// A new function starts out unconnected, whatever an earlier function of the same instance
	// left here.
	WRITE_ONCE(opts->connected, 0);
	dev->minor = opts->minor;
	dev->opts = opts;
	mutex_unlock(&opts->lock);

	mutex_init(&dev->lock_io);
	spin_lock_init(&dev->lock);
	init_waitqueue_head(&dev->rx_wait);
	init_waitqueue_head(&dev->tx_wait);
	init_waitqueue_head(&dev->tx_flush_wait);
	init_waitqueue_head(&dev->poll_wait);
	tmc_core_init(&dev->core, &tmc_core_ops, dev, NULL);

	dev->function.name = "tmc";
	dev->function.bind = dev_func_bind;
	dev->function.unbind = dev_func_unbind;
	dev->function.set_alt = dev_func_set_alt;
	dev->function.disable = dev_func_disable;
	dev->function.setup = dev_func_setup;
	dev->function.free_func = dev_func_free;
	pr_info(TMC_VERSION_LINE);
	return &dev->function;
}

/* ---- instances ------------------------------------------------------------------------------ */

static inline tmc_func_opts_t *to_tmc_opts(struct config_item *item)
{
	return container_of(to_config_group(item), tmc_func_opts_t, func_inst.group);
}

// Runs when the last configfs reference is dropped; the put ends in tmc_gadget_inst_free() through
// free_func_inst.
static void tmc_cfg_release(struct config_item *item)
{
	usb_put_function_instance(&to_tmc_opts(item)->func_inst);
}

static struct configfs_item_operations tmc_item_ops = {
	.release = tmc_cfg_release,
};

static ssize_t tmc_cfg_connected_show(struct config_item *item, char *page)
{
	tmc_func_opts_t *opts = to_tmc_opts(item);
	int n;

	mutex_lock(&opts->lock);
	// The mutex does not exclude op_set_connected(), which writes without it; READ_ONCE pairs with
	// its WRITE_ONCE instead.
	n = sprintf(page, "%d\n", READ_ONCE(opts->connected));
	mutex_unlock(&opts->lock);
	return n;
}

// Builds tmc_cfg_attr_connected around tmc_cfg_connected_show(), so the prefix and name here must
// match that function.
CONFIGFS_ATTR_RO(tmc_cfg_, connected);

static struct configfs_attribute *tmc_attrs[] = {
	&tmc_cfg_attr_connected,
	NULL,
};

static const struct config_item_type tmc_func_type = {
	.ct_item_ops = &tmc_item_ops,
	.ct_attrs = tmc_attrs,
	.ct_owner = THIS_MODULE,
};

/* The class and the region exist while at least one instance does. With tmc_ida_lock. */
static int tmc_region_get(void)
{
	dev_t devt;
	int rc;

	usb_tmc_gadget_class = class_create(THIS_MODULE, TMC_CLASS_NAME);
	if (IS_ERR(usb_tmc_gadget_class)) {
		rc = PTR_ERR(usb_tmc_gadget_class);
		usb_tmc_gadget_class = NULL;
		pr_err("unable to create usb_gadget class %d\n", rc);
		return rc;
	}
	rc = alloc_chrdev_region(&devt, 0, TMC_MINORS, TMC_REGION_NAME);
	if (rc) {
		pr_err("alloc_chrdev_region %d\n", rc);
		class_destroy(usb_tmc_gadget_class);
		usb_tmc_gadget_class = NULL;
		return rc;
	}
	major = MAJOR(devt);
	minors = TMC_MINORS;
	return 0;
}

static void tmc_region_put(void)
{
	// Must precede the clearing of major and minors, which say what to unregister.
	unregister_chrdev_region(MKDEV(major, 0), minors);
	class_destroy(usb_tmc_gadget_class);
	usb_tmc_gadget_class = NULL;
	major = 0;
	minors = 0;
}

static void tmc_gadget_inst_free(struct usb_function_instance *fi)
{
	tmc_func_opts_t *opts = container_of(fi, tmc_func_opts_t, func_inst);

	mutex_lock(&tmc_ida_lock);
	// The id is returned before the emptiness test; otherwise the last instance would still count
	// itself and the region would never be released.
	ida_free(&tmc_ida, opts->minor);
	if (ida_is_empty(&tmc_ida))
		tmc_region_put();
	mutex_unlock(&tmc_ida_lock);
	kfree(opts);
}

static struct usb_function_instance *tmc_gadget_inst_alloc(void)
{
	tmc_func_opts_t *opts;
	int rc = 0;

	opts = kzalloc(sizeof(*opts), GFP_KERNEL);
	if (!opts)
		return ERR_PTR(-ENOMEM);
	mutex_init(&opts->lock);
	opts->func_inst.free_func_inst = tmc_gadget_inst_free;

	mutex_lock(&tmc_ida_lock);
	// Tested before an id is taken, while an empty tmc_ida still means that this is the first
	// instance.
	if (ida_is_empty(&tmc_ida))
		rc = tmc_region_get();
	if (!rc) {
		// ida_alloc() gives the lowest free id. With 0 to 3 in use a fifth instance gets 4, which
		// is handed back and reported as -ENODEV.
		opts->minor = ida_alloc(&tmc_ida, GFP_KERNEL);
		if (opts->minor >= TMC_MINORS) {
			ida_free(&tmc_ida, opts->minor);
			rc = -ENODEV;
		} else if (opts->minor < 0) {
			rc = opts->minor;
		}
		// Undoes tmc_region_get() if the first instance failed to get an id. After a refused fifth
		// instance tmc_ida is not empty, so the region stays.
		if (rc && ida_is_empty(&tmc_ida))
			tmc_region_put();
	}
	mutex_unlock(&tmc_ida_lock);
	if (rc) {
		kfree(opts);
		return ERR_PTR(rc);
	}

	config_group_init_type_name(&opts->func_inst.group, "", &tmc_func_type);
	pr_info(TMC_VERSION_LINE);
	return &opts->func_inst;
}

DECLARE_USB_FUNCTION_INIT(tmc, tmc_gadget_inst_alloc, tmc_gadget_func_alloc);
MODULE_DESCRIPTION("USB TMC (USB488) gadget function");
MODULE_LICENSE("GPL");
