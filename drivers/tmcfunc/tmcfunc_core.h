/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The USB-free part of the USB TMC gadget function: the request lists, the device state, what a
 * bulk completion does, and the read, write, poll, ioctl and class-request logic of /dev/gtmcN.
 * Endpoints, the spin lock, wait queues, user copies and the control reply are reached through
 * struct tmc_ops, which the module fills with the kernel's calls and the unit tests with fakes.
 * The byte formats (headers, message assembly, response requests, class replies) are tmc_proto's.
 */
#ifndef TMCFUNC_CORE_H
#define TMCFUNC_CORE_H

#include "../klogic.h"
#include "tmc_proto.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TMC_RX_REQS 10
#define TMC_TX_REQS 10

enum tmc_ep { TMC_EP_OUT, TMC_EP_IN, TMC_EP_INT, TMC_EP_COUNT };
enum tmc_wq { TMC_WQ_RX, TMC_WQ_TX, TMC_WQ_TX_FLUSH, TMC_WQ_POLL };

/* Results of tmc_poll: the module turns them into POLL* bits. */
#define TMC_POLL_IN 0x1u
#define TMC_POLL_OUT 0x2u
#define TMC_POLL_ERR 0x4u

struct tmc_list {
	struct tmc_list *prev, *next;
};

/* One USB request of the function, as the logic sees it. */
struct tmc_req {
	struct tmc_list link; /* on one of the device's lists, or alone */
	struct tmc_list *on; /* the list it is on, NULL when none */
	uint8_t *buf; /* TMC_REQ_BUF_LEN bytes */
	uint32_t length; /* bytes to transfer */
	uint32_t actual; /* bytes transferred (set before a completion is reported) */
	int status; /* 0, or the controller's error */
	bool zero; /* end with a zero-length packet when length is a multiple of the packet size */
	void *usb; /* the module's usb_request */
};

struct tmc_core;

/* What the logic needs from the kernel. ctx is the module's device. */
struct tmc_ops {
	/* The device's spin lock, taken with interrupts off. */
	void (*lock)(void *ctx);
	void (*unlock)(void *ctx);
	/* Called without the lock; atomic allocation. 0 or a negative errno. */
	int (*ep_queue)(void *ctx, enum tmc_ep ep, struct tmc_req *req);
	/* Called without the lock; the controller completes the request with an error. */
	int (*ep_dequeue)(void *ctx, enum tmc_ep ep, struct tmc_req *req);
	/* With the descriptors of the current speed. 0 or a negative errno. */
	int (*ep_enable)(void *ctx, enum tmc_ep ep);
	const char *(*ep_name)(void *ctx, enum tmc_ep ep);
	void (*ep_disable)(void *ctx, enum tmc_ep ep);
	/*
	 * Waits on q until cond(core) holds, at most ms milliseconds, interruptibly; called without
	 * the lock (cond takes it). >0: cond holds; 0: time-out; <0: a signal's errno.
	 */
	long (*wait)(void *ctx, enum tmc_wq q, bool (*cond)(struct tmc_core *core), unsigned int ms);
	void (*wake)(void *ctx, enum tmc_wq q);
	/* User copies, called without the lock: 0 or -EFAULT. */
	int (*copy_to)(void *ctx, void *ubuf, const void *src, size_t n);
	int (*copy_from)(void *ctx, void *dst, const void *ubuf, size_t n);
	/* The instance's "connected" attribute. */
	void (*set_connected)(void *ctx, int on);
	/* SIGIO (band POLL_OUT) to the asynchronous-notification owners. */
	void (*notify)(void *ctx);
};

struct tmc_core {
	const struct tmc_ops *ops;
	void *ctx;
	void *log; /* handed to tmcfunc_logf */

