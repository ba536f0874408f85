/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the drivers' hardware-free logic needs from its surroundings: fixed-width types, bool, errno
 * codes, snprintf and memset, barriers and the printf attribute. The logic files are compiled into
 * the modules and into the user-space unit tests, and this header gives them the same names in
 * both.
 */
#ifndef KRAX_KLOGIC_H
#define KRAX_KLOGIC_H

#ifdef __KERNEL__
#include <linux/compiler.h>
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/string.h>
#include <linux/types.h>
#include <asm/barrier.h>
#define klogic_rmb() rmb()
#define klogic_mb() mb()
#else
#include <errno.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#ifndef __printf
#define __printf(a, b) __attribute__((format(printf, a, b)))
#endif
#define klogic_rmb() __atomic_thread_fence(__ATOMIC_ACQUIRE)
#define klogic_mb() __atomic_thread_fence(__ATOMIC_SEQ_CST)
#endif

#define klogic_min(a, b) ((a) < (b) ? (a) : (b))

#endif /* KRAX_KLOGIC_H */
