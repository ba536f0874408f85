/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The few kernel interfaces that differ between the board's kernel (5.15, arm64, device tree) and
 * the kernels the modules are built and tested against elsewhere (6.1, amd64, no device tree).
 * Everything else the modules use is common to both.
 */
#ifndef KRAX_KCOMPAT_H
#define KRAX_KCOMPAT_H

#include <linux/device.h>
#include <linux/errno.h>
#include <linux/property.h>
#include <linux/string.h>
#include <linux/version.h>

/*
 * The name of the device's firmware node without a unit address: a device-tree node
 * "dma_fft@a0000000" and a software node "dma_fft" both give "dma_fft". 0, or -EINVAL without a
 * usable name.
 */
static inline int kc_node_name(struct device *dev, char *buf, size_t len)
{
	const char *name = dev_fwnode(dev) ? fwnode_get_name(dev_fwnode(dev)) : NULL;
	size_t n;

	if (!name)
		return -EINVAL;
	n = strcspn(name, "@");
	if (n == 0 || n >= len)
		return -EINVAL;
	memcpy(buf, name, n);
	buf[n] = '\0';
	return 0;
}

/* A DRM bridge names its device-tree node only where the kernel has device-tree support. */
#if IS_ENABLED(CONFIG_OF)
#define kc_bridge_set_node(bridge, dev) ((bridge)->of_node = (dev)->of_node)
#else
#define kc_bridge_set_node(bridge, dev) \
	do {                            \
	} while (0)
#endif

/* An I2C driver's remove returns nothing from 6.1 on. */
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 1, 0)
typedef void kc_i2c_remove_t;
#define KC_I2C_REMOVE_DONE
#else
typedef int kc_i2c_remove_t;
#define KC_I2C_REMOVE_DONE 0
#endif

#endif /* KRAX_KCOMPAT_H */
