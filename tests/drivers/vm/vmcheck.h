/*
 * Result lines of the test programs that run inside the emulated machine. The init script and the
 * host side count them on the serial console: "vmtest ok: NAME" and "vmtest FAIL: NAME (DETAIL)".
 */
#ifndef VMCHECK_H
#define VMCHECK_H

#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>

static int vm_failures;

/* Prints the result of one check; detail (printf-style) only when it failed. Returns cond. */
static inline bool vm_check(bool cond, const char *name, const char *detail, ...)
{
	va_list args;

	if (cond) {
		printf("vmtest ok: %s\n", name);
	} else {
		printf("vmtest FAIL: %s (", name);
		va_start(args, detail);
		vprintf(detail, args);
		va_end(args);
		printf(")\n");
		vm_failures++;
	}
	fflush(stdout);
	return cond;
}

#endif /* VMCHECK_H */
