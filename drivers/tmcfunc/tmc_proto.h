/* SPDX-License-Identifier: GPL-2.0 WITH Linux-syscall-note */
/*
 * The USB TMC device's protocol logic that does not touch USB: the 12-byte bulk header, assembling a
 * command message from bulk-OUT packets, cutting a response into bulk-IN requests, the class-request
 * replies that are plain bytes, and the character device's ioctl numbers. The gadget module and the
 * program's host stand-in for /dev/gtmc0 both compile this file, so the two cannot drift apart.
 * Nothing here copies from or to user memory: the callers get offsets and lengths and copy themselves.
 */
#ifndef TMC_PROTO_H
#define TMC_PROTO_H

#include "../klogic.h"

#include <linux/ioctl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bulk message ids. DEV_DEP_MSG_IN shares the number of the request that asks for it. */
#define TMC_DEV_DEP_MSG_OUT 1
#define TMC_REQUEST_DEV_DEP_MSG_IN 2
#define TMC_DEV_DEP_MSG_IN 2
#define TMC_VENDOR_SPECIFIC_OUT 126
#define TMC_REQUEST_VENDOR_SPECIFIC_IN 127
#define TMC_VENDOR_SPECIFIC_IN 127
#define TMC_TRIGGER 128

#define TMC_HEADER_LEN 12u
#define TMC_ATTR_EOM 0x01u /* DEV_DEP_MSG_OUT / _IN: last transfer of the message */
#define TMC_ATTR_TERM 0x02u /* REQUEST_DEV_DEP_MSG_IN: the term character is enabled */

/* Every bulk request buffer of the device; the first bulk-IN one also holds the header. */
#define TMC_REQ_BUF_LEN 8192u
/* Largest payload a response may announce: TransferSize is taken as a signed 32-bit count. */
#define TMC_TX_SIZE_MAX 0x7FFFFFFFu

/* What the device remembers of the host's last command or reply request. */
struct tmc_transfer {
	uint8_t tag; /* bTag */
	uint8_t eom; /* EOM bit of the last DEV_DEP_MSG_OUT */
	uint32_t size; /* TransferSize: payload bytes (OUT) or the most the host accepts (request IN) */
};

/*
 * Decode the header at the start of a bulk-OUT packet of len bytes. DEV_DEP_MSG_OUT records tag, size
 * and EOM in *t and gives 1; REQUEST_DEV_DEP_MSG_IN records tag and size (EOM unchanged) and gives 2;
 * REQUEST_VENDOR_SPECIFIC_IN gives 127 and records nothing. Fewer than 12 bytes: -EIO; b_tag_inv not
 * the complement of b_tag: -EINVAL; any other id: -1. A zero tag and the reserved bytes pass.
 */
int tmc_header_parse(struct tmc_transfer *t, const uint8_t *buf, size_t len);

/* Write a 12-byte header (little-endian TransferSize, term char 0 unless given). */
void tmc_header_encode(uint8_t *out, uint8_t msg_id, uint8_t tag, uint32_t size, uint8_t attr,
		       uint8_t term_char);

/*
 * Assembly of one command message for a reader with `space` bytes. The reader feeds packets in arrival
 * order, starting with the one that carried the message's first header; a packet that starts a
 * transfer carries its own header, the packets that continue a transfer carry payload only. USBTMC
 * pads every transfer to a multiple of 4 bytes: bytes past a transfer's TransferSize are dropped.
 */
struct tmc_rx {
	uint32_t remaining; /* payload bytes of the current transfer still to come */
	uint8_t eom; /* the current transfer ends the message */
	uint8_t started; /* a transfer header was taken */
	size_t done; /* payload bytes handed to the reader */
	size_t space; /* the reader's free bytes */
};

enum tmc_rx_result {
	TMC_RX_MORE = 0, /* the message goes on in a later packet */
	TMC_RX_DONE = 1, /* the message is complete */
	TMC_RX_FULL = 2, /* the reader's space is used up before the message's end: the rest is dropped */
};

void tmc_rx_start(struct tmc_rx *rx, size_t space);

/*
 * Take one packet of len bytes. *off and *n say which of its bytes the reader copies next (possibly
 * none); *cut is the number of payload bytes that did not fit the reader's space. A packet where a
 * transfer header is due but which is no DEV_DEP_MSG_OUT is not message data and gives *n = 0;
 * *hdr then holds its parse result (else 0, or 1 for a taken header). The transfer's tag, size and
 * EOM land in *t as the header parse records them.
 */
enum tmc_rx_result tmc_rx_packet(struct tmc_rx *rx, struct tmc_transfer *t, const uint8_t *pkt,
				 size_t len, size_t *off, size_t *n, size_t *cut, int *hdr);

/* Nothing is left to come: the last transfer had EOM and all its payload arrived. */
static inline bool tmc_rx_complete(const struct tmc_rx *rx)
{
	return rx->started && rx->remaining == 0 && rx->eom;
}

/*
 * One response write of `count` bytes to a host that asked for at most t->size. The device sends
 * the lesser of the two and sets EOM only when the whole write fitted, so the host asks again for
 * the rest.
 */
struct tmc_tx {
	uint32_t payload; /* bytes this write sends */
	uint32_t queued; /* payload bytes placed in requests so far */
	uint8_t tag;
	uint8_t eom;
	uint8_t started; /* the request with the header was laid out */
};

void tmc_tx_start(struct tmc_tx *tx, const struct tmc_transfer *t, size_t count);

