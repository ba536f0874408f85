// SPDX-License-Identifier: GPL-2.0
/*
 * The USB-free logic of the USB TMC gadget function: which list a request is on, what the device
 * state becomes, and what read, write, poll, ioctl and the class requests do.
 *
 * Every request is on exactly one list or in the hands of one caller. Requests are put on the
 * active list before they are queued, so a completion that comes at once always finds its request
 * there.
 */
#include "tmcfunc_core.h"

#ifndef ENOTSUPP
// Errno values from 512 to 524 are internal to the kernel, so the user-space errno header does not
// define this one.
#define ENOTSUPP 524 /* the kernel's own code for an unsupported operation */
#endif

// The lock is a spin lock and does not nest. Functions here that take it themselves, such as the
// wait conditions and tx_req_cancel, must be called without it.
#define lock(c) ((c)->ops->lock((c)->ctx))
#define unlock(c) ((c)->ops->unlock((c)->ctx))

/* ---- lists ---------------------------------------------------------------------------------- */

static void tl_init(struct tmc_list *l)
{
	// An empty list is a head that points at itself, so adding and removing need no NULL checks.
	l->prev = l;
	l->next = l;
}

static bool tl_empty(const struct tmc_list *l)
{
	return l->next == l;
}

// Needs the lock once the lists are in use. A request on no list is left alone, so callers may
// remove without asking first.
static void req_del(struct tmc_req *r)
{
	if (!r->on)
		return;
	r->link.prev->next = r->link.next;
	r->link.next->prev = r->link.prev;
	// Pointing the entry at itself and clearing on leaves no stale neighbours; on is what the rest
	// of the code tests to learn who has the request.
	r->link.prev = &r->link;
	r->link.next = &r->link;
	r->on = NULL;
}

// Moves a request: it leaves the list it is on, if any, and goes to the tail of l. As req_pop
// takes from the head, packets on rx_valid keep the order in which they completed.
static void req_add(struct tmc_list *l, struct tmc_req *r)
{
	req_del(r);
	r->link.prev = l->prev;
	r->link.next = l;
	l->prev->next = &r->link;
	l->prev = &r->link;
	r->on = l;
}

/* link is the first member, so the list entry is the request. */
static struct tmc_req *req_first(struct tmc_list *l)
{
	return tl_empty(l) ? NULL : (struct tmc_req *)l->next;
}

// After this the request is on no list, and the caller has to put it back on one or it is lost to
// the function.
static struct tmc_req *req_pop(struct tmc_list *l)
{
	struct tmc_req *r = req_first(l);

	if (r)
		req_del(r);
	return r;
}

/* ---- set-up --------------------------------------------------------------------------------- */

void tmc_core_init(struct tmc_core *core, const struct tmc_ops *ops, void *ctx, void *log)
{
	core->ops = ops;
	core->ctx = ctx;
	core->log = log;
	// With no interface, read and write return -ENOTCONN and poll reports an error until
	// tmc_set_alt has succeeded.
	core->interface = -1;
	core->timeout = TMC_TIMEOUT_MIN_MS;
	core->state = TMC_STATE_WAIT_MSG;
	tl_init(&core->rx_free);
	tl_init(&core->rx_active);
	tl_init(&core->rx_valid);
	tl_init(&core->tx_free);
	tl_init(&core->tx_active);
}

// The interrupt request never goes on a list: there is one, kept in int_req, and int_queued tells
// whether it is in use.
void tmc_core_add_req(struct tmc_core *core, enum tmc_ep ep, struct tmc_req *req)
{
	tl_init(&req->link);
	req->on = NULL;
	if (ep == TMC_EP_OUT)
		req_add(&core->rx_free, req);
	else if (ep == TMC_EP_IN)
		req_add(&core->tx_free, req);
	else
		core->int_req = req;
}

static int take_list(struct tmc_list *l, enum tmc_ep ep, void *ctx,
		     void (*put)(void *ctx, enum tmc_ep ep, struct tmc_req *req))
{
	struct tmc_req *r;
	int n = 0;

	// The request is unlinked before put sees it, so put may free it.
	while ((r = req_pop(l))) {
		put(ctx, ep, r);
		n++;
	}
	return n;
}

