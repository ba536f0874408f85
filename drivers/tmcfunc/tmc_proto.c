// SPDX-License-Identifier: GPL-2.0
/*
 * The USB TMC device's protocol logic, shared by the gadget module and the program's host stand-in.
 */
#include "tmc_proto.h"

// Turns USBTMC bytes into state and back, working only on buffers and structs the caller owns. For
// a command, tmc_rx_start comes first and tmc_rx_packet then takes each packet, parsing a header
// whenever a transfer begins and recording it in tmc_transfer. For a response, tmc_tx_start takes
// tag and size limit from that same struct, and tmc_tx_next is called until it returns 0. Class
// requests are answered from a snapshot of the device state; what the device must do besides
// replying is handed back as effect bits.
static uint32_t get_le32(const uint8_t *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Stores byte by byte, so neither the host's byte order nor the alignment of p matters: 300
// (0x12C) becomes 2C 01 00 00.
static void put_le32(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)(v >> 8);
	p[2] = (uint8_t)(v >> 16);
	p[3] = (uint8_t)(v >> 24);
}

int tmc_header_parse(struct tmc_transfer *t, const uint8_t *buf, size_t len)
{
	if (len < TMC_HEADER_LEN)
		return -EIO;
	// A byte XORed with its complement gives 0xFF: tag 0x05 needs 0xFA beside it.
	if ((uint8_t)(buf[1] ^ buf[2]) != 0xFFu)
		return -EINVAL;
	switch (buf[0]) {
	case TMC_DEV_DEP_MSG_OUT:
		t->tag = buf[1];
		t->size = get_le32(buf + 4);
		t->eom = buf[8] & TMC_ATTR_EOM;
		return TMC_DEV_DEP_MSG_OUT;
	case TMC_REQUEST_DEV_DEP_MSG_IN:
		t->tag = buf[1];
		t->size = get_le32(buf + 4);
		return TMC_REQUEST_DEV_DEP_MSG_IN;
	case TMC_REQUEST_VENDOR_SPECIFIC_IN:
		return TMC_REQUEST_VENDOR_SPECIFIC_IN;
	default:
		return -1;
	}
}

void tmc_header_encode(uint8_t *out, uint8_t msg_id, uint8_t tag, uint32_t size, uint8_t attr,
		       uint8_t term_char)
{
	// Clearing first leaves the reserved bytes 3, 10 and 11 zero.
	memset(out, 0, TMC_HEADER_LEN);
	out[0] = msg_id;
	out[1] = tag;
	out[2] = (uint8_t)~tag;
	put_le32(out + 4, size);
	out[8] = attr;
	out[9] = term_char;
}

void tmc_rx_start(struct tmc_rx *rx, size_t space)
{
	memset(rx, 0, sizeof(*rx));
	rx->space = space;
}

enum tmc_rx_result tmc_rx_packet(struct tmc_rx *rx, struct tmc_transfer *t, const uint8_t *pkt,
				 size_t len, size_t *off, size_t *n, size_t *cut, int *hdr)
{
	size_t start = 0;
	size_t want;
	size_t fit;

	*off = 0;
	*n = 0;
	*cut = 0;
	*hdr = 0;
	// A packet fed after the message's end is not touched: the offsets and counts stay 0.
	if (tmc_rx_complete(rx))
		return TMC_RX_DONE;
	if (rx->remaining == 0) {
		/* A transfer ends exactly at a packet's end, so the next packet opens a new one. */
		int r = tmc_header_parse(t, pkt, len);

		*hdr = r;
		// rx is left as it was, so a header is still due with the next packet.
		if (r != TMC_DEV_DEP_MSG_OUT)
			return TMC_RX_MORE;
		rx->started = 1;
		rx->remaining = t->size;
		rx->eom = t->eom;
		start = TMC_HEADER_LEN;
	}
	// Cannot underflow: start is 12 only after the parse accepted at least 12 bytes. For a 20-byte
	// packet with TransferSize 5, want is min(5, 8) = 5 and the 3 padding bytes are ignored.
	want = klogic_min((size_t)rx->remaining, len - start);
	fit = klogic_min(want, rx->space - rx->done);
	*off = start;
	*n = fit;
	*cut = want - fit;
	// Counts the payload that was cut as well, so the transfer's end is still found in the right
	// packet. With TransferSize 1000, a 512-byte packet and space for 300, want is 500, fit 300,
	// cut 200 and remaining 500.
	rx->remaining -= (uint32_t)want;
	rx->done += fit;
	if (fit < want)
		return TMC_RX_FULL;
	// Tested before the space check, so a message that fills the space exactly is DONE, not FULL.
	if (tmc_rx_complete(rx))
		return TMC_RX_DONE;
	if (rx->done == rx->space)
		return TMC_RX_FULL;
	return TMC_RX_MORE;
}