	int interface; /* the configured interface number, -1 while not configured */
	int connected; /* what the instance's "connected" attribute shows */
	bool cdev_open;
	uint32_t timeout; /* ms, for the waits of read and write */
	uint8_t state; /* TMC_STATE_* */
	struct tmc_transfer transfer; /* from the last parsed header */
	uint32_t tx_size; /* response bytes queued by the current or last write */
	uint32_t rx_size; /* command bytes delivered by the current or last read */
	uint8_t stb; /* what READ_STATUS_BYTE answers, set by the program */
	bool abort_in, abort_out;

	struct tmc_list rx_free, rx_active, rx_valid;
	struct tmc_list tx_free, tx_active;
	struct tmc_req *int_req;
	bool int_queued; /* the interrupt request is at the controller */

	/* The bulk-OUT request holding the start of the pending command and its payload bytes. */
	struct tmc_req *current_rx_req;
	size_t current_rx_bytes;
};

/*
 * The log sink, provided by the module (the gadget's device log) and by the tests. Lines begin with
 * "[err %s():%d]: ", the function and line given here.
 */
void tmcfunc_logf(void *log, const char *func, int line, const char *fmt, ...) __printf(4, 5);
#define tmc_err(core, fmt, ...) tmcfunc_logf((core)->log, __func__, __LINE__, fmt, ##__VA_ARGS__)

/* A zeroed record gets empty lists, no interface and the default time-out. */
void tmc_core_init(struct tmc_core *core, const struct tmc_ops *ops, void *ctx, void *log);

/* Bind hands each allocated request over: bulk-OUT and bulk-IN to the free lists. */
void tmc_core_add_req(struct tmc_core *core, enum tmc_ep ep, struct tmc_req *req);

/*
 * Unbind takes every request back (free lists, the current command, the valid list, the
 * interrupt request) and hands each to put. Returns how many bulk requests were still queued.
 */
int tmc_core_take_reqs(struct tmc_core *core, void (*put)(void *ctx, enum tmc_ep ep, struct tmc_req *req));

/* Completions, in interrupt context, with req->status and req->actual set. */
void rx_complete(struct tmc_core *core, struct tmc_req *req);
void tx_complete(struct tmc_core *core, struct tmc_req *req);
void int_complete(struct tmc_core *core, struct tmc_req *req);

/* Configuration by the host: alternate setting alt of interface intf; 0 or a negative errno. */
int tmc_set_alt(struct tmc_core *core, int intf, int alt);
/* The host reset or left: endpoints off, queued requests come back with errors. */
void tmc_interface_reset(struct tmc_core *core);
void tmc_disable(struct tmc_core *core);

/* Character device operations; lock_io (the module's mutex) is held around read, write and poll. */
int tmc_open(struct tmc_core *core);
void tmc_realse(struct tmc_core *core);
long tmc_read(struct tmc_core *core, void *ubuf, size_t len);
/*
 * Sends a response: the bytes the host took, or -ECONNABORTED when the host aborted it (or cleared the
 * device) while it was sent, so the program drops the rest of that response.
 */
long tmc_write(struct tmc_core *core, const void *ubuf, size_t count);
/* Before registering on the poll queue: a ready mask, or 0 to register and ask tmc_poll_mask. */
unsigned int tmc_poll(struct tmc_core *core);
unsigned int tmc_poll_mask(struct tmc_core *core);
long tmc_ioctl(struct tmc_core *core, unsigned int cmd, void *uarg);

/*
 * A class control request (the request type's class bits already checked): the reply's length
 * in out[] (TMC_CTRL_REPLY_MAX bytes), or -EOPNOTSUPP. *notify tells the caller to signal the
 * asynchronous-notification owners once the reply is queued.
 */
int tmc_class_setup(struct tmc_core *core, uint8_t request, uint16_t value, uint8_t *out, bool *notify);

/* Cancels every queued bulk-IN request; called without the lock. */
void tx_req_cancel(struct tmc_core *core);

#ifdef __cplusplus
}
#endif

#endif /* TMCFUNC_CORE_H */