// Takes no lock, so no completion or file operation may run beside it. With 3 requests on
// rx_active and 2 on tx_active it returns 5; the free, valid, current and interrupt requests are
// handed over but not counted.
int tmc_core_take_reqs(struct tmc_core *core, void (*put)(void *ctx, enum tmc_ep ep, struct tmc_req *req))
{
	int queued;

	take_list(&core->rx_free, TMC_EP_OUT, core->ctx, put);
	take_list(&core->rx_valid, TMC_EP_OUT, core->ctx, put);
	take_list(&core->tx_free, TMC_EP_IN, core->ctx, put);
	queued = take_list(&core->rx_active, TMC_EP_OUT, core->ctx, put);
	queued += take_list(&core->tx_active, TMC_EP_IN, core->ctx, put);
	// The pending command is on no list, so the list walks above do not find it.
	if (core->current_rx_req) {
		put(core->ctx, TMC_EP_OUT, core->current_rx_req);
		core->current_rx_req = NULL;
	}
	if (core->int_req) {
		put(core->ctx, TMC_EP_INT, core->int_req);
		core->int_req = NULL;
	}
	return queued;
}

/* ---- bulk OUT ------------------------------------------------------------------------------- */

/* Returns the pending command and every packet waiting for the reader to the free list. */
static void rx_drop_buffered(struct tmc_core *core)
{
	struct tmc_req *r;

	if (core->current_rx_req) {
		req_add(&core->rx_free, core->current_rx_req);
		core->current_rx_req = NULL;
		core->current_rx_bytes = 0;
	}
	// req_add unlinks the request from rx_valid first, so each round shortens the list and the
	// loop ends.
	while ((r = req_first(&core->rx_valid)))
		req_add(&core->rx_free, r);
}

/*
 * Queues idle bulk-OUT requests: every one (read) or a single one when none is queued (poll).
 * Called with the lock, which is released around each queueing.
 */
static void rx_arm(struct tmc_core *core, bool all)
{
	struct tmc_req *req;
	int i;
	int rc;

	// The count bounds the loop: a request that completes at once with an error is back on rx_free
	// before the next round and would otherwise be queued again without end.
	for (i = 0; i < TMC_RX_REQS; i++) {
		req = req_first(&core->rx_free);
		if (!req || (!all && !tl_empty(&core->rx_active)))
			return;
		req->length = TMC_REQ_BUF_LEN;
		req->zero = false;
		req_add(&core->rx_active, req);
		unlock(core);
		rc = core->ops->ep_queue(core->ctx, TMC_EP_OUT, req);
		lock(core);
		if (rc) {
			if (all)
				tmc_err(core, "usb_ep_queue err --> %d, %p\n", rc, (void *)req);
			else
				tmc_err(core, "usb_ep_queue err --> %d\n", rc);
			// The lock was released during the call, so a completion may already have moved the
			// request. Only one still on rx_active is taken back here.
			if (req->on == &core->rx_active)
				req_add(&core->rx_free, req);
			return;
		}
		if (!all)
			return;
	}
}

// Sorts a finished bulk-OUT request by the device state. While a message is pending or being read
// the packet is kept unparsed for tmc_read; otherwise it must begin with a header, which sets the
// next state.
void rx_complete(struct tmc_core *core, struct tmc_req *req)
{
	int r;

	lock(core);
	req_del(req);
	// Requests given back with an error, as when the endpoint is disabled, and empty packets carry
	// nothing for the reader and go straight back to rx_free.
	if (req->status || req->actual == 0) {
		req_add(&core->rx_free, req);
		goto out;
	}
	if (core->state == TMC_STATE_GOT_MSG_OUT || core->state == TMC_STATE_RECVING_MSG) {
		/* Data of the message being read, or traffic behind it: the reader sorts it out. */
		req_add(&core->rx_valid, req);
		goto out;
	}
	if (core->current_rx_req)
		tmc_err(core, "Data not processed, %lu, %d\n", (unsigned long)core->current_rx_bytes,
			core->state);
	r = tmc_header_parse(&core->transfer, req->buf, req->actual);
	switch (r) {
	case TMC_DEV_DEP_MSG_OUT:
		core->state = TMC_STATE_GOT_MSG_OUT;
		// An unread command can remain when the state was set back without dropping it, as
		// TMC_IOCTL_CLEAR_STATE does. The newer command replaces it, and its request must be
		// recycled or it would be on no list.
		if (core->current_rx_req) {
			tmc_err(core, "Data not processed, %lu, %d\n",
				(unsigned long)core->current_rx_bytes, core->state);
			req_add(&core->rx_free, core->current_rx_req);
		}
		// The request stays off the lists while it is the pending command; tmc_read or
		// rx_drop_buffered takes it from here.
		core->current_rx_req = req;
		core->current_rx_bytes = req->actual - TMC_HEADER_LEN;
		core->ops->wake(core->ctx, TMC_WQ_POLL);
		break;
	case TMC_REQUEST_DEV_DEP_MSG_IN:
		core->state = TMC_STATE_GOT_MSG_REQ_IN;
		req_add(&core->rx_free, req);
		core->ops->wake(core->ctx, TMC_WQ_POLL);
		break;
	case TMC_REQUEST_VENDOR_SPECIFIC_IN:
		req_add(&core->rx_free, req);
		break;
	default:
		tmc_err(core, "poll header err, %d\n", r);
		req_add(&core->rx_free, req);
		break;
	}
out:
	core->ops->wake(core->ctx, TMC_WQ_RX);
	unlock(core);
}