void tmc_tx_start(struct tmc_tx *tx, const struct tmc_transfer *t, size_t count)
{
	uint32_t limit = klogic_min(t->size, (uint32_t)TMC_TX_SIZE_MAX);

	memset(tx, 0, sizeof(*tx));
	tx->tag = t->tag;
	// Compared at full width before the cast, so a large count cannot wrap. A count of 10000
	// against a host limit of 4096 gives payload 4096 with eom left 0; a count of 0 gives an empty
	// payload with eom set.
	if (count <= limit) {
		tx->payload = (uint32_t)count;
		tx->eom = 1;
	} else {
		tx->payload = limit;
	}
}

size_t tmc_tx_next(struct tmc_tx *tx, uint8_t *req, size_t *dst_off, size_t *src_off, size_t *n)
{
	size_t dst = 0;
	size_t take;
	size_t len;
	size_t padded;

	*dst_off = 0;
	*src_off = tx->queued;
	*n = 0;
	// started is part of the test so that an empty payload still yields one request holding just
	// the header.
	if (tx->started && tx->queued == tx->payload)
		return 0;
	if (!tx->started) {
		tmc_header_encode(req, TMC_DEV_DEP_MSG_IN, tx->tag, tx->payload,
				  tx->eom ? TMC_ATTR_EOM : 0, 0);
		tx->started = 1;
		dst = TMC_HEADER_LEN;
	}
	// For a payload of 10001 the first request takes 8180 bytes after the header and is 8192 long;
	// the second takes 1821 and is padded to 1824. The buffer length is itself a multiple of 4, so
	// padding never runs past it.
	take = klogic_min((size_t)(tx->payload - tx->queued), (size_t)TMC_REQ_BUF_LEN - dst);
	len = dst + take;
	padded = (len + 3u) & ~(size_t)3u;
	memset(req + len, 0, padded - len);
	*dst_off = dst;
	*n = take;
	tx->queued += (uint32_t)take;
	return padded;
}

void tmc_capabilities(uint8_t out[TMC_CAPABILITIES_LEN])
{
	memset(out, 0, TMC_CAPABILITIES_LEN);
	out[0] = TMC_STATUS_SUCCESS;
	out[2] = 0x00; /* bcdUSBTMC 1.00, little-endian */
	out[3] = 0x01;
	out[12] = 0x00; /* bcdUSB488 1.00 */
	out[13] = 0x01;
	out[14] = 0x03; /* accepts TRIGGER; REN_CONTROL, GO_TO_LOCAL, LOCAL_LOCKOUT */
	out[15] = 0x03; /* DT1, RL1 */
}

// With tag 5 and status byte 0x40, ctrl is 01 05 00 and intr is 85 40.
void tmc_status_byte_reply(uint8_t ctrl[3], uint8_t intr[2], uint8_t tag, uint8_t stb)
{
	ctrl[0] = TMC_STATUS_SUCCESS;
	ctrl[1] = tag;
	ctrl[2] = 0;
	intr[0] = (uint8_t)(0x80u | tag);
	intr[1] = stb;
}

/*
 * INITIATE_ABORT_BULK_OUT / _IN: the transfer running in state `running` with that tag is stopped
 * (`abort` among the effects); either way the device goes back to waiting.
 */
