/*
 * The USB TMC gadget function served to the kernel's own USB TMC host driver over dummy_hcd.
 *
 *   tmc_vmtest before-host GADGET-DEVICE            (the gadget is bound, no host has configured it)
 *   tmc_vmtest with-host GADGET-DEVICE HOST-DEVICE
 *
 * A responder thread serves the gadget's device (/dev/gtmc0) as the program's transport does: it
 * polls, reads a command, and writes its answer in the pieces the device takes, setting the
 * status byte when told to. The main thread is the host's client on /dev/usbtmc0.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <poll.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "drivers/tmcfunc/tmc_proto.h"
#include "vmcheck.h"

#define IDN "KRAX,VM-TEST,SN001,1.0\n"
#define LONG_LEN 20480
#define PIECE 4096

static const char *gadget_path;
static int gfd = -1;
static atomic_int hold; /* the responder is to leave the device alone */
static atomic_int held; /* it does */
static atomic_int handled; /* commands the responder has read */
static atomic_int saw_first; /* the responder read the command sent before a clear */
static atomic_int stop;

static char long_answer[LONG_LEN];
static char answer[LONG_LEN];
static size_t answer_len, answer_pos;

static long now_ms(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

/* Waits until *v differs from old, at most ms. */
static int wait_change(atomic_int *v, int old, int ms)
{
	long end = now_ms() + ms;

	while (atomic_load(v) == old) {
		if (now_ms() > end)
			return 0;
		usleep(1000);
	}
	return 1;
}

static void respond(const char *cmd, size_t n)
{
	unsigned int v;

	answer_len = 0;
	answer_pos = 0;
	/* Clients end a command with "\n" or "\r\n". */
	if (n >= 5 && memcmp(cmd, "*IDN?", 5) == 0) {
		answer_len = strlen(IDN);
		memcpy(answer, IDN, answer_len);
	} else if (n >= 5 && memcmp(cmd, "LONG?", 5) == 0) {
		answer_len = LONG_LEN;
		memcpy(answer, long_answer, LONG_LEN);
	} else if (n > 4 && memcmp(cmd, "STB ", 4) == 0) {
		v = (unsigned int)atoi(cmd + 4);
		if (ioctl(gfd, TMC_IOCTL_SET_STB, &v) != 0)
			vm_check(false, "the status byte can be set", "errno %d", errno);
	} else if (n >= 6 && memcmp(cmd, "FIRST?", 6) == 0) {
		atomic_store(&saw_first, 1);
		answer_len = 6;
		memcpy(answer, "first\n", 6);
	}
}

static void *responder(void *arg)
{
	static char cmd[4096];
	struct pollfd p;
	ssize_t n;

	(void)arg;
	while (!atomic_load(&stop)) {
		atomic_store(&held, atomic_load(&hold));
		if (atomic_load(&held)) {
			usleep(1000);
			continue;
		}
		p.fd = gfd;
		p.events = POLLIN | POLLOUT | POLLERR | POLLRDNORM | POLLWRNORM;
		p.revents = 0;
		if (poll(&p, 1, 50) <= 0)
			continue;
		if (p.revents & POLLERR) {
			usleep(10000); /* no host: as the program's transport, look again later */
			continue;
		}
		if (p.revents & POLLRDNORM) {
			n = read(gfd, cmd, sizeof(cmd));
			if (n > 0)
				respond(cmd, (size_t)n);
			atomic_fetch_add(&handled, 1);
		} else if ((p.revents & POLLWRNORM) && answer_pos < answer_len) {
			n = write(gfd, answer + answer_pos, answer_len - answer_pos);
			if (n > 0)
				answer_pos += (size_t)n;
		}
	}
	return NULL;
}

/* A call's result and its errno, taken before they are checked. */
#define TRY(call)             \
	do {                  \
		rc = (call);  \
		err = errno;  \
	} while (0)

/* One command to the host device; returns what write returned. */
static ssize_t host_send(int hfd, const char *cmd)
{
	return write(hfd, cmd, strlen(cmd));
}

/* Before the host has configured the interface. */
static int before_host(void)
{
	struct pollfd p;
	char buf[16];
	long rc;
	int err;

	gfd = open(gadget_path, O_RDWR);
	if (!vm_check(gfd >= 0, "the gadget device opens", "%s: errno %d", gadget_path, errno))
		return 1;
	TRY(open(gadget_path, O_RDWR));
	vm_check(rc < 0 && err == EBUSY, "a second open is refused busy",
		 "errno %d", err);
	p.fd = gfd;
	p.events = POLLIN | POLLOUT | POLLERR | POLLRDNORM | POLLWRNORM;
	p.revents = 0;
	TRY(poll(&p, 1, 0));
	vm_check(rc == 1 && p.revents == POLLERR, "poll before the host configures: POLLERR only",
		 "revents 0x%x", p.revents);
	TRY(read(gfd, buf, sizeof(buf)));
	vm_check(rc < 0 && err == ENOTCONN,
		 "read before the host configures: not connected", "errno %d", err);
	TRY(write(gfd, "x", 1));
	vm_check(rc < 0 && err == ENOTCONN, "write before the host configures: not connected",
		 "errno %d", err);
	close(gfd);
	return vm_failures ? 1 : 0;
}

static int with_host(const char *host_path)
{
	static char buf[LONG_LEN + PIECE];
	pthread_t thread;
	struct pollfd p;
	unsigned char stb = 0xEE;
	uint8_t attr;
	size_t got;
	int last_eom_only;
	int hfd;
	int before;
	int i;
	ssize_t n;
	long rc;
	int err;

	gfd = open(gadget_path, O_RDWR);
	if (!vm_check(gfd >= 0, "the gadget device opens", "%s: errno %d", gadget_path, errno))
		return 1;
	hfd = open(host_path, O_RDWR);
	if (!vm_check(hfd >= 0, "the host device opens", "errno %d", errno))
		return 1;
	pthread_create(&thread, NULL, responder, NULL);

	/* "*IDN?" round trip. */
	TRY(host_send(hfd, "*IDN?\n"));
	n = rc;
	vm_check(n == 6, "the host sends *IDN?", "write %zd errno %d", n, err);
	memset(buf, 0, sizeof(buf));
	TRY(read(hfd, buf, sizeof(buf)));
	n = rc;
	vm_check(n == (ssize_t)strlen(IDN) && memcmp(buf, IDN, (size_t)n) == 0, "*IDN? is answered",
		 "read %zd errno %d: %.40s", n, err, buf);
	attr = 0;
	TRY(ioctl(hfd, USBTMC_IOCTL_MSG_IN_ATTR, &attr));
	vm_check(rc == 0 && (attr & 1), "a whole answer ends with EOM", "attr 0x%x errno %d", attr, err);

	/* A 20 kB response read in 4 kB pieces. */
	host_send(hfd, "LONG?\n");
	got = 0;
	last_eom_only = 1;
	for (i = 0; i < LONG_LEN / PIECE; i++) {
		TRY(read(hfd, buf + got, PIECE));
		n = rc;
		if (n <= 0)
			break;
		got += (size_t)n;
		attr = 0xFF;
		ioctl(hfd, USBTMC_IOCTL_MSG_IN_ATTR, &attr);
		if ((attr & 1) != (i == LONG_LEN / PIECE - 1))
			last_eom_only = 0;
	}
	vm_check(got == LONG_LEN && memcmp(buf, long_answer, LONG_LEN) == 0,
		 "a 20 kB answer read in 4 kB pieces arrives whole", "got %zu of %d (read %zd errno %d)", got,
		 LONG_LEN, n, err);
	vm_check(last_eom_only, "only the last piece carries EOM", "piece %d", i);

	/* The status byte. */
	TRY(ioctl(hfd, USBTMC488_IOCTL_READ_STB, &stb));
	vm_check(rc == 0 && stb == 0, "READ_STB is 0 until set",
		 "stb 0x%x errno %d", stb, err);
	before = atomic_load(&handled);
	host_send(hfd, "STB 66\n");
	wait_change(&handled, before, 5000);
	stb = 0;
	TRY(ioctl(hfd, USBTMC488_IOCTL_READ_STB, &stb));
	vm_check(rc == 0 && stb == 66,
		 "READ_STB returns the byte the responder set", "stb 0x%x errno %d", stb, err);

	/*
	 * Aborts with nothing in flight: the device answers FAILED, which the host driver takes as
	 * done for bulk-IN and reports as refused (EPERM) for bulk-OUT.
	 */
	TRY(ioctl(hfd, USBTMC_IOCTL_ABORT_BULK_IN));
	vm_check(rc == 0, "abort bulk-IN with nothing in flight",
		 "errno %d", err);
	TRY(ioctl(hfd, USBTMC_IOCTL_ABORT_BULK_OUT));
	vm_check(rc < 0 && err == EPERM,
		 "abort bulk-OUT with nothing in flight is refused", "rc %ld errno %d", rc, err);
	TRY(host_send(hfd, "*IDN?\n"));
	n = rc;
	memset(buf, 0, sizeof(buf));
	TRY(read(hfd, buf, sizeof(buf)));
	n = rc;
	vm_check(n == (ssize_t)strlen(IDN) && memcmp(buf, IDN, (size_t)n) == 0, "after the aborts *IDN? still goes round",
		 "read %zd errno %d: %.40s", n, err, buf);

	/* A command left unread before a clear is not delivered afterwards. */
	atomic_store(&hold, 1);
	wait_change(&held, 0, 5000);
	host_send(hfd, "FIRST?\n");
	p.fd = gfd;
	p.events = POLLIN | POLLRDNORM;
	p.revents = 0;
	TRY(poll(&p, 1, 5000));
	vm_check(rc == 1 && (p.revents & POLLIN), "the command waits at the gadget",
		 "revents 0x%x", p.revents);
	TRY(ioctl(hfd, USBTMC_IOCTL_CLEAR));
	vm_check(rc == 0, "the host clears the device", "errno %d", err);
	p.revents = 0;
	TRY(poll(&p, 1, 300));
	vm_check(rc == 0, "after the clear nothing waits at the gadget", "revents 0x%x",
		 p.revents);
	atomic_store(&hold, 0);
	host_send(hfd, "*IDN?\n");
	memset(buf, 0, sizeof(buf));
	TRY(read(hfd, buf, sizeof(buf)));
	n = rc;
	vm_check(n == (ssize_t)strlen(IDN) && memcmp(buf, IDN, (size_t)n) == 0 && !atomic_load(&saw_first),
		 "the next command is the one answered", "read %zd errno %d saw_first %d: %.40s", n, err,
		 atomic_load(&saw_first), buf);

	atomic_store(&stop, 1);
	pthread_join(thread, NULL);
	close(hfd);
	close(gfd);
	return vm_failures ? 1 : 0;
}

int main(int argc, char **argv)
{
	int i;

	if (argc < 3 || (strcmp(argv[1], "with-host") == 0 && argc != 4)) {
		fprintf(stderr, "usage: tmc_vmtest before-host GADGET-DEVICE\n"
				"       tmc_vmtest with-host GADGET-DEVICE HOST-DEVICE\n");
		return 2;
	}
	gadget_path = argv[2];
	for (i = 0; i < LONG_LEN; i++)
		long_answer[i] = (char)('A' + (i * 7 + i / 4096) % 26);
	long_answer[LONG_LEN - 1] = '\n';
	if (strcmp(argv[1], "before-host") == 0)
		return before_host();
	return with_host(argv[3]);
}