// Wait condition of tmc_read. An abort counts as ready so that it ends the wait at once instead of
// at the time-out.
static bool rx_ready(struct tmc_core *core)
{
	bool ready;

	lock(core);
	ready = !tl_empty(&core->rx_valid) || core->abort_out;
	unlock(core);
	return ready;
}

/* After a read: what the host sent behind the message decides the next state. */
static void rx_scan_rest(struct tmc_core *core)
{
	struct tmc_req *r;
	int hdr;

	// Parses the packets in arrival order, and the last meaningful header wins. With a response
	// request followed by a new command, the state goes to GOT_MSG_REQ_IN and then to GOT_MSG_OUT.
	core->state = TMC_STATE_WAIT_MSG;
	while ((r = req_pop(&core->rx_valid))) {
		hdr = tmc_header_parse(&core->transfer, r->buf, r->actual);
		if (hdr == TMC_DEV_DEP_MSG_OUT) {
			core->current_rx_req = r;
			core->current_rx_bytes = r->actual - TMC_HEADER_LEN;
			core->state = TMC_STATE_GOT_MSG_OUT;
			// Packets behind the new command stay on rx_valid, since they may be its data; the
			// next read takes them.
			return;
		}
		if (hdr == TMC_REQUEST_DEV_DEP_MSG_IN)
			core->state = TMC_STATE_GOT_MSG_REQ_IN;
		req_add(&core->rx_free, r);
	}
}