static int abort_reply(const struct tmc_ctrl_view *v, uint8_t running, uint8_t tag, bool queued,
		       unsigned int abort, uint8_t *out, unsigned int *effects)
{
	uint8_t status;

	// While the matching transfer runs, the tag decides; otherwise queued data does. In state
	// RECVING_MSG with v->tag 7, an abort for tag 7 gives SUCCESS and the abort effect, one for
	// tag 8 gives 0x81 without it. The reply carries v->tag, not the tag asked for.
	if (v->state == running)
		status = tag == v->tag ? TMC_STATUS_SUCCESS : TMC_STATUS_TRANSFER_NOT_IN_PROGRESS;
	else
		status = queued ? TMC_STATUS_TRANSFER_NOT_IN_PROGRESS : TMC_STATUS_FAILED;
	if (status == TMC_STATUS_SUCCESS)
		*effects |= abort;
	*effects |= TMC_CTRL_TO_WAIT;
	out[0] = status;
	out[1] = v->tag;
	return 2;
}

// Any state but WAIT_MSG reports pending; the byte count goes little-endian into bytes 4 to 7, and
// bytes 1 to 3 stay zero.
static int check_abort_reply(const struct tmc_ctrl_view *v, uint32_t bytes, uint8_t *out)
{
	memset(out, 0, 8);
	out[0] = v->state != TMC_STATE_WAIT_MSG ? TMC_STATUS_PENDING : TMC_STATUS_SUCCESS;
	put_le32(out + 4, bytes);
	return 8;
}

int tmc_class_reply(const struct tmc_ctrl_view *v, uint8_t request, uint16_t value, uint8_t *out,
		    uint8_t intr[2], unsigned int *effects)
{
	// Only the low byte of wValue carries the tag.
	uint8_t tag = (uint8_t)value;

	*effects = 0;
	switch (request) {
	case TMC_REQ_INITIATE_ABORT_BULK_OUT:
		return abort_reply(v, TMC_STATE_RECVING_MSG, tag, v->out_queued, TMC_CTRL_ABORT_OUT, out,
				   effects);
	case TMC_REQ_INITIATE_ABORT_BULK_IN:
		return abort_reply(v, TMC_STATE_SENDING_MSG, tag, v->in_queued, TMC_CTRL_ABORT_IN, out,
				   effects);
	case TMC_REQ_CHECK_ABORT_BULK_OUT_STATUS:
		return check_abort_reply(v, v->rx_size, out);
	case TMC_REQ_CHECK_ABORT_BULK_IN_STATUS:
		return check_abort_reply(v, v->tx_size, out);
	// Success here only acknowledges the request; the caller does the clearing through the effect
	// bit, and the host follows it with CHECK_CLEAR_STATUS.
	case TMC_REQ_INITIATE_CLEAR:
		*effects |= TMC_CTRL_CLEAR;
		out[0] = TMC_STATUS_SUCCESS;
		return 1;
	case TMC_REQ_CHECK_CLEAR_STATUS:
		// Queued bulk-IN requests keep the clear pending even in WAIT_MSG, and out[1] tells the
		// host about them. The notification is requested in both cases.
		out[0] = v->state != TMC_STATE_WAIT_MSG || v->in_queued ? TMC_STATUS_PENDING
									 : TMC_STATUS_SUCCESS;
		out[1] = v->in_queued ? 1 : 0;
		*effects |= TMC_CTRL_NOTIFY;
		return 2;
	case TMC_REQ_GET_CAPABILITIES:
		tmc_capabilities(out);
		return TMC_CAPABILITIES_LEN;
	case TMC_REQ_READ_STATUS_BYTE:
		tmc_status_byte_reply(out, intr, tag, v->stb);
		*effects |= TMC_CTRL_INTR;
		return 3;
	// Acknowledged without any effect bit, so the device's state does not change.
	case TMC_REQ_INDICATOR_PULSE:
	case TMC_REQ_REN_CONTROL:
	case TMC_REQ_GO_TO_LOCAL:
	case TMC_REQ_LOCAL_LOCKOUT:
		out[0] = TMC_STATUS_SUCCESS;
		return 1;
	default:
		return -EOPNOTSUPP;
	}
}