/*
 * Lay out the next bulk-IN request in req (TMC_REQ_BUF_LEN bytes): the first one gets the response
 * header. The caller copies *n bytes of its buffer from *src_off to req + *dst_off; the padding up
 * to the next multiple of 4 is already zero. Returns the request length, 0 when all is queued.
 */
size_t tmc_tx_next(struct tmc_tx *tx, uint8_t *req, size_t *dst_off, size_t *src_off, size_t *n);

/* Class requests (bRequest, class type). */
#define TMC_REQ_INITIATE_ABORT_BULK_OUT 1
#define TMC_REQ_CHECK_ABORT_BULK_OUT_STATUS 2
#define TMC_REQ_INITIATE_ABORT_BULK_IN 3
#define TMC_REQ_CHECK_ABORT_BULK_IN_STATUS 4
#define TMC_REQ_INITIATE_CLEAR 5
#define TMC_REQ_CHECK_CLEAR_STATUS 6
#define TMC_REQ_GET_CAPABILITIES 7
#define TMC_REQ_INDICATOR_PULSE 64
#define TMC_REQ_READ_STATUS_BYTE 128
#define TMC_REQ_REN_CONTROL 160
#define TMC_REQ_GO_TO_LOCAL 161
#define TMC_REQ_LOCAL_LOCKOUT 162

/* USBTMC status values of the control replies. */
#define TMC_STATUS_SUCCESS 0x01
#define TMC_STATUS_PENDING 0x02
#define TMC_STATUS_FAILED 0x80
#define TMC_STATUS_TRANSFER_NOT_IN_PROGRESS 0x81

#define TMC_CAPABILITIES_LEN 24u
/* The GET_CAPABILITIES reply: USBTMC 1.0 with USB488 (TRIGGER, REN/GTL/LLO; DT1, RL1). */
void tmc_capabilities(uint8_t out[TMC_CAPABILITIES_LEN]);

/*
 * READ_STATUS_BYTE: the 3-byte control reply {success, tag, 0} and the 2-byte interrupt-IN packet
 * {0x80 | tag, status byte} through which a USB488 host with an interrupt endpoint reads the byte.
 */
void tmc_status_byte_reply(uint8_t ctrl[3], uint8_t intr[2], uint8_t tag, uint8_t stb);

/* The device's state between host and reader/writer. */
#define TMC_STATE_WAIT_MSG 0 /* nothing pending */
#define TMC_STATE_GOT_MSG_OUT 1 /* a command waits for the reader */
#define TMC_STATE_GOT_MSG_REQ_IN 2 /* the host asked for a response */
#define TMC_STATE_RECVING_MSG 3 /* a read is running */
#define TMC_STATE_SENDING_MSG 4 /* a write is running */

/* What the class-request replies depend on, taken under the device's lock. */
struct tmc_ctrl_view {
	uint8_t state; /* TMC_STATE_* */
	uint8_t tag; /* bTag of the host's last command or response request */
	bool out_queued; /* bulk-OUT packets wait for the reader */
	bool in_queued; /* bulk-IN requests are at the controller */
	uint32_t rx_size; /* command bytes the current or last read delivered */
	uint32_t tx_size; /* response bytes the current or last write queued */
	uint8_t stb; /* the status byte last set by the program */
};

/* What the device does besides sending the reply (bits of *effects). */
#define TMC_CTRL_ABORT_OUT 0x01u /* stop the running read */
#define TMC_CTRL_ABORT_IN 0x02u /* stop the running write */
#define TMC_CTRL_TO_WAIT 0x04u /* the state becomes WAIT_MSG */
#define TMC_CTRL_CLEAR 0x08u /* drop buffered command data and cancel queued responses */
#define TMC_CTRL_NOTIFY 0x10u /* signal the asynchronous-notification owners (after the reply) */
#define TMC_CTRL_INTR 0x20u /* send intr[] on the interrupt endpoint */

/* Largest class reply (GET_CAPABILITIES). */
#define TMC_CTRL_REPLY_MAX TMC_CAPABILITIES_LEN

/*
 * The reply to class request `request` with wValue `value`: its length (bytes in out[], at most
 * TMC_CTRL_REPLY_MAX), or -EOPNOTSUPP for a request the device does not know (a stall). The
 * interrupt packet of READ_STATUS_BYTE lands in intr[]. A clear reports success only once the
 * device has nothing in flight, so the host keeps asking until the clear took effect.
 */
int tmc_class_reply(const struct tmc_ctrl_view *v, uint8_t request, uint16_t value, uint8_t *out,
		    uint8_t intr[2], unsigned int *effects);

/*
 * ioctls of /dev/gtmcN; the argument points to a 32-bit value. TMC_IOCTL_SET_STB is the program's:
 * it sets the status byte that READ_STATUS_BYTE answers (0 until set).
 */
#define TMC_IOCTL_GET_TIMEOUT _IOR('[', 9, int)
#define TMC_IOCTL_SET_TIMEOUT _IOW('[', 10, int)
#define TMC_IOCTL_GET_TXSIZE _IOR('[', 40, int)
#define TMC_IOCTL_GET_CONNECTED _IOR('[', 41, int)
#define TMC_IOCTL_GET_OUTEOM _IOR('[', 42, int)
#define TMC_IOCTL_CLEAR_STATE _IOR('[', 43, int)
#define TMC_IOCTL_SET_STB _IOW('[', 44, int)

#define TMC_TIMEOUT_MIN_MS 100u

#ifdef __cplusplus
}
#endif

#endif /* TMC_PROTO_H */