// Assembles one message from the pending command and the packets on rx_valid, copying each to the
// user as it comes. Returns the bytes delivered; a time-out, a signal or an abort gives -EHOSTDOWN
// and drops what is buffered.
long tmc_read(struct tmc_core *core, void *ubuf, size_t len)
{
	struct tmc_rx rx;
	struct tmc_req *pkt;
	enum tmc_rx_result res;
	size_t off, n, cut;
	long err = -EHOSTDOWN;
	long rc;
	int hdr;

	if (len == 0)
		return -EINVAL;
	if (core->interface < 0)
		return -ENOTCONN;

	lock(core);
	pkt = core->current_rx_req;
	if (pkt && core->current_rx_bytes == 0)
		tmc_err(core, "there is %s request(%lu), Transfer(%u, %u)\n", "Valid", 0UL,
			core->transfer.size, core->transfer.eom);
	// From here the read owns the packet through pkt and must recycle it on every way out.
	core->current_rx_req = NULL;
	core->current_rx_bytes = 0;
	// In this state rx_complete appends packets to rx_valid without parsing them, which keeps
	// message data from being taken for a header.
	core->state = TMC_STATE_RECVING_MSG;
	core->rx_size = 0;
	core->abort_out = false;
	tmc_rx_start(&rx, len);

	for (;;) {
		if (!pkt) {
			pkt = req_pop(&core->rx_valid);
			if (!pkt) {
				unlock(core);
				rc = core->ops->wait(core->ctx, TMC_WQ_RX, rx_ready, core->timeout);
				lock(core);
				// Zero is a time-out, a negative value a signal; both end the read.
				if (rc <= 0)
					goto fail;
				rx_arm(core, true);
				// A positive wait may mean an abort rather than a packet, so the flag is tested
				// before trying the list again.
				if (core->abort_out)
					goto fail;
				continue;
			}
		}
		// Idle requests are queued before the copy so the host can go on sending meanwhile. This
		// releases the lock, so an abort may have come in and is checked next.
		rx_arm(core, true);
		if (core->abort_out)
			goto fail;

		res = tmc_rx_packet(&rx, &core->transfer, pkt->buf, pkt->actual, &off, &n, &cut, &hdr);
		if (n) {
			unlock(core);
			// rx.done already includes this packet's n bytes, so they start at done - n: with done
			// at 600 after a packet of 100, the copy goes to offset 500.
			rc = core->ops->copy_to(core->ctx, (char *)ubuf + (rx.done - n), pkt->buf + off, n);
			lock(core);
			if (rc) {
				err = -EFAULT;
				goto fail;
			}
		}
		if (cut)
			tmc_err(core, "User Buf Not enough, done %lu, last %lu, this need %lu, user has %lu\n",
				(unsigned long)(rx.done - n), (unsigned long)(rx.remaining + n + cut),
				(unsigned long)(n + cut), (unsigned long)n);
		req_add(&core->rx_free, pkt);
		pkt = NULL;
		core->rx_size = (uint32_t)rx.done;
		if (res != TMC_RX_MORE)
			break;
	}
	// The state is still RECVING_MSG while the lock is released here, so packets that complete now
	// land on rx_valid and the scan below sees them too.
	rx_arm(core, true);
	rx_scan_rest(core);
	unlock(core);
	return (long)rx.done;

fail:
	core->state = TMC_STATE_WAIT_MSG;
	tmc_err(core, "Get rx req faild(%d), Header:%lu, Got: %lu\n", -EHOSTDOWN,
		(unsigned long)rx.remaining, (unsigned long)rx.done);
	if (pkt)
		req_add(&core->rx_free, pkt);
	// The rest of a broken message must not be read as the start of the next one, so the waiting
	// packets go as well.
	rx_drop_buffered(core);
	unlock(core);
	return err;
}

/* ---- bulk IN -------------------------------------------------------------------------------- */

void tx_complete(struct tmc_core *core, struct tmc_req *req)
{
	// Success and failure are handled alike: the status is not looked at, and the request becomes
	// free for the writer. The flush is signalled only when the last active request is back.
	lock(core);
	req_add(&core->tx_free, req);
	core->ops->wake(core->ctx, TMC_WQ_TX);
	if (tl_empty(&core->tx_active))
		core->ops->wake(core->ctx, TMC_WQ_TX_FLUSH);
	unlock(core);
}

void int_complete(struct tmc_core *core, struct tmc_req *req)
{
	(void)req;
	lock(core);
	core->int_queued = false;
	unlock(core);
}

// Used by a failed write, by open and by a device clear. The array holds every bulk-IN request, as
// there are at most TMC_TX_REQS of them.
void tx_req_cancel(struct tmc_core *core)
{
	struct tmc_req *reqs[TMC_TX_REQS];
	struct tmc_list *l;
	int n = 0;
	int i;

	/* The dequeue completes a request, which takes the lock: collect first, then cancel. */
	lock(core);
	for (l = core->tx_active.next; l != &core->tx_active && n < TMC_TX_REQS; l = l->next)
		reqs[n++] = (struct tmc_req *)l;
	unlock(core);
	for (i = 0; i < n; i++) {
		if (core->ops->ep_dequeue(core->ctx, TMC_EP_IN, reqs[i]) == 0)
			continue;
		lock(core);
		// When the dequeue fails, the request is recycled here only if no completion has moved it
		// in the meantime.
		if (reqs[i]->on == &core->tx_active) {
			tmc_err(core, "dequeue %p out ep err\n", (void *)reqs[i]);
			req_add(&core->tx_free, reqs[i]);
		}
		unlock(core);
	}
}

static bool tx_free_ready(struct tmc_core *core)
{
	bool ready;

	lock(core);
	ready = !tl_empty(&core->tx_free);
	unlock(core);
	return ready;
}

static bool tx_flushed(struct tmc_core *core)
{
	bool done;

	lock(core);
	done = tl_empty(&core->tx_active);
	unlock(core);
	return done;
}

// Splits the response over free bulk-IN requests, queues them as they are filled, then waits until
// all have completed. Any failure cancels what is still queued.
long tmc_write(struct tmc_core *core, const void *ubuf, size_t count)
{
	struct tmc_tx tx;
	struct tmc_req *req = NULL;
	size_t dst, src, n, len;
	bool first = true;
	long rc;

	if (count == 0)
		return -EINVAL;
	if (core->interface < 0)
		return -ENOTCONN;

	lock(core);
	// The response is built from the last parsed header, so the host's request has to be parsed
	// before the write starts.
	tmc_tx_start(&tx, &core->transfer, count);
	core->state = TMC_STATE_SENDING_MSG;
	core->tx_size = 0;
	core->abort_in = false;
	for (;;) {
		req = req_pop(&core->tx_free);
		if (!req) {
			unlock(core);
			rc = core->ops->wait(core->ctx, TMC_WQ_TX, tx_free_ready, core->timeout);
			lock(core);
			if (rc <= 0) {
				tmc_err(core, "wait tx request faild, %ld\n", rc);
				rc = -ETIMEDOUT;
				goto fail;
			}
			continue;
		}
		len = tmc_tx_next(&tx, req->buf, &dst, &src, &n);
		// Nothing is left to send. The request just popped was not needed and goes back to tx_free
		// after the loop.
		if (len == 0)
			break;
		// An abort that arrives before the first request is queued is not acted on here; abort_in
		// stays set and the check after the drain finds it.
		if (!first && core->abort_in) {
			rc = -ECONNABORTED;
			goto fail;
		}
		if (n) {
			unlock(core);
			rc = core->ops->copy_from(core->ctx, req->buf + dst, (const char *)ubuf + src, n);
			lock(core);
			if (rc) {
				tmc_err(core, "copy %d, err\n", (int)n);
				rc = -EFAULT;
				goto fail;
			}
		}
		req->length = (uint32_t)len;
		/*
		 * A zero-length packet ends the host's transfer: only the transfer's last request may
		 * send one, or a response longer than one request reaches the host cut after it.
		 */
		req->zero = tx.queued == tx.payload;
		req_add(&core->tx_active, req);
		unlock(core);
		rc = core->ops->ep_queue(core->ctx, TMC_EP_IN, req);
		lock(core);
		if (rc) {
			// If the completion has already recycled the request, the failure path must not touch
			// it again.
			if (req->on != &core->tx_active)
				req = NULL; /* completed already */
			goto fail;
		}
		// The controller has the request now, and clearing req keeps the failure path from
		// recycling it.
		req = NULL;
		core->tx_size = tx.queued;
		first = false;
	}
	req_add(&core->tx_free, req);

	if (!tl_empty(&core->tx_active)) {
		unlock(core);
		rc = core->ops->wait(core->ctx, TMC_WQ_TX_FLUSH, tx_flushed, core->timeout);
		lock(core);
		if (rc <= 0) {
			tmc_err(core, "wait tx_flush_wait faild, %ld\n", rc);
			// A signal's errno is passed on; only a wait that ran out becomes -ETIMEDOUT.
			rc = rc < 0 ? rc : -ETIMEDOUT;
			goto fail;
		}
	}
	/* The host aborted the response or cleared the device while it drained: the rest is void. */
	if (core->abort_in) {
		rc = -ECONNABORTED;
		goto fail;
	}
	// A header that arrived during the sending may already have set a newer state, which must not
	// be overwritten.
	if (core->state == TMC_STATE_SENDING_MSG)
		core->state = TMC_STATE_WAIT_MSG;
	unlock(core);
	return (long)tx.payload;

fail:
	if (req)
		req_add(&core->tx_free, req);
	// tx_req_cancel takes the lock itself, and so do the completions it causes.
	unlock(core);
	tx_req_cancel(core);
	lock(core);
	if (core->state == TMC_STATE_SENDING_MSG)
		core->state = TMC_STATE_WAIT_MSG;
	unlock(core);
	return rc;
}

/* ---- configuration -------------------------------------------------------------------------- */

void tmc_interface_reset(struct tmc_core *core)
{
	bool configured;

	lock(core);
	configured = core->interface >= 0;
	// Cleared before the endpoints go off, so that new reads and writes are refused first. A
	// second reset finds -1 and does nothing.
	core->interface = -1;
	unlock(core);
	if (!configured)
		return;
	/* The controller gives every queued request back with an error; the completions recycle them. */
	core->ops->ep_disable(core->ctx, TMC_EP_INT);
	core->ops->ep_disable(core->ctx, TMC_EP_IN);
	core->ops->ep_disable(core->ctx, TMC_EP_OUT);
	lock(core);
	core->int_queued = false;
	unlock(core);
}

static void set_connected(struct tmc_core *core, int on)
{
	lock(core);
	core->connected = on;
	unlock(core);
	core->ops->set_connected(core->ctx, on);
}

// Brings the function up from a clean reset: the interface number is set only after all three
// endpoints are enabled, so a failure leaves the device unconfigured and not connected.
int tmc_set_alt(struct tmc_core *core, int intf, int alt)
{
	static const enum tmc_ep order[] = { TMC_EP_INT, TMC_EP_IN, TMC_EP_OUT };
	int i, j;
	int rc;

	if (alt != 0)
		return -ENOTSUPP;
	tmc_interface_reset(core);
	set_connected(core, 0);
	for (i = 0; i < (int)(sizeof(order) / sizeof(order[0])); i++) {
		rc = core->ops->ep_enable(core->ctx, order[i]);
		if (rc) {
			tmc_err(core, "enable %s --> %d\n", core->ops->ep_name(core->ctx, order[i]), rc);
			// Undoes in reverse order: if the bulk-OUT endpoint fails (i is 2), bulk IN and then
			// the interrupt endpoint are disabled.
			for (j = i - 1; j >= 0; j--)
				core->ops->ep_disable(core->ctx, order[j]);
			return rc;
		}
	}
	lock(core);
	core->interface = intf;
	unlock(core);
	/* Only a working interface counts as connected. */
	set_connected(core, 1);
	return 0;
}

void tmc_disable(struct tmc_core *core)
{
	set_connected(core, 0);
	tmc_interface_reset(core);
}

/* ---- character device ----------------------------------------------------------------------- */

int tmc_open(struct tmc_core *core)
{
	int rc = 0;

	lock(core);
	rx_drop_buffered(core);
	unlock(core);
	tx_req_cancel(core);
	lock(core);
	if (core->cdev_open) {
		rc = -EBUSY;
	} else {
		core->cdev_open = true;
		// A time-out set through an earlier open does not carry over.
		core->timeout = TMC_TIMEOUT_MIN_MS;
		core->state = TMC_STATE_WAIT_MSG;
	}
	unlock(core);
	return rc;
}

void tmc_realse(struct tmc_core *core)
{
	lock(core);
	core->cdev_open = false;
	unlock(core);
}

static unsigned int state_mask(const struct tmc_core *core)
{
	// The host waiting for a response makes the device writable; a pending command makes it
	// readable.
	if (core->state == TMC_STATE_GOT_MSG_REQ_IN)
		return TMC_POLL_OUT;
	if (core->state == TMC_STATE_GOT_MSG_OUT)
		return TMC_POLL_IN;
	return 0;
}

unsigned int tmc_poll(struct tmc_core *core)
{
	unsigned int mask;

	if (core->interface < 0)
		return TMC_POLL_ERR;
	lock(core);
	mask = state_mask(core);
	if (!mask) {
		core->state = TMC_STATE_WAIT_MSG;
		// With no reader, nothing else would queue a bulk-OUT request, so one is armed here to let
		// the next command arrive and wake the poller.
		if (tl_empty(&core->rx_active))
			rx_arm(core, false);
	}
	unlock(core);
	return mask;
}

// Only looks: unlike tmc_poll it neither changes the state nor queues a request.
unsigned int tmc_poll_mask(struct tmc_core *core)
{
	unsigned int mask;

	lock(core);
	mask = state_mask(core);
	unlock(core);
	return mask;
}

long tmc_ioctl(struct tmc_core *core, unsigned int cmd, void *uarg)
{
	uint32_t v = 0;

	switch (cmd) {
	case TMC_IOCTL_SET_TIMEOUT:
	case TMC_IOCTL_SET_STB:
		if (core->ops->copy_from(core->ctx, &v, uarg, sizeof(v)))
			return -EFAULT;
		// The status byte is 8 bits wide: 0xFF is accepted and 0x100 refused. A time-out below the
		// minimum is refused, not raised to it.
		if (cmd == TMC_IOCTL_SET_TIMEOUT ? v < TMC_TIMEOUT_MIN_MS : v > 0xFFu)
			return -EINVAL;
		lock(core);
		if (cmd == TMC_IOCTL_SET_TIMEOUT)
			core->timeout = v;
		else
			core->stb = (uint8_t)v;
		unlock(core);
		return 0;
	case TMC_IOCTL_CLEAR_STATE:
		lock(core);
		core->state = TMC_STATE_WAIT_MSG;
		unlock(core);
		return 0;
	case TMC_IOCTL_GET_TIMEOUT:
	case TMC_IOCTL_GET_TXSIZE:
	case TMC_IOCTL_GET_CONNECTED:
	case TMC_IOCTL_GET_OUTEOM:
		lock(core);
		// GET_TXSIZE answers the size from the last parsed header, not core->tx_size, which counts
		// the bytes a write has queued.
		if (cmd == TMC_IOCTL_GET_TIMEOUT)
			v = core->timeout;
		else if (cmd == TMC_IOCTL_GET_TXSIZE)
			v = core->transfer.size;
		else if (cmd == TMC_IOCTL_GET_CONNECTED)
			v = (uint32_t)core->connected;
		else
			v = core->transfer.eom;
		unlock(core);
		return core->ops->copy_to(core->ctx, uarg, &v, sizeof(v)) ? -EFAULT : 0;
	default:
		tmc_err(core, "tmc_ioctl: ERROR cmd=0x%4.4x is invalid\n", cmd);
		return -EBADRQC;
	}
}

/* ---- class requests ------------------------------------------------------------------------- */

int tmc_class_setup(struct tmc_core *core, uint8_t request, uint16_t value, uint8_t *out, bool *notify)
{
	struct tmc_ctrl_view v;
	unsigned int eff;
	uint8_t intr[2];
	bool send_intr = false;
	int len;

	lock(core);
	// The view is filled and the effects are applied under one hold of the lock, so the reply
	// matches the state it acts on.
	v.state = core->state;
	v.tag = core->transfer.tag;
	v.out_queued = !tl_empty(&core->rx_valid);
	v.in_queued = !tl_empty(&core->tx_active);
	v.rx_size = core->rx_size;
	v.tx_size = core->tx_size;
	v.stb = core->stb;
	len = tmc_class_reply(&v, request, value, out, intr, &eff);
	// A refused request has no effect on the device, and *notify is not written.
	if (len < 0) {
		unlock(core);
		return len;
	}
	if (eff & TMC_CTRL_ABORT_OUT)
		core->abort_out = true;
	if (eff & TMC_CTRL_ABORT_IN)
		core->abort_in = true;
	if (eff & TMC_CTRL_TO_WAIT)
		core->state = TMC_STATE_WAIT_MSG;
	if (eff & TMC_CTRL_CLEAR) {
		/* Nothing the host sent before the clear reaches the reader, nothing queued reaches the host. */
		rx_drop_buffered(core);
		core->abort_out = true;
		core->abort_in = true;
		// A read or write in progress keeps its state; it sees the abort flag and sets the state
		// back itself.
		if (core->state == TMC_STATE_GOT_MSG_OUT || core->state == TMC_STATE_GOT_MSG_REQ_IN)
			core->state = TMC_STATE_WAIT_MSG;
	}
	// The one interrupt buffer may only be filled while the controller does not have it.
	// int_queued is set before the lock is released, so a second request cannot overwrite the
	// bytes.
	if ((eff & TMC_CTRL_INTR) && core->int_req && !core->int_queued && core->interface >= 0) {
		core->int_req->buf[0] = intr[0];
		core->int_req->buf[1] = intr[1];
		core->int_req->length = 2;
		core->int_req->zero = false;
		core->int_queued = true;
		send_intr = true;
	}
	// The flags are set before the wake, since rx_ready tests abort_out to let the reader go.
	if (eff & (TMC_CTRL_ABORT_OUT | TMC_CTRL_CLEAR))
		core->ops->wake(core->ctx, TMC_WQ_RX);
	unlock(core);

	if (eff & TMC_CTRL_CLEAR)
		tx_req_cancel(core);
	// If queueing fails no completion will clear int_queued, so it is cleared here; otherwise no
	// later notification could be sent.
	if (send_intr && core->ops->ep_queue(core->ctx, TMC_EP_INT, core->int_req)) {
		lock(core);
		core->int_queued = false;
		unlock(core);
	}
	*notify = (eff & TMC_CTRL_NOTIFY) != 0;
	return len;
}
